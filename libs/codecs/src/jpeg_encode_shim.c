/*
 * Runs libjpeg's compressor into a memory buffer and turns its fatal errors into a return code.
 * zj_encode fills in the parameters for zj_compress, which holds the compressor, the error state
 * and the buffer, while zj_enc_run makes the calls that may fail. An error jumps back to the
 * setjmp in zj_enc_run, and zj_compress then cleans up.
 */
#include "jpeg_encode_shim.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

/* `mgr` must stay the first member: zj_enc_fail casts libjpeg's pointer to it back to the whole
   struct. */
typedef struct {
    struct jpeg_error_mgr mgr;
    jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
} zj_enc_err;

/* libjpeg requires that error_exit does not return. The text is formatted before the jump, while
   the error's details are still in place. */
static void zj_enc_fail(j_common_ptr cinfo) {
    zj_enc_err* e = (zj_enc_err*)cinfo->err;
    (*cinfo->err->format_message)(cinfo, e->text);
    longjmp(e->jump, 1);
}

/* Replaces the default, which prints messages to stderr. */
static void zj_enc_quiet(j_common_ptr cinfo) { (void)cinfo; }

static const unsigned char EXIF_HEADER[6] = {'E', 'x', 'i', 'f', 0, 0};

static int zj_enc_run(struct jpeg_compress_struct* c, zj_enc_err* err, const zj_params* p, unsigned char** out,
                      unsigned long* size) {
    /* What must survive the jump lives in zj_compress, not in this function's locals. */
    if (setjmp(err->jump)) return -1;
    jpeg_create_compress(c);
    jpeg_mem_dest(c, out, size);
    c->image_width = p->width;
    c->image_height = p->height;
    c->input_components = p->channels;
    /* libjpeg-turbo reads RGBA rows directly: the fourth byte is skipped, never blended. */
    c->in_color_space = p->channels == 1 ? JCS_GRAYSCALE : p->channels == 4 ? JCS_EXT_RGBA : JCS_RGB;
    /* Needs `in_color_space` set, and resets sampling and density, so those are set after it. */
    jpeg_set_defaults(c);
    /* TRUE holds the quantisers to 255, as baseline requires. */
    jpeg_set_quality(c, p->quality, TRUE);
    if (p->channels != 1) {
        /* Stated rather than inherited from the library's defaults. */
        c->comp_info[0].h_samp_factor = p->h_samp;
        c->comp_info[0].v_samp_factor = p->v_samp;
        for (int i = 1; i < 3; ++i) {
            c->comp_info[i].h_samp_factor = 1;
            c->comp_info[i].v_samp_factor = 1;
        }
    }
    if (p->dpi != 0) {
        c->density_unit = 1;
        c->X_density = p->dpi;
        c->Y_density = p->dpi;
    }
    jpeg_start_compress(c, TRUE);
    if (p->exif != NULL) {
        /* The length is declared up front, so exactly that many bytes must follow. Markers go
           between jpeg_start_compress and the first row. */
        jpeg_write_m_header(c, JPEG_APP0 + 1, (unsigned int)(sizeof EXIF_HEADER + p->exif_size));
        for (size_t i = 0; i < sizeof EXIF_HEADER; ++i) jpeg_write_m_byte(c, EXIF_HEADER[i]);
        for (size_t i = 0; i < p->exif_size; ++i) jpeg_write_m_byte(c, p->exif[i]);
    }
    if (p->xmp != NULL) jpeg_write_marker(c, JPEG_APP0 + 1, p->xmp, (unsigned int)p->xmp_size);
    if (p->icc != NULL) jpeg_write_icc_profile(c, p->icc, (unsigned int)p->icc_size);
    /* jpeg_write_scanlines advances `next_scanline`, which ends the loop. */
    while (c->next_scanline < c->image_height) {
        JSAMPROW row = (JSAMPROW)(p->pixels + (size_t)c->next_scanline * p->stride);
        jpeg_write_scanlines(c, &row, 1);
    }
    jpeg_finish_compress(c);
    return 0;
}

int zj_compress(const zj_params* p, unsigned char** out, size_t* out_size, char* message, size_t message_size) {
    struct jpeg_compress_struct c;
    zj_enc_err err;
    unsigned char* buffer = NULL;
    unsigned long size = 0;
    /* Zeroed so that jpeg_destroy_compress can cope with a compressor whose creation failed early. */
    memset(&c, 0, sizeof c);
    memset(&err, 0, sizeof err);
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = zj_enc_fail;
    err.mgr.output_message = zj_enc_quiet;
    const int r = zj_enc_run(&c, &err, p, &buffer, &size);
    /* Needed on both outcomes; it does not free the output buffer. */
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

int zj_encode(const unsigned char* pixels, uint32_t width, uint32_t height, int channels, size_t stride, int quality,
              unsigned char** out, size_t* out_size, char* message, size_t message_size) {
    zj_params p;
    /* Zeroing leaves the metadata pointers NULL and the density at the library's default. */
    memset(&p, 0, sizeof p);
    p.pixels = pixels;
    p.width = width;
    p.height = height;
    p.channels = channels;
    p.stride = stride;
    p.quality = quality;
    p.h_samp = 2;
    p.v_samp = 2;
    return zj_compress(&p, out, out_size, message, message_size);
}

void zj_encode_free(unsigned char* out) { free(out); }
