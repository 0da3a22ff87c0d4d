/* A module for tests whose answers are scripted by the data it is given.
 *
 * Data layout (little-endian):
 *    0  "VTST"
 *    4  int32  result of GetPictureInfo and GetPicture
 *    8  int32  biWidth delivered and width reported
 *   12  int32  biHeight delivered (its absolute value is the height reported)
 *   16  int16  colour depth reported by GetPictureInfo
 *   18  uint16 biBitCount delivered
 *   20  uint32 biClrUsed delivered
 *   24  palette: biClrUsed entries when biBitCount is 8
 *   ..  pixel rows as delivered, |biHeight| rows of the padded row length
 *
 * Data that starts "VTSB" instead has the same first 24 bytes, then a uint32
 * length and that many bytes, handed out as the header block exactly as
 * they are (header, palette, profile), and the rest of the data as the
 * pixel block.
 *
 * Variants are built from this file with:
 *   TEST_REFUSE_DATA      IsSupported always answers 0
 *   TEST_REFUSE_PICTURE   GetPictureInfo and GetPicture always fail
 *   TEST_FORCE_BIT_COUNT  the delivered biBitCount, whatever the script says
 *   TEST_VERSION          the version text (default "00IN")
 *   TEST_NO_GET_PICTURE   GetPicture is not exported
 *   TEST_NO_PICTURE       GetPicture succeeds without handing out any block
 *   TEST_CRASH_ON_INFO    GetPluginInfo aborts the process
 *   TEST_SHORT_BLOCKS     GetPicture hands out a bare 40-byte header and at most
 *                         16 bytes of pixels, whatever the header says
 *   TEST_SIZED            also exports GetPictureSized, which answers as
 *                         GetPicture does; TestCalls tells how often each
 *                         was called and the last size asked for
 *
 * Every variant keeps a copy of the last block handed to GetPictureInfo or
 * GetPicture, which tests read through TestLastBlock.
 */
#include <stdlib.h>
#include <string.h>

#include "spi_interface.h"

#ifndef TEST_VERSION
#define TEST_VERSION SPI_API_VERSION
#endif

enum { scriptHeaderSize = 24 };

static unsigned char* lastBlock;
static intptr_t lastLength = -1;

__attribute__((destructor)) static void releaseLastBlock(void) { free(lastBlock); }

SPI_EXPORT void TestLastBlock(const unsigned char** data, intptr_t* length) {
    *data = lastBlock;
    *length = lastLength;
}

static void record(const char* buffer, intptr_t length) {
    free(lastBlock);
    lastBlock = malloc((size_t)length);
    if (lastBlock) {
        memcpy(lastBlock, buffer, (size_t)length);
    }
    lastLength = length;
}

