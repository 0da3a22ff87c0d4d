// The TIFF plug-in module: its entry points over libtiff.

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "spi_interface.h"
#include "plugins/plugin_info_text.h"
#include "plugins/plugin_input.h"
#include "tiff_picture.h"
#include "tiff_source.h"

namespace {

// A file handed over by name is read whole; beyond this it is refused.
constexpr uint64_t maxFileBytes = uint64_t(1) << 31;

const char* const pluginTexts[] = {SPI_API_VERSION, "Velloquin TIFF module", "*.tif;*.tiff", "TIFF"};

bool hasTiffSignature(const uint8_t* head) {
    // clang-format off
    static const uint8_t signatures[][4] = {
        {'I', 'I', 42, 0}, {'M', 'M', 0, 42},  // classic TIFF
        {'I', 'I', 43, 0}, {'M', 'M', 0, 43},  // BigTIFF
    };
    // clang-format on
    for (const auto& signature : signatures) {
        if (std::memcmp(head, signature, sizeof signature) == 0) {
            return true;
        }
    }
    return false;
}

// Opens the file the caller handed over and runs `use` on it. No exception
// leaves: the caller is C code.
template <class Use>
int32_t withTiff(const char* buffer, intptr_t length, uint32_t flags, Use&& use) noexcept {
    return withPluginInput(
        buffer, length, flags, [](uint64_t bytes) { return bytes > maxFileBytes ? SPI_READ_ERROR : SPI_SUCCESS; },
        [&](const PluginInput& input) -> int32_t {
            velloquin_tiff::MemorySource source{input.data, input.length};
            velloquin_tiff::TiffHandle tiff = velloquin_tiff::openMemoryTiff(source);
            if (!tiff) return SPI_UNKNOWN_FORMAT;
            return use(tiff.get());
        });
}

}  // namespace

extern "C" {

int32_t GetPluginInfo(int32_t infoNumber, char* buffer, int32_t bufferLength) {
    return copyPluginInfo(pluginTexts, infoNumber, buffer, bufferLength);
}

// Every call stands alone: its own libtiff handle over its own memory.
int IsThreadSafe(void) { return 1; }

int32_t IsSupported(const char*, const void* head) {
    return head && hasTiffSignature(static_cast<const uint8_t*>(head)) ? 1 : 0;
}

int32_t GetPictureInfo(const char* buffer, intptr_t length, uint32_t flags, SpiPictureInfo* info) {
    if (!info) {
        return SPI_INTERNAL_ERROR;
    }
    return withTiff(buffer, length, flags, [&](TIFF* tiff) { return velloquin_tiff::describePicture(tiff, *info); });
}

int32_t GetPicture(const char* buffer, intptr_t length, uint32_t flags, void** headerBlock, void** pixelBlock,
                   SpiProgressCallback, intptr_t) {
    if (!headerBlock || !pixelBlock) {
        return SPI_INTERNAL_ERROR;
    }
    *headerBlock = nullptr;
    *pixelBlock = nullptr;
    return withTiff(buffer, length, flags,
                    [&](TIFF* tiff) { return velloquin_tiff::decodePicture(tiff, headerBlock, pixelBlock); });
}

int32_t GetPictureSized(const char* buffer, intptr_t length, uint32_t flags, int32_t width, int32_t height,
                        void** headerBlock, void** pixelBlock, SpiProgressCallback, intptr_t) {
    if (!headerBlock || !pixelBlock) {
        return SPI_INTERNAL_ERROR;
    }
    *headerBlock = nullptr;
    *pixelBlock = nullptr;
    return withTiff(buffer, length, flags, [&](TIFF* tiff) {
        return velloquin_tiff::decodePictureSized(tiff, width, height, headerBlock, pixelBlock);
    });
}

}  // extern "C"
