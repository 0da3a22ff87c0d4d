#pragma once

#include <cstddef>
#include <cstdint>

#include "spi_interface.h"

namespace velloquin_gdkpixbuf {

// Both run gdkpixbuf-reader (found beside this module) on the picture in a
// process of its own and return an SPI_ result code. A reader that runs out
// of time or memory gives SPI_NO_MEMORY; one that fails in any other way, or
// answers something that does not add up, SPI_BROKEN_DATA.

// Whether the reader is there to be run.
bool readerAvailable();

// The picture's size and its depth as stored.
int32_t measureInReader(const uint8_t* data, size_t length, SpiPictureInfo& info);

// The picture as the interface's two malloc()ed blocks, top row first;
// untouched unless the result is SPI_SUCCESS.
int32_t decodeInReader(const uint8_t* data, size_t length, void** headerBlock, void** pixelBlock);

}  // namespace velloquin_gdkpixbuf
