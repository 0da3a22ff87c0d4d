/*
 * Velloquin image plug-in modules: the binary interface.
 *
 * A module is a Linux shared object whose file name ends in ".spi". Velloquin
 * looks for modules in the folder of its executable, then in its installed
 * plug-in folder (never in the current folder), loads each with
 * dlopen(RTLD_NOW | RTLD_LOCAL) and looks up the four C functions declared
 * below. A module lacking any of them, or whose GetPluginInfo(0) does not
 * start with "00IN", is skipped.
 *
 * Velloquin always hands a module the picture as one block in memory: the
 * file from its start to its end, with the file's length. The block is at
 * least 2048 bytes long whatever that length (a shorter file is followed by
 * zero bytes, which are not part of it). Modules should nevertheless honour
 * both input kinds of the flags so that other hosts can use them.
 *
 * Pictures are returned in two blocks that the module allocates with malloc()
 * and the host releases with free():
 *   - the header block: an SpiBitmapInfoHeader (40 bytes), or an
 *     SpiBitmapV5Header (124 bytes) that says what the pixels' colours mean,
 *     followed, for 8 bits per pixel, by biClrUsed SpiRgbQuad palette entries
 *     (256 when biClrUsed is 0); the classic 40-byte header means the colours
 *     are not described;
 *   - the pixel block: |biHeight| rows, each (biBitCount / 8 * biWidth)
 *     bytes rounded up to a multiple of 4; bottom row first when biHeight is
 *     positive, top row first when it is negative. Pixels are palette indices
 *     (8 bits), blue-green-red (24 bits) or blue-green-red-alpha with straight
 *     alpha, 255 opaque (32 bits). Velloquin accepts only these three depths,
 *     with biPlanes 1 and biCompression 0.
 *
 * All functions are called on one thread, one call at a time, unless the
 * module exports IsThreadSafe (below). None of them may throw a C++
 * exception or keep a pointer to the data it was given.
 */
/* clang-format off */
#ifndef VELLOQUIN_SPI_INTERFACE_H
#define VELLOQUIN_SPI_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The text that GetPluginInfo(0) writes for an image import module. */
#define SPI_API_VERSION "00IN"

/* Results of GetPictureInfo and GetPicture. */
#define SPI_SUCCESS 0
#define SPI_NOT_IMPLEMENTED (-1)
#define SPI_CANCELLED 1        /* stopped before the end: the progress callback
                                  asked, or the module's own time limit passed;
                                  the file fails and no other module is asked */
#define SPI_UNKNOWN_FORMAT 2   /* not a picture this module reads */
#define SPI_BROKEN_DATA 3      /* the module's format, but damaged */
#define SPI_NO_MEMORY 4        /* the module's format, but too large to hold: the
                                  file fails and no other module is asked */
#define SPI_READ_ERROR 6       /* the input could not be read */
#define SPI_INTERNAL_ERROR 8
/* Extensions: the module's own helper process failed, not the picture. The
   file fails with that reason and no other module is asked. */
#define SPI_HELPER_NOT_STARTED 9 /* it could not be started (no process or
                                    descriptor left); the module starts no
                                    other after this */
#define SPI_HELPER_FAILED 10     /* it ended abnormally (killed by a signal,
                                    crashed) */

/* Input kind, the low three bits of `flags`. */
#define SPI_INPUT_MASK 0x7u
/* `buffer` is a zero-terminated file path; `length` is the offset of the
   picture in that file. */
#define SPI_INPUT_FILE 0x0u
/* `buffer` points to the picture in memory; `length` is its size in bytes. */
#define SPI_INPUT_MEMORY 0x1u

#pragma pack(push, 1)

/* Filled by GetPictureInfo; 26 bytes, no padding. */
typedef struct SpiPictureInfo {
    int32_t left;             /* position within a larger picture; usually 0 */
    int32_t top;
    int32_t width;            /* in pixels */
    int32_t height;           /* in pixels */
    uint16_t xDensity;        /* pixels per unit, 0 when unknown */
    uint16_t yDensity;
    int16_t colorDepth;       /* bits per pixel of the picture as stored */
    uint32_t textInfo;        /* reserved: set to 0; the host neither reads nor frees it */
} SpiPictureInfo;

typedef struct SpiBitmapInfoHeader {
    uint32_t biSize;          /* 40 */
    int32_t biWidth;
    int32_t biHeight;         /* positive: bottom row first; negative: top row first */
    uint16_t biPlanes;        /* 1 */
    uint16_t biBitCount;      /* 8, 24 or 32 */
    uint32_t biCompression;   /* 0 */
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;       /* palette entries for 8 bits; 0 means 256 */
    uint32_t biClrImportant;
} SpiBitmapInfoHeader;

/* A CIE XYZ colour, each component in 2.30 fixed point. */
typedef struct SpiCieXyz {
    int32_t ciexyzX;
    int32_t ciexyzY;
    int32_t ciexyzZ;
} SpiCieXyz;

/* Values of bV5CSType. */
#define SPI_LCS_CALIBRATED_RGB 0x00000000u       /* bV5Endpoints and the three gammas */
#define SPI_LCS_SRGB 0x73524742u                 /* 'sRGB' */
#define SPI_LCS_WINDOWS_COLOR_SPACE 0x57696E20u  /* 'Win ': taken as sRGB */
#define SPI_PROFILE_EMBEDDED 0x4D424544u         /* 'MBED': an ICC profile in the header block */
#define SPI_PROFILE_LINKED 0x4C494E4Bu           /* 'LINK': a profile's file name; never opened */