static int32_t readInt32(const unsigned char* at) {
    return (int32_t)((uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24);
}

static uint16_t readUInt16(const unsigned char* at) { return (uint16_t)(at[0] | at[1] << 8); }

int32_t GetPluginInfo(int32_t infoNumber, char* buffer, int32_t bufferLength) {
#ifdef TEST_CRASH_ON_INFO
    abort();
#endif
    if (infoNumber != 0 || bufferLength < 5) {
        return 0;
    }
    memcpy(buffer, TEST_VERSION, 5);
    return 4;
}

int32_t IsSupported(const char* fileName, const void* head) {
    (void)fileName;
#ifdef TEST_REFUSE_DATA
    (void)head;
    return 0;
#else
    return memcmp(head, "VTST", 4) == 0 || memcmp(head, "VTSB", 4) == 0;
#endif
}

static int32_t infoCalls, pictureCalls, sizedCalls, sizedWidth, sizedHeight;

SPI_EXPORT void TestCalls(int32_t* info, int32_t* picture, int32_t* sized, int32_t* width, int32_t* height) {
    *info = infoCalls;
    *picture = pictureCalls;
    *sized = sizedCalls;
    *width = sizedWidth;
    *height = sizedHeight;
}

int32_t GetPictureInfo(const char* buffer, intptr_t length, uint32_t flags, SpiPictureInfo* info) {
    const unsigned char* data = (const unsigned char*)buffer;
    ++infoCalls;
    record(buffer, length);
#ifdef TEST_REFUSE_PICTURE
    return SPI_UNKNOWN_FORMAT;
#endif
    if ((flags & SPI_INPUT_MASK) != SPI_INPUT_MEMORY || length < scriptHeaderSize) {
        return SPI_NOT_IMPLEMENTED;
    }
    if (readInt32(data + 4) != SPI_SUCCESS) {
        return readInt32(data + 4);
    }
    memset(info, 0, sizeof *info);
    info->width = readInt32(data + 8);
    info->height = abs(readInt32(data + 12));
    info->colorDepth = (int16_t)readUInt16(data + 16);
    return SPI_SUCCESS;
}

#ifndef TEST_NO_GET_PICTURE
static int32_t blocksAsGiven(const unsigned char* data, intptr_t length, void** headerBlock, void** pixelBlock) {
    const uint64_t headerBytes = (uint32_t)readInt32(data + scriptHeaderSize);
    const uint64_t pixelsAt = scriptHeaderSize + 4 + headerBytes;
    if ((uint64_t)length < pixelsAt) {
        return SPI_BROKEN_DATA;
    }
    const uint64_t pixelBytes = (uint64_t)length - pixelsAt;
    unsigned char* header = malloc(headerBytes > 0 ? headerBytes : 1);
    unsigned char* pixels = malloc(pixelBytes > 0 ? pixelBytes : 1);
    if (!header || !pixels) {
        free(header);
        free(pixels);
        return SPI_NO_MEMORY;
    }
    memcpy(header, data + scriptHeaderSize + 4, headerBytes);
    memcpy(pixels, data + pixelsAt, pixelBytes);
    *headerBlock = header;
    *pixelBlock = pixels;
    return SPI_SUCCESS;
}

int32_t GetPicture(const char* buffer, intptr_t length, uint32_t flags, void** headerBlock, void** pixelBlock,
                   SpiProgressCallback progress, intptr_t progressData) {
    const unsigned char* data = (const unsigned char*)buffer;
    (void)progress;
    (void)progressData;
    ++pictureCalls;
    record(buffer, length);
#ifdef TEST_REFUSE_PICTURE
    return SPI_UNKNOWN_FORMAT;
#endif
    if ((flags & SPI_INPUT_MASK) != SPI_INPUT_MEMORY || length < scriptHeaderSize) {
        return SPI_NOT_IMPLEMENTED;
    }
    if (readInt32(data + 4) != SPI_SUCCESS) {
        return readInt32(data + 4);
    }
#ifdef TEST_NO_PICTURE
    (void)headerBlock;
    (void)pixelBlock;
    return SPI_SUCCESS;
#endif
    if (memcmp(data, "VTSB", 4) == 0) {
        return blocksAsGiven(data, length, headerBlock, pixelBlock);
    }
    SpiBitmapInfoHeader header;
    memset(&header, 0, sizeof header);
    header.biSize = sizeof header;
    header.biWidth = readInt32(data + 8);
    header.biHeight = readInt32(data + 12);
    header.biPlanes = 1;
    header.biBitCount = readUInt16(data + 18);
    header.biClrUsed = (uint32_t)readInt32(data + 20);

    uint64_t paletteBytes = header.biBitCount == 8 ? 4 * (uint64_t)header.biClrUsed : 0;
    const uint64_t stride = ((uint64_t)header.biBitCount / 8 * (uint64_t)(header.biWidth > 0 ? header.biWidth : 0) + 3) & ~(uint64_t)3;
    uint64_t pixelBytes = stride * (uint64_t)llabs(header.biHeight);
#ifdef TEST_SHORT_BLOCKS
    paletteBytes = 0;
    pixelBytes = pixelBytes < 16 ? pixelBytes : 16;
#endif
    if ((uint64_t)length < scriptHeaderSize + paletteBytes + pixelBytes) {
        return SPI_BROKEN_DATA;
    }
#ifdef TEST_FORCE_BIT_COUNT
    header.biBitCount = TEST_FORCE_BIT_COUNT;
#endif
    unsigned char* headerBytes = malloc(sizeof header + paletteBytes);
    unsigned char* pixels = malloc(pixelBytes > 0 ? pixelBytes : 1);
    if (!headerBytes || !pixels) {
        free(headerBytes);
        free(pixels);
        return SPI_NO_MEMORY;
    }
    memcpy(headerBytes, &header, sizeof header);
    memcpy(headerBytes + sizeof header, data + scriptHeaderSize, paletteBytes);
    memcpy(pixels, data + scriptHeaderSize + paletteBytes, pixelBytes);
    *headerBlock = headerBytes;
    *pixelBlock = pixels;
    return SPI_SUCCESS;
}
#endif

#if defined(TEST_SIZED) && !defined(TEST_NO_GET_PICTURE)
int32_t GetPictureSized(const char* buffer, intptr_t length, uint32_t flags, int32_t width, int32_t height,
                        void** headerBlock, void** pixelBlock, SpiProgressCallback progress, intptr_t progressData) {
    ++sizedCalls;
    sizedWidth = width;
    sizedHeight = height;
    const int32_t result = GetPicture(buffer, length, flags, headerBlock, pixelBlock, progress, progressData);
    --pictureCalls;
    return result;
}
#endif
