/*
 * Builds PNG files byte by byte and checks what the PNG loader makes of them: pixels, palette,
 * opacity, colour space and errors. A Png value becomes a file through file(), which frames each
 * part with chunk() and compresses the rows with deflate(); decode() and readInfo() then pass the
 * bytes to the loader through the test harness. Expected pixels are in blue, green, red order, the
 * reverse of the file's. The colour tests add colour chunks, decode, and then convert the image to
 * sRGB in place, so the stored numbers have to be compared before the conversion. The damage test
 * asks only that a failure arrives as a vrel::Error.
 */
#include "loaders/png_loader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <algorithm>
#include <cstring>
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

using testsupport::Rgb;
using testsupport::RgbSpace;
using vrel::ColourSpace;
using vrel::Image;
using vrel::ImageError;
using vrel::StreamError;
using Bytes = std::vector<uint8_t>;

// Each text belongs to one error code in the tables below: InvalidData, DecodeFailed, Unsupported
// and TooLarge, in this order.
const char* const invalidData = "イメージデータが正しくありません。";
const char* const decodeFailed = "イメージの展開に失敗しました。";
const char* const unsupported = "非対応のイメージデータです。";
const char* const tooLarge = "イメージが大きすぎるため展開できません。";

// Most significant byte first, as PNG stores its integers: 13 becomes 00 00 00 0D. The counter has
// to be signed, because the loop ends when it reaches -8.
void put32(Bytes& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it takes 12 bytes more
// than its data. The length counts the data alone, while the CRC covers type and data but not the
// length. `type` needs four characters; its terminating zero is not copied.
Bytes chunk(const char* type, const Bytes& data) {
    Bytes bytes;
    put32(bytes, static_cast<uint32_t>(data.size()));
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    // zlib's crc32() returns its start value when it is given a null buffer, and an empty vector
    // may hold one. Without this test a chunk without data, such as IEND, could lose the CRC of
    // its type.
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    put32(bytes, static_cast<uint32_t>(crc));
    return bytes;
}

// Makes a complete zlib stream in one call, the form that both IDAT and iCCP carry. `length` goes
// in as the room in the buffer, which compressBound() makes large enough for the worst case, and
// comes out as the bytes used, to which the buffer is then cut.
Bytes deflate(const Bytes& raw) {
    uLongf length = compressBound(raw.size());
    Bytes packed(length);
    EXPECT_EQ(compress(packed.data(), &length, raw.data(), raw.size()), Z_OK);
    packed.resize(length);
    return packed;
}

// Header fields and uncompressed rows of one picture. Nothing here compares the rows with the
// width, height and depth, so a test can declare a million pixels a side and supply four bytes.
struct Png {
    uint32_t width;
    uint32_t height;
    uint8_t bitDepth;
    uint8_t colorType;
    Bytes rows;                 // filter byte 0 before each row
    std::vector<Bytes> chunks;  // between IHDR and IDAT

    // The three zeros at the end are the compression, filter and interlace methods. Files built
    // here are therefore not interlaced; interlaced ones come from the fixtures.
    Bytes ihdr() const {
        Bytes data;
        put32(data, width);
        put32(data, height);
        data.insert(data.end(), {bitDepth, colorType, 0, 0, 0});
        return data;
    }
    // The signature takes 8 bytes and IHDR 25 (4 + 4 + 13 + 4), so IDAT starts at offset 33 when
    // there are no extra chunks. The cases that cut or patch a file by offset count on this.
    Bytes file() const {
        Bytes bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        auto append = [&](const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); };
        append(chunk("IHDR", ihdr()));
        for (const Bytes& extra : chunks) append(extra);
        append(chunk("IDAT", deflate(rows)));
        append(chunk("IEND", {}));
        return bytes;
    }
};

