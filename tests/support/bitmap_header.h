#pragma once

#include <cstdint>

#include "image/image.h"

namespace testsupport {

// An uncompressed bitmap header of the given size and depth.
inline vrel::BitmapInfoHeader bitmapHeader(int32_t width, int32_t height, int32_t bitCount, uint32_t colors = 0) {
    vrel::BitmapInfoHeader header;
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<uint16_t>(bitCount);
    header.biClrUsed = colors;
    return header;
}

}  // namespace testsupport
