/*
 * Builds GIF files in memory, block by block, and checks what the GIF loader makes of them: canvas
 * indices, palette, opacity table, colour space, or the exact error. A chain starts with Gif,
 * which writes the screen and global table, adds extensions, then a frame with its data, and ends
 * with end(); the calls append in file order, so their order is the order of the blocks. Tables of
 * cases feed these bytes to decode and readInfo, while fixture files are compared with stb_image.
 * The second half embeds ICC profiles and follows the colours from the stored table through
 * ColourConverter. Two tests reuse one loader for two files to show that nothing carries over, and
 * two feed it damaged copies.
 */
#include "loaders/gif_loader.h"

#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_GIF
#include <stb/stb_image.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/colour_conversion.h"
#include "image/colour_space.h"
#include "image/image.h"
#include "support/colour_profiles.h"
#include "support/error_assert.h"
#include "support/loader_harness.h"
#include "support/reference_difference.h"
#include "support/temp_dir.h"
#include "vrel/error.h"
#include "vrel/stream.h"

namespace {

using vrel::Image;
using vrel::ImageError;
using vrel::StreamError;
using Bytes = std::vector<uint8_t>;

// These texts are compared with the error's message character for character, so a change of
// wording in the loader must be made here too.
const char* const invalidData = "イメージデータが正しくありません。";
const char* const decodeFailed = "イメージの展開に失敗しました。";
const char* const insufficientData = "入力に必要なデータが足りません。";

// GIF stores its 16-bit numbers low byte first: 0x1234 becomes 0x34, 0x12. The value must lie
// between 0 and 65535, as higher bits are dropped.
void put16(Bytes& bytes, int value) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// Colour table entry i is red i, green 2i, blue 3i (mod 256).
void putTable(Bytes& bytes, int count) {
    // The three channels differ for every entry from 1 to 127, so a loader that mixes up their
    // order is noticed; entry 3 is red 3, green 6, blue 9.
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<uint8_t>(i));
        bytes.push_back(static_cast<uint8_t>(2 * i));
        bytes.push_back(static_cast<uint8_t>(3 * i));
    }
}

// LZW data that holds every index as a root code: a clear code comes often
// enough that codes never grow past s + 1 bits.
Bytes lzwRoots(const std::vector<int>& indices, int s, bool withEndCode = true) {
    // The two codes after the roots are reserved: with s = 2 the roots are 0 to 3, clear is 4 and
    // end is 5. An index of 4 or more would then be written as a control or table code, and s must
    // be at least 2, or the modulus below becomes zero.
    const int clear = 1 << s;
    const int width = s + 1;
    Bytes bytes;
    uint32_t bitCount = 0;
    auto put = [&](int code) {
        for (int bit = 0; bit < width; ++bit, ++bitCount) {
            // Codes are packed from the lowest bit up and may cross bytes, so a new byte starts
            // whenever the bit count reaches a multiple of 8. The unused bits of the last byte
            // stay 0.
            if (bitCount % 8 == 0) bytes.push_back(0);
            if ((code >> bit) & 1) bytes.back() |= static_cast<uint8_t>(1u << (bitCount % 8));
        }
    };
    for (size_t i = 0; i < indices.size(); ++i) {
        // A decoder adds a table entry for each code after the first that follows a clear. With s
        // = 2, two indices per clear add only entry 6, so the codes stay 3 bits wide; {1, 2, 3, 1}
        // becomes 4 1 2 4 3 1 5. An empty list gets no clear code, only the end code.
        if (i % static_cast<size_t>(clear - 2) == 0) put(clear);
        put(indices[i]);
    }
    if (withEndCode) put(clear + 1);
    return bytes;
}

// A GIF written block by block.
struct Gif {
    // Open to the tests, which take the unfinished bytes or append raw ones to make blocks that
    // the methods below would not write.
    Bytes bytes;