/* The header with colour, 124 bytes; its first 40 bytes are those of
   SpiBitmapInfoHeader and hold the same values. */
typedef struct SpiBitmapV5Header {
    uint32_t bV5Size;         /* 124 */
    int32_t bV5Width;
    int32_t bV5Height;
    uint16_t bV5Planes;
    uint16_t bV5BitCount;
    uint32_t bV5Compression;
    uint32_t bV5SizeImage;
    int32_t bV5XPelsPerMeter;
    int32_t bV5YPelsPerMeter;
    uint32_t bV5ClrUsed;
    uint32_t bV5ClrImportant;
    uint32_t bV5RedMask;      /* not read */
    uint32_t bV5GreenMask;
    uint32_t bV5BlueMask;
    uint32_t bV5AlphaMask;
    uint32_t bV5CSType;       /* one of the values above */
    /* SPI_LCS_CALIBRATED_RGB: full red, green and blue, and each channel's
       exponent in 16.16 fixed point. */
    SpiCieXyz bV5Endpoints[3];
    uint32_t bV5GammaRed;
    uint32_t bV5GammaGreen;
    uint32_t bV5GammaBlue;
    uint32_t bV5Intent;       /* not read */
    /* SPI_PROFILE_EMBEDDED: where the profile starts, in bytes from the
       start of the header, and its length. It lies within the header block,
       after the header and the palette. */
    uint32_t bV5ProfileData;
    uint32_t bV5ProfileSize;
    uint32_t bV5Reserved;
} SpiBitmapV5Header;

typedef struct SpiRgbQuad {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
} SpiRgbQuad;

#pragma pack(pop)

/* Progress report while decoding: returns non-zero to stop the module.
   Velloquin passes none (a null pointer). */
typedef int32_t (*SpiProgressCallback)(int32_t done, int32_t total, intptr_t data);

/* Writes text number `infoNumber` into `buffer` (at most `bufferLength` bytes,
   zero-terminated when there is room) and returns the number of bytes
   written, 0 when there is no such text. 0: the interface version,
   SPI_API_VERSION; 1: the module's name; 2n + 2: the file patterns of format
   n (for example "*.tif;*.tiff"); 2n + 3: that format's name. */
typedef int32_t (*SpiGetPluginInfoFunction)(int32_t infoNumber, char* buffer, int32_t bufferLength);

/* Non-zero when the module reads the picture that starts with `head` (at least
   2048 readable bytes). `fileName` may be null. */
typedef int32_t (*SpiIsSupportedFunction)(const char* fileName, const void* head);

/* Fills `info` from the picture's header. Returns SPI_SUCCESS or an error. */
typedef int32_t (*SpiGetPictureInfoFunction)(const char* buffer, intptr_t length, uint32_t flags,
                                             SpiPictureInfo* info);

/* Decodes the whole picture into two malloc()ed blocks (see above), stored in
   *headerBlock and *pixelBlock, which the host sets to null before the call.
   On success both are set and belong to the caller. On failure leave them
   null: anything stored in them is freed by the host all the same. */
typedef int32_t (*SpiGetPictureFunction)(const char* buffer, intptr_t length, uint32_t flags,
                                         void** headerBlock, void** pixelBlock,
                                         SpiProgressCallback progress, intptr_t progressData);

/* Optional. Returns 1 when the module may be entered from several threads at
   once (it keeps no state between calls, or guards it): Velloquin then calls
   it from its decoding threads directly, one picture each. Without it, or
   with any other answer, every call is made on one thread, one at a time. */
typedef int (*SpiIsThreadSafeFunction)(void);

/* Optional. GetPicture for a picture that will be shown reduced: at least
   `width` x `height` pixels (counted as the picture is delivered) are enough,
   so the module may decode or keep it at any size from that up to the whole
   picture, keeping its proportions; never smaller, unless the whole picture
   is. Same blocks, header forms and results as GetPicture. */
typedef int32_t (*SpiGetPictureSizedFunction)(const char* buffer, intptr_t length, uint32_t flags,
                                              int32_t width, int32_t height, void** headerBlock,
                                              void** pixelBlock, SpiProgressCallback progress,
                                              intptr_t progressData);

#if defined(__GNUC__)
#define SPI_EXPORT __attribute__((visibility("default")))
#else
#define SPI_EXPORT
#endif

/* The entry points a module exports under these names. */
SPI_EXPORT int32_t GetPluginInfo(int32_t infoNumber, char* buffer, int32_t bufferLength);
SPI_EXPORT int32_t IsSupported(const char* fileName, const void* head);
SPI_EXPORT int32_t GetPictureInfo(const char* buffer, intptr_t length, uint32_t flags,
                                  SpiPictureInfo* info);
SPI_EXPORT int IsThreadSafe(void);
SPI_EXPORT int32_t GetPictureSized(const char* buffer, intptr_t length, uint32_t flags,
                                   int32_t width, int32_t height, void** headerBlock,
                                   void** pixelBlock, SpiProgressCallback progress,
                                   intptr_t progressData);
SPI_EXPORT int32_t GetPicture(const char* buffer, intptr_t length, uint32_t flags,
                              void** headerBlock, void** pixelBlock,
                              SpiProgressCallback progress, intptr_t progressData);

#ifdef __cplusplus
}
#endif

#endif /* VELLOQUIN_SPI_INTERFACE_H */
/* clang-format on */
