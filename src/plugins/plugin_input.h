#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "spi_interface.h"

// The picture's bytes, whichever way a shipped module's caller handed them
// over: a file named (read whole from an offset) or a block of memory.
struct PluginInput {
    std::vector<uint8_t> owned;
    const uint8_t* data = nullptr;
    size_t length = 0;
};

namespace plugin_input_detail {

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace plugin_input_detail

// Fills `input` from the caller's arguments. A named file is read whole;
// `sizeCheck(bytes)` first says whether that many bytes may be held:
// SPI_SUCCESS, or the code to return instead. Returns an SPI code.
template <class SizeCheck>
int32_t takePluginInput(const char* buffer, intptr_t length, uint32_t flags, PluginInput& input,
                        SizeCheck&& sizeCheck) {
    if (!buffer) return SPI_READ_ERROR;
    switch (flags & SPI_INPUT_MASK) {
    case SPI_INPUT_FILE: {
        const intptr_t offset = length;
        plugin_input_detail::FileDescriptor file{open(buffer, O_RDONLY | O_CLOEXEC)};
        struct stat status {};
        if (file.fd < 0 || fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) return SPI_READ_ERROR;
        const auto size = static_cast<uint64_t>(status.st_size);
        if (offset < 0 || static_cast<uint64_t>(offset) > size) return SPI_READ_ERROR;
        const uint64_t bytes = size - static_cast<uint64_t>(offset);
        if (const int32_t allowed = sizeCheck(bytes); allowed != SPI_SUCCESS) return allowed;
        input.owned.resize(bytes);
        uint64_t done = 0;
        while (done < bytes) {
            const ssize_t got = pread(file.fd, input.owned.data() + done, bytes - done,
                                      static_cast<off_t>(static_cast<uint64_t>(offset) + done));
            if (got <= 0) return SPI_READ_ERROR;
            done += static_cast<uint64_t>(got);
        }
        input.data = input.owned.data();
        input.length = input.owned.size();
        return SPI_SUCCESS;
    }
    case SPI_INPUT_MEMORY:
        if (length <= 0) return SPI_READ_ERROR;
        input.data = reinterpret_cast<const uint8_t*>(buffer);
        input.length = static_cast<size_t>(length);
        return SPI_SUCCESS;
    default: return SPI_NOT_IMPLEMENTED;
    }
}

// Takes the caller's input as takePluginInput does and runs
// `use(input)`, whose SPI code is returned. No exception leaves, for the
// caller is C code: running out of memory is SPI_NO_MEMORY, anything else
// SPI_INTERNAL_ERROR.
template <class SizeCheck, class Use>
int32_t withPluginInput(const char* buffer, intptr_t length, uint32_t flags, SizeCheck&& sizeCheck,
                        Use&& use) noexcept {
    try {
        PluginInput input;
        const int32_t taken = takePluginInput(buffer, length, flags, input, sizeCheck);
        if (taken != SPI_SUCCESS) return taken;
        return use(input);
    } catch (const std::bad_alloc&) {
        return SPI_NO_MEMORY;
    } catch (...) {
        return SPI_INTERNAL_ERROR;
    }
}
