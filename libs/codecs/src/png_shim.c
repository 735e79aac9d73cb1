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
    const unsigned char* data;
    size_t size;
    size_t at;
    uint64_t limit;
    uint64_t used;
};

/* Every block carries its size in front so that frees can be counted. */
typedef union {
    size_t size;
    max_align_t align;
} block_head;

static png_voidp counted_malloc(png_structp png, png_alloc_size_t size) {
    zp_reader* r = (zp_reader*)png_get_mem_ptr(png);
    if (size > r->limit || r->used > r->limit - size) return NULL;
    block_head* h = (block_head*)malloc(sizeof(block_head) + size);
    if (!h) return NULL;
    h->size = size;
    r->used += size;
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
    snprintf(r->message, sizeof r->message, "%s", message ? message : "libpng error");
    longjmp(r->jump, 1);
}

static void quiet(png_structp png, png_const_charp message) {
    (void)png;
    (void)message;
}

static void read_bytes(png_structp png, png_bytep out, size_t n) {
    zp_reader* r = (zp_reader*)png_get_io_ptr(png);
    if (n > r->size - r->at) png_error(png, "unexpected end of data");
    memcpy(out, r->data + r->at, n);
    r->at += n;
}

static int init(zp_reader* r) {
    if (setjmp(r->jump)) return -1;
    r->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, r, fail, quiet, r, counted_malloc, counted_free);
    if (!r->png) return -1;
    r->info = png_create_info_struct(r->png);
    if (!r->info) return -1;
    png_set_read_fn(r->png, r, read_bytes);
    png_set_user_limits(r->png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(r->png, r->limit > (png_alloc_size_t)-1 ? (png_alloc_size_t)-1 : (png_alloc_size_t)r->limit);
    /* libpng 1.6.39 predates cICP; the others are read raw so that their values are
     * judged by our rules, not by libpng's colour-space checks. */
    static const png_byte raw_chunks[] = "cICP\0sRGB\0gAMA\0cHRM\0eXIf";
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
        zp_destroy(r);
        return NULL;
    }
    return r;
}

void zp_destroy(zp_reader* r) {
    if (!r) return;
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
    out->passes = png_set_interlace_handling(r->png);
    png_read_update_info(r->png, r->info);
    out->color_type = png_get_color_type(r->png, r->info);
    out->bit_depth = png_get_bit_depth(r->png, r->info);
    out->rowbytes = png_get_rowbytes(r->png, r->info);
    return 0;
}

int zp_read_image(zp_reader* r, unsigned char* dst, size_t stride, uint32_t height, int passes) {
    if (setjmp(r->jump)) return -1;
    /* Interlaced images are read pass by pass into the same rows, which libpng combines. */
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) png_read_row(r->png, dst + (size_t)y * stride, NULL);
    }
    return 0;
}

int zp_read_end(zp_reader* r) {
    if (setjmp(r->jump)) return -1;
    png_read_end(r->png, r->info);
    return 0;
}

int zp_icc(zp_reader* r, const unsigned char** data, uint32_t* length) {
    if (setjmp(r->jump)) return -1;
    png_charp name = NULL;
    int compression = 0;
    png_bytep profile = NULL;
    png_uint_32 n = 0;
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
    out->itxt = t->compression >= PNG_ITXT_COMPRESSION_NONE ? 1 : t->compression == PNG_TEXT_COMPRESSION_NONE ? 0 : -1;
    out->length = out->itxt == 1 ? t->itxt_length : t->text_length;
    return 0;
}