    // The header's size field can only state tables of 2, 4, 8 and so on up to 256 entries, but
    // exactly globalCount are written. Any count but 0 must therefore be such a power of two, or
    // the blocks after the table are read as colours. A count of 0 writes neither flag nor table.
    explicit Gif(int width, int height, int globalCount = 4, const char* version = "89a") {
        bytes = {'G', 'I', 'F', uint8_t(version[0]), uint8_t(version[1]), uint8_t(version[2])};
        put16(bytes, width);
        put16(bytes, height);
        int sizeBits = 0;
        while ((2 << sizeBits) < globalCount) ++sizeBits;
        // The table holds 2 << sizeBits entries: 4 colours give sizeBits 1 and the byte 0x81.
        bytes.push_back(globalCount > 0 ? static_cast<uint8_t>(0x80 | sizeBits) : 0);
        bytes.push_back(3);  // background colour index, which the canvas ignores
        bytes.push_back(0);
        putTable(bytes, globalCount);
    }
    // A logical screen with these colours as its global table.
    Gif(int width, int height, const std::vector<testsupport::Rgb>& colours) : Gif(width, height, 0) {
        int sizeBits = 0;
        while ((2 << sizeBits) < static_cast<int>(colours.size())) ++sizeBits;
        // The delegated constructor wrote 13 bytes with no table; byte 10, after the signature and
        // the two sizes, holds the flags, and the table can simply be appended.
        bytes[10] = static_cast<uint8_t>(0x80 | sizeBits);
        // The list may have any length from 1 to 256: the table is filled up to the stated size
        // with default colours, so 5 colours make a table of 8.
        for (int i = 0; i < (2 << sizeBits); ++i) {
            const testsupport::Rgb c = i < static_cast<int>(colours.size()) ? colours[i] : testsupport::Rgb{};
            bytes.insert(bytes.end(), {c.red, c.green, c.blue});
        }
    }
    // An application extension: its 11 bytes of identifier and code, then
    // `data` in sub-blocks of at most pieceLength.
    Gif& application(const char* identifier, const Bytes& data, size_t pieceLength = 255) {
        bytes.insert(bytes.end(), {0x21, 0xFF, 11});
        // Copies exactly 11 characters whatever the string's length, so the identifier must have
        // at least that many.
        bytes.insert(bytes.end(), identifier, identifier + 11);
        // pieceLength must be 1 to 255: 0 would never advance, and a larger one would not fit the
        // length byte. With 255, 300 bytes become sub-blocks of 255 and 45. Empty data writes no
        // sub-block, just the terminator.
        for (size_t at = 0; at < data.size(); at += pieceLength) {
            const size_t length = std::min(pieceLength, data.size() - at);
            bytes.push_back(static_cast<uint8_t>(length));
            bytes.insert(bytes.end(), data.begin() + at, data.begin() + at + length);
        }
        bytes.push_back(0);
        return *this;
    }
    Gif& iccProfile(const Bytes& profile, size_t pieceLength = 255) {
        return application("ICCRGBG1012", profile, pieceLength);
    }
    Gif& graphicControl(uint8_t flags, uint8_t index) {
        // Bit 0 of the flags says that index is transparent. The two zeros between them are the
        // delay, and the last zero ends the extension.
        bytes.insert(bytes.end(), {0x21, 0xF9, 4, flags, 0, 0, index, 0});
        return *this;
    }
    // Writes one sub-block, so data must hold 1 to 255 bytes. Empty data would write two zeros,
    // the second of which would stand where the next block is expected.
    Gif& extension(uint8_t label, const Bytes& data) {
        bytes.insert(bytes.end(), {0x21, label, static_cast<uint8_t>(data.size())});
        bytes.insert(bytes.end(), data.begin(), data.end());
        bytes.push_back(0);
        return *this;
    }
    // Writes only the descriptor and the local table; data() or pixels() must follow directly.
    // Flag 0x40 marks the rows as interlaced. The position is not checked against the screen,
    // which lets the error cases place frames outside it.
    Gif& frame(int left, int top, int width, int height, uint8_t flags = 0, int localCount = 0) {
        bytes.push_back(0x2C);
        put16(bytes, left);
        put16(bytes, top);
        put16(bytes, width);
        put16(bytes, height);
        int sizeBits = 0;
        while ((2 << sizeBits) < localCount) ++sizeBits;
        // With a local count of 2 the size bits are 0, so the byte is 0x80; as with the global
        // table, a count above 0 must be a power of two from 2 to 256.
        bytes.push_back(static_cast<uint8_t>(flags | (localCount > 0 ? 0x80 | sizeBits : 0)));
        putTable(bytes, localCount);
        return *this;
    }
    // The minimum code size, the data in sub-blocks of at most pieceLength, the terminator.
    Gif& data(int s, const Bytes& lzw, size_t pieceLength = 255) {
        // s is written as given and need not match the LZW data, so a test can state an unusable
        // size such as 12.
        bytes.push_back(static_cast<uint8_t>(s));
        for (size_t at = 0; at < lzw.size(); at += pieceLength) {
            const size_t length = std::min(pieceLength, lzw.size() - at);
            bytes.push_back(static_cast<uint8_t>(length));
            bytes.insert(bytes.end(), lzw.begin() + at, lzw.begin() + at + length);
        }
        bytes.push_back(0);
        return *this;
    }
    Gif& pixels(const std::vector<int>& indices, int s = 2) { return data(s, lzwRoots(indices, s)); }
    // Returns a copy, so a chain may start from a temporary Gif.
    Bytes end() {
        bytes.push_back(0x3B);
        return bytes;
    }
};

