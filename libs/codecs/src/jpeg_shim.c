/*
 * Decodes a JPEG held in memory by driving libjpeg through one heap-allocated decoder. The calls
 * go in order: create, read the header, optionally plan, start, read the rows at once or in
 * batches, destroy. The functions that run libjpeg set d->jump afresh, because a jump target dies
 * with the function that set it. Fatal errors and the scan limit jump there with their text in
 * d->message, while warnings only gather in the damage fields and decoding goes on.
 */
#include "jpeg_shim.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>
#include <jerror.h>

struct zj_decoder {
    struct jpeg_decompress_struct cinfo;
    struct jpeg_error_mgr jerr;
    struct jpeg_progress_mgr progress;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int ended;   /* the data ran out (alone, only the end marker is missing) */
    int corrupt; /* data the decoder needed was missing or unreadable */
    char damage_message[JMSG_LENGTH_MAX];
    const unsigned char* data;
    size_t size;
    int created;
};

/* Takes the place of libjpeg's error_exit, which would end the process. It must not return, since
   libjpeg does not expect to continue after a fatal error. */
static void fail(j_common_ptr cinfo) {
    zj_decoder* d = (zj_decoder*)cinfo->client_data;
    (*cinfo->err->format_message)(cinfo, d->message);
    longjmp(d->jump, 1);
}

/* Warnings are not printed; libjpeg carries on. Those that mean picture data is missing or
 * garbled are noted (extraneous bytes between segments, common and harmless, are not). */
static void note(j_common_ptr cinfo, int level) {
    /* Negative levels are warnings; zero and above are trace messages. */
    if (level >= 0) return;
    cinfo->err->num_warnings++;
    zj_decoder* d = (zj_decoder*)cinfo->client_data;
    switch (cinfo->err->msg_code) {
        case JWRN_JPEG_EOF:
            /* Kept apart from corrupt, so that running out of data counts as damage only when
               picture data was affected too. */
            d->ended = 1;
            break;
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_ARITH_BAD_CODE:
            /* The text of the first damaging warning is kept; later ones do not overwrite it. */
            if (!d->corrupt) (*cinfo->err->format_message)(cinfo, d->damage_message);
            d->corrupt = 1;
            break;
        default:
            break;
    }
}

/* A file that lacks just its end marker sets ended but not corrupt and so counts as intact. When
   the data stops inside a scan, a decoding warning sets corrupt as well, and the two together mean
   truncated. */
int zj_damage(const zj_decoder* d) { return !d->corrupt ? ZJ_INTACT : d->ended ? ZJ_TRUNCATED : ZJ_CORRUPT; }
const char* zj_damage_message(const zj_decoder* d) { return d->damage_message; }

/* Each progressive scan makes another pass over the whole coefficient buffer; a file made
 * of thousands of tiny scans would burn CPU for nothing. */
static void watch_scans(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    j_decompress_ptr dinfo = (j_decompress_ptr)cinfo;
    /* Scan 500 still passes and scan 501 stops the decode. The text is written here because this
       is not one of libjpeg's own errors. */
    if (dinfo->input_scan_number > ZJ_MAX_SCANS) {
        zj_decoder* d = (zj_decoder*)cinfo->client_data;
        snprintf(d->message, sizeof d->message, "more than %d progressive scans", ZJ_MAX_SCANS);
        longjmp(d->jump, 1);
    }
}

static int init(zj_decoder* d) {
    if (setjmp(d->jump)) return -1;
    jpeg_create_decompress(&d->cinfo);
    /* Reached only if creation did not jump, so zj_destroy can tell whether there is a libjpeg
       object to tear down. */
    d->created = 1;
    return 0;
}

zj_decoder* zj_create(const unsigned char* data, size_t size) {
    zj_decoder* d = (zj_decoder*)calloc(1, sizeof *d);
    if (!d) return NULL;
    /* Only the pointer is kept: the caller's bytes must outlive the last read. */
    d->data = data;
    d->size = size;
    /* The handlers and client_data must be in place before init, because creation itself can
       already report an error through them. */
    d->cinfo.err = jpeg_std_error(&d->jerr);
    d->jerr.error_exit = fail;
    d->jerr.emit_message = note;
    d->cinfo.client_data = d;
    if (init(d) != 0) {
        zj_destroy(d);
        return NULL;
    }
    /* Set after init, because jpeg_create_decompress clears the struct except for err and
       client_data, and an earlier progress pointer would be lost. */
    d->progress.progress_monitor = watch_scans;
    d->cinfo.progress = &d->progress;
    return d;
}

void zj_destroy(zj_decoder* d) {
    if (!d) return;
    if (d->created) jpeg_destroy_decompress(&d->cinfo);
    free(d);
}

const char* zj_message(const zj_decoder* d) { return d->message; }

