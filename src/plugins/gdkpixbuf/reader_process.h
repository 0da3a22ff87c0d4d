#pragma once

#include <cstddef>
#include <cstdint>

#include "spi_interface.h"

namespace velloquin_gdkpixbuf {

// Both hand the picture to the calling thread's gdkpixbuf-reader (found
// beside this module), a process of its own, and return an SPI_ result code.
// A reader that runs out of memory gives SPI_NO_MEMORY, one that takes too
// long SPI_CANCELLED, one that answers something that does not add up
// SPI_BROKEN_DATA; one that cannot be started SPI_HELPER_NOT_STARTED (and
// none is started after that), one that ends in any other way
// SPI_HELPER_FAILED. A reader that failed is replaced.

// Whether the reader is there to be run.
bool readerAvailable();

// The picture's size and its depth as stored.
int32_t measureInReader(const uint8_t* data, size_t length, SpiPictureInfo& info);

// The picture as the interface's two malloc()ed blocks, top row first;
// untouched unless the result is SPI_SUCCESS. With a width and height above
// 0, the reader may reduce it as long as that many pixels are kept across
// and down (or the whole picture where it is smaller).
int32_t decodeInReader(const uint8_t* data, size_t length, int32_t width, int32_t height, void** headerBlock,
                       void** pixelBlock);

}  // namespace velloquin_gdkpixbuf
