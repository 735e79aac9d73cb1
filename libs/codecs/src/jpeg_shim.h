/* A thin C layer over libjpeg: libjpeg reports errors by longjmp, so every call into it
 * happens here, under a setjmp of this file, and no longjmp ever crosses a C++ frame.
 * Each function returns 0 on success, or -1 with the library's message in zj_message(). */
#ifndef ZORVA_CODECS_JPEG_SHIM_H
#define ZORVA_CODECS_JPEG_SHIM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zj_decoder zj_decoder;

typedef struct zj_info {
    unsigned width;
    unsigned height;
    int components;
    int precision;
} zj_info;

typedef struct zj_output {
    unsigned width;
    unsigned height;
    int components;
} zj_output;

/* ZJ_RGBA: RGB with a fourth byte of 255, filled in by the library. */
enum zj_space { ZJ_GREY = 1, ZJ_RGB = 2, ZJ_CMYK = 4, ZJ_RGBA = 8 };

/* Progressive files with more scans than this are refused. */
#define ZJ_MAX_SCANS 500

/* NULL when memory is short. */
zj_decoder* zj_create(const unsigned char* data, size_t size);
void zj_destroy(zj_decoder* d);
const char* zj_message(const zj_decoder* d);

int zj_read_header(zj_decoder* d, zj_info* info);
/* Starts decompression into `space`; with min_width and min_height non-zero, the smallest
 * DCT scaling (n/8) whose output is at least that large. libjpeg's own large buffers (a
 * progressive file keeps every coefficient) are capped at `max_memory` bytes. */
int zj_start(zj_decoder* d, int space, unsigned min_width, unsigned min_height, long max_memory, zj_output* out);
/* Reads every output row into dst, rows `stride` bytes apart, then finishes. */
int zj_read(zj_decoder* d, unsigned char* dst, size_t stride);
/* Reads the next rows, at most max_rows (at least 1), into dst; finishes after the last row.
 * *rows is how many were read. */
int zj_read_rows(zj_decoder* d, unsigned char* dst, size_t stride, unsigned max_rows, unsigned* rows);

#ifdef __cplusplus
}
#endif

#endif
