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
    /* The coefficient buffer libjpeg fills from every scan before the first row comes out,
     * for a progressive or otherwise multi-scan file; 0 for a single interleaved scan. */
    unsigned long long coefficient_bytes;
} zj_info;

typedef struct zj_output {
    unsigned width;
    unsigned height;
    int components;
} zj_output;

/* What the data said on the way: nothing amiss (a missing end marker alone loses nothing),
 * image data was corrupt (the library skipped it), or the file ended inside the image data
 * (the rest of the picture is grey). */
enum zj_damage { ZJ_INTACT = 0, ZJ_CORRUPT = 1, ZJ_TRUNCATED = 2 };

/* ZJ_RGBA: RGB with a fourth byte of 255, filled in by the library. */
enum zj_space { ZJ_GREY = 1, ZJ_RGB = 2, ZJ_CMYK = 4, ZJ_RGBA = 8 };

/* Progressive files with more scans than this are refused. */
#define ZJ_MAX_SCANS 500

/* NULL when memory is short. */
zj_decoder* zj_create(const unsigned char* data, size_t size);
void zj_destroy(zj_decoder* d);
const char* zj_message(const zj_decoder* d);

int zj_read_header(zj_decoder* d, zj_info* info);
/* The output zj_start would give for these arguments, without reading any scan. */
int zj_plan(zj_decoder* d, int space, unsigned min_width, unsigned min_height, zj_output* out);
/* Starts decompression into `space`; with min_width and min_height non-zero, the smallest
 * DCT scaling (n/8) whose output is at least that large. libjpeg's own large buffers (a
 * progressive file keeps every coefficient) are capped at `max_memory` bytes. */
int zj_start(zj_decoder* d, int space, unsigned min_width, unsigned min_height, long max_memory, zj_output* out);
/* Reads every output row into dst, rows `stride` bytes apart, then finishes. */
int zj_read(zj_decoder* d, unsigned char* dst, size_t stride);
/* Reads the next rows, at most max_rows (at least 1), into dst; finishes after the last row.
 * *rows is how many were read. */
int zj_read_rows(zj_decoder* d, unsigned char* dst, size_t stride, unsigned max_rows, unsigned* rows);
/* The worst of what the data said so far (enum zj_damage), with libjpeg's text of it. */
int zj_damage(const zj_decoder* d);
const char* zj_damage_message(const zj_decoder* d);

#ifdef __cplusplus
}
#endif

#endif
