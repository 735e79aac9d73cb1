/*
 * Decodes a PNG from memory and encodes one into a growing buffer. A reader goes through
 * zp_create, zp_read_info, zp_prepare, then the row functions and zp_read_end, with the libpng
 * state and error text held in one zp_reader until zp_destroy. Each reading step arms the reader's
 * jump buffer afresh, because a buffer set in a function that has returned can't be jumped to.
 * Writing is a single call, zp_write, whose state lives in a zp_writer on its own stack.
 */
#include "png_shim.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <png.h>

struct zp_reader {
    png_structp png;
    png_infop info;
    jmp_buf jump;
    char message[256];
    /* Borrowed from the caller: the bytes must outlive the reader, since read_bytes copies from
       them on demand. */
    const unsigned char* data;
    size_t size;
    size_t at;
    uint64_t limit;
    /* Sum of the live block sizes, without the block_head in front of each. It stays within limit. */
    uint64_t used;
};

/* Every block carries its size in front so that frees can be counted. */
typedef union {
    size_t size;
    /* Pads the head so that the memory after it is still aligned for any ordinary type. */
    max_align_t align;
} block_head;

static png_voidp counted_malloc(png_structp png, png_alloc_size_t size) {
    zp_reader* r = (zp_reader*)png_get_mem_ptr(png);
    /* Compares by subtraction so that used + size can't wrap. With limit 100 and used 60, a
       request for 50 fails because 60 > 50, while one for 40 fits exactly. */
    if (size > r->limit || r->used > r->limit - size) return NULL;
    block_head* h = (block_head*)malloc(sizeof(block_head) + size);
    if (!h) return NULL;
    h->size = size;
    r->used += size;
    /* libpng gets the address just past the head; counted_free steps back by one head to find the
       size and the real start of the block. */
    return h + 1;
}

static void counted_free(png_structp png, png_voidp p) {
    if (!p) return;
    zp_reader* r = (zp_reader*)png_get_mem_ptr(png);
    block_head* h = (block_head*)p - 1;
    r->used -= h->size;
    free(h);
}

static void fail(png_structp png, png_const_charp message) {
    zp_reader* r = (zp_reader*)png_get_error_ptr(png);
    /* The text is copied before the jump, which abandons the stack frames that may hold it. Text
       over 255 characters is cut. */
    snprintf(r->message, sizeof r->message, "%s", message ? message : "libpng error");
    /* libpng requires that an error handler never returns, so control goes back to the setjmp of
       the entry point that is running. */
    longjmp(r->jump, 1);
}

static void quiet(png_structp png, png_const_charp message) {
    (void)png;
    (void)message;
}

static void read_bytes(png_structp png, png_bytep out, size_t n) {
    zp_reader* r = (zp_reader*)png_get_io_ptr(png);
    /* at never passes size, so the subtraction can't wrap. A short read is an error, not a partial
       copy. */
    if (n > r->size - r->at) png_error(png, "unexpected end of data");
    memcpy(out, r->data + r->at, n);
    r->at += n;
}

static int init(zp_reader* r) {
    if (setjmp(r->jump)) return -1;
    /* r is passed twice: as the error pointer for fail and quiet, and as the memory pointer for
       the counting allocator. Both must work from the first allocation on, so neither can be set
       later. */
    r->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, r, fail, quiet, r, counted_malloc, counted_free);
    if (!r->png) return -1;
    r->info = png_create_info_struct(r->png);
    if (!r->info) return -1;
    png_set_read_fn(r->png, r, read_bytes);
    /* Lifts libpng's own default width and height limits to the largest value PNG allows, leaving
       size decisions to the caller and the memory limit. */
    png_set_user_limits(r->png, 0x7fffffff, 0x7fffffff);
    /* Clamps the 64-bit limit where png_alloc_size_t is narrower, as a plain cast would drop the
       high bits. */
    png_set_chunk_malloc_max(r->png, r->limit > (png_alloc_size_t)-1 ? (png_alloc_size_t)-1 : (png_alloc_size_t)r->limit);
    /* libpng 1.6.39 predates cICP; the others are read raw so that their values are
     * judged by our rules, not by libpng's colour-space checks. */
    static const png_byte raw_chunks[] = "cICP\0sRGB\0gAMA\0cHRM\0eXIf";
    /* Each list entry takes five bytes, the four letters and a NUL; the last NUL is the string's
       own terminator. The count 5 must follow any change to the list. */
    png_set_keep_unknown_chunks(r->png, PNG_HANDLE_CHUNK_ALWAYS, raw_chunks, 5);
    return 0;
}