int zj_read_header(zj_decoder* d, zj_info* info) {
    if (setjmp(d->jump)) return -1;
    jpeg_mem_src(&d->cinfo, d->data, (unsigned long)d->size);
    if (jpeg_read_header(&d->cinfo, TRUE) != JPEG_HEADER_OK) {
        snprintf(d->message, sizeof d->message, "no image in the stream");
        return -1;
    }
    info->width = d->cinfo.image_width;
    info->height = d->cinfo.image_height;
    info->components = d->cinfo.num_components;
    info->precision = d->cinfo.data_precision;
    info->coefficient_bytes = 0;
    /* A first scan that lacks some components means more scans follow, so libjpeg has to buffer
       the coefficients even for a baseline file. */
    if (d->cinfo.progressive_mode || d->cinfo.comps_in_scan < d->cinfo.num_components) {
        /* As libjpeg sizes its whole-image coefficient arrays: blocks rounded up to whole
         * sampling units, 64 coefficients of two bytes each. */
        for (int ci = 0; ci < d->cinfo.num_components; ++ci) {
            const jpeg_component_info* c = &d->cinfo.comp_info[ci];
            const unsigned long long h = (unsigned long long)c->h_samp_factor, v = (unsigned long long)c->v_samp_factor;
            /* For an image 1000 pixels wide with luma sampled at 2 and chroma at 1, luma has 125
               blocks across, rounded up to 126. */
            const unsigned long long w_blocks = (c->width_in_blocks + h - 1) / h * h;
            const unsigned long long h_blocks = (c->height_in_blocks + v - 1) / v * v;
            info->coefficient_bytes += w_blocks * h_blocks * sizeof(JBLOCK);
        }
    }
    return 0;
}

/* Tries n/8 from the smallest scale up and stops at the first that covers both minimums. For
   4000x3000 and a minimum of 900x700, n = 1 gives 500x375 and n = 2 gives 1000x750, which is
   taken. If no scale is large enough, n ends at 8, full size. With either minimum 0 the scale is
   not touched. An unlisted space means RGB. */
static void choose(j_decompress_ptr c, int space, unsigned min_width, unsigned min_height) {
    c->out_color_space = space == ZJ_GREY   ? JCS_GRAYSCALE
                         : space == ZJ_CMYK ? JCS_CMYK
                         : space == ZJ_RGBA ? JCS_EXT_RGBA
                                            : JCS_RGB;
    if (min_width > 0 && min_height > 0) {
        c->scale_denom = 8;
        for (unsigned n = 1; n <= 8; ++n) {
            c->scale_num = n;
            jpeg_calc_output_dimensions(c);
            if (c->output_width >= min_width && c->output_height >= min_height) break;
        }
    }
}

int zj_plan(zj_decoder* d, int space, unsigned min_width, unsigned min_height, zj_output* out) {
    if (setjmp(d->jump)) return -1;
    j_decompress_ptr c = &d->cinfo;
    choose(c, space, min_width, min_height);
    /* Needed even after choose, which computes no dimensions when a minimum is 0. */
    jpeg_calc_output_dimensions(c);
    out->width = c->output_width;
    out->height = c->output_height;
    out->components = c->output_components;
    return 0;
}

int zj_start(zj_decoder* d, int space, unsigned min_width, unsigned min_height, long max_memory, zj_output* out) {
    if (setjmp(d->jump)) return -1;
    j_decompress_ptr c = &d->cinfo;
    /* Must come before jpeg_start_decompress, which allocates the large buffers. For a multi-scan
       file that call also reads all the scans, so the scan limit and damage warnings can already
       show up here. */
    c->mem->max_memory_to_use = max_memory;
    choose(c, space, min_width, min_height);
    if (!jpeg_start_decompress(c)) {
        snprintf(d->message, sizeof d->message, "decompression suspended");
        return -1;
    }
    out->width = c->output_width;
    out->height = c->output_height;
    out->components = c->output_components;
    return 0;
}

/* Rows [first, first + count) of the output into dst, where dst holds row `first`. */
static int read_rows(zj_decoder* d, unsigned char* dst, size_t stride, JDIMENSION count) {
    /* Sets no jump target of its own: the caller must have done so and still be running. */
    j_decompress_ptr c = &d->cinfo;
    const JDIMENSION first = c->output_scanline;
    JSAMPROW rows[16];
    while (c->output_scanline < first + count) {
        const JDIMENSION at = c->output_scanline;
        JDIMENSION n = first + count - at;
        if (n > 16) n = 16;
        for (JDIMENSION k = 0; k < n; ++k) rows[k] = dst + (size_t)(at - first + k) * stride;
        /* libjpeg may return fewer rows than asked for, so the loop goes by output_scanline and
           not by n. */
        if (jpeg_read_scanlines(c, rows, n) == 0) {
            snprintf(d->message, sizeof d->message, "decompression suspended");
            return -1;
        }
    }
    /* Finishing is allowed only once all rows are out; before that libjpeg raises an error. */
    if (c->output_scanline >= c->output_height) jpeg_finish_decompress(c);
    return 0;
}

int zj_read(zj_decoder* d, unsigned char* dst, size_t stride) {
    if (setjmp(d->jump)) return -1;
    /* Counts from the current row, so it can also take the rest after some zj_read_rows calls. */
    return read_rows(d, dst, stride, d->cinfo.output_height - d->cinfo.output_scanline);
}

int zj_read_rows(zj_decoder* d, unsigned char* dst, size_t stride, unsigned max_rows, unsigned* rows) {
    *rows = 0;
    if (setjmp(d->jump)) return -1;
    j_decompress_ptr c = &d->cinfo;
    JDIMENSION left = c->output_height - c->output_scanline;
    if (left == 0 || max_rows == 0) {
        snprintf(d->message, sizeof d->message, "no rows left to read");
        return -1;
    }
    /* With 100 rows left and max_rows 64, one call reads 64 and the next 36. */
    if (left > max_rows) left = max_rows;
    if (read_rows(d, dst, stride, left) != 0) return -1;
    *rows = left;
    return 0;
}
