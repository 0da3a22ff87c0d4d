#include "loaders/spi_loader.h"

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "image/colour_space.h"
#include "image/image.h"
#include "loaders/bitmap_colour_space.h"
#include "loaders/lossy_content.h"
#include "loaders/memory_budget.h"
#include "vrel/error.h"
#include "vrel/path.h"
#include "vrel/stream.h"

namespace vrel {

static_assert(sizeof(SpiPictureInfo) == 26);
static_assert(sizeof(SpiBitmapInfoHeader) == sizeof(BitmapInfoHeader));
static_assert(sizeof(SpiRgbQuad) == sizeof(RgbQuad));
static_assert(sizeof(SpiBitmapV5Header) == bitmapV5HeaderSize);
static_assert(offsetof(SpiBitmapV5Header, bV5CSType) == 56 && offsetof(SpiBitmapV5Header, bV5Endpoints) == 60 &&
              offsetof(SpiBitmapV5Header, bV5GammaRed) == 96 && offsetof(SpiBitmapV5Header, bV5ProfileData) == 112 &&
              offsetof(SpiBitmapV5Header, bV5ProfileSize) == 116);

namespace {

// IsSupported sees this much of the file's start, zero-padded when shorter.
constexpr uint32_t headLength = 2048;
// Modules read at least this much, so a short file is padded with zeros.
constexpr uint32_t minimumBlockLength = headLength;
// The largest side a page can be composed from.
constexpr int32_t maxSide = 65535;

struct ModuleCloser {
    void operator()(void* handle) const { dlclose(handle); }
};
using ModuleHandle = std::unique_ptr<void, ModuleCloser>;

// A block that a module allocated for the caller.
struct ModuleBlockFree {
    void operator()(void* block) const { std::free(block); }
};
using ModuleBlock = std::unique_ptr<void, ModuleBlockFree>;

// The rest of the stream, as one block in memory. `length` is what the file
// holds; the block is never shorter than IsSupported may read, and what lies
// past the file's end reads as zeros. Handed a short file padded to 2048
// bytes as its length, a module would take zeros for picture data and decode
// a damaged file as a whole one.
struct MemoryImage {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t length = 0;