zp_reader* zp_create(const unsigned char* data, size_t size, uint64_t memory_limit) {
    zp_reader* r = (zp_reader*)calloc(1, sizeof *r);
    if (!r) return NULL;
    r->data = data;
    r->size = size;
    r->limit = memory_limit;
    if (init(r) != 0) {
        /* init can fail with png or info already made, and zp_destroy handles each combination
           because calloc left the missing ones NULL. */
        zp_destroy(r);
        return NULL;
    }
    return r;
}

void zp_destroy(zp_reader* r) {
    if (!r) return;
    /* Must come before free(r), since counted_free reads and updates r while libpng releases its
       blocks. */
    if (r->png) png_destroy_read_struct(&r->png, r->info ? &r->info : NULL, NULL);
    free(r);
}

const char* zp_message(const zp_reader* r) { return r->message; }

int zp_read_info(zp_reader* r, zp_info* info) {
    if (setjmp(r->jump)) return -1;
    png_read_info(r->png, r->info);
    info->width = png_get_image_width(r->png, r->info);
    info->height = png_get_image_height(r->png, r->info);
    info->bit_depth = png_get_bit_depth(r->png, r->info);
    info->color_type = png_get_color_type(r->png, r->info);
    return 0;
}

int zp_prepare(zp_reader* r, zp_output* out) {
    if (setjmp(r->jump)) return -1;
    png_set_expand(r->png);
    /* Returns 7 for an interlaced image and 1 otherwise. The transformations have to be requested
       before png_read_update_info, which fixes the output layout. */
    out->passes = png_set_interlace_handling(r->png);
    png_read_update_info(r->png, r->info);
    out->color_type = png_get_color_type(r->png, r->info);
    out->bit_depth = png_get_bit_depth(r->png, r->info);
    /* Taken after the update, so it is the expanded row size: 100 pixels of 8-bit palette data
       become 300 bytes, or 400 with tRNS. */
    out->rowbytes = png_get_rowbytes(r->png, r->info);
    return 0;
}

int zp_read_image(zp_reader* r, unsigned char* dst, size_t stride, uint32_t height, int passes) {
    if (setjmp(r->jump)) return -1;
    /* Interlaced images are read pass by pass into the same rows, which libpng combines. */
    for (int pass = 0; pass < passes; ++pass) {
        /* The cast keeps the row offset from wrapping in 32 bits. dst must not be altered between
           passes, as later passes fill in around the pixels already there. */
        for (uint32_t y = 0; y < height; ++y) png_read_row(r->png, dst + (size_t)y * stride, NULL);
    }
    return 0;
}

int zp_read_rows(zp_reader* r, unsigned char* dst, size_t stride, uint32_t count) {
    if (setjmp(r->jump)) return -1;
    /* libpng keeps the row position between calls, so successive calls continue down the image;
       asking for more rows than remain is the caller's mistake to avoid. */
    for (uint32_t y = 0; y < count; ++y) png_read_row(r->png, dst + (size_t)y * stride, NULL);
    return 0;
}

int zp_read_end(zp_reader* r) {
    if (setjmp(r->jump)) return -1;
    /* Passing the same info adds trailing chunks to those read earlier, so zp_text_at and zp_chunk
       can find them afterwards. */
    png_read_end(r->png, r->info);
    return 0;
}

