#include "loaders/bmp_loader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "image/colour_space.h"
#include "image/image.h"
#include "loaders/bitmap_colour_space.h"
#include "loaders/memory_budget.h"
#include "vrel/error.h"
#include "vrel/stream.h"

namespace vrel {

namespace {

constexpr uint16_t bmpSignature = 0x4D42;  // "BM"
constexpr uint32_t fileHeaderSize = 14;
constexpr uint32_t infoHeaderSize = sizeof(BitmapInfoHeader);
// The V5 header; V2 to V4 lie between. Of their extra fields the colour
// masks mean nothing to an uncompressed file; the colour space is read.
constexpr uint32_t largestInfoHeaderSize = bitmapV5HeaderSize;
constexpr uint32_t maxPaletteSize = 256;

// Where an embedded profile lies, counted from the start of the file.
struct ProfileLocation {
    uint64_t offset = 0;
    uint32_t size = 0;
};

struct BmpHeaders {
    uint32_t pixelDataOffset = 0;
    BitmapInfoHeader info;
    // Bytes read from the start of the file so far.
    uint64_t position = 0;
};

void readExactly(DataReadStream& stream, void* buffer, uint32_t count) {
    if (stream.read(buffer, count) != count) throw StreamError(StreamError::InsufficientData);
}

BmpHeaders readHeaders(DataReadStream& stream) {
    std::array<uint8_t, fileHeaderSize> fileHeader;
    readExactly(stream, fileHeader.data(), fileHeaderSize);
    if ((fileHeader[0] | fileHeader[1] << 8) != bmpSignature) throw ImageError(ImageError::InvalidData);

    BmpHeaders headers;
    headers.pixelDataOffset = static_cast<uint32_t>(fileHeader[10]) | fileHeader[11] << 8 | fileHeader[12] << 16 |
                              static_cast<uint32_t>(fileHeader[13]) << 24;
    readExactly(stream, &headers.info, infoHeaderSize);
    const BitmapInfoHeader& info = headers.info;
    if (info.biSize < infoHeaderSize || info.biSize > largestInfoHeaderSize) throw ImageError(ImageError::Unsupported);
    if (info.biBitCount != 8 && info.biBitCount != 24 && info.biBitCount != 32)
        throw ImageError(ImageError::Unsupported);
    if (info.biCompression != 0) throw ImageError(ImageError::Unsupported);
    headers.position = fileHeaderSize + infoHeaderSize;
    return headers;
}

// Reads the embedded profile; one that lies beyond the file's end is ignored.
ColourSpace readProfile(DataReadStream& stream, const ProfileLocation& location) {
    if (location.offset > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return ColourSpace::ignored();
    std::vector<uint8_t> profile(location.size);
    try {
        stream.seek(static_cast<int32_t>(location.offset), SeekOrigin::Begin);
        readExactly(stream, profile.data(), location.size);
    } catch (const StreamError& error) {
        if (error.code != StreamError::InsufficientData && error.code != StreamError::SeekFailed) throw;
        return ColourSpace::ignored();
    }
    return ColourSpace::iccProfile(std::move(profile));
}

// A truncated bitmap is bad image data, not a stream problem.
template <typename Body>
auto insufficientDataIsInvalid(Body body) {
    try {
        return body();
    } catch (const StreamError& error) {
        if (error.code == StreamError::InsufficientData) throw ImageError(ImageError::InvalidData);
        throw;
    }
}

// Whether the stream still holds `count` bytes; true when it cannot tell.
bool streamHolds(DataReadStream& stream, uint64_t count) {
    try {
        const uint32_t size = stream.size();
        const uint32_t position = stream.tell();
        return position <= size && count <= size - position;
    } catch (const StreamError&) {
        return true;
    }
}

// Reads `count` bytes in pieces that fit the stream's 32-bit count.
void readBlock(DataReadStream& stream, uint8_t* buffer, uint64_t count) {
    constexpr uint64_t largestPiece = uint64_t{1} << 30;
    while (count > 0) {
        const auto piece = static_cast<uint32_t>(std::min(count, largestPiece));
        readExactly(stream, buffer, piece);
        buffer += piece;
        count -= piece;
    }
}

// The fourth byte of an uncompressed 32-bit pixel is formally unused, and many
// writers leave it 0. Read as opacity such a file would print as nothing, so a
// file whose fourth bytes are all 0 is taken to carry no opacity at all.
void makeOpaqueWhenAlphaUnused(Image& image) {
    const int32_t width = image.width();
    const int32_t height = image.height();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* pixel = image.row(y);
        for (int32_t x = 0; x < width; ++x, pixel += 4)
            if (pixel[3] != 0) return;
    }
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* pixel = image.row(y);
        for (int32_t x = 0; x < width; ++x, pixel += 4) pixel[3] = 255;
    }
}

}  // namespace