    const char* data() const { return reinterpret_cast<const char*>(bytes.get()); }
};

// Asks the module about the file's first bytes only: a file no module takes
// is never read whole. The stream is left where it was.
bool moduleAccepts(SpiIsSupportedFunction isSupported, DataReadStream& stream) {
    const uint32_t position = stream.tell();
    std::array<uint8_t, headLength> head{};
    stream.read(head.data(), headLength);
    stream.seek(static_cast<int32_t>(position), SeekOrigin::Begin);
    return isSupported(nullptr, head.data()) != 0;
}

MemoryImage readMemoryImage(DataReadStream& stream) {
    const uint32_t position = stream.tell();
    const uint32_t size = stream.size();
    const uint32_t remaining = size > position ? size - position : 0;
    // The module holds the file and its picture at once: a file beyond the
    // budget cannot give a picture within it.
    checkMemoryBudget(remaining);
    const uint32_t blockLength = std::max(remaining, minimumBlockLength);
    MemoryImage image;
    image.bytes.reset(new (std::nothrow) uint8_t[blockLength]);
    if (!image.bytes) {
        throw ImageError(ImageError::CreateFailed);
    }
    image.length = std::min(stream.read(image.bytes.get(), blockLength), remaining);
    // Whatever the stream did not deliver reads as zeros, never as stale memory.
    std::memset(image.bytes.get() + image.length, 0, blockLength - image.length);
    return image;
}

bool allowedDepth(int32_t depth) {
    switch (depth) {
    // clang-format off
    case 1: case 2: case 4: case 8: case 15: case 16: case 24: case 32: case 48: case 64:
        // clang-format on
        return true;
    default: return false;
    }
}

// A delivered picture is held twice at its peak: the module's blocks and the
// image copied from them, its profile included.
void checkDeliveredBudget(int64_t width, int64_t height, int32_t bitCount, uint64_t profileBytes = 0) {
    const uint64_t bytes = pictureBytes(width, height, bitCount);
    const uint64_t held = bytes > (UINT64_MAX - profileBytes) / 2 ? UINT64_MAX : bytes + profileBytes;
    checkMemoryBudget(held > UINT64_MAX / 2 ? UINT64_MAX : 2 * held);
}

// A module's word on a picture is checked against what a page can hold
// before the picture is asked for or listed.
void checkPictureInfo(const SpiPictureInfo& info) {
    if (info.width < 1 || info.width > maxSide || info.height < 1 || info.height > maxSide)
        throw ImageError(ImageError::InvalidSize, info.width, info.height);
    if (!allowedDepth(info.colorDepth)) throw ImageError(ImageError::UnsupportedDepth, info.colorDepth);
}

// A picture is held to the budget when it is to be decoded; its header alone
// is still worth reading (the size column shows what it declares).
void checkPictureBudget(const SpiPictureInfo& info) {
    // What it will deliver: 8 bits for up to 256 colours, else 24 or 32.
    const int32_t delivered = info.colorDepth <= 8 ? 8 : info.colorDepth <= 24 ? 24 : 32;
    checkDeliveredBudget(info.width, info.height, delivered);
}

// What a module's header block holds, once checked against its size.
struct DeliveredHeader {
    const BitmapInfoHeader* bitmap = nullptr;
    const RgbQuad* palette = nullptr;  // 8 bits only
    ColourSpace colourSpace;
};

// The colour that a V5 header describes. An embedded profile must lie
// within the block; one that does not, like one too large to be read, is
// ignored and the picture printed as its numbers are.
ColourSpace deliveredColourSpace(const uint8_t* block, uint64_t blockSize, BitmapProfileLocation& location) {
    ColourSpace space = bitmapColourSpace(block, bitmapV5HeaderSize, location);
    if (location.size == 0) return space;
    if (uint64_t{location.offset} + location.size > blockSize) {
        location = {};
        return ColourSpace::ignored();
    }
    return space;
}

// The blocks a module handed out must hold what their header describes; a
// module that says more than it gives would have us read past their ends.
// Only the V5 header says anything of colour; every other size of header is
// read as the classic one, its palette directly after its first 40 bytes.
DeliveredHeader checkPictureBlocks(const void* header, const void* pixels) {
    const uint64_t headerBlockSize = malloc_usable_size(const_cast<void*>(header));
    if (headerBlockSize < sizeof(BitmapInfoHeader)) throw ImageError(ImageError::InvalidData);
    const auto* block = static_cast<const uint8_t*>(header);
    const auto* bitmap = static_cast<const BitmapInfoHeader*>(header);
    const bool withColour = bitmap->biSize == bitmapV5HeaderSize;
    const uint64_t headerSize = withColour ? bitmapV5HeaderSize : sizeof(BitmapInfoHeader);
    if (headerBlockSize < headerSize) throw ImageError(ImageError::InvalidData);
    const int64_t rows = std::abs(static_cast<int64_t>(bitmap->biHeight));
    if (bitmap->biWidth < 1 || bitmap->biWidth > maxSide || rows < 1 || rows > maxSide)
        throw ImageError(ImageError::InvalidSize, bitmap->biWidth, bitmap->biHeight);
    const uint16_t bitCount = bitmap->biBitCount;
    if (bitCount != 8 && bitCount != 24 && bitCount != 32) throw ImageError(ImageError::Unsupported);

    DeliveredHeader delivered;
    delivered.bitmap = bitmap;
    BitmapProfileLocation profile;
    if (withColour) delivered.colourSpace = deliveredColourSpace(block, headerBlockSize, profile);
    checkDeliveredBudget(bitmap->biWidth, rows, bitCount, profile.size);
    const uint64_t pixelBytes = pictureBytes(bitmap->biWidth, rows, bitCount);
    if (bitCount == 8) {
        const uint64_t entries = bitmap->biClrUsed == 0 ? 256 : std::min<uint64_t>(bitmap->biClrUsed, 256);
        if (headerBlockSize < headerSize + entries * sizeof(RgbQuad)) throw ImageError(ImageError::InvalidData);
        delivered.palette = reinterpret_cast<const RgbQuad*>(block + headerSize);
    }
    if (malloc_usable_size(const_cast<void*>(pixels)) < pixelBytes) throw ImageError(ImageError::InvalidData);
    if (profile.size != 0)
        delivered.colourSpace.profile.assign(block + profile.offset, block + profile.offset + profile.size);
    return delivered;
}

// A module that knows the picture but cannot hold it in memory, stopped
// decoding it for the time it took, or lost its helper process, has found
// its reader: the file fails with that reason, and no other module is asked.
void checkModuleResult(int32_t result) {
    if (result == SPI_SUCCESS) return;
    if (result == SPI_NO_MEMORY) throw ImageError(ImageError::TooLarge);
    if (result == SPI_CANCELLED) throw Error(Message(MessageId::DecodeTookTooLong));
    if (result == SPI_HELPER_NOT_STARTED) throw Error(Message(MessageId::PluginHelperNotStarted));
    if (result == SPI_HELPER_FAILED) throw Error(Message(MessageId::PluginHelperFailed));
    throw ImageError(ImageError::PluginMismatch);
}

template <typename Function>
Function lookUp(void* module, const char* name) {
    return reinterpret_cast<Function>(dlsym(module, name));
}

}  // namespace

ImageLoaderSPI::ImageLoaderSPI(const std::string& path) {
    // A name without "/" would make dlopen search the library path.
    const std::string fullPath = fullPathName(path);
    ModuleHandle handle(fullPath.empty() ? nullptr : dlopen(fullPath.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!handle) {
        throw ImageError(ImageError::PluginNotFound, path);
    }

    const auto getPluginInfo = lookUp<SpiGetPluginInfoFunction>(handle.get(), "GetPluginInfo");
    if (!getPluginInfo) {
        throw ImageError(ImageError::PluginInvalid, path);
    }
    char version[8] = {};
    getPluginInfo(0, version, sizeof version);
    if (std::memcmp(version, SPI_API_VERSION, 4) != 0) {
        throw ImageError(ImageError::PluginInvalid, path);
    }

    const auto isSupported = lookUp<SpiIsSupportedFunction>(handle.get(), "IsSupported");
    const auto getPictureInfo = lookUp<SpiGetPictureInfoFunction>(handle.get(), "GetPictureInfo");
    const auto getPicture = lookUp<SpiGetPictureFunction>(handle.get(), "GetPicture");
    if (!isSupported || !getPictureInfo || !getPicture) {
        throw ImageError(ImageError::PluginInvalid, path);
    }

    const auto isThreadSafe = lookUp<SpiIsThreadSafeFunction>(handle.get(), "IsThreadSafe");
    threadSafe = isThreadSafe && isThreadSafe() == 1;
    GetPictureSized = lookUp<SpiGetPictureSizedFunction>(handle.get(), "GetPictureSized");
    GetPluginInfo = getPluginInfo;
    IsSupported = isSupported;
    GetPictureInfo = getPictureInfo;
    GetPicture = getPicture;
    module = handle.release();
}

bool sizedModuleCallsWanted() {
    static const bool wanted = [] {
        const char* whole = std::getenv("VELLOQUIN_MODULES_WHOLE_PICTURES");
        return !(whole && std::strcmp(whole, "1") == 0);
    }();
    return wanted;
}

std::string ImageLoaderSPI::filePatterns() const {
    std::string patterns;
    // A module lists pattern and name pairs; a few dozen formats at most.
    for (int32_t number = 2; number < 64; number += 2) {
        char text[256] = {};
        if (GetPluginInfo(number, text, sizeof text - 1) <= 0 || text[0] == '\0') break;
        if (!patterns.empty()) patterns += ';';
        patterns += text;
    }
    return patterns;
}

ImageLoaderSPI::~ImageLoaderSPI() {
    if (module) {
        dlclose(module);
    }
}

namespace {

// The file from the stream's position, once the module has accepted its
// first bytes, and what the module says of its picture, checked. A header
// the caller read just before is taken as the module's word instead of
// asking again.
MemoryImage acceptedFile(const ImageLoaderSPI& module, DataReadStream& stream, SpiPictureInfo& info,
                         const std::optional<ImageInfo>& header = std::nullopt) {
    if (!moduleAccepts(module.IsSupported, stream)) throw ImageError(ImageError::PluginMismatch);
    MemoryImage data = readMemoryImage(stream);
    // A header of a depth no module reports (a built-in decoder's word) is
    // asked of the module after all.
    if (header && allowedDepth(header->bitCount)) {
        info = SpiPictureInfo{};
        info.width = header->width;
        info.height = header->height;
        info.colorDepth = static_cast<int16_t>(header->bitCount);
    } else {
        checkModuleResult(module.GetPictureInfo(data.data(), data.length, SPI_INPUT_MEMORY, &info));
    }
    checkPictureInfo(info);
    return data;
}

}  // namespace

ImageInfo ImageLoaderSPI::readInfo() {
    SpiPictureInfo info{};
    acceptedFile(*this, checkedStream(), info);
    return ImageInfo{info.width, info.height, info.colorDepth};
}

void ImageLoaderSPI::decode(Image& image) {
    SpiPictureInfo info{};
    const MemoryImage data = acceptedFile(*this, checkedStream(), info, request.header);
    checkPictureBudget(info);
    void* headerBlock = nullptr;
    void* pixelBlock = nullptr;
    const PixelSize wanted = request.sufficientSize;
    const bool sized = GetPictureSized && wanted.width > 0 && wanted.height > 0 && sizedModuleCallsWanted();
    const int32_t result =
        sized ? GetPictureSized(data.data(), data.length, SPI_INPUT_MEMORY, wanted.width, wanted.height, &headerBlock,
                                &pixelBlock, nullptr, 0)
              : GetPicture(data.data(), data.length, SPI_INPUT_MEMORY, &headerBlock, &pixelBlock, nullptr, 0);
    const ModuleBlock header(headerBlock);
    const ModuleBlock pixels(pixelBlock);
    checkModuleResult(result);
    // Success without a picture is a broken module, not a refusal.
    if (!header || !pixels) {
        throw ImageError(ImageError::InvalidData);
    }

    DeliveredHeader delivered = checkPictureBlocks(header.get(), pixels.get());
    const BitmapInfoHeader* moduleHeader = delivered.bitmap;
    image.create(moduleHeader, delivered.palette);

    const auto* source = static_cast<const uint8_t*>(pixels.get());
    const size_t stride = static_cast<size_t>(image.stride);
    const int64_t moduleHeight = moduleHeader->biHeight;
    if (moduleHeight > 0) {
        // Bottom row first: the first stored row becomes the image's last.
        for (int64_t y = 0; y < moduleHeight; ++y) {
            std::memcpy(image.row(static_cast<int32_t>(moduleHeight - 1 - y)), source + static_cast<size_t>(y) * stride,
                        stride);
        }
    } else {
        std::memcpy(image.bits, source, static_cast<size_t>(-moduleHeight) * stride);
    }
    image.lossyCompressionAllowed = hasLossyPhotoContent(data.bytes.get(), data.length);
    image.colourSpace = std::move(delivered.colourSpace);
    // Delivered reduced: the page places it by the whole picture's size, as
    // the header gave it (the other way round where the module turned it).
    if (sized && (image.width() < info.width || image.height() < info.height)) {
        const bool turned = info.width != info.height && (image.width() > image.height()) != (info.width > info.height);
        image.fullWidth = turned ? info.height : info.width;
        image.fullHeight = turned ? info.width : info.height;
    }
}

}  // namespace vrel