int zp_icc(zp_reader* r, const unsigned char** data, uint32_t* length) {
    if (setjmp(r->jump)) return -1;
    png_charp name = NULL;
    int compression = 0;
    png_bytep profile = NULL;
    png_uint_32 n = 0;
    /* Absence also gives -1, without changing r->message. The returned bytes belong to libpng's
       info and go away with zp_destroy. */
    if (png_get_iCCP(r->png, r->info, &name, &compression, &profile, &n) != PNG_INFO_iCCP || !profile) return -1;
    *data = profile;
    *length = n;
    return 0;
}

int zp_chunk(zp_reader* r, const char type[4], const unsigned char** data, size_t* length) {
    if (setjmp(r->jump)) return -1;
    png_unknown_chunkp chunks = NULL;
    const int n = png_get_unknown_chunks(r->png, r->info, &chunks);
    for (int i = 0; i < n; ++i) {
        /* Can match just the types that init asked to keep raw, or others libpng stored as
           unknown. The data is lent, not copied. */
        if (memcmp(chunks[i].name, type, 4) == 0) {
            *data = chunks[i].data;
            *length = chunks[i].size;
            return 0;
        }
    }
    return -1;
}

int zp_text_at(zp_reader* r, int index, zp_text* out) {
    if (setjmp(r->jump)) return -1;
    png_textp text = NULL;
    int n = 0;
    png_get_text(r->png, r->info, &text, &n);
    if (index < 0 || index >= n || !text) return -1;
    const png_text* t = &text[index];
    out->key = t->key;
    out->text = t->text ? t->text : "";
    /* The iTXt constants are 1 and 2, plain tEXt is -1 and zTXt is 0, so the first test catches
       both kinds of iTXt. */
    out->itxt = t->compression >= PNG_ITXT_COMPRESSION_NONE ? 1 : t->compression == PNG_TEXT_COMPRESSION_NONE ? 0 : -1;
    /* libpng fills a different length field for iTXt and leaves text_length at 0 there. */
    out->length = out->itxt == 1 ? t->itxt_length : t->text_length;
    return 0;
}

/* ---- Writing */

typedef struct zp_writer {
    png_structp png;
    png_infop info;
    jmp_buf jump;
    char message[256];
    char warning[256];
    unsigned char* data;
    size_t size;
    size_t capacity;
} zp_writer;

static void write_fail(png_structp png, png_const_charp message) {
    zp_writer* w = (zp_writer*)png_get_error_ptr(png);
    snprintf(w->message, sizeof w->message, "%s", message ? message : "libpng error");
    longjmp(w->jump, 1);
}

/* The last warning is kept: it says why a profile was not taken. */
static void write_warn(png_structp png, png_const_charp message) {
    zp_writer* w = (zp_writer*)png_get_error_ptr(png);
    snprintf(w->warning, sizeof w->warning, "%s", message ? message : "");
}

static void write_bytes(png_structp png, png_bytep data, size_t n) {
    zp_writer* w = (zp_writer*)png_get_io_ptr(png);
    if (n > w->capacity - w->size) {
        size_t capacity = w->capacity ? w->capacity : 65536;
        /* Doubles until the data fits: a first write of 100000 bytes goes from 65536 to 131072.
           png_error does not return, so the loop can't go on with a wrapped capacity. */
        while (n > capacity - w->size) {
            if (capacity > ((size_t)-1) / 2) png_error(png, "out of memory");
            capacity *= 2;
        }
        unsigned char* grown = (unsigned char*)realloc(w->data, capacity);
        if (!grown) png_error(png, "out of memory");
        /* Stored after the check, so when realloc fails w->data still owns the old block and
           zp_write frees it. */
        w->data = grown;
        w->capacity = capacity;
    }
    memcpy(w->data + w->size, data, n);
    w->size += n;
}

static void write_flush(png_structp png) { (void)png; }

