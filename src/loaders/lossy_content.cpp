#include "loaders/lossy_content.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vrel {

namespace {

constexpr const char* photoBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                       "hevm", "hevs", "mif1", "msf1", "avif", "avis"};

bool isPhotoBrand(const uint8_t* brand) {
    return std::any_of(std::begin(photoBrands), std::end(photoBrands),
                       [brand](const char* known) { return std::memcmp(brand, known, 4) == 0; });
}

uint32_t bigEndian32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // namespace

bool hasLossyPhotoContent(const uint8_t* bytes, size_t length) {
    if (!bytes) return false;
    // A JPEG begins with its start-of-image marker and the next marker's 0xFF.
    if (length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return true;

    // An ISO media file begins with its file-type box: size, "ftyp", the
    // major brand, a version, then compatible brands to the end of the box.
    if (length < 16 || std::memcmp(bytes + 4, "ftyp", 4) != 0) return false;
    const size_t boxEnd = std::min<size_t>(bigEndian32(bytes), length);
    if (isPhotoBrand(bytes + 8)) return true;
    for (size_t offset = 16; offset + 4 <= boxEnd; offset += 4) {
        if (isPhotoBrand(bytes + offset)) return true;
    }
    return false;
}

}  // namespace vrel
