/* A thin C layer over libpng: libpng reports errors by longjmp, so every call into it
 * happens here, under a setjmp of this file, and no longjmp ever crosses a C++ frame.
 * Functions returning int give 0 on success, or -1 with libpng's message in zp_message(). */
#ifndef ZORVA_CODECS_PNG_SHIM_H
#define ZORVA_CODECS_PNG_SHIM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zp_reader zp_reader;

typedef struct zp_info {
    uint32_t width;
    uint32_t height;
    int bit_depth;
    int color_type;
} zp_info;

typedef struct zp_output {
    int color_type; /* after expansion: 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA */
    int bit_depth;
    size_t rowbytes;
    int passes;
} zp_output;

typedef struct zp_text {
    const char* key;
    const char* text;
    size_t length;
    int itxt; /* 1 for iTXt, 0 for tEXt, -1 for zTXt */
} zp_text;

/* NULL when memory is short. libpng's allocations together stay within `memory_limit`. */
zp_reader* zp_create(const unsigned char* data, size_t size, uint64_t memory_limit);
void zp_destroy(zp_reader* r);
const char* zp_message(const zp_reader* r);

/* Reads up to the image data; cICP, sRGB, gAMA, cHRM and eXIf are kept as raw chunks. */
int zp_read_info(zp_reader* r, zp_info* info);
/* Expands palette, low-depth grey and tRNS; reports the output layout. */
int zp_prepare(zp_reader* r, zp_output* out);
/* Decodes the first image into dst, rows `stride` bytes apart. */
int zp_read_image(zp_reader* r, unsigned char* dst, size_t stride, uint32_t height, int passes);
/* The next `count` rows of a non-interlaced image into dst, rows `stride` bytes apart. */
int zp_read_rows(zp_reader* r, unsigned char* dst, size_t stride, uint32_t count);
/* Reads the chunks after the image data. */
int zp_read_end(zp_reader* r);

/* The iCCP profile, decompressed: 0 and its bytes, or -1 when there is none. */
int zp_icc(zp_reader* r, const unsigned char** data, uint32_t* length);
/* The first raw chunk of that type: 0 and its data, or -1. */
int zp_chunk(zp_reader* r, const char type[4], const unsigned char** data, size_t* length);
/* Text chunk `index` in file order; -1 past the last. */
int zp_text_at(zp_reader* r, int index, zp_text* out);

/* ---- Writing */

typedef struct zp_write_params {
    uint32_t width;
    uint32_t height;
    int bit_depth;  /* 8 or 16 */
    int color_type; /* 0 grey, 2 RGB, 4 grey + alpha, 6 RGBA */
    const unsigned char* pixels; /* rows of width x channels samples, 16-bit ones big-endian */
    size_t stride;
    const unsigned char* icc; /* NULL: none */
    uint32_t icc_size;
    const unsigned char* exif; /* NULL: none */
    uint32_t exif_size;
    const char* xmp; /* NUL-terminated, NULL: none */
    uint32_t pixels_per_metre; /* 0: no pHYs */
    const unsigned char* cicp; /* 4 bytes after the header chunks, NULL: none */
    const unsigned char* clli; /* 8 bytes, NULL: none */
} zp_write_params;

/* Writes the whole file: IHDR, the header chunks, cICP and cLLI, IDAT (adaptive filters, zlib
 * level 1), IEND. 0 and the file in *out (release it with zp_write_free), or -1 with libpng's
 * message in `message`. A profile libpng will not embed is a failure, not a silent drop. */
int zp_write(const zp_write_params* p, unsigned char** out, size_t* out_size, char* message, size_t message_size);
void zp_write_free(unsigned char* p);

#ifdef __cplusplus
}
#endif

#endif