void ImageLoaderBMP::decode(Image& image) {
    DataReadStream& input = checkedStream();
    const uint32_t fileStart = input.tell();
    insufficientDataIsInvalid([&] {
        BmpHeaders headers = readHeaders(input);
        const BitmapInfoHeader& info = headers.info;
        // A newer, longer header: its colour space follows the first 40 bytes.
        std::array<uint8_t, largestInfoHeaderSize> longHeader{};
        std::memcpy(longHeader.data(), &info, infoHeaderSize);
        readExactly(input, longHeader.data() + infoHeaderSize, info.biSize - infoHeaderSize);
        headers.position += info.biSize - infoHeaderSize;
        BitmapProfileLocation inHeader;
        ColourSpace colourSpace = bitmapColourSpace(longHeader.data(), info.biSize, inHeader);
        ProfileLocation profileLocation;
        if (inHeader.size != 0)
            profileLocation = {uint64_t{fileStart} + fileHeaderSize + inHeader.offset, inHeader.size};

        std::array<RgbQuad, maxPaletteSize> palette;
        if (info.biBitCount == 8) {
            if (info.biClrUsed > maxPaletteSize)
                throw ImageError(ImageError::InvalidColorCount, static_cast<int32_t>(info.biClrUsed));
            const uint32_t count = info.biClrUsed == 0 ? maxPaletteSize : info.biClrUsed;
            readExactly(input, palette.data(), count * sizeof(RgbQuad));
            headers.position += count * sizeof(RgbQuad);
        }
        // Some files leave a gap before the pixels; an offset that points back
        // into the headers or the palette is ignored.
        const uint64_t gap =
            headers.pixelDataOffset > headers.position ? headers.pixelDataOffset - headers.position : 0;

        // Refuse a header that promises more pixels than the file holds before
        // allocating for them. Headers that creation refuses are left to it.
        const int64_t rows = std::abs(static_cast<int64_t>(info.biHeight));
        if (info.biWidth >= 1 && rows != 0 && info.biPlanes == 1) {
            const uint64_t stride =
                (static_cast<uint64_t>(info.biBitCount / 8) * static_cast<uint64_t>(info.biWidth) + 3) & ~uint64_t{3};
            uint64_t pixelBytes = 0;
            uint64_t needed = 0;
            if (__builtin_mul_overflow(stride, static_cast<uint64_t>(rows), &pixelBytes) ||
                __builtin_add_overflow(gap, pixelBytes, &needed) || !streamHolds(input, needed))
                throw ImageError(ImageError::InvalidData);
            checkMemoryBudget(pixelBytes + profileLocation.size);
        }

        image.create(&info, info.biBitCount == 8 ? palette.data() : nullptr);
        if (gap != 0) input.skip(static_cast<uint32_t>(gap));

        const int32_t height = image.height();
        const auto stride = static_cast<uint32_t>(image.stride);
        if (info.biHeight > 0) {
            // Stored bottom row first.
            for (int32_t i = 0; i < height; ++i) readExactly(input, image.row(height - 1 - i), stride);
        } else {
            readBlock(input, image.bits, static_cast<uint64_t>(stride) * static_cast<uint64_t>(height));
        }
        if (info.biBitCount == 32) makeOpaqueWhenAlphaUnused(image);
        if (profileLocation.size != 0) colourSpace = readProfile(input, profileLocation);
        image.colourSpace = std::move(colourSpace);
    });
}

ImageInfo ImageLoaderBMP::readInfo() {
    DataReadStream& input = checkedStream();
    return insufficientDataIsInvalid([&] {
        const BitmapInfoHeader info = readHeaders(input).info;
        const int64_t height = std::abs(static_cast<int64_t>(info.biHeight));
        return ImageInfo{info.biWidth,
                         static_cast<int32_t>(std::min<int64_t>(height, std::numeric_limits<int32_t>::max())),
                         info.biBitCount};
    });
}

}  // namespace vrel
