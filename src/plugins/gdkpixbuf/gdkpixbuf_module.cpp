// The GdkPixbuf plug-in module: the four entry points. The module recognises
// its pictures by their first bytes; GdkPixbuf and the loaders installed for
// it (HEIF, AVIF, WebP and SVG among them) run in gdkpixbuf-reader, a process
// of its own with limits on time and memory (reader_main.cpp).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "loaders/memory_budget.h"
#include "loaders/spi_interface.h"
#include "plugins/plugin_info_text.h"
#include "picture_kind.h"
#include "reader_process.h"

namespace {

using velloquin_gdkpixbuf::PictureKind;

// Format n's file patterns and name are texts 2n + 2 and 2n + 3.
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

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) close(fd);
    }
};

// The picture's bytes, whichever way the caller handed them over.
struct Input {
    std::vector<uint8_t> owned;
    const uint8_t* data = nullptr;
    size_t length = 0;
};

int32_t readWholeFile(const char* path, intptr_t offset, Input& input) {
    FileDescriptor file{open(path, O_RDONLY | O_CLOEXEC)};
    struct stat status {};
    if (file.fd < 0 || fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) return SPI_READ_ERROR;
    const auto size = static_cast<uint64_t>(status.st_size);
    if (offset < 0 || static_cast<uint64_t>(offset) > size) return SPI_READ_ERROR;
    // The file is held whole while it is decoded.
    if (!vrel::withinMemoryBudget(size - static_cast<uint64_t>(offset))) return SPI_NO_MEMORY;
    input.owned.resize(size - static_cast<uint64_t>(offset));
    uint64_t done = 0;
    while (done < input.owned.size()) {
        const ssize_t got = pread(file.fd, input.owned.data() + done, input.owned.size() - done,
                                  static_cast<off_t>(static_cast<uint64_t>(offset) + done));
        if (got <= 0) return SPI_READ_ERROR;
        done += static_cast<uint64_t>(got);
    }
    input.data = input.owned.data();
    input.length = input.owned.size();
    return SPI_SUCCESS;
}

int32_t takeInput(const char* buffer, intptr_t length, uint32_t flags, Input& input) {
    if (!buffer) return SPI_READ_ERROR;
    switch (flags & SPI_INPUT_MASK) {
    case SPI_INPUT_FILE:
        return readWholeFile(buffer, length, input);
    case SPI_INPUT_MEMORY:
        if (length <= 0) return SPI_READ_ERROR;
        input.data = reinterpret_cast<const uint8_t*>(buffer);
        input.length = static_cast<size_t>(length);
        return SPI_SUCCESS;
    default:
        return SPI_NOT_IMPLEMENTED;
    }
}

// Takes the caller's input and runs `use` on it when it is a picture the
// module knows. No exception leaves: the caller is C code.
template <class Use>
int32_t withPicture(const char* buffer, intptr_t length, uint32_t flags, Use&& use) noexcept {
    try {
        Input input;
        const int32_t taken = takeInput(buffer, length, flags, input);
        if (taken != SPI_SUCCESS) return taken;
        if (velloquin_gdkpixbuf::recognise(input.data, input.length) == PictureKind::None) return SPI_UNKNOWN_FORMAT;
        return use(input.data, input.length);
    } catch (const std::bad_alloc&) {
        return SPI_NO_MEMORY;
    } catch (...) {
        return SPI_INTERNAL_ERROR;
    }
}

}  // namespace

extern "C" {

int32_t GetPluginInfo(int32_t infoNumber, char* buffer, int32_t bufferLength) {
    return copyPluginInfo(pluginTexts, infoNumber, buffer, bufferLength);
}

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
        return velloquin_gdkpixbuf::decodeInReader(data, size, headerBlock, pixelBlock);
    });
}

}  // extern "C"
