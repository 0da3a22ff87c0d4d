// The TIFF plug-in module: the four entry points over libtiff.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "loaders/spi_interface.h"
#include "plugins/plugin_info_text.h"
#include "tiff_picture.h"
#include "tiff_source.h"

namespace {

// A file handed over by name is read whole; beyond this it is refused.
constexpr uint64_t maxFileBytes = uint64_t(1) << 31;

const char* const pluginTexts[] = {SPI_API_VERSION, "Velloquin TIFF module", "*.tif;*.tiff", "TIFF"};

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// The picture's bytes, whichever way the caller handed them over.
struct Input {
    std::vector<uint8_t> owned;
    velloquin_tiff::MemorySource source;
};

int32_t readWholeFile(const char* path, intptr_t offset, Input& input) {
    FileDescriptor file{open(path, O_RDONLY | O_CLOEXEC)};
    struct stat status {};
    if (file.fd < 0 || fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return SPI_READ_ERROR;
    }
    const auto size = static_cast<uint64_t>(status.st_size);
    if (offset < 0 || static_cast<uint64_t>(offset) > size || size - static_cast<uint64_t>(offset) > maxFileBytes) {
        return SPI_READ_ERROR;
    }
    input.owned.resize(size - static_cast<uint64_t>(offset));
    uint64_t done = 0;
    while (done < input.owned.size()) {
        const ssize_t got = pread(file.fd, input.owned.data() + done, input.owned.size() - done,
                                  static_cast<off_t>(offset + done));
        if (got <= 0) {
            return SPI_READ_ERROR;
        }
        done += static_cast<uint64_t>(got);
    }
    input.source.data = input.owned.data();
    input.source.length = input.owned.size();
    return SPI_SUCCESS;
}

int32_t takeInput(const char* buffer, intptr_t length, uint32_t flags, Input& input) {
    if (!buffer) {
        return SPI_READ_ERROR;
    }
    switch (flags & SPI_INPUT_MASK) {
    case SPI_INPUT_FILE:
        return readWholeFile(buffer, length, input);
    case SPI_INPUT_MEMORY:
        if (length <= 0) {
            return SPI_READ_ERROR;
        }
        input.source.data = reinterpret_cast<const uint8_t*>(buffer);
        input.source.length = static_cast<uint64_t>(length);
        return SPI_SUCCESS;
    default:
        return SPI_NOT_IMPLEMENTED;
    }
}

bool hasTiffSignature(const uint8_t* head) {
    static const uint8_t signatures[][4] = {
        {'I', 'I', 42, 0}, {'M', 'M', 0, 42},  // classic TIFF
        {'I', 'I', 43, 0}, {'M', 'M', 0, 43},  // BigTIFF
    };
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
    try {
        Input input;
        const int32_t taken = takeInput(buffer, length, flags, input);
        if (taken != SPI_SUCCESS) {
            return taken;
        }
        velloquin_tiff::TiffHandle tiff = velloquin_tiff::openMemoryTiff(input.source);
        if (!tiff) {
            return SPI_UNKNOWN_FORMAT;
        }
        return use(tiff.get());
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
    return head && hasTiffSignature(static_cast<const uint8_t*>(head)) ? 1 : 0;
}

int32_t GetPictureInfo(const char* buffer, intptr_t length, uint32_t flags, SpiPictureInfo* info) {
    if (!info) {
        return SPI_INTERNAL_ERROR;
    }
    return withTiff(buffer, length, flags,
                    [&](TIFF* tiff) { return velloquin_tiff::describePicture(tiff, *info); });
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

}  // extern "C"
