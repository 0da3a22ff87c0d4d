// Hostile bytes as a picture's EXIF: as a block, and as a whole file found
// by its contents (JPEG, TIFF, PNG, WebP, HEIF, AVIF). Whatever they hold,
// reading ends in facts whose texts are printable, never in a crash.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "loaders/exif_facts.h"

#include "scratch_folder.h"

namespace {

const std::string& folder() {
    static const fuzzsupport::ScratchFolder instance("velloquin-exif-fuzz");
    return instance.path;
}

void checkPrintable(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) std::abort();
    }
}

void check(const vrel::ExifFacts& facts) {
    checkPrintable(facts.camera);
    checkPrintable(facts.lens);
    if (facts.exposure && facts.exposure->denominator == 0) std::abort();
    if (facts.aperture && facts.aperture->denominator == 0) std::abort();
    if (facts.focal && facts.focal->denominator == 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(vrel::exifFactsFromBlock(data, size));
    const std::string path = folder() + "/picture";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    check(vrel::readExifFacts(path));
    return 0;
}
