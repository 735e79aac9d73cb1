/* The baseline JPEG encoder behind a C boundary: libjpeg's error exits longjmp, which must
   never cross C++ frames. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Codes width x height pixels of three 8-bit channels (RGB, row-major) at quality 1..100.
   0 on success with *out (malloc'ed, free with zr_jpeg_encode_free) and *out_size set; -1 with
   `message` set. */
int zr_jpeg_encode_rgb(const unsigned char* rgb, uint32_t width, uint32_t height, int quality, unsigned char** out,
                       size_t* out_size, char* message, size_t message_size);
void zr_jpeg_encode_free(unsigned char* out);

#ifdef __cplusplus
}
#endif