std::unique_ptr<Image> decode(const Bytes& file) { return testsupport::decodeAs<vrel::ImageLoaderGIF>(file); }

vrel::ImageInfo readInfo(const Bytes& file) { return testsupport::readInfoAs<vrel::ImageLoaderGIF>(file); }

// The canvas's indices, row by row.
std::vector<int> indicesOf(const Image& image) {
    std::vector<int> indices;
    for (int32_t y = 0; y < image.height(); ++y)
        for (int32_t x = 0; x < image.width(); ++x) indices.push_back(image.row(y)[x]);
    return indices;
}

std::vector<int> alphaOf(const Image& image) {
    // An empty result stands for an image without an opacity table; otherwise there is one value
    // for each palette entry, not for each pixel.
    if (!image.alphaTable) return {};
    return std::vector<int>(image.alphaTable.get(), image.alphaTable.get() + image.header->biClrUsed);
}

TEST(GifLoader, DecodesThreeByTwoFrameWithGlobalTable) {
    const Bytes file = Gif(3, 2).frame(0, 0, 3, 2).pixels({0, 1, 2, 3, 2, 1}).end();
    const vrel::ImageInfo info = readInfo(file);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.bitCount, 8);

    const auto image = decode(file);
    EXPECT_EQ(image->bitCount(), 8);
    EXPECT_EQ(image->width(), 3);
    EXPECT_EQ(image->height(), 2);
    // Stops the test on another count, because the loop below reads four palette entries.
    ASSERT_EQ(image->header->biClrUsed, 4u);
    EXPECT_EQ(indicesOf(*image), (std::vector<int>{0, 1, 2, 3, 2, 1}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(image->palette[i].rgbBlue, 3 * i);
        EXPECT_EQ(image->palette[i].rgbGreen, 2 * i);
        EXPECT_EQ(image->palette[i].rgbRed, i);
        EXPECT_EQ(image->palette[i].rgbReserved, 0);
    }
    EXPECT_FALSE(image->alphaTable);
}

struct DecodeCase {
    const char* name;
    Bytes file;
    std::vector<int> indices;  // the whole canvas
    std::vector<int> alpha;    // empty: no opacity table
    // The count the decoded palette must report; 4 matches the default global table of Gif.
    uint32_t colorCount = 4;
};

