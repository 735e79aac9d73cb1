/*
 * Compresses packed RGB rows to a JPEG in memory and reports libjpeg's fatal errors as a return
 * value with a message. zr_jpeg_encode_rgb sets up the error record and cleans up on both paths,
 * while zr_enc_run holds the setjmp point and the libjpeg calls. zr_enc_fail formats the message
 * before it jumps back.
 */
#include "jpeg_encode_shim.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

typedef struct {
    /* Must stay the first member, because zr_enc_fail casts libjpeg's pointer to it back to the
       whole record. */
    struct jpeg_error_mgr mgr;
    jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
} zr_enc_err;

static void zr_enc_fail(j_common_ptr cinfo) {
    zr_enc_err* e = (zr_enc_err*)cinfo->err;
    (*cinfo->err->format_message)(cinfo, e->text);
    longjmp(e->jump, 1);
}

/* Replaces the default handler, which prints to stderr. */
static void zr_enc_quiet(j_common_ptr cinfo) { (void)cinfo; }

static int zr_enc_run(struct jpeg_compress_struct* c, zr_enc_err* err, const unsigned char* rgb, uint32_t width,
                      uint32_t height, int quality, unsigned char** out, unsigned long* size) {
    /* Set before the first libjpeg call, since that one can already fail. */
    if (setjmp(err->jump)) return -1;
    jpeg_create_compress(c);
    jpeg_mem_dest(c, out, size);
    c->image_width = width;
    c->image_height = height;
    c->input_components = 3;
    c->in_color_space = JCS_RGB;
    jpeg_set_defaults(c);
    jpeg_set_quality(c, quality, TRUE);
    jpeg_start_compress(c, TRUE);
    const size_t stride = (size_t)width * 3;
    while (c->next_scanline < c->image_height) {
        /* Computed in size_t because the offset can pass 32 bits: 40000 x 40000 pixels take 4.8e9
           bytes. */
        JSAMPROW row = (JSAMPROW)(rgb + (size_t)c->next_scanline * stride);
        jpeg_write_scanlines(c, &row, 1);
    }
    jpeg_finish_compress(c);
    return 0;
}

int zr_jpeg_encode_rgb(const unsigned char* rgb, uint32_t width, uint32_t height, int quality, unsigned char** out,
                       size_t* out_size, char* message, size_t message_size) {
    struct jpeg_compress_struct c;
    zr_enc_err err;
    unsigned char* buffer = NULL;
    unsigned long size = 0;
    memset(&c, 0, sizeof c);
    memset(&err, 0, sizeof err);
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = zr_enc_fail;
    err.mgr.output_message = zr_enc_quiet;
    const int r = zr_enc_run(&c, &err, rgb, width, height, quality, &buffer, &size);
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

void zr_jpeg_encode_free(unsigned char* out) { free(out); }
