/*
 * Feeds hasLossyPhotoContent the opening bytes of several formats and checks that only JPEG and
 * the HEIF family count as lossy photos. The HEIF samples are built by fileTypeBox, so that major
 * and compatible brands can be varied separately.
 */
#include "loaders/lossy_content.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// An ISO media file-type box with the given brands, then some other box.
std::vector<uint8_t> fileTypeBox(const std::string& major, const std::vector<std::string>& compatible) {
    // Size, type, major brand and version take 4 bytes each, then 4 for each compatible brand: two
    // brands give 24. Every brand must be four characters long or the size no longer fits.
    const uint32_t size = static_cast<uint32_t>(16 + 4 * compatible.size());
    // Most significant byte first, so 24 becomes 00 00 00 18 in hex.
    std::vector<uint8_t> bytes{uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
    for (const std::string& part : std::vector<std::string>{"ftyp", major, std::string(4, '\0')}) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    for (const std::string& brand : compatible) bytes.insert(bytes.end(), brand.begin(), brand.end());
    // This box holds brand names outside the file-type box, where they must not count. The length
    // of 8 is given because the literal begins with zero bytes, at which a plain conversion would
    // stop.
    const std::vector<uint8_t> next = bytesOf(std::string("\0\0\0\x10meta", 8) + "heicavif");
    bytes.insert(bytes.end(), next.begin(), next.end());
    return bytes;
}

TEST(LossyContentTest, OnlyLossyPhotoFormatsAreRecognised) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool lossy;
    };
    const Case cases[] = {
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'}, true},
        {"JPEG start only", {0xFF, 0xD8}, false},
        {"HEIC", fileTypeBox("heic", {"mif1", "heic"}), true},
        {"AVIF", fileTypeBox("avif", {"mif1", "miaf"}), true},
        {"HEIF brand only among the compatible ones", fileTypeBox("xxxx", {"isom", "mif1"}), true},
        {"MP4 video", fileTypeBox("isom", {"isom", "mp41"}), false},
        {"brands after the file-type box do not count", fileTypeBox("isom", {}), false},
        {"PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'}, false},
        {"BMP", bytesOf("BM\x36\0\0\0\0\0\0\0\x36\0\0\0(\0"), false},
        {"GIF", bytesOf("GIF89a\x01\0\x01\0\0\0\0,\0\0"), false},
        {"TIFF", bytesOf(std::string("II*\0\x08\0\0\0\0\0\0\0\0\0\0\0", 16)), false},
        {"WebP", bytesOf("RIFF\x24\0\0\0WEBPVP8 "), false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the empty case data() may be null, with a size of 0.
        EXPECT_EQ(vrel::hasLossyPhotoContent(c.bytes.data(), c.bytes.size()), c.lossy);
    }
}

}  // namespace