// Interlaced rows are stored as every 8th from 0, every 8th from 4, every 4th from 2, then the odd
// ones. For height 10 that is 0 8 4 2 6 1 3 5 7 9, so row 1 holds data position 5 and row 8
// position 1. Pixels that no frame covers, or whose data is missing, are expected to be index 0.
std::vector<DecodeCase> decodeCases() {
    // Interlaced frames get their rows' data positions as indices.
    std::vector<int> tenRows{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // clang-format off
    return {
        {"frame placed at (1,1) on a 4x4 canvas", Gif(4, 4).frame(1, 1, 2, 2).pixels({1, 2, 3, 1}).end(),
         {0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 1, 0, 0, 0, 0, 0}, {}},
        {"local table replaces the global one", Gif(2, 1, 256).frame(0, 0, 2, 1, 0, 2).pixels({1, 0}).end(),
         {1, 0}, {}, 2},
        {"transparent index 3", Gif(2, 1).graphicControl(1, 3).frame(0, 0, 2, 1).pixels({3, 0}).end(), {3, 0},
         {255, 255, 255, 0}},
        {"transparent index equal to the colour count is ignored",
         Gif(2, 1).graphicControl(1, 4).frame(0, 0, 2, 1).pixels({3, 0}).end(), {3, 0}, {}},
        {"index without the transparency flag is ignored",
         Gif(2, 1).graphicControl(0, 2).frame(0, 0, 2, 1).pixels({3, 0}).end(), {3, 0}, {}},
        {"later control extension without the flag keeps the earlier index",
         Gif(2, 1).graphicControl(1, 1).graphicControl(0, 2).frame(0, 0, 2, 1).pixels({3, 0}).end(), {3, 0},
         {255, 0, 255, 255}},
        {"interlaced frame of height 10", Gif(1, 10, 16).frame(0, 0, 1, 10, 0x40).pixels(tenRows, 4).end(),
         {0, 5, 3, 6, 2, 7, 4, 8, 1, 9}, {}, 16},
        {"interlaced frame of height 3", Gif(1, 3).frame(0, 0, 1, 3, 0x40).pixels({1, 2, 3}).end(), {1, 3, 2}, {}},
        {"interlaced frame placed at row 1",
         Gif(1, 4).frame(0, 1, 1, 3, 0x40).pixels({1, 2, 3}).end(), {0, 1, 3, 2}, {}},
        {"data that ends early leaves index 0", Gif(3, 1).frame(0, 0, 3, 1).pixels({2}).end(), {2, 0, 0}, {}},
        // Two padding bits after the last code: too few to be read as another.
        {"data ending without an end code",
         Gif(1, 1).frame(0, 0, 1, 1).data(2, lzwRoots({1}, 2, false)).end(), {1}, {}},
        {"end code followed by more bytes of its sub-block",
         [] {
             // The codes 4 1 2 5 take 12 bits, hence two bytes; the two 0xFF bytes share their
             // sub-block and must not be decoded as pixels.
             Bytes lzw = lzwRoots({1, 2}, 2);
             lzw.insert(lzw.end(), {0xFF, 0xFF});
             return Gif(2, 1).frame(0, 0, 2, 1).data(2, lzw).end();
         }(),
         {1, 2}, {}},
        {"data in one-byte sub-blocks", Gif(3, 2).frame(0, 0, 3, 2).data(2, lzwRoots({3, 2, 1, 0, 1, 2}, 2), 1).end(),
         {3, 2, 1, 0, 1, 2}, {}},
        {"comment and application extensions are skipped",
         Gif(1, 1).extension(0xFE, {'h', 'i'}).extension(0xFF, Bytes(11, 'x')).frame(0, 0, 1, 1).pixels({2}).end(),
         {2}, {}},
        {"GIF87a", Gif(1, 1, 4, "87a").frame(0, 0, 1, 1).pixels({1}).end(), {1}, {}},
        {"empty frame", Gif(2, 1).frame(0, 0, 0, 0).pixels({}).end(), {0, 0}, {}},
    };
    // clang-format on
}

TEST(GifLoader, DecodeCases) {
    for (const DecodeCase& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Image> image;
        try {
            image = decode(c.file);
        } catch (const vrel::Error& error) {
            // Reports the loader's message and moves on: image is still null here, and the checks
            // below would dereference it.
            ADD_FAILURE() << error.message;
            continue;
        }
        EXPECT_EQ(image->header->biClrUsed, c.colorCount);
        EXPECT_EQ(indicesOf(*image), c.indices);
        EXPECT_EQ(alphaOf(*image), c.alpha);
    }
}

struct ErrorCase {
    const char* name;
    Bytes file;
    int32_t category;  // 1 stream, 4 image
    int32_t code;
    // For a frame outside the screen the message names the size the frame would need: left 3 plus
    // width 2 on a 4x2 screen gives 5x2.
    std::string message;
};

std::vector<ErrorCase> errorCases() {
    const int32_t stream = 1;
    const int32_t image = 4;
    const Bytes good = Gif(3, 2).frame(0, 0, 3, 2).pixels({0, 1, 2, 3, 2, 1}).end();
    // The cuts follow the layout of good: signature to byte 6, sizes to 10, flags and two more
    // bytes to 13, 4 colours to 25, image descriptor to 35, then the code size, the length 4 and
    // the data. cut(38) thus keeps one of four data bytes. A change to good's screen, table or
    // frame moves these places.
    auto cut = [&](size_t length) { return Bytes(good.begin(), good.begin() + length); };
    Bytes stray = Gif(1, 1).bytes;
    // Zero starts none of the blocks GIF knows: 0x21 is an extension, 0x2C an image, 0x3B the
    // trailer.
    stray.push_back(0x00);
    Bytes oneTooMany = Gif(2, 1).frame(0, 0, 2, 1).pixels({1, 2, 3}).end();
    // clang-format off
    return {
        {"version 87b", Gif(1, 1, 4, "87b").frame(0, 0, 1, 1).pixels({1}).end(), image, ImageError::InvalidData,
         invalidData},
        {"5-byte file", cut(5), image, ImageError::InvalidData, invalidData},
        {"file ending after the signature", cut(6), stream, StreamError::InsufficientData, insufficientData},
        {"file ending in the screen flags", cut(10), stream, StreamError::InsufficientData, insufficientData},
        {"file ending inside the colour table", cut(15), image, ImageError::InvalidData, invalidData},
        {"file ending before the first block", cut(25), stream, StreamError::InsufficientData, insufficientData},
        {"file ending in the image descriptor", cut(30), stream, StreamError::InsufficientData, insufficientData},
        {"file ending before the minimum code size", cut(35), stream, StreamError::InsufficientData,
         insufficientData},
        {"file ending inside a sub-block", cut(38), image, ImageError::InvalidData, invalidData},
        {"trailer before any image", Gif(1, 1).end(), image, ImageError::InvalidData, invalidData},
        {"stray byte where a block is expected", stray, image, ImageError::InvalidData, invalidData},
        {"control extension shorter than 4 bytes", Gif(1, 1).extension(0xF9, {1, 0, 0}).frame(0, 0, 1, 1).pixels({1}).end(),
         image, ImageError::InvalidData, invalidData},
        {"transparent index beyond the colour count",
         Gif(1, 1).graphicControl(1, 5).frame(0, 0, 1, 1).pixels({1}).end(), image, ImageError::InvalidData,
         invalidData},
        {"frame beyond the right edge", Gif(4, 2).frame(3, 0, 2, 2).pixels({1, 1, 1, 1}).end(), image,
         ImageError::InvalidSize, "イメージの大きさが正しくありません(5x2)"},
        {"frame beyond the bottom edge", Gif(4, 2).frame(0, 1, 1, 2).pixels({1, 1}).end(), image,
         ImageError::InvalidSize, "イメージの大きさが正しくありません(1x3)"},
        {"no colour table", Gif(1, 1, 0).frame(0, 0, 1, 1).pixels({1}).end(), image, ImageError::NoPalette,
         "パレットが指定されていません。"},
        {"zero-width screen", Gif(0, 1).frame(0, 0, 0, 0).pixels({}).end(), image, ImageError::InvalidSize,
         "イメージの大きさが正しくありません(0x1)"},
        {"enormous canvas", Gif(65535, 65535).frame(0, 0, 1, 1).pixels({1}).end(), image, ImageError::InvalidSize,
         "イメージの大きさが正しくありません(65535x65535)"},
        {"one pixel more than the frame holds", oneTooMany, image, ImageError::DecodeFailed, decodeFailed},
        {"index beyond the colour count", Gif(1, 1, 2).frame(0, 0, 1, 1).pixels({3}).end(), image,
         ImageError::DecodeFailed, decodeFailed},
        {"minimum code size 12", Gif(1, 1).frame(0, 0, 1, 1).data(12, {0, 0, 0}).end(), image,
         ImageError::DecodeFailed, decodeFailed},
    };
    // clang-format on
}

TEST(GifLoader, ErrorCases) {
    for (const ErrorCase& c : errorCases()) {
        SCOPED_TRACE(c.name);
        try {
            decode(c.file);
            ADD_FAILURE() << "decoded";
        } catch (const vrel::Error& error) {
            EXPECT_EQ(error.category, c.category);
            EXPECT_EQ(error.code, c.code);
            EXPECT_EQ(error.message, c.message);
        }
    }
}

TEST(GifLoader, ReadInfoNeedsOnlyTheScreenSize) {
    // Stops right after the two sizes, without even the flags byte, so readInfo must not ask for
    // more. Cut to 6 bytes, the signature is complete but the width is missing.
    const Bytes screenOnly{'G', 'I', 'F', '8', '9', 'a', 0x34, 0x12, 0x02, 0x01};
    const vrel::ImageInfo info = readInfo(screenOnly);
    EXPECT_EQ(info.width, 0x1234);
    EXPECT_EQ(info.height, 0x0102);
    EXPECT_EQ(info.bitCount, 8);
    EXPECT_VREL_ERROR(readInfo(Bytes(screenOnly.begin(), screenOnly.begin() + 6)), StreamError,
                      StreamError::InsufficientData, insufficientData);
}

TEST(GifLoader, WithoutStreamFailsAsInvalidStream) {
    vrel::ImageLoaderGIF loader;
    Image image;
    EXPECT_VREL_ERROR(loader.decode(image), StreamError, StreamError::InvalidStream,
                      "無効なストリームを使用しました。。");
    EXPECT_VREL_ERROR(loader.readInfo(), StreamError, StreamError::InvalidStream, "無効なストリームを使用しました。。");
}

TEST(GifLoader, DecodeResetsTheStateOfTheCallBefore) {
    const Bytes transparent = Gif(1, 1).graphicControl(1, 2).frame(0, 0, 1, 1).pixels({1}).end();
    const Bytes plain = Gif(1, 1).frame(0, 0, 1, 1).pixels({1}).end();
    vrel::ImageLoaderGIF loader;
    // The transparent file must come first: if its index 2 survived, the plain file would get an
    // opacity table as well.
    for (const Bytes* file : {&transparent, &plain}) {
        vrel::MemoryReadStream stream(file->data(), static_cast<uint32_t>(file->size()));
        // The loader is given a pointer to a stream that lives for one round only, so each round
        // sets it again before decoding.
        loader.stream = &stream;
        Image image;
        loader.decode(image);
        EXPECT_EQ(image.alphaTable != nullptr, file == &transparent);
    }
}

Bytes fixture(const std::string& name) { return testsupport::readFile(VELLOQUIN_TEST_DATA "/gif/" + name); }

const char* const fixtures[] = {"plasma_37x23.gif", "plasma_37x23_interlaced.gif", "plasma_7colours_37x23.gif",
                                "transparent_37x23.gif", "plasma_200x150.gif"};

// ImageMagick's files against stb_image: opaque pixels have the same colour,
// transparent ones are transparent in both.
TEST(GifLoader, MatchesStbImageOnImageMagickFiles) {
    for (const char* name : fixtures) {
        SCOPED_TRACE(name);
        const auto decoded = [](const Bytes& file) { return decode(file); };
        EXPECT_EQ(testsupport::differenceFromReference(fixture(name), stbi_load_from_memory, stbi_image_free, decoded)
                      .mismatches,
                  0);
    }
}

// Damaged files: every truncation and every single-bit flip either decodes or
// ends in an Error; the sanitizer build checks that nothing is touched out of bounds.
TEST(GifLoader, DamagedFilesFailCleanly) {
    std::vector<Bytes> originals{
        Gif(3, 2).graphicControl(1, 1).frame(0, 0, 3, 2, 0x40).pixels({0, 1, 2, 3, 2, 1}).end(),
        Gif(4, 4).frame(1, 1, 2, 2).pixels({1, 2, 3, 1}).end(),
        fixture("plasma_7colours_37x23.gif"),
        fixture("transparent_37x23.gif"),
    };
    for (const Bytes& original : originals) {
        // Swallows only vrel::Error; an exception of another type leaves the lambda instead of
        // passing as a clean failure.
        auto attempt = [](const Bytes& file) {
            try {
                decode(file);
            } catch (const vrel::Error&) {
            }
        };
        testsupport::forEachDamagedCopy(original, attempt);
    }
}

}  // namespace

