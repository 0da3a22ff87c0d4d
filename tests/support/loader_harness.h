#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/image.h"
#include "loaders/image_loader.h"
#include "vrel/stream.h"

namespace testsupport {

// Decodes a whole file held in memory with `loader` into `image`, which keeps
// whatever a failed decode left in it.
inline void decodeInto(vrel::ImageLoader& loader, const std::vector<uint8_t>& file, vrel::Image& image) {
    vrel::MemoryReadStream stream(file.data(), static_cast<uint32_t>(file.size()));
    loader.stream = &stream;
    loader.decode(image);
}

inline std::unique_ptr<vrel::Image> decodeWith(vrel::ImageLoader& loader, const std::vector<uint8_t>& file) {
    auto image = std::make_unique<vrel::Image>();
    decodeInto(loader, file, *image);
    return image;
}

inline vrel::ImageInfo readInfoWith(vrel::ImageLoader& loader, const std::vector<uint8_t>& file) {
    vrel::MemoryReadStream stream(file.data(), static_cast<uint32_t>(file.size()));
    loader.stream = &stream;
    return loader.readInfo();
}

// The same with a fresh loader of the given class.
template <class Loader>
std::unique_ptr<vrel::Image> decodeAs(const std::vector<uint8_t>& file) {
    Loader loader;
    return decodeWith(loader, file);
}

template <class Loader>
vrel::ImageInfo readInfoAs(const std::vector<uint8_t>& file) {
    Loader loader;
    return readInfoWith(loader, file);
}

// Calls `use` with every truncation of `original` (the empty file included)
// and with every copy of it that has one bit flipped.
template <class Use>
void forEachDamagedCopy(const std::vector<uint8_t>& original, Use&& use) {
    for (size_t length = 0; length < original.size(); ++length) {
        use(std::vector<uint8_t>(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length)));
    }
    for (size_t bit = 0; bit < original.size() * 8; ++bit) {
        std::vector<uint8_t> damaged = original;
        damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        use(damaged);
    }
}

}  // namespace testsupport
