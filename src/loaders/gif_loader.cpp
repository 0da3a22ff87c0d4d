#include "loaders/gif_loader.h"

#include <cstring>
#include <memory>
#include <utility>

#include "loaders/lzw_decoder.h"
#include "vrel/error.h"
#include "vrel/stream.h"

namespace vrel {

namespace {

constexpr uint8_t extensionIntroducer = 0x21;
constexpr uint8_t imageSeparator = 0x2C;
constexpr uint8_t graphicControlLabel = 0xF9;
constexpr uint8_t applicationLabel = 0xFF;
// The application extension that carries an ICC profile: its identifier and
// authentication code, then the profile in its data sub-blocks.
constexpr char iccApplication[] = "ICCRGBG1012";
constexpr uint32_t applicationIdLength = sizeof iccApplication - 1;
constexpr uint8_t colorTableFlag = 0x80;
constexpr uint8_t interlaceFlag = 0x40;

uint32_t colorCountOf(uint8_t flags) { return 2u << (flags & 7); }

// Interlaced frames store every 8th row from 0, every 8th from 4, every 4th
// from 2, then every 2nd from 1.
constexpr int32_t passStep[4] = {8, 8, 4, 2};
constexpr int32_t passStart[4] = {0, 4, 2, 1};

// Stores the frame's indices row by row until every row is filled or the data
// ends early, which leaves the rest of the frame at index 0.
void storeFrame(LzwDecoder& decoder, Image& image, int32_t left, int32_t top, int32_t width, int32_t height,
                bool interlaced) {
    const uint32_t colorCount = image.header->biClrUsed;
    const auto rowLength = static_cast<uint32_t>(width);
    const int32_t bottom = top + height;
    int32_t y = top;
    int32_t pass = 0;
    for (;;) {
        if (decoder.readIndices(image.row(y) + left, rowLength, colorCount) < rowLength) return;
        if (!interlaced) {
            ++y;
        } else {
            y += passStep[pass];
            while (y >= bottom && pass < 3) {
                ++pass;
                y = top + passStart[pass];
            }
        }
        if (y >= bottom) return;
    }
}

}  // namespace

// Hands the frame's data sub-blocks to the LZW decoder.
class ImageLoaderGIF::FrameData : public LzwDecoder::Source {
public:
    explicit FrameData(ImageLoaderGIF& loader) : loader_(loader) {}
    uint32_t readSubBlock(uint8_t* buffer) override { return loader_.readSubBlock(buffer); }

private:
    ImageLoaderGIF& loader_;
};

ImageInfo ImageLoaderGIF::readInfo() {
    DataReadStream& in = checkedStream();
    char signature[6];
    if (in.read(signature, 6) != 6) throw ImageError(ImageError::InvalidData);
    if (std::memcmp(signature, "GIF", 3) != 0) throw ImageError(ImageError::InvalidData);
    if (std::memcmp(signature + 3, "87a", 3) != 0 && std::memcmp(signature + 3, "89a", 3) != 0)
        throw ImageError(ImageError::InvalidData);
    ImageInfo info;
    info.width = in.readUInt16();
    info.height = in.readUInt16();
    info.bitCount = 8;
    return info;
}

void ImageLoaderGIF::decode(Image& image) {
    sawEmptyBlock = false;
    transparentIndex = -1;
    colourSpace = {};
    const ImageInfo screen = readInfo();
    DataReadStream& in = *stream;

    const uint8_t screenFlags = readByte();
    readByte();  // background colour index: the canvas is always index 0
    readByte();  // pixel aspect ratio
    std::vector<RgbQuad> colorTable;
    if (screenFlags & colorTableFlag) colorTable = readColorTable(colorCountOf(screenFlags));

    for (;;) {
        const uint8_t block = readByte();
        if (block == extensionIntroducer) {
            skipExtension();
            continue;
        }
        if (block == imageSeparator) break;
        // The trailer before any image, or a byte that starts no block.
        throw ImageError(ImageError::InvalidData);
    }

    const int32_t left = in.readUInt16();
    const int32_t top = in.readUInt16();
    const int32_t width = in.readUInt16();
    const int32_t height = in.readUInt16();
    if (left + width > screen.width || top + height > screen.height)
        throw ImageError(ImageError::InvalidSize, left + width, top + height);

    const uint8_t frameFlags = readByte();
    if (frameFlags & colorTableFlag) colorTable = readColorTable(colorCountOf(frameFlags));
    const auto colorCount = static_cast<int32_t>(colorTable.size());
    if (colorCount == 0) throw ImageError(ImageError::NoPalette);
    if (transparentIndex > colorCount) throw ImageError(ImageError::InvalidData);

    if (static_cast<int64_t>(screen.width) * screen.height > maxCanvasPixels)
        throw ImageError(ImageError::InvalidSize, screen.width, screen.height);
    BitmapInfoHeader header;
    header.biSize = sizeof(BitmapInfoHeader);
    header.biWidth = screen.width;
    header.biHeight = screen.height;
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biCompression = 0;
    header.biClrUsed = static_cast<uint32_t>(colorCount);
    image.create(&header, colorTable.data());
    image.colourSpace = std::move(colourSpace);

    decodeRaster(image, left, top, width, height, (frameFlags & interlaceFlag) != 0);

    // An index equal to the colour count names no entry and is ignored.
    if (transparentIndex >= 0 && static_cast<uint32_t>(transparentIndex) < image.header->biClrUsed) {
        if (!image.alphaTable) image.createAlphaTable();
        image.alphaTable[transparentIndex] = 0;
    }
}

uint8_t ImageLoaderGIF::readByte() {
    uint8_t byte;
    if (stream->read(&byte, 1) != 1) throw StreamError(StreamError::InsufficientData);
    return byte;
}

std::vector<RgbQuad> ImageLoaderGIF::readColorTable(uint32_t count) {
    uint8_t bytes[3 * 256];
    if (stream->read(bytes, 3 * count) != 3 * count) throw ImageError(ImageError::InvalidData);
    std::vector<RgbQuad> table(count);
    for (uint32_t i = 0; i < count; ++i) {
        table[i].rgbRed = bytes[3 * i];
        table[i].rgbGreen = bytes[3 * i + 1];
        table[i].rgbBlue = bytes[3 * i + 2];
        table[i].rgbReserved = 0;
    }
    return table;
}

uint32_t ImageLoaderGIF::readSubBlock(uint8_t* buffer) {
    const uint8_t length = readByte();
    sawEmptyBlock = length == 0;
    if (length == 0) return 0;
    if (stream->read(buffer, length) != length) throw ImageError(ImageError::InvalidData);
    return length;
}

void ImageLoaderGIF::skipExtension() {
    const uint8_t label = readByte();
    uint8_t data[255];
    if (label == graphicControlLabel) {
        const uint32_t length = readSubBlock(data);
        if (length < 4) throw ImageError(ImageError::InvalidData);
        // A later extension without the flag leaves an earlier index standing.
        if (data[0] & 1) transparentIndex = data[3];
    } else if (label == applicationLabel) {
        const uint32_t length = readSubBlock(data);
        // An empty first sub-block is the extension's end.
        if (length == 0) return;
        if (length == applicationIdLength && std::memcmp(data, iccApplication, applicationIdLength) == 0 &&
            colourSpace == ColourSpace{}) {
            readProfile();
            return;
        }
    }
    while (readSubBlock(data) != 0) {
    }
}

// The profile's sub-blocks, up to the largest profile that is read.
void ImageLoaderGIF::readProfile() {
    std::vector<uint8_t> profile;
    uint8_t data[255];
    bool tooLarge = false;
    while (const uint32_t length = readSubBlock(data)) {
        tooLarge = tooLarge || profile.size() + length > maxProfileBytes;
        if (!tooLarge) profile.insert(profile.end(), data, data + length);
    }
    if (tooLarge || profile.empty())
        colourSpace = ColourSpace::ignored();
    else
        colourSpace = ColourSpace::iccProfile(std::move(profile));
}

void ImageLoaderGIF::decodeRaster(Image& image, int32_t left, int32_t top, int32_t width, int32_t height,
                                  bool interlaced) {
    const auto canvasBytes = static_cast<size_t>(image.stride) * static_cast<size_t>(image.height());
    std::memset(image.bits, 0, canvasBytes);

    const int32_t minimumCodeSize = readByte();
    FrameData data(*this);
    auto decoder = std::make_unique<LzwDecoder>(data, minimumCodeSize);
    if (width > 0 && height > 0) storeFrame(*decoder, image, left, top, width, height, interlaced);
    // Only the end of the data may follow the frame's last pixel.
    if (decoder->nextIndex() >= 0) throw ImageError(ImageError::DecodeFailed);
}

}  // namespace vrel