namespace {

using testsupport::Rgb;
using vrel::ColourSpace;

// A one-row picture of the colours of the table, each once.
Bytes colourGif(const std::vector<Rgb>& colours, const std::function<void(Gif&)>& extensions) {
    // The extensions go between the global table and the frame. The pixels use code size 4, whose
    // roots are 0 to 15, so at most 16 colours fit: index 16 would be written as the clear code.
    Gif gif(static_cast<int>(colours.size()), 1, colours);
    extensions(gif);
    std::vector<int> indices;
    for (size_t i = 0; i < colours.size(); ++i) indices.push_back(static_cast<int>(i));
    return gif.frame(0, 0, static_cast<int>(colours.size()), 1).pixels(indices, 4).end();
}

TEST(GifLoaderColour, DescribedColoursBecomeWhatLcmsMakesOfTheStoredNumbers) {
    const Bytes adobe = testsupport::rgbProfile(testsupport::adobeRgbLike);
    const Bytes proPhoto = testsupport::rgbProfile(testsupport::proPhotoLike);
    // clang-format off
    const struct {
        const char* name;
        Bytes profile;
        std::function<void(Gif&)> extensions;
    } cases[] = {
        {"Adobe RGB-like", adobe, [&](Gif& gif) { gif.iccProfile(adobe); }},
        {"ProPhoto-like in blocks of 100", proPhoto, [&](Gif& gif) { gif.iccProfile(proPhoto, 100); }},
        {"after other extensions",
         adobe,
         [&](Gif& gif) { gif.application("NETSCAPE2.0", {1, 0, 0}).graphicControl(0, 0).iccProfile(adobe); }},
        {"the first of two profiles",
         adobe,
         [&](Gif& gif) { gif.iccProfile(adobe).iccProfile(testsupport::greyProfile()); }},
    };
    // clang-format on
    vrel::ColourConverter converter;
    // One converter serves all cases, going from the Adobe-like profile to the ProPhoto-like one
    // and back, so a transform wrongly kept from the case before would show.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Rgb> stored = testsupport::storedIn(c.profile, testsupport::srgbPatches());
        const auto image = decode(colourGif(stored, c.extensions));
        // Decoding itself must leave the palette as stored and only attach the profile; the
        // colours change in convertToSrgb. With two profiles in a file, the first is the one
        // attached.
        ASSERT_EQ(image->colourSpace, ColourSpace::iccProfile(c.profile));
        ASSERT_EQ(testsupport::firstRow(*image), stored);
        converter.convertToSrgb(*image);
        testsupport::expectColoursNear(testsupport::firstRow(*image), testsupport::truthFrom(c.profile, stored), 0.5);
    }
}

