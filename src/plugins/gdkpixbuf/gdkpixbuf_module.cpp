// The GdkPixbuf plug-in module: the four entry points. The module recognises
// its pictures by their first bytes; GdkPixbuf and the loaders installed for
// it (HEIF, AVIF, WebP and SVG among them) run in gdkpixbuf-reader, a process
// of its own with limits on time and memory (reader_main.cpp).

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "loaders/memory_budget.h"
#include "spi_interface.h"
#include "plugins/plugin_info_text.h"
#include "plugins/plugin_input.h"
#include "picture_kind.h"
#include "reader_process.h"

namespace {

using velloquin_gdkpixbuf::PictureKind;

// Format n's file patterns and name are texts 2n + 2 and 2n + 3.
// clang-format off
const char* const pluginTexts[] = {
    SPI_API_VERSION, "Velloquin GdkPixbuf module",
    "*.heic;*.heif", "HEIF",
    "*.avif", "AVIF",
    "*.webp", "WebP",
    "*.svg", "SVG",
    "*.png", "PNG",
    "*.jpg;*.jpeg", "JPEG",
    "*.bmp", "BMP",
    "*.gif", "GIF",
};
// clang-format on

// Takes the caller's input and runs `use` on it when it is a picture the
// module knows. No exception leaves: the caller is C code.
template <class Use>
int32_t withPicture(const char* buffer, intptr_t length, uint32_t flags, Use&& use) noexcept {
    return withPluginInput(
        buffer, length, flags,
        // The file is held whole while it is decoded.
        [](uint64_t bytes) { return vrel::withinMemoryBudget(bytes) ? SPI_SUCCESS : SPI_NO_MEMORY; },
        [&](const PluginInput& input) -> int32_t {
            if (velloquin_gdkpixbuf::recognise(input.data, input.length) == PictureKind::None)
                return SPI_UNKNOWN_FORMAT;
            return use(input.data, input.length);
        });
}

}  // namespace

extern "C" {

int32_t GetPluginInfo(int32_t infoNumber, char* buffer, int32_t bufferLength) {
    return copyPluginInfo(pluginTexts, infoNumber, buffer, bufferLength);
}

// Every call stands alone: its own memory files, and the calling thread's
// own reader process.
int IsThreadSafe(void) { return 1; }

int32_t IsSupported(const char*, const void* head) {
    try {
        // The caller promises 2048 readable bytes.
        const PictureKind kind = velloquin_gdkpixbuf::recognise(static_cast<const uint8_t*>(head), 2048);
        return kind != PictureKind::None && velloquin_gdkpixbuf::readerAvailable() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t GetPictureInfo(const char* buffer, intptr_t length, uint32_t flags, SpiPictureInfo* info) {
    if (!info) return SPI_INTERNAL_ERROR;
    return withPicture(buffer, length, flags, [&](const uint8_t* data, size_t size) {
        return velloquin_gdkpixbuf::measureInReader(data, size, *info);
    });
}

int32_t GetPicture(const char* buffer, intptr_t length, uint32_t flags, void** headerBlock, void** pixelBlock,
                   SpiProgressCallback, intptr_t) {
    if (!headerBlock || !pixelBlock) return SPI_INTERNAL_ERROR;
    *headerBlock = nullptr;
    *pixelBlock = nullptr;
    return withPicture(buffer, length, flags, [&](const uint8_t* data, size_t size) {
        return velloquin_gdkpixbuf::decodeInReader(data, size, 0, 0, headerBlock, pixelBlock);
    });
}

int32_t GetPictureSized(const char* buffer, intptr_t length, uint32_t flags, int32_t width, int32_t height,
                        void** headerBlock, void** pixelBlock, SpiProgressCallback, intptr_t) {
    if (!headerBlock || !pixelBlock) return SPI_INTERNAL_ERROR;
    *headerBlock = nullptr;
    *pixelBlock = nullptr;
    return withPicture(buffer, length, flags, [&](const uint8_t* data, size_t size) {
        return velloquin_gdkpixbuf::decodeInReader(data, size, width, height, headerBlock, pixelBlock);
    });
}

}  // extern "C"
