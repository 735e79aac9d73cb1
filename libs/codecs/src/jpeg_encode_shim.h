/* The baseline JPEG encoder behind a C boundary: libjpeg's error exits longjmp, which must
 * never cross C++ frames. */
#ifndef ZORVA_CODECS_JPEG_ENCODE_SHIM_H
#define ZORVA_CODECS_JPEG_ENCODE_SHIM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Codes width x height pixels of 3 (RGB) or 4 (RGB and an ignored fourth byte) 8-bit channels,
 * rows `stride` bytes apart, at quality 1..100 with chroma subsampled 2 x 2. 0 on success with
 * *out (malloc'ed, free with zj_encode_free) and *out_size set; -1 with `message` set. */
int zj_encode(const unsigned char* pixels, uint32_t width, uint32_t height, int channels, size_t stride, int quality,
              unsigned char** out, size_t* out_size, char* message, size_t message_size);
void zj_encode_free(unsigned char* out);

#ifdef __cplusplus
}
#endif

#endif