TEST(GifLoaderColour, AProfileThatSwapsRedAndGreenPrintsGreenAsRed) {
    const Bytes swapping = testsupport::rgbProfile(testsupport::swappedRedGreen);
    // Stored green must come out as red, which cannot happen if the profile is dropped; black is
    // the same either way.
    const auto image = decode(colourGif({{0, 255, 0}, {0, 0, 0}}, [&](Gif& gif) { gif.iccProfile(swapping); }));
    vrel::ColourConverter().convertToSrgb(*image);
    testsupport::expectColoursNear(testsupport::firstRow(*image), {{255, 0, 0}, {0, 0, 0}}, 1.0);
}

TEST(GifLoaderColour, WithoutAProfileTheColoursStayAsStored) {
    const Bytes adobe = testsupport::rgbProfile(testsupport::adobeRgbLike);
    // clang-format off
    const struct {
        const char* name;
        std::function<void(Gif&)> extensions;
    } cases[] = {
        {"no extension", [](Gif&) {}},
        {"another application", [](Gif& gif) { gif.application("NETSCAPE2.0", {1, 0, 0}); }},
        {"another authentication code", [&](Gif& gif) { gif.application("ICCRGBG1013", adobe); }},
        {"an empty application extension", [](Gif& gif) { gif.bytes.insert(gif.bytes.end(), {0x21, 0xFF, 0}); }},
    };
    // clang-format on
    vrel::ColourConverter converter;
    // The near misses differ little from a real profile block: one has 3 for 2 as the last
    // character of its code, another ends before any identifier. The result must equal the default
    // colour space, not the ignored one that an unusable profile gives.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = decode(colourGif(testsupport::srgbPatches(), c.extensions));
        EXPECT_EQ(image->colourSpace, ColourSpace{});
        converter.convertToSrgb(*image);
        EXPECT_EQ(testsupport::firstRow(*image), testsupport::srgbPatches());
    }
}