// Entries are red, green, blue triples, and the highest valid index is 3. The last entry, 9, 8, 7,
// has a different value in each channel, so channels that change places show up.
const Bytes fourEntryPalette = chunk("PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7});

// The third and fourth values are bit depth and colour type: 2 is RGB, 6 is RGBA and 3 is a
// palette. The first byte of the row is its filter byte, so the pixel here is 10 20 30 in hex.
Png rgb1x1() { return {1, 1, 8, 2, {0, 0x10, 0x20, 0x30}, {}}; }
Png rgba2x1() { return {2, 1, 8, 6, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {}}; }
// Each row is a filter byte and two indices, which gives the pixels 0, 1 above 2, 3. The caller
// supplies PLTE, and tRNS after it where opacity is wanted.
Png palette2x2(std::vector<Bytes> chunks) { return {2, 2, 8, 3, {0, 0, 1, 0, 2, 3}, std::move(chunks)}; }

std::unique_ptr<Image> decode(const Bytes& file) { return testsupport::decodeAs<vrel::ImageLoaderPNG>(file); }

vrel::ImageInfo readInfo(const Bytes& file) { return testsupport::readInfoAs<vrel::ImageLoaderPNG>(file); }

// The image's pixel bytes without row padding.
Bytes pixelsOf(const Image& image) {
    Bytes bytes;
    // Bytes of real pixels in a row: 37 pixels at 24 bits give 111. The division leaves no
    // remainder at 8, 24 and 32 bits, the depths that these tests decode to.
    const size_t rowLength = static_cast<size_t>(image.width()) * image.bitCount() / 8;
    for (int32_t y = 0; y < image.height(); ++y) bytes.insert(bytes.end(), image.row(y), image.row(y) + rowLength);
    return bytes;
}

// `pixels` holds blue, green, red (and alpha) bytes or palette indices, row by row from the top.
// `alpha` has one value for each palette entry, not for each pixel.
struct DecodeCase {
    const char* name;
    Bytes file;
    vrel::ImageInfo info;
    Bytes pixels;
    std::vector<int> alpha;  // empty: no opacity table
};

// The RGBA pixel 1, 2, 3, 4 is expected as 3, 2, 1, 4: the colours change places and alpha stays.
// Two tRNS bytes for four palette entries give 0, 128, 255, 255, because PNG takes the entries
// that the chunk does not reach as opaque.
std::vector<DecodeCase> decodeCases() {
    // clang-format off
    return {
        {"1x1 RGB", rgb1x1().file(), {1, 1, 24}, {0x30, 0x20, 0x10}, {}},
        {"RGBA keeps its alpha", rgba2x1().file(), {2, 1, 32}, {3, 2, 1, 4, 7, 6, 5, 8}, {}},
        {"palette without tRNS", palette2x2({fourEntryPalette}).file(), {2, 2, 8}, {0, 1, 2, 3}, {}},
        {"palette with a 2-byte tRNS", palette2x2({fourEntryPalette, chunk("tRNS", {0, 128})}).file(), {2, 2, 8},
         {0, 1, 2, 3}, {0, 128, 255, 255}},
        {"text chunks and gamma are ignored",
         Png{1, 1, 8, 2, {0, 0x10, 0x20, 0x30}, {chunk("gAMA", {0, 0, 0xB1, 0x8F}), chunk("tEXt", {'a', 0, 'b'})}}
             .file(),
         {1, 1, 24}, {0x30, 0x20, 0x10}, {}},
    };
    // clang-format on
}

TEST(PngLoader, DecodeCases) {
    for (const DecodeCase& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        // The header read and the full decode are held against the same expected depth, so the two
        // paths cannot drift apart unnoticed.
        const vrel::ImageInfo info = readInfo(c.file);
        EXPECT_EQ(info.width, c.info.width);
        EXPECT_EQ(info.height, c.info.height);
        EXPECT_EQ(info.bitCount, c.info.bitCount);
        const auto image = decode(c.file);
        EXPECT_EQ(image->bitCount(), c.info.bitCount);
        EXPECT_EQ(pixelsOf(*image), c.pixels);
        std::vector<int> alpha;
        // The table does not carry its length; it has as many entries as the palette. Without a
        // table `alpha` stays empty, which is what a case without opacity expects.
        if (image->alphaTable)
            alpha.assign(image->alphaTable.get(), image->alphaTable.get() + image->header->biClrUsed);
        EXPECT_EQ(alpha, c.alpha);
    }
}

TEST(PngLoader, PaletteBecomesBlueGreenRedEntries) {
    const auto image = decode(palette2x2({fourEntryPalette}).file());
    // An ASSERT, because the lines after it index the palette up to entry 3.
    ASSERT_EQ(image->header->biClrUsed, 4u);
    EXPECT_EQ(image->palette[0].rgbRed, 255);
    EXPECT_EQ(image->palette[2].rgbBlue, 255);
    EXPECT_EQ(image->palette[3].rgbRed, 9);
    EXPECT_EQ(image->palette[3].rgbGreen, 8);
    EXPECT_EQ(image->palette[3].rgbBlue, 7);
}

// A stream that fails like a broken disk after `good` bytes.
class FailingStream : public vrel::MemoryReadStream {
public:
    FailingStream(const Bytes& bytes, uint32_t good)
        : MemoryReadStream(bytes.data(), static_cast<uint32_t>(bytes.size())), good_(good) {}
    uint32_t read(void* buffer, uint32_t count) override {
        // The whole read is refused with an exception. A shortened count would look like the end
        // of the file instead, which is a different failure: a cut file is expected to end in
        // InvalidData.
        if (tell() + count > good_) throw StreamError(StreamError::ReadFailed, "/pictures/broken.png");
        return MemoryReadStream::read(buffer, count);
    }

private:
    uint32_t good_;
};

// The exception starts in a read made on behalf of libpng. It has to come out as the same
// StreamError, with code and file name intact, and not as an ImageError about the picture; another
// exception type would not be caught here and would fail the test.
TEST(PngLoader, StreamFailureInsideLibpngPassesOnUnchanged) {
    const Bytes file = rgb1x1().file();
    // IHDR ends at offset 33 and the length and type of IDAT at 41. A limit of 40 therefore lets
    // the header through and fails on the way into IDAT.
    for (uint32_t good : {10u, 40u}) {  // in libpng's signature check, in the image data
        FailingStream stream(file, good);
        vrel::ImageLoaderPNG loader;
        loader.stream = &stream;
        Image image;
        try {
            loader.decode(image);
            ADD_FAILURE() << "decoded";
        } catch (const StreamError& error) {
            EXPECT_EQ(error.code, StreamError::ReadFailed);
            EXPECT_EQ(error.fileName, "/pictures/broken.png");
        }
    }
}

struct ErrorCase {
    const char* name;
    Bytes file;
    int32_t code;
    std::string message;
};

// Takes the file by value, so the intact original can serve the next case as well.
Bytes withByte(Bytes bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
}

std::vector<ErrorCase> errorCases() {
    const Bytes good = rgb1x1().file();
    const Bytes gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    // Offset of the first compressed byte: signature 8, IHDR 25, length and type of IDAT 8,
    // together 41. Cutting four bytes later leaves a complete header and a compressed stream that
    // breaks off.
    const size_t idatData = 8 + 25 + 8;
    Png hugeRgb = rgb1x1();
    // A million is the largest width and height that libpng accepts by default, so the loader's
    // own limit has to refuse this header, as TooLarge. One pixel more, as in the next picture, is
    // refused by libpng itself and becomes DecodeFailed.
    hugeRgb.width = hugeRgb.height = 1000000;
    Png beyondLimit = rgb1x1();
    beyondLimit.width = 1000001;
    // The header of a 1.5 MB file of deflated zero rows that would take 1.6 GB.
    Png zeroRows{20000, 20000, 8, 6, {0, 0, 0, 0, 0}, {}};
    // clang-format off
    return {
        {"GIF file", gif, ImageError::InvalidData, invalidData},
        {"3-byte file", Bytes(good.begin(), good.begin() + 3), ImageError::InvalidData, invalidData},
        {"cut inside the signature", Bytes(good.begin(), good.begin() + 6), ImageError::InvalidData, invalidData},
        {"cut inside the image data", Bytes(good.begin(), good.begin() + idatData + 4), ImageError::InvalidData,
         invalidData},
        {"bad signature byte 5", withByte(good, 4, 'x'), ImageError::DecodeFailed, decodeFailed},
        {"bad header CRC", withByte(good, 8 + 8 + 13, good[29] ^ 1), ImageError::DecodeFailed, decodeFailed},
        {"grey", Png{1, 1, 8, 0, {0, 7}, {}}.file(), ImageError::Unsupported, unsupported},
        {"grey with alpha", Png{1, 1, 8, 4, {0, 7, 7}, {}}.file(), ImageError::Unsupported, unsupported},
        {"16-bit RGB", Png{1, 1, 16, 2, {0, 1, 2, 3, 4, 5, 6}, {}}.file(), ImageError::Unsupported, unsupported},
        {"4-bit palette", Png{2, 1, 4, 3, {0, 0x01}, {fourEntryPalette}}.file(), ImageError::Unsupported,
         unsupported},
        {"palette index beyond PLTE", Png{2, 1, 8, 3, {0, 1, 4}, {fourEntryPalette}}.file(),
         ImageError::DecodeFailed, decodeFailed},
        {"palette image without PLTE", Png{1, 1, 8, 3, {0, 0}, {}}.file(), ImageError::DecodeFailed, decodeFailed},
        {"corrupt compressed data", [] {
             Bytes file = rgb1x1().file();
             // A stored deflate block whose length does not match its complement.
             const Bytes idat = chunk("IDAT", {0x78, 0x01, 0x01, 0x04, 0x00, 0x00, 0x00});
             // The new IDAT is 19 bytes long and starts at 33, where it fits over the old IDAT and
             // IEND. The resize drops what is left of them before a new IEND follows. chunk() gave
             // the new IDAT a matching CRC, so the fault shows only when the data is inflated.
             std::copy(idat.begin(), idat.end(), file.begin() + 8 + 25);
             file.resize(8 + 25 + idat.size());
             const Bytes iend = chunk("IEND", {});
             file.insert(file.end(), iend.begin(), iend.end());
             return file;
         }(),
         ImageError::DecodeFailed, decodeFailed},
        {"million by million pixels in a few bytes", hugeRgb.file(), ImageError::TooLarge, tooLarge},
        {"20000 x 20000 RGBA beyond the memory budget", zeroRows.file(), ImageError::TooLarge, tooLarge},
        {"wider than libpng's limit", beyondLimit.file(), ImageError::DecodeFailed, decodeFailed},
    };
    // clang-format on
}

TEST(PngLoader, ErrorCases) {
    for (const ErrorCase& c : errorCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_VREL_ERROR(decode(c.file), ImageError, c.code, c.message);
    }
}

// A format that decode() refuses must already fail in readInfo() with the same code and text.
// Otherwise a caller would be told the size of a picture that can never be shown.
TEST(PngLoader, ReadInfoRefusesWhatDecodeRefuses) {
    for (const Bytes& file : {Png{1, 1, 8, 0, {0, 7}, {}}.file(), Png{1, 1, 16, 2, {0, 1, 2, 3, 4, 5, 6}, {}}.file(),
                              Png{2, 1, 4, 3, {0, 0x01}, {fourEntryPalette}}.file()})
        EXPECT_VREL_ERROR(readInfo(file), ImageError, ImageError::Unsupported, unsupported);
    EXPECT_VREL_ERROR(readInfo({'G', 'I', 'F', '8'}), ImageError, ImageError::InvalidData, invalidData);
}

TEST(PngLoader, WithoutStreamFailsAsInvalidStream) {
    vrel::ImageLoaderPNG loader;
    Image image;
    EXPECT_VREL_ERROR(loader.decode(image), StreamError, StreamError::InvalidStream,
                      "無効なストリームを使用しました。。");
    EXPECT_VREL_ERROR(loader.readInfo(), StreamError, StreamError::InvalidStream, "無効なストリームを使用しました。。");
}

Bytes fixture(const std::string& name) { return testsupport::readFile(VELLOQUIN_TEST_DATA "/png/" + name); }

// clang-format off
const char* const fixtures[] = {"rgb_37x23.png",        "rgb_37x23_interlaced.png",     "rgba_37x23.png",
                                "palette_trns_37x23.png", "palette_37x23_interlaced.png", "rgb_1x1.png",
                                "rgb_257x3_interlaced.png"};
// clang-format on

// ImageMagick's files against stb_image, pixel for pixel.
TEST(PngLoader, MatchesStbImageOnImageMagickFiles) {
    for (const char* name : fixtures) {
        SCOPED_TRACE(name);
        const auto decoded = [](const Bytes& file) { return decode(file); };
        // PNG is lossless, so the two decoders have to agree exactly and no tolerance is allowed.
        EXPECT_EQ(testsupport::differenceFromReference(fixture(name), stbi_load_from_memory, stbi_image_free, decoded)
                      .mismatches,
                  0);
    }
}

// An interlaced PNG stores its pixels in seven passes that have to be merged into whole rows. Rows
// left half filled would differ from the plain file.
TEST(PngLoader, InterlacedFileDecodesLikeItsTwin) {
    const auto plain = decode(fixture("rgb_37x23.png"));
    const auto interlaced = decode(fixture("rgb_37x23_interlaced.png"));
    EXPECT_EQ(pixelsOf(*plain), pixelsOf(*interlaced));
}

// Recomputes every chunk's CRC, so that damage reaches the decoder behind it.
void repairCrcs(Bytes& file) {
    // The walk starts behind the 8-byte signature. A file too short for one more 12-byte chunk
    // frame is left as it is.
    size_t at = 8;
    while (at + 12 <= file.size()) {
        const uint32_t length = (uint32_t(file[at]) << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
        // The loop condition keeps the subtraction from wrapping below zero. A damaged length that
        // runs past the end stops the walk, and the chunks before it have been repaired by then.
        if (length > file.size() - at - 12) return;
        // Starts at the type, hence the 4 extra bytes. For IHDR at 8 with length 13 it covers
        // offsets 12 to 28, the CRC goes to 29, and the next chunk begins at 33.
        const uLong crc = crc32(0, file.data() + at + 4, length + 4);
        for (int i = 0; i < 4; ++i) file[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}

// An iCCP chunk: the profile's name, a zero byte, method 0 and the profile deflated.
Bytes iccp(const Bytes& profile) {
    // The six letters of the name come first in the chunk's data; the test of unusable profiles
    // cuts out exactly these six to get a chunk without a name.
    Bytes data{'c', 'a', 'm', 'e', 'r', 'a', 0, 0};
    const Bytes packed = deflate(profile);
    data.insert(data.end(), packed.begin(), packed.end());
    return chunk("iCCP", data);
}

Bytes chrm(const RgbSpace& space) {
    Bytes data;
    for (const cmsCIExyY& c : {space.white, space.red, space.green, space.blue}) {
        put32(data, static_cast<uint32_t>(c.x * 100000 + 0.5));
        put32(data, static_cast<uint32_t>(c.y * 100000 + 0.5));
    }
    return chunk("cHRM", data);
}

// The argument is the exponent of the encoding times 100000, the inverse of the display gamma.
// 45455 stands for a gamma of 1 / 0.45455, about 2.2, and 100000 for linear values.
Bytes gama(uint32_t encodingExponent) {
    Bytes data;
    put32(data, encodingExponent);
    return chunk("gAMA", data);
}

const Bytes srgbChunk = chunk("sRGB", {0});

// One row of the colours: RGB pixels, or indices into a palette of them.
Bytes colourRow(const std::vector<Rgb>& colours, bool palette, std::vector<Bytes>& chunks) {
    Bytes row{0};
    Bytes entries;
    for (size_t i = 0; i < colours.size(); ++i) {
        // Colour i gets palette entry i, in one byte, so a palette row can hold at most 256
        // colours.
        if (palette) row.push_back(static_cast<uint8_t>(i));
        Bytes& target = palette ? entries : row;
        target.insert(target.end(), {colours[i].red, colours[i].green, colours[i].blue});
    }
    // PLTE goes behind the chunks already in the list, because PNG wants iCCP, sRGB, cHRM and gAMA
    // before the palette.
    if (palette) chunks.push_back(chunk("PLTE", entries));
    return row;
}

Png colourPng(const std::vector<Rgb>& colours, std::vector<Bytes> chunks, bool palette = false) {
    // Has to run before the return statement reads `chunks`, since colourRow() may append PLTE to
    // it. The list is this function's own copy, so the caller's stays unchanged.
    const Bytes row = colourRow(colours, palette, chunks);
    return {static_cast<uint32_t>(colours.size()), 1, 8, static_cast<uint8_t>(palette ? 3 : 2), row, chunks};
}

RgbSpace withGamma(RgbSpace space, double gamma) {
    space.gamma = gamma;
    return space;
}

struct DescribedCase {
    const char* name;
    std::vector<Bytes> chunks;
    Bytes truthProfile;  // what the chunks describe
    bool palette = false;
};

// Where several descriptions meet, iCCP is expected to win over sRGB, cHRM and gAMA. Without it,
// cHRM and gAMA count as a pair in either order, and their truth is a profile with the same
// primaries and the inverse of the gAMA value as gamma.
std::vector<DescribedCase> describedCases() {
    const Bytes adobe = testsupport::rgbProfile(testsupport::adobeRgbLike);
    const RgbSpace p3 = testsupport::displayP3Like;
    // clang-format off
    return {
        {"iCCP Adobe RGB-like", {iccp(adobe)}, adobe},
        {"iCCP ProPhoto-like", {iccp(testsupport::rgbProfile(testsupport::proPhotoLike))},
         testsupport::rgbProfile(testsupport::proPhotoLike)},
        {"iCCP Display P3-like", {iccp(testsupport::rgbProfile(p3))}, testsupport::rgbProfile(p3)},
        {"iCCP swapping red and green", {iccp(testsupport::rgbProfile(testsupport::swappedRedGreen))},
         testsupport::rgbProfile(testsupport::swappedRedGreen)},
        {"palette with iCCP", {iccp(adobe)}, adobe, true},
        {"iCCP before sRGB, cHRM and gAMA", {iccp(adobe), srgbChunk, chrm(p3), gama(45455)}, adobe},
        {"cHRM and gAMA of Display P3", {chrm(p3), gama(45455)}, testsupport::rgbProfile(withGamma(p3, 1 / 0.45455))},
        {"cHRM and a linear gAMA", {chrm(testsupport::adobeRgbLike), gama(100000)},
         testsupport::rgbProfile(withGamma(testsupport::adobeRgbLike, 1))},
        {"palette with cHRM and gAMA", {gama(45455), chrm(p3)}, testsupport::rgbProfile(withGamma(p3, 1 / 0.45455)),
         true},
    };
    // clang-format on
}

TEST(PngLoaderColour, DescribedColoursBecomeWhatLcmsMakesOfTheStoredNumbers) {
    vrel::ColourConverter converter;
    for (const DescribedCase& c : describedCases()) {
        SCOPED_TRACE(c.name);
        // The same truth profile supplies the numbers to store and, further down, the colours they
        // should turn into. The picture has to come out of decode() with its numbers unchanged,
        // since only the converter may alter them.
        const std::vector<Rgb> stored = testsupport::storedIn(c.truthProfile, testsupport::srgbPatches());
        const auto image = decode(colourPng(stored, c.chunks, c.palette).file());
        ASSERT_NE(image->colourSpace.kind, ColourSpace::Kind::Untagged);
        ASSERT_EQ(testsupport::firstRow(*image), stored);
        // Works in place and with one converter for all the cases, so anything it kept from an
        // earlier profile would spoil a later case.
        converter.convertToSrgb(*image);
        testsupport::expectColoursNear(testsupport::firstRow(*image), testsupport::truthFrom(c.truthProfile, stored),
                                       0.5);
    }
}

TEST(PngLoaderColour, TheEmbeddedProfileReachesThePictureByteForByte) {
    const Bytes profile = testsupport::rgbProfile(testsupport::proPhotoLike);
    const auto image = decode(colourPng({{1, 2, 3}}, {iccp(profile)}).file());
    EXPECT_EQ(image->colourSpace, ColourSpace::iccProfile(profile));
}

TEST(PngLoaderColour, AProfileThatSwapsRedAndGreenPrintsGreenAsRed) {
    const Bytes swapping = testsupport::rgbProfile(testsupport::swappedRedGreen);
    const auto image = decode(colourPng({{0, 255, 0}}, {iccp(swapping)}).file());
    // Ignoring the profile would leave pure green, far outside the tolerance.
    vrel::ColourConverter().convertToSrgb(*image);
    testsupport::expectColoursNear(testsupport::firstRow(*image), {{255, 0, 0}}, 1.0);
}

struct UndescribedCase {
    const char* name;
    std::vector<Bytes> chunks;
    ColourSpace::Kind kind;
};

TEST(PngLoaderColour, UndescribedAndSrgbColoursStayAsStored) {
    // The last value is the gamma, which chrm() does not read; the cases give it through gama()
    // instead.
    const RgbSpace roundedSrgb{"sRGB rounded", {0.64, 0.33, 1}, {0.3, 0.6, 1}, {0.15, 0.06, 1}, {0.3127, 0.329, 1}, 0};
    RgbSpace nearSrgb = roundedSrgb;
    // White moves by 0.0001 and green by 0.0005, which is 10 and 50 units in the chunk.
    // Differences this small still have to count as sRGB, so the picture stays untagged.
    nearSrgb.white = {0.3128, 0.3291, 1};
    nearSrgb.green = {0.3005, 0.5995, 1};
    // clang-format off
    const UndescribedCase cases[] = {
        {"no chunk", {}, ColourSpace::Kind::Untagged},
        {"sRGB", {srgbChunk}, ColourSpace::Kind::Srgb},
        {"sRGB beside cHRM and gAMA of another space", {srgbChunk, chrm(testsupport::adobeRgbLike), gama(45455)},
         ColourSpace::Kind::Srgb},
        {"sRGB after cHRM and gAMA of another space", {chrm(testsupport::adobeRgbLike), gama(45455), srgbChunk},
         ColourSpace::Kind::Srgb},
        {"gAMA alone", {gama(45455)}, ColourSpace::Kind::Untagged},
        {"a linear gAMA alone", {gama(100000)}, ColourSpace::Kind::Untagged},
        {"cHRM alone", {chrm(testsupport::adobeRgbLike)}, ColourSpace::Kind::Untagged},
        {"cHRM of sRGB and gAMA", {chrm(roundedSrgb), gama(45455)}, ColourSpace::Kind::Untagged},
        {"cHRM near sRGB and gAMA", {chrm(nearSrgb), gama(45455)}, ColourSpace::Kind::Untagged},
    };
    // clang-format on
    vrel::ColourConverter converter;
    for (const UndescribedCase& c : cases) {
        for (const bool palette : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (palette ? ", palette" : ""));
            const auto image = decode(colourPng(testsupport::srgbPatches(), c.chunks, palette).file());
            EXPECT_EQ(image->colourSpace.kind, c.kind);
            converter.convertToSrgb(*image);
            // Compared exactly, unlike the described colours: these numbers must not pass through
            // any conversion, and nothing may be reported as an ignored profile.
            EXPECT_EQ(testsupport::firstRow(*image), testsupport::srgbPatches());
            EXPECT_FALSE(image->colourSpace.profileIgnored);
        }
    }
}

// The raw iCCP chunk of a profile name and the bytes after it.
Bytes rawIccp(const Bytes& afterName) {
    Bytes data{'x', 0};
    data.insert(data.end(), afterName.begin(), afterName.end());
    return chunk("iCCP", data);
}

TEST(PngLoaderColour, AProfileThatCannotBeUsedIsIgnoredAndThePicturePrintsAsStored) {
    const Bytes adobe = testsupport::rgbProfile(testsupport::adobeRgbLike);
    Bytes methodZero{0};
    const Bytes packed = deflate(adobe);
    methodZero.insert(methodZero.end(), packed.begin(), packed.end());
    // Still a sound deflate stream of a sound profile; only the method byte in front of it is
    // wrong.
    Bytes otherMethod = methodZero;
    otherMethod[0] = 1;
    const Bytes cutStream(methodZero.begin(), methodZero.begin() + static_cast<std::ptrdiff_t>(methodZero.size() / 2));
    Bytes nameless = iccp(adobe);
    // The chunk's data starts at 8, behind length and type. The case below takes the data without
    // the old CRC and frames it anew, so length and checksum are right and only the name is
    // lacking.
    nameless.erase(nameless.begin() + 8, nameless.begin() + 14);  // "camera": the chunk starts with its zero byte
    const struct {
        const char* name;
        Bytes chunk;
    } cases[] = {
        {"half a profile", iccp(Bytes(adobe.begin(), adobe.begin() + static_cast<std::ptrdiff_t>(adobe.size() / 2)))},
        {"a deflated stream cut short", rawIccp(cutStream)},
        {"a compression method other than deflate", rawIccp(otherMethod)},
        {"no profile name", chunk("iCCP", Bytes(nameless.begin() + 8, nameless.end() - 4))},
        {"no bytes after the name", rawIccp({})},
        {"nothing but zero bytes", chunk("iCCP", Bytes(100, 0))},
        {"larger than any profile that is read", iccp(Bytes(vrel::maxProfileBytes + 1, 7))},
        {"not a profile", iccp(Bytes(900, 0x41))},
        {"a grey profile", iccp(testsupport::greyProfile())},
        {"a CMYK profile", iccp(testsupport::cmykProfile())},
    };
    vrel::ColourConverter converter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = decode(colourPng(testsupport::srgbPatches(), {c.chunk}).file());
        // Runs before the check of the mark, so it makes no difference here whether the loader or
        // the converter turns the profile down. In both cases the picture must end up marked as
        // ignored with its numbers untouched.
        converter.convertToSrgb(*image);
        EXPECT_EQ(image->colourSpace, ColourSpace::ignored());
        EXPECT_EQ(testsupport::firstRow(*image), testsupport::srgbPatches());
    }
}

// Damaged files: every truncation and every single-bit flip, with and without
// repaired CRCs, either decodes or ends in an Error.
TEST(PngLoader, DamagedFilesFailCleanly) {
    const std::vector<Bytes> originals{
        palette2x2({fourEntryPalette, chunk("tRNS", {0, 128})}).file(),
        rgba2x1().file(),
        colourPng({{1, 2, 3}}, {iccp(testsupport::rgbProfile(testsupport::adobeRgbLike))}).file(),
        fixture("palette_trns_37x23.png"),
        fixture("rgb_257x3_interlaced.png"),
    };
    // Success and vrel::Error are equally welcome. Any other exception gets past the handler and
    // fails the test.
    auto attempt = [](const Bytes& file) {
        try {
            decode(file);
        } catch (const vrel::Error&) {
        }
    };
    for (const Bytes& original : originals) {
        // Also with the checksums made right again, so the damage reaches the decoder.
        testsupport::forEachDamagedCopy(original, [&](Bytes damaged) {
            // Tried first with the checksums as the damage left them, then again after the repair.
            // The order matters, because repairCrcs() changes the copy.
            attempt(damaged);
            repairCrcs(damaged);
            attempt(damaged);
        });
    }
}

}  // namespace
