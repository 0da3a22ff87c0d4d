#pragma once

#include <tiffio.h>

#include <cstdint>
#include <vector>

#include "spi_interface.h"

namespace velloquin_tiff {

// Both return SPI_SUCCESS or the interface's error code; neither throws.

// The first picture's size and its depth as stored (bits per sample times
// samples per pixel). Refuses a picture that decodePicture could not deliver.
int32_t describePicture(TIFF* tiff, SpiPictureInfo& info);

// The first picture as the interface's two malloc()ed blocks, top row first:
// 8 bits with a palette for palette and grey pictures of 1 to 8 bits, 32 bits
// when there is an alpha sample, 24 bits otherwise.
// A reduced page that lacks a profile of its own takes `fallbackProfile`,
// the first page's.
struct PageProfile {
    std::vector<uint8_t> bytes;
    bool ignored = false;  // the first page's did not fit its picture
};
int32_t decodePicture(TIFF* tiff, void** headerBlock, void** pixelBlock, const PageProfile* fallbackProfile = nullptr);

// The same for a picture shown at no less than width x height: the smallest
// reduced-resolution page of the file (in its chain of pages or among the
// first page's SubIFDs) that keeps that size and the first picture's
// proportions, else the first picture.
int32_t decodePictureSized(TIFF* tiff, int32_t width, int32_t height, void** headerBlock, void** pixelBlock);

}  // namespace velloquin_tiff
