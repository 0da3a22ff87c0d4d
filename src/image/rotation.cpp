#include "image/rotation.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "image/image.h"
#include "vrel/error.h"

namespace vrel {

namespace {

// Source row y becomes destination column height-1-y, read top to bottom.
// The pixel size is a constant so that each move is a plain load and store.
template <size_t pixelBytes>
void movePixels(Image& dst, const Image& src) {
    const int32_t width = src.width();
    const int32_t height = src.height();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = src.row(y);
        const size_t column = static_cast<size_t>(height - 1 - y) * pixelBytes;
        for (int32_t x = 0; x < width; ++x, in += pixelBytes) std::memcpy(dst.row(x) + column, in, pixelBytes);
    }
}

}  // namespace

void rotateClockwise(Image& dst, const Image& src) {
    if (!src.bitmap || !src.header) throw ImageError(ImageError::InvalidImage);
    const int32_t width = src.width();
    const int32_t height = src.height();

    BitmapInfoHeader turned = *src.header;
    turned.biWidth = height;
    turned.biHeight = width;
    std::swap(turned.biXPelsPerMeter, turned.biYPelsPerMeter);
    Image rotated(&turned, src.palette);
    if (rotated.header->biSizeImage != 0) {
        const uint64_t byteCount = static_cast<uint64_t>(rotated.stride) * static_cast<uint64_t>(width);
        // A size beyond the 32-bit field is stored as 0, "not given".
        rotated.header->biSizeImage =
            byteCount <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(byteCount) : 0;
    }

    switch (src.bitCount()) {
    case 8: movePixels<1>(rotated, src); break;
    case 24: movePixels<3>(rotated, src); break;
    default: movePixels<4>(rotated, src); break;
    }

    if (src.bitCount() == 8 && src.alphaTable) {
        rotated.createAlphaTable();
        const uint32_t count = std::min(src.header->biClrUsed, rotated.header->biClrUsed);
        std::memcpy(rotated.alphaTable.get(), src.alphaTable.get(), count);
    }
    rotated.lossyCompressionAllowed = src.lossyCompressionAllowed;
    rotated.chromaAcross = src.chromaDown;
    rotated.chromaDown = src.chromaAcross;
    rotated.fullWidth = src.fullHeight;
    rotated.fullHeight = src.fullWidth;
    rotated.colourSpace = src.colourSpace;
    dst.swap(rotated);
}

}  // namespace vrel
