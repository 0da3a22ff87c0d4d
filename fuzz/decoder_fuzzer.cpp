// Hostile bytes for the built-in decoders. The first byte picks the decoder
// (and, in its upper bits, the side a reduced JPEG must keep); the rest is the
// file, given to readInfo and then to decode. Every failure must be a
// vrel::Error; anything else escapes and is reported.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "image/image.h"
#include "loaders/bmp_loader.h"
#include "loaders/gif_loader.h"
#include "loaders/jpeg_loader.h"
#include "loaders/png_loader.h"
#include "vrel/error.h"
#include "vrel/stream.h"

namespace {

std::unique_ptr<vrel::ImageLoader> makeLoader(uint8_t selector) {
    switch (selector % 4) {
    case 0: return std::make_unique<vrel::ImageLoaderBMP>();
    case 1: return std::make_unique<vrel::ImageLoaderPNG>();
    case 2: return std::make_unique<vrel::ImageLoaderJPEG>();
    default: return std::make_unique<vrel::ImageLoaderGIF>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size - 1 > std::numeric_limits<uint32_t>::max()) return 0;
    const uint8_t selector = data[0];
    const auto length = static_cast<uint32_t>(size - 1);

    {
        vrel::MemoryReadStream stream(data + 1, length);
        const std::unique_ptr<vrel::ImageLoader> loader = makeLoader(selector);
        loader->stream = &stream;
        try {
            loader->readInfo();
        } catch (const vrel::Error&) {
        }
    }
    vrel::MemoryReadStream stream(data + 1, length);
    const std::unique_ptr<vrel::ImageLoader> loader = makeLoader(selector);
    loader->stream = &stream;
    loader->request.sufficientSize = {selector >> 2, selector >> 2};
    try {
        vrel::Image image;
        loader->decode(image);
    } catch (const vrel::Error&) {
    }
    return 0;
}
