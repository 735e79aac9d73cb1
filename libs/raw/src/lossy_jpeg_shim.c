/*
 * Decodes one in-memory JPEG to grey or RGB bytes through libjpeg, turning its fatal errors into
 * return codes. zr_jpeg_decode owns the decompressor and the error state, while zr_run does the
 * steps that may fail. A libjpeg error enters zr_fail, which formats the text and jumps back into
 * zr_run, so cleanup happens in one place whatever the outcome.
 */
#include "lossy_jpeg_shim.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

/* mgr must stay first: libjpeg hands back a pointer to it, and zr_fail casts that to the whole
   struct. */
typedef struct {
    struct jpeg_error_mgr mgr;
    jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
} zr_err;

static void zr_fail(j_common_ptr cinfo) {
    zr_err* e = (zr_err*)cinfo->err;
    (*cinfo->err->format_message)(cinfo, e->text);
    longjmp(e->jump, 1);
}

static void zr_quiet(j_common_ptr cinfo) { (void)cinfo; }

static int zr_run(struct jpeg_decompress_struct* c, zr_err* err, const unsigned char* data, size_t size, int grey,
                  uint64_t max_pixels, zr_jpeg_out* out) {
    /* Must run before the first libjpeg call, since an error raised earlier would jump to an unset
       buffer. */
    if (setjmp(err->jump)) return -1;
    jpeg_create_decompress(c);
    jpeg_mem_src(c, data, (unsigned long)size);
    if (jpeg_read_header(c, TRUE) != JPEG_HEADER_OK) return -2;
    out->header = 1;
    if ((uint64_t)c->image_width * c->image_height > max_pixels) {
        snprintf(err->text, sizeof err->text, "%ux%u frame larger than the tile", c->image_width, c->image_height);
        return -1;
    }
    c->out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    c->mem->max_memory_to_use = 512L * 1024 * 1024;
    jpeg_start_decompress(c);
    out->width = c->output_width;
    out->height = c->output_height;
    out->components = (uint32_t)c->output_components;
    const size_t stride = (size_t)out->width * out->components;
    /* The extra byte keeps the request above zero, so NULL can only mean failure. The pointer
       lives in out, not in a local, so it survives a longjmp and can be freed. */
    out->samples = (unsigned char*)calloc(stride * out->height + 1, 1);
    if (!out->samples) {
        snprintf(err->text, sizeof err->text, "out of memory");
        return -1;
    }
    while (c->output_scanline < c->output_height) {
        JSAMPROW row = out->samples + (size_t)c->output_scanline * stride;
        if (jpeg_read_scanlines(c, &row, 1) != 1) break;
    }
    jpeg_finish_decompress(c);
    return 0;
}

int zr_jpeg_decode(const unsigned char* data, size_t size, int grey, uint64_t max_pixels, zr_jpeg_out* out,
                   char* message, size_t message_size) {
    struct jpeg_decompress_struct c;
    zr_err err;
    /* Zeroed so that jpeg_destroy_decompress finds a null memory manager, and does nothing, if
       creation itself fails. */
    memset(&c, 0, sizeof c);
    memset(&err, 0, sizeof err);
    memset(out, 0, sizeof *out);
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = zr_fail;
    err.mgr.output_message = zr_quiet;
    const int r = zr_run(&c, &err, data, size, grey, max_pixels, out);
    jpeg_destroy_decompress(&c);
    if (r == -2) return 0; /* no header: reported by the caller */
    if (r != 0) {
        snprintf(message, message_size, "%s", err.text);
        zr_jpeg_free(out);
        return -1;
    }
    return 0;
}

void zr_jpeg_free(zr_jpeg_out* out) {
    free(out->samples);
    out->samples = NULL;
}