TEST(GifLoaderColour, AProfileThatCannotBeUsedIsIgnoredAndThePicturePrintsAsStored) {
    const Bytes adobe = testsupport::rgbProfile(testsupport::adobeRgbLike);
    const struct {
        const char* name;
        Bytes profile;
    } cases[] = {
        {"no bytes", {}},
        {"half a profile", Bytes(adobe.begin(), adobe.begin() + static_cast<std::ptrdiff_t>(adobe.size() / 2))},
        {"larger than any profile that is read", Bytes(vrel::maxProfileBytes + 1, 3)},
        {"a grey profile", testsupport::greyProfile()},
        {"a CMYK profile", testsupport::cmykProfile()},
    };
    vrel::ColourConverter converter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = decode(colourGif(testsupport::srgbPatches(), [&](Gif& gif) { gif.iccProfile(c.profile); }));
        converter.convertToSrgb(*image);
        // Checked after the conversion, so the test does not say whether decoding or converting
        // marks the profile as ignored.
        EXPECT_EQ(image->colourSpace, ColourSpace::ignored());
        EXPECT_EQ(testsupport::firstRow(*image), testsupport::srgbPatches());
    }
}

TEST(GifLoaderColour, ALoaderUsedAgainForgetsTheProfileOfTheFileBefore) {
    const Bytes adobe = testsupport::rgbProfile(testsupport::adobeRgbLike);
    const Bytes described = colourGif({{1, 2, 3}}, [&](Gif& gif) { gif.iccProfile(adobe); });
    const Bytes plain = colourGif({{1, 2, 3}}, [](Gif&) {});
    vrel::ImageLoaderGIF loader;
    // The described file goes first, so a profile left in the loader would turn up in the plain
    // one.
    for (const Bytes* file : {&described, &plain}) {
        vrel::MemoryReadStream stream(file->data(), static_cast<uint32_t>(file->size()));
        loader.stream = &stream;
        Image image;
        loader.decode(image);
        EXPECT_EQ(image.colourSpace.kind == ColourSpace::Kind::IccProfile, file == &described);
    }
}

TEST(GifLoaderColour, DamagedFilesWithAProfileFailCleanly) {
    const Bytes adobe = testsupport::rgbProfile(testsupport::adobeRgbLike);
    // Sub-blocks of 200 bytes spread the profile over several length bytes, so the damage also
    // hits the places where its pieces are joined.
    const Bytes file = colourGif({{1, 2, 3}, {4, 5, 6}}, [&](Gif& gif) { gif.iccProfile(adobe, 200); });
    testsupport::forEachDamagedCopy(file, [](const Bytes& damaged) {
        try {
            decode(damaged);
        } catch (const vrel::Error&) {
        }
    });
}

}  // namespace
