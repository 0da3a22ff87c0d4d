/*
 * Builds and holds the uncompressed bitmaps that loaders fill and rotation works on. Creation
 * clears the per-picture facts, checks the request, puts a header (and any palette) into one heap
 * block, then allocates the pixel rows through PixelBuffer. Heights are stored negative, meaning
 * top row first, whichever sign came in. The raw pointers to header, palette and pixels point into
 * blocks owned by the same object, so they have to change together with their owners. Problems are
 * reported by throwing ImageError.
 */
#include "image/image.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "vrel/error.h"

namespace vrel {

namespace {

constexpr size_t headerSize = sizeof(BitmapInfoHeader);
constexpr uint32_t maxPaletteSize = 256;

// The row's byte length rounded up to 4; 0 when it does not fit the 32-bit
// stride field (such an image cannot be held).
int32_t strideFor(int32_t width, int32_t bitCount) {
    // Adding 3 and clearing the low two bits rounds up: 5 pixels of 24 bits take 15 bytes, 15 + 3
    // = 18, which becomes 16. The 64-bit arithmetic keeps a huge width from overflowing before the
    // range check.
    const int64_t bytes = (static_cast<int64_t>(bitCount / 8) * width + 3) & ~int64_t{3};
    if (bytes <= 0 || bytes > std::numeric_limits<int32_t>::max()) return 0;
    return static_cast<int32_t>(bytes);
}

}  // namespace

std::unique_ptr<PixelBuffer> PixelBuffer::allocate(int32_t stride, int32_t height) {
    if (stride <= 0 || height <= 0) return nullptr;
    uint64_t byteCount = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(stride), static_cast<uint64_t>(height), &byteCount))
        return nullptr;
    // Row offsets are computed as ptrdiff_t; a block beyond that range cannot be addressed.
    if (byteCount > static_cast<uint64_t>(std::numeric_limits<ptrdiff_t>::max())) return nullptr;
    // Without an initializer the bytes hold no defined values, so the caller has to write every
    // row. nothrow turns a lack of memory into the null result.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[byteCount]);
    if (!bytes) return nullptr;
    // The constructor is private, which std::make_unique could not call.
    return std::unique_ptr<PixelBuffer>(new PixelBuffer(std::move(bytes), byteCount));
}

Image::Image(const BitmapInfoHeader* header, const RgbQuad* palette) { create(header, palette); }

Image::~Image() {
    alphaTable.reset();
    bitmap.reset();
    info.reset();
}

void Image::create(const BitmapInfoHeader* source, const RgbQuad* sourcePalette) {
    // These resets come before the checks, so a refused call loses them too, while the old header
    // and pixels stay.
    alphaTable.reset();
    lossyCompressionAllowed = false;
    chromaAcross = 2;
    chromaDown = 2;
    turnedOnPage = false;
    fullWidth = 0;
    fullHeight = 0;
    fittedAreaWidth = 0;
    fittedAreaHeight = 0;
    colourSpace = {};
    if (!source) throw ImageError(ImageError::InvalidParameter);
    if (source->biWidth <= 0 || source->biHeight == 0)
        throw ImageError(ImageError::InvalidSize, source->biWidth, source->biHeight);
    const uint16_t bitCount = source->biBitCount;
    if (bitCount != 8 && bitCount != 24 && bitCount != 32)
        throw ImageError(ImageError::UnsupportedDepth, static_cast<int32_t>(bitCount));
    if (bitCount == 8) {
        if (source->biClrUsed > maxPaletteSize)
            throw ImageError(ImageError::InvalidColorCount, static_cast<int32_t>(source->biClrUsed));
        if (!sourcePalette) throw ImageError(ImageError::NoPalette);
    }
    if (source->biPlanes != 1 || source->biCompression != 0) throw ImageError(ImageError::Unsupported);

    // A biClrUsed of 0 means the full 256 colours, so sourcePalette must then hold 256 entries.
    // Other depths store no palette.
    const uint32_t paletteSize = bitCount == 8 ? (source->biClrUsed == 0 ? maxPaletteSize : source->biClrUsed) : 0;
    // The copy is finished before the old block is released, so source and sourcePalette may point
    // into this image's own info.
    std::unique_ptr<uint8_t[]> newInfo(new uint8_t[headerSize + paletteSize * sizeof(RgbQuad)]);
    std::memcpy(newInfo.get(), source, headerSize);
    if (paletteSize != 0) std::memcpy(newInfo.get() + headerSize, sourcePalette, paletteSize * sizeof(RgbQuad));
    info = std::move(newInfo);
    header = reinterpret_cast<BitmapInfoHeader*>(info.get());
    palette = paletteSize != 0 ? reinterpret_cast<RgbQuad*>(info.get() + headerSize) : nullptr;
    // The copy holds only the 40-byte header, whatever version the source was.
    header->biSize = headerSize;
    // Storing the real count, 256 instead of 0, lets createAlphaTable size its table from the
    // header.
    if (paletteSize != 0) header->biClrUsed = paletteSize;
    if (header->biHeight > 0) header->biHeight = -header->biHeight;

    const int32_t newStride = strideFor(header->biWidth, bitCount);
    // biHeight is at least -INT32_MAX here: a positive height was negated and
    // INT32_MIN cannot be, so it is refused as an image that cannot be held.
    const int32_t rows = header->biHeight == std::numeric_limits<int32_t>::min() ? 0 : -header->biHeight;
    // On failure the image is left with the new header but no pixels; rotateClockwise tests bitmap
    // for this.
    bitmap = newStride != 0 ? PixelBuffer::allocate(newStride, rows) : nullptr;
    bits = bitmap ? bitmap->data() : nullptr;
    if (!bitmap) throw ImageError(ImageError::CreateFailed);
    stride = newStride;
}

