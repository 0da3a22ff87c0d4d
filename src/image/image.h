#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/colour_space.h"

namespace vrel {

#pragma pack(push, 1)
// The 40-byte device-independent bitmap header, field for field.
struct BitmapInfoHeader {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

struct RgbQuad {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(sizeof(RgbQuad) == 4);

// The pixel storage of an image: one heap block of stride x height bytes.
class PixelBuffer {
public:
    // Null when the block cannot be had (too large or out of memory).
    static std::unique_ptr<PixelBuffer> allocate(int32_t stride, int32_t height);
    uint8_t* data() { return bytes_.get(); }
    size_t byteCount() const { return byteCount_; }

private:
    PixelBuffer(std::unique_ptr<uint8_t[]> bytes, size_t byteCount) : bytes_(std::move(bytes)), byteCount_(byteCount) {}
    std::unique_ptr<uint8_t[]> bytes_;
    size_t byteCount_;
};

// A device-independent bitmap: rows top first, each padded to 4 bytes;
// 8 bits with a palette (and an optional opacity table), 24 bits BGR or
// 32 bits BGRA with straight alpha.
class Image {
public:
    Image() = default;
    Image(const BitmapInfoHeader* header, const RgbQuad* palette);
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    void create(const BitmapInfoHeader* header, const RgbQuad* palette);
    void createRgb24(int32_t width, int32_t height);
    void createAlphaTable();
    // Exchanges every field with `other`.
    void swap(Image& other) noexcept;

    int32_t width() const { return header ? header->biWidth : 0; }
    int32_t height() const { return header ? -header->biHeight : 0; }
    int32_t bitCount() const { return header ? header->biBitCount : 0; }
    // The size of the whole picture that the pixels show (see fullWidth).
    int32_t pictureWidth() const { return fullWidth > 0 ? fullWidth : width(); }
    int32_t pictureHeight() const { return fullHeight > 0 ? fullHeight : height(); }
    uint8_t* row(int32_t y) { return bits + static_cast<ptrdiff_t>(y) * stride; }
    const uint8_t* row(int32_t y) const { return bits + static_cast<ptrdiff_t>(y) * stride; }

    uint8_t* bits = nullptr;
    std::unique_ptr<uint8_t[]> info;
    BitmapInfoHeader* header = nullptr;
    RgbQuad* palette = nullptr;
    std::unique_ptr<uint8_t[]> alphaTable;
    int32_t stride = 0;
    std::unique_ptr<PixelBuffer> bitmap;
    // The pixels came from a lossy photo format (JPEG, HEIF, AVIF): a printer
    // may compress them lossily again. Every other picture reaches the page
    // exactly as decoded. A fresh image starts without it; operations that
    // turn one picture into another carry it over.
    bool lossyCompressionAllowed = false;
    // How finely a lossy source stored its colour: one colour sample for so
    // many pixels across and down (2 x 2 in most photos). A printer that
    // compresses the picture again keeps the source's detail. Carried over
    // like the flag above; a quarter turn swaps the two.
    uint8_t chromaAcross = 2;
    uint8_t chromaDown = 2;
    // Where a decoder delivered the picture reduced, the size of the whole
    // picture (0 where the pixels are all of it): the page places a picture
    // by its own proportions, which the rounded sides of its reduced pixels
    // only approximate. Carried over like the flag above; a quarter turn
    // swaps the two.
    int32_t fullWidth = 0;
    int32_t fullHeight = 0;
    // The page shows the picture a quarter turn clockwise from how its pixels
    // lie, and the device turns it as it draws, which costs no pixel moves.
    // Sizes above stay those of the pixels as they lie. Carried over like
    // the flag above.
    bool turnedOnPage = false;
    // Fitted ahead to a cell's image area of this size (0 where not): the
    // pixels are then the part of the picture that the area shows, in 32
    // bits whose alpha bytes are all 255, as many as the device takes.
    // Carried over by nothing that changes the pixels.
    int32_t fittedAreaWidth = 0;
    int32_t fittedAreaHeight = 0;
    // What the pixels' numbers mean, as the file described it. A fresh image
    // starts untagged; operations that turn one picture into another carry
    // it over.
    ColourSpace colourSpace;
};

}  // namespace vrel
