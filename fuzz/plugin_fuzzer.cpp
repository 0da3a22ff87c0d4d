// Hostile bytes for the plug-in modules built beside the executables (the
// TIFF module), through the same loader the program uses: readInfo, then
// decode. Every failure must be a vrel::Error; anything else escapes.
//
// A few hundred bytes of fax coding can describe a blank page of a gigabyte,
// which the module rightly decodes; that takes seconds, far more under the
// sanitizers, and would end every run as a timeout. Pictures beyond
// largestDecoded pixels are therefore only measured, not decoded.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "image/image.h"
#include "loaders/spi_loader_set.h"
#include "vrel/error.h"
#include "vrel/stream.h"

namespace {

constexpr int64_t largestDecoded = int64_t{1} << 24;

// VELLOQUIN_FUZZ_MODULES names another folder: one holding the TIFF module
// alone keeps the GdkPixbuf module's process per input out of a long run.
const char* moduleFolder() {
    const char* folder = std::getenv("VELLOQUIN_FUZZ_MODULES");
    return folder && *folder ? folder : VELLOQUIN_MODULE_DIR;
}

vrel::ImageLoaderSPIAll& modules() {
    static vrel::ImageLoaderSPIAll loader({moduleFolder()});
    return loader;
}

}  // namespace

// A module that fails to load is left out without a word; fuzzing nothing
// would look like a clean run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (modules().plugins.empty()) {
        std::fprintf(stderr, "no plug-in module could be loaded from %s\n", moduleFolder());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > std::numeric_limits<uint32_t>::max()) return 0;
    vrel::ImageLoaderSPIAll& loader = modules();
    bool small = true;
    {
        vrel::MemoryReadStream stream(data, static_cast<uint32_t>(size));
        loader.stream = &stream;
        try {
            const vrel::ImageInfo info = loader.readInfo();
            small = static_cast<int64_t>(info.width) * info.height <= largestDecoded;
        } catch (const vrel::Error&) {
        }
    }
    if (small) {
        vrel::MemoryReadStream stream(data, static_cast<uint32_t>(size));
        loader.stream = &stream;
        try {
            vrel::Image image;
            loader.decode(image);
        } catch (const vrel::Error&) {
        }
    }
    loader.stream = nullptr;
    return 0;
}