void Image::createRgb24(int32_t width, int32_t height) {
    alphaTable.reset();
    lossyCompressionAllowed = false;
    chromaAcross = 2;
    chromaDown = 2;
    turnedOnPage = false;
    fullWidth = 0;
    fullHeight = 0;
    fittedAreaWidth = 0;
    fittedAreaHeight = 0;
    colourSpace = {};
    if (width <= 0 || height <= 0) throw ImageError(ImageError::InvalidSize, width, height);

    // The trailing parentheses zero the block, so the fields not set below are 0.
    std::unique_ptr<uint8_t[]> newInfo(new uint8_t[headerSize]());
    info = std::move(newInfo);
    header = reinterpret_cast<BitmapInfoHeader*>(info.get());
    // The old palette lived in the old header block.
    palette = nullptr;
    header->biSize = headerSize;
    header->biWidth = width;
    header->biHeight = -height;
    header->biPlanes = 1;
    header->biBitCount = 24;
    header->biCompression = 0;

    const int32_t newStride = strideFor(width, 24);
    bitmap = newStride != 0 ? PixelBuffer::allocate(newStride, height) : nullptr;
    bits = bitmap ? bitmap->data() : nullptr;
    if (!bitmap) throw ImageError(ImageError::CreateFailed);
    stride = newStride;
}

void Image::createAlphaTable() {
    if (!header || header->biBitCount != 8) throw ImageError(ImageError::NoPalette);
    const uint32_t count = header->biClrUsed;
    alphaTable.reset(new uint8_t[count]);
    // Each palette entry starts fully opaque; callers then overwrite the entries they know.
    std::memset(alphaTable.get(), 255, count);
}

// Exchanging the owners moves no heap block, so the raw pointers stay valid beside them. A field
// added to Image has to be added here as well, or rotateClockwise, which builds its result aside
// and swaps it in, would lose it.
void Image::swap(Image& other) noexcept {
    std::swap(bits, other.bits);
    std::swap(info, other.info);
    std::swap(header, other.header);
    std::swap(palette, other.palette);
    std::swap(alphaTable, other.alphaTable);
    std::swap(stride, other.stride);
    std::swap(bitmap, other.bitmap);
    std::swap(lossyCompressionAllowed, other.lossyCompressionAllowed);
    std::swap(chromaAcross, other.chromaAcross);
    std::swap(chromaDown, other.chromaDown);
    std::swap(fullWidth, other.fullWidth);
    std::swap(fullHeight, other.fullHeight);
    std::swap(turnedOnPage, other.turnedOnPage);
    std::swap(fittedAreaWidth, other.fittedAreaWidth);
    std::swap(fittedAreaHeight, other.fittedAreaHeight);
    std::swap(colourSpace, other.colourSpace);
}

}  // namespace vrel
