#include "jpeg_encode_shim.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

typedef struct {
    struct jpeg_error_mgr mgr;
    jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
} zj_enc_err;

static void zj_enc_fail(j_common_ptr cinfo) {
    zj_enc_err* e = (zj_enc_err*)cinfo->err;
    (*cinfo->err->format_message)(cinfo, e->text);
    longjmp(e->jump, 1);
}

static void zj_enc_quiet(j_common_ptr cinfo) { (void)cinfo; }

static int zj_enc_run(struct jpeg_compress_struct* c, zj_enc_err* err, const unsigned char* pixels, uint32_t width,
                      uint32_t height, int channels, size_t stride, int quality, unsigned char** out,
                      unsigned long* size) {
    if (setjmp(err->jump)) return -1;
    jpeg_create_compress(c);
    jpeg_mem_dest(c, out, size);
    c->image_width = width;
    c->image_height = height;
    c->input_components = channels;
    /* libjpeg-turbo reads RGBX rows directly: the fourth byte is skipped, never blended. */
    c->in_color_space = channels == 4 ? JCS_EXT_RGBX : JCS_RGB;
    jpeg_set_defaults(c);
    jpeg_set_quality(c, quality, TRUE);
    /* 4:2:0 stated rather than inherited from the library's defaults. */
    c->comp_info[0].h_samp_factor = 2;
    c->comp_info[0].v_samp_factor = 2;
    for (int i = 1; i < 3; ++i) {
        c->comp_info[i].h_samp_factor = 1;
        c->comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(c, TRUE);
    while (c->next_scanline < c->image_height) {
        JSAMPROW row = (JSAMPROW)(pixels + (size_t)c->next_scanline * stride);
        jpeg_write_scanlines(c, &row, 1);
    }
    jpeg_finish_compress(c);
    return 0;
}

int zj_encode(const unsigned char* pixels, uint32_t width, uint32_t height, int channels, size_t stride, int quality,
              unsigned char** out, size_t* out_size, char* message, size_t message_size) {
    struct jpeg_compress_struct c;
    zj_enc_err err;
    unsigned char* buffer = NULL;
    unsigned long size = 0;
    memset(&c, 0, sizeof c);
    memset(&err, 0, sizeof err);
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = zj_enc_fail;
    err.mgr.output_message = zj_enc_quiet;
    const int r = zj_enc_run(&c, &err, pixels, width, height, channels, stride, quality, &buffer, &size);
    jpeg_destroy_compress(&c);
    if (r != 0) {
        snprintf(message, message_size, "%s", err.text);
        free(buffer);
        *out = NULL;
        *out_size = 0;
        return -1;
    }
    *out = buffer;
    *out_size = (size_t)size;
    return 0;
}

void zj_encode_free(unsigned char* out) { free(out); }
