/* The general baseline JPEG encoder (libjpeg) behind a C boundary: libjpeg's error exits
 * longjmp, which must never cross C++ frames. */
#ifndef ZORVA_CODECS_JPEG_ENCODE_SHIM_H
#define ZORVA_CODECS_JPEG_ENCODE_SHIM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    const unsigned char* pixels; /* rows `stride` bytes apart */
    uint32_t width;
    uint32_t height;
    int channels; /* 1 grey, 3 RGB, 4 RGB and an ignored fourth byte */
    size_t stride;
    int quality; /* 1..100 */
    int h_samp;  /* luma sampling factors relative to chroma (colour only) */
    int v_samp;
    uint16_t dpi; /* JFIF density in dots per inch; 0: the library's default (no unit, 1:1) */
    const unsigned char* exif; /* NULL: none; written as APP1 behind "Exif\0\0" */
    size_t exif_size;
    const unsigned char* xmp; /* NULL: none; a whole APP1 payload */
    size_t xmp_size;
    const unsigned char* icc; /* NULL: none; cut into APP2 "ICC_PROFILE" segments */
    size_t icc_size;
} zj_params;

/* 0 on success with *out (malloc'ed, free with zj_encode_free) and *out_size set; -1 with
 * `message` set to libjpeg's own text. */
int zj_compress(const zj_params* p, unsigned char** out, size_t* out_size, char* message, size_t message_size);

/* Codes width x height pixels of 3 (RGB) or 4 (RGB and an ignored fourth byte) 8-bit channels,
 * rows `stride` bytes apart, at quality 1..100 with chroma subsampled 2 x 2, no metadata. */
int zj_encode(const unsigned char* pixels, uint32_t width, uint32_t height, int channels, size_t stride, int quality,
              unsigned char** out, size_t* out_size, char* message, size_t message_size);
void zj_encode_free(unsigned char* out);

#ifdef __cplusplus
}
#endif

#endif
