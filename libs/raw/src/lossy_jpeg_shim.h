/* libjpeg behind a C boundary: its error exits longjmp, which must never cross C++ frames. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    unsigned char* samples; /* malloc'ed, width * height * components; free with zr_jpeg_free */
    uint32_t width;
    uint32_t height;
    uint32_t components;
    int header; /* a header was read */
} zr_jpeg_out;

/* 0 on success; -1 with `message` set. Frames of more than max_pixels are refused unread. */
int zr_jpeg_decode(const unsigned char* data, size_t size, int grey, uint64_t max_pixels, zr_jpeg_out* out,
                   char* message, size_t message_size);
void zr_jpeg_free(zr_jpeg_out* out);

#ifdef __cplusplus
}
#endif