static int write_all(zp_writer* w, const zp_write_params* p, png_bytepp rows, char* xmp_key) {
    if (setjmp(w->jump)) return -1;
    w->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, w, write_fail, write_warn);
    if (!w->png) {
        snprintf(w->message, sizeof w->message, "out of memory");
        return -1;
    }
    w->info = png_create_info_struct(w->png);
    if (!w->info) png_error(w->png, "out of memory");
    png_set_write_fn(w->png, w, write_bytes, write_flush);
    png_set_user_limits(w->png, 0x7fffffff, 0x7fffffff);
    png_set_compression_level(w->png, 1);
    png_set_filter(w->png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR(w->png, w->info, p->width, p->height, p->bit_depth, p->color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (p->icc) {
        png_set_iCCP(w->png, w->info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, p->icc, p->icc_size);
        /* libpng may refuse a profile with a mere warning and leave it unset. Checking the flag
           turns that into an error carrying the text saved by write_warn. */
        if (!png_get_valid(w->png, w->info, PNG_INFO_iCCP)) {
            png_error(w->png, w->warning[0] ? w->warning : "ICC profile refused");
        }
    }
    if (p->exif) png_set_eXIf_1(w->png, w->info, p->exif_size, (png_bytep)p->exif);
    if (p->pixels_per_metre) png_set_pHYs(w->png, w->info, p->pixels_per_metre, p->pixels_per_metre, PNG_RESOLUTION_METER);
    if (p->xmp) {
        png_text text;
        memset(&text, 0, sizeof text);
        text.compression = PNG_ITXT_COMPRESSION_NONE;
        text.key = xmp_key;
        text.text = (png_charp)p->xmp;
        /* libpng's iTXt entry takes a language and a translated keyword; empty strings mean
           neither is given. */
        text.lang = (png_charp) "";
        text.lang_key = (png_charp) "";
        png_set_text(w->png, w->info, &text, 1);
    }
    png_write_info(w->png, w->info);
    /* Written by hand between png_write_info and png_write_image, which puts the chunk after the
       header chunks and before the first IDAT. */
    if (p->cicp) png_write_chunk(w->png, (png_const_bytep) "cICP", p->cicp, 4);
    if (p->clli) png_write_chunk(w->png, (png_const_bytep) "cLLI", p->clli, 8);
    png_write_image(w->png, rows);
    png_write_end(w->png, NULL);
    return 0;
}

int zp_write(const zp_write_params* p, unsigned char** out, size_t* out_size, char* message, size_t message_size) {
    zp_writer w;
    /* The zeroes matter: png and info are tested during cleanup, and data, size and capacity start
       as an empty buffer. */
    memset(&w, 0, sizeof w);
    char xmp_key[] = "XML:com.adobe.xmp";
    /* Asks for at least one entry, because malloc(0) may return NULL and would look like a lack of
       memory. */
    png_bytepp rows = (png_bytepp)malloc(sizeof(png_bytep) * (p->height ? p->height : 1));
    int result = -1;
    if (!rows) {
        snprintf(w.message, sizeof w.message, "out of memory");
    } else {
        for (uint32_t y = 0; y < p->height; ++y) rows[y] = (png_bytep)(p->pixels + (size_t)y * p->stride);
        /* The writer and the row table stay in this frame, outside the function that calls setjmp,
           so their values are still defined after a longjmp and can be released below. */
        result = write_all(&w, p, rows, xmp_key);
    }
    if (w.png) png_destroy_write_struct(&w.png, w.info ? &w.info : NULL);
    free(rows);
    if (result != 0) {
        snprintf(message, message_size, "%s", w.message[0] ? w.message : "libpng error");
        /* A partly written file is discarded, and *out and *out_size stay untouched on failure. */
        free(w.data);
        return -1;
    }
    *out = w.data;
    *out_size = w.size;
    return 0;
}

void zp_write_free(unsigned char* p) { free(p); }
