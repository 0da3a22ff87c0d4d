#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "image/colour_conversion.h"
#include "image/colour_space.h"
#include "image/image.h"
#include "loaders/image_loader.h"
#include "loaders/loader_fallback.h"
#include "loaders/loader_selection.h"
#include "loaders/spi_loader.h"
#include "loaders/spi_loader_set.h"
#include "loaders/decode_switches.h"
#include "print/area_downsample.h"
#include "support/colour_profiles.h"
#include "support/error_assert.h"
#include "support/image_rgba.h"
#include "support/loader_harness.h"
#include "support/pam_bytes.h"
#include "support/picture_bytes.h"
#include "support/temp_dir.h"
#include "support/spi_named_file.h"
#include "vrel/error.h"
#include "vrel/file_stream.h"
#include "vrel/stream.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using vrel::Image;
using vrel::ImageError;
using vrel::ImageInfo;
using vrel::ImageLoaderSPIAll;

const std::string moduleFolder = VELLOQUIN_BIN_DIR;
const std::string gdkpixbufModule = moduleFolder + "/gdkpixbuf.spi";
const char* const noPluginMessage = "展開可能なプラグインがありません。";
const char* const tooLargeMessage = "イメージが大きすぎるため展開できません。";

bool haveTool(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

void run(const std::string& command) { ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command; }

constexpr int sourceWidth = 37;
constexpr int sourceHeight = 23;

enum class Source { Colours, Translucent, Greys };

// An 8-bit RGBA picture in ImageMagick's PAM format.
std::vector<uint8_t> sourcePam(Source source) {
    return testsupport::pamBytes(sourceWidth, sourceHeight, [source](int x, int y) -> std::array<uint8_t, 4> {
        const auto level = static_cast<uint8_t>(x * 6 + y * 1);
        if (source == Source::Greys) return {level, level, level, 255};
        const auto alpha = source == Source::Translucent ? static_cast<uint8_t>((x * 7 + y * 11) % 256) : 255;
        return {static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 11), static_cast<uint8_t>(255 - x * y / 4),
                static_cast<uint8_t>(alpha)};
    });
}

// The largest difference of one channel between two RGBA pictures; the
// colour of a pixel transparent in both does not count.
int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 256;
    int largest = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        const bool invisible = a[i + 3] == 0 && b[i + 3] == 0;
        for (size_t channel = invisible ? 3 : 0; channel < 4; ++channel) {
            largest = std::max(largest, std::abs(a[i + channel] - b[i + channel]));
        }
    }
    return largest;
}

// ImageMagick's decoding of a file, or of the PNG another tool made of it.
std::vector<uint8_t> referenceRgba(const TempDir& dir, const std::string& file) {
    const std::string raw = dir.file("reference.rgba");
    run("convert " + file + " -depth 8 rgba:" + raw);
    return testsupport::readFile(raw);
}

void decodeWithFallback(const std::string& path, int32_t kind, Image& image) {
    vrel::FileReadStream stream(path);
    vrel::decodeWithFallback(vrel::DecodeSwitches{}, kind, stream, image);
}

ImageInfo readInfoWithFallback(const std::string& path, int32_t kind) {
    vrel::FileReadStream stream(path);
    return vrel::readInfoWithFallback(vrel::DecodeSwitches{}, kind, stream);
}

// --- Pictures the built-in decoders do not support ---------------------

// Checks that the built-in decoder for the file's kind refuses it as
// unsupported (not as damaged), and that with the fallback the file is
// measured and decoded with ImageMagick's pixels.
void expectHandedOver(const TempDir& dir, const std::string& file, int width, int height, int storedDepth,
                      int tolerance) {
    const int32_t kind = vrel::kindFromPath(file);
    vrel::ImageLoader& builtIn = vrel::selectLoader(vrel::DecodeSwitches{}, kind);
    const std::vector<uint8_t> bytes = testsupport::readFile(file);
    for (const bool decoding : {true, false}) {
        try {
            Image image;
            decoding ? testsupport::decodeInto(builtIn, bytes, image) : (void)testsupport::readInfoWith(builtIn, bytes);
            ADD_FAILURE() << "the built-in decoder read it";
        } catch (const vrel::Error& error) {
            EXPECT_TRUE(vrel::isUnsupportedPicture(error)) << error.message;
        }
        builtIn.stream = nullptr;
    }

    try {
        const ImageInfo info = readInfoWithFallback(file, kind);
        EXPECT_EQ(info.width, width);
        EXPECT_EQ(info.height, height);
        EXPECT_EQ(info.bitCount, storedDepth);
    } catch (const vrel::Error& error) {
        ADD_FAILURE() << "readInfo: " << error.message;
    }
    Image image;
    try {
        decodeWithFallback(file, kind, image);
    } catch (const vrel::Error& error) {
        FAIL() << "decode: " << error.message;
    }
    ASSERT_EQ(image.width(), width);
    ASSERT_EQ(image.height(), height);
    EXPECT_LE(largestDifference(testsupport::rgbaOf(image), referenceRgba(dir, file)), tolerance);
}

struct WrittenByConvert {
    const char* name;
    const char* file;  // with ImageMagick's format prefix where one is needed
    Source source;
    const char* options;
    int storedDepth;
    int tolerance;  // 0: the pixels are exact
};

class HandedOverByBuiltInDecoder : public testing::TestWithParam<WrittenByConvert> {};

TEST_P(HandedOverByBuiltInDecoder, TheModuleDecodesWhatTheBuiltInDecoderRefuses) {
    if (!haveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    const WrittenByConvert& c = GetParam();
    TempDir dir;
    const std::string source = dir.write("source.pam", sourcePam(c.source));
    const std::string target = c.file;
    const size_t colon = target.find(':');
    const std::string file = dir.file(target.substr(colon == std::string::npos ? 0 : colon + 1));
    const std::string alpha = c.source == Source::Translucent ? "" : " -alpha off";
    run("convert " + source + alpha + " " + c.options + " " + target.substr(0, colon + 1) + file);
    expectHandedOver(dir, file, sourceWidth, sourceHeight, c.storedDepth, c.tolerance);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, HandedOverByBuiltInDecoder,
    testing::Values(
        WrittenByConvert{"GreyPng", "grey.png", Source::Greys, "-define png:color-type=0 -define png:bit-depth=8", 8, 0},
        WrittenByConvert{"GreyAlphaPng", "grey.png", Source::Translucent, "-colorspace Gray -define png:color-type=4", 16, 0},
        WrittenByConvert{"SixteenBitPng", "rgb.png", Source::Colours, "-depth 16 -define png:bit-depth=16 -define png:color-type=2", 48, 0},
        WrittenByConvert{"SixteenBitAlphaPng", "rgba.png", Source::Translucent, "-depth 16 -define png:bit-depth=16 -define png:color-type=6", 64, 0},
        WrittenByConvert{"GreyJpeg", "grey.jpg", Source::Greys, "-colorspace Gray -quality 90", 8, 2},
        WrittenByConvert{"CmykJpeg", "cmyk.jpg", Source::Colours, "-colorspace CMYK -quality 90", 32, 2},
        WrittenByConvert{"OneBitBmp", "BMP3:one.bmp", Source::Greys, "-monochrome", 1, 0},
        WrittenByConvert{"FourBitBmp", "BMP3:four.bmp", Source::Colours, "-colors 16", 4, 0},
        WrittenByConvert{"RunLengthBmp", "BMP3:rle.bmp", Source::Colours, "-colors 200 -compress RLE", 8, 0},
        WrittenByConvert{"BitFieldBmp", "bitfields.bmp", Source::Colours, "-define bmp:subtype=RGB565", 16, 0},
        WrittenByConvert{"BitFieldAlphaBmp", "BMP:alpha.bmp", Source::Translucent, "", 32, 0}),
    [](const testing::TestParamInfo<WrittenByConvert>& info) { return std::string(info.param.name); });
// clang-format on

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void putChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    putBigEndian(png, static_cast<uint32_t>(data.size()));
    const size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    putBigEndian(png, static_cast<uint32_t>(crc32(0, png.data() + typeAt, static_cast<uInt>(png.size() - typeAt))));
}

// A PNG file: header, palette when one is given, the rows (each with its
// filter byte) deflated into one data chunk.
std::vector<uint8_t> pngFile(uint32_t width, uint32_t height, int bits, int colourType,
                             const std::vector<uint8_t>& palette, const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBigEndian(header, width);
    putBigEndian(header, height);
    header.insert(header.end(), {static_cast<uint8_t>(bits), static_cast<uint8_t>(colourType), 0, 0, 0});
    putChunk(png, "IHDR", header);
    if (!palette.empty()) putChunk(png, "PLTE", palette);
    std::vector<uint8_t> deflated(compressBound(static_cast<uLong>(rows.size())));
    uLongf deflatedLength = static_cast<uLongf>(deflated.size());
    compress(deflated.data(), &deflatedLength, rows.data(), static_cast<uLong>(rows.size()));
    deflated.resize(deflatedLength);
    putChunk(png, "IDAT", deflated);
    putChunk(png, "IEND", {});
    return png;
}

// A palette PNG of `bits` bits a pixel, with 2^bits colours and the given
// rows of packed indices.
std::vector<uint8_t> palettePng(int bits, uint32_t width, const std::vector<std::vector<uint8_t>>& rows) {
    std::vector<uint8_t> palette;
    for (int i = 0; i < 1 << bits; ++i) {
        palette.insert(palette.end(), {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i * 16),
                                       static_cast<uint8_t>(i * 91)});
    }
    std::vector<uint8_t> raw;
    for (const std::vector<uint8_t>& row : rows) {
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    return pngFile(width, static_cast<uint32_t>(rows.size()), bits, 3, palette, raw);
}

// A 4-bit BMP whose pixels are run-length coded: the header, a 16-colour
// palette, then the runs.
std::vector<uint8_t> runLengthBmp4(int32_t width, int32_t height, const std::vector<uint8_t>& runs) {
    std::vector<uint8_t> bmp{'B', 'M'};
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    const uint32_t pixelOffset = 14 + 40 + 64;
    put(pixelOffset + static_cast<uint32_t>(runs.size()), 4);
    put(0, 4);
    put(pixelOffset, 4);
    put(40, 4);
    put(static_cast<uint32_t>(width), 4);
    put(static_cast<uint32_t>(height), 4);
    put(1, 2);
    put(4, 2);
    put(2, 4);  // BI_RLE4
    put(static_cast<uint32_t>(runs.size()), 4);
    put(0, 4);
    put(0, 4);
    put(16, 4);
    put(0, 4);
    for (uint32_t i = 0; i < 16; ++i) put(i * 0x0F0F0F | 0x80u << (i % 3 * 8), 4);
    bmp.insert(bmp.end(), runs.begin(), runs.end());
    return bmp;
}

TEST(HandedOverByBuiltInDecoder, PalettesOfFewBitsAndFourBitRuns) {
    if (!haveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    // clang-format off
    struct Case {
        const char* name;
        const char* file;
        std::vector<uint8_t> bytes;
        int width;
        int height;
        int storedDepth;
    } cases[] = {
        {"1-bit palette PNG", "one.png", palettePng(1, 10, {{0xA5, 0x40}, {0x0F, 0xC0}}), 10, 2, 1},
        {"2-bit palette PNG", "two.png", palettePng(2, 12, {{0x1B, 0xE4, 0x40}, {0xFF, 0x00, 0x80}}), 12, 2, 2},
        {"4-bit palette PNG", "four.png", palettePng(4, 3, {{0x01, 0x20}, {0xEF, 0xD0}, {0x98, 0x70}}), 3, 3, 4},
        // Bottom row: 3 pixels of 1 and 2 alternating, then 0xF; top row: a
        // literal run of four; each row ends with 0 0, the picture with 0 1.
        {"4-bit runs BMP", "runs.bmp", runLengthBmp4(4, 2, {3, 0x12, 1, 0xF0, 0, 0, 0, 4, 0x34, 0x56, 0, 0, 0, 1}),
         4, 2, 4},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        expectHandedOver(dir, dir.write(c.file, c.bytes), c.width, c.height, c.storedDepth, 0);
    }
}

// --- Formats without a built-in decoder --------------------------------

struct OtherFormat {
    const char* name;
    const char* tool;    // the encoder, for skipping
    const char* encode;  // a command with {in} (a PNG, or {svg} a drawing) and {out}
    const char* decode;  // the format's own decoder: {out} to {ref} (a PNG)
    const char* extension;
    Source source;
    int width;
    int height;
    int storedDepth;
    int tolerance;
};

std::string substitute(std::string text, const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
        text.replace(at, key.size(), value);
    }
    return text;
}

// A drawing twice as wide as high, with a translucent shape.
const char* const drawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="30" viewBox="0 0 60 30">)"
    R"(<rect width="60" height="30" fill="#2040a0"/><rect x="10" y="5" width="20" height="20" fill="#ffcc00"/>)"
    R"(<circle cx="45" cy="15" r="10" fill="#00ff00" fill-opacity="0.5"/></svg>)";

class OtherFormatThroughTheModule : public testing::TestWithParam<OtherFormat> {};

TEST_P(OtherFormatThroughTheModule, DecodesTheSamePixelsAsTheFormatsOwnDecoder) {
    const OtherFormat& c = GetParam();
    if (!haveTool("convert") || !haveTool(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
    TempDir dir;
    const std::string png = dir.file("source.png");
    const std::string alpha = c.source == Source::Translucent ? "" : " -alpha off";
    run("convert " + dir.write("source.pam", sourcePam(c.source)) + alpha + " " + png);
    const std::string file = dir.file(std::string("picture.") + c.extension);
    const std::string reference = dir.file("reference.png");
    const std::string svg = dir.write("source.svg", drawing);
    run(substitute(substitute(substitute(c.encode, "{in}", png), "{svg}", svg), "{out}", file));
    run(substitute(substitute(c.decode, "{out}", file), "{ref}", reference));

    ImageLoaderSPIAll set({moduleFolder});
    const std::vector<uint8_t> bytes = testsupport::readFile(file);
    const ImageInfo info = testsupport::readInfoWith(set, bytes);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.bitCount, c.storedDepth);
    Image image;
    testsupport::decodeInto(set, bytes, image);
    ASSERT_EQ(image.width(), c.width);
    ASSERT_EQ(image.height(), c.height);
    EXPECT_LE(largestDifference(testsupport::rgbaOf(image), referenceRgba(dir, reference)), c.tolerance);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, OtherFormatThroughTheModule,
    testing::Values(
        OtherFormat{"LosslessWebP", "cwebp", "cwebp -quiet -lossless -exact {in} -o {out}", "dwebp {out} -o {ref}",
                    "webp", Source::Translucent, sourceWidth, sourceHeight, 32, 0},
        OtherFormat{"LossyWebP", "cwebp", "cwebp -quiet -q 80 {in} -o {out}", "dwebp {out} -o {ref}", "webp",
                    Source::Colours, sourceWidth, sourceHeight, 24, 2},
        OtherFormat{"Heic", "heif-enc", "heif-enc -q 80 {in} -o {out}", "heif-convert {out} {ref}", "heic",
                    Source::Colours, sourceWidth, sourceHeight, 24, 2},
        OtherFormat{"LosslessAvif", "avifenc", "avifenc -l {in} {out}", "avifdec {out} {ref}", "avif",
                    Source::Translucent, sourceWidth, sourceHeight, 32, 0},
        OtherFormat{"LossyAvif", "avifenc", "avifenc --min 20 --max 30 {in} {out}", "avifdec {out} {ref}", "avif",
                    Source::Colours, sourceWidth, sourceHeight, 24, 2},
        OtherFormat{"Svg", "rsvg-convert", "cp {svg} {out}", "rsvg-convert -w 3508 -h 1754 {out} -o {ref}", "svg",
                    Source::Colours, 3508, 1754, 32, 2}),
    [](const testing::TestParamInfo<OtherFormat>& info) { return std::string(info.param.name); });
// clang-format on

// --- Orientation --------------------------------------------------------

// The file with an Exif segment that says "turn 90 degrees clockwise to
// show" (orientation 6) put right after the start of image.
std::vector<uint8_t> withOrientation6(const std::vector<uint8_t>& jpeg) {
    // clang-format off
    const std::vector<uint8_t> exif{
        0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0,        // APP1, its length, the Exif name
        'M', 'M', 0, 42, 0, 0, 0, 8,                           // big-endian TIFF header
        0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0,        // one entry: orientation, SHORT, 6
        0, 0, 0, 0};                                           // no further directory
    // clang-format on
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), exif.begin(), exif.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

TEST(GdkPixbufModule, TurnsAPictureAsItsOrientationSays) {
    if (!haveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    TempDir dir;
    const std::string plain = dir.file("plain.jpg");
    run("convert " + dir.write("source.pam", sourcePam(Source::Greys)) + " -alpha off -colorspace Gray " + plain);
    const std::string turned = dir.write("turned.jpg", withOrientation6(testsupport::readFile(plain)));
    const std::string reference = dir.file("reference.rgba");
    run("convert " + turned + " -auto-orient -depth 8 rgba:" + reference);

    Image image;
    decodeWithFallback(turned, vrel::KindJpeg, image);
    ASSERT_EQ(image.width(), sourceHeight);
    ASSERT_EQ(image.height(), sourceWidth);
    EXPECT_LE(largestDifference(testsupport::rgbaOf(image), testsupport::readFile(reference)), 2);
}

// The PNG file with an iCCP chunk of `profile` after its header.
std::vector<uint8_t> withPngProfile(const std::vector<uint8_t>& png, const std::vector<uint8_t>& profile) {
    std::vector<uint8_t> chunk{'s', 'w', 'a', 'p', 0, 0};
    std::vector<uint8_t> deflated(compressBound(static_cast<uLong>(profile.size())));
    uLongf deflatedLength = static_cast<uLongf>(deflated.size());
    compress(deflated.data(), &deflatedLength, profile.data(), static_cast<uLong>(profile.size()));
    chunk.insert(chunk.end(), deflated.begin(), deflated.begin() + static_cast<std::ptrdiff_t>(deflatedLength));
    const size_t afterHeader = 8 + 12 + 13;
    std::vector<uint8_t> out(png.begin(), png.begin() + afterHeader);
    putChunk(out, "iCCP", chunk);
    out.insert(out.end(), png.begin() + afterHeader, png.end());
    return out;
}

// The JPEG file with its ICC profile in one APP2 segment after its start.
std::vector<uint8_t> withJpegProfile(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& profile) {
    const auto length = static_cast<uint16_t>(2 + 12 + 2 + profile.size());
    std::vector<uint8_t> segment{0xFF, 0xE2, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    const char name[] = "ICC_PROFILE";
    segment.insert(segment.end(), name, name + sizeof name);
    segment.insert(segment.end(), {1, 1});
    segment.insert(segment.end(), profile.begin(), profile.end());
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

TEST(GdkPixbufModule, HandsOverTheProfileItsLoaderFound) {
    if (!haveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    // Stored red means green light under this profile.
    const std::vector<uint8_t> swapped = testsupport::readFile(VELLOQUIN_TEST_DATA "/icc/swapped_red_green.icc");
    const std::vector<uint8_t> redPng = pngFile(2, 1, 8, 2, {}, {0, 255, 0, 0, 255, 0, 0});
    TempDir dir;
    const std::string redJpeg = dir.file("red.jpg");
    run("convert -size 8x4 xc:'#ff0000' -quality 100 " + redJpeg);

    const vrel::ColourSpace tagged = vrel::ColourSpace::iccProfile(swapped);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        vrel::ColourSpace space;  // as decoded
        uint8_t red, green;       // of the first pixel once in sRGB
    } cases[] = {
        {"PNG with a profile", withPngProfile(redPng, swapped), tagged, 0, 255},
        {"PNG without one", redPng, {}, 255, 0},
        // The profile is the file's, whichever way the picture is turned.
        {"turned JPEG with a profile", withOrientation6(withJpegProfile(testsupport::readFile(redJpeg), swapped)),
         tagged, 0, 255},
    };
    vrel::ImageLoaderSPI module(gdkpixbufModule);
    vrel::ColourConverter converter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        testsupport::decodeInto(module, c.file, image);
        EXPECT_EQ(image.colourSpace, c.space);
        converter.convertToSrgb(image);
        const std::vector<uint8_t> rgba = testsupport::rgbaOf(image);
        EXPECT_NEAR(rgba[0], c.red, 8);
        EXPECT_NEAR(rgba[1], c.green, 8);
        EXPECT_NEAR(rgba[2], 0, 8);
    }
}

// A CMYK JPEG's inks become sRGB through its own profile, not by the
// loader's fixed rule; without a profile the rule stays.
TEST(GdkPixbufModule, ACmykJpegPrintsThroughItsOwnProfile) {
    // Under this profile lightness comes from black ink alone: full cyan is white paper.
    const std::vector<uint8_t> lightFromBlack = testsupport::cmykProfile();
    // clang-format off
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::array<uint8_t, 3> rgb;
    } cases[] = {
        {"cyan under a profile that ignores it", testsupport::cmykJpegBytes(16, 8, {255, 0, 0, 0}, lightFromBlack),
         {255, 255, 255}},
        {"half black under that profile", testsupport::cmykJpegBytes(16, 8, {0, 0, 0, 128}, lightFromBlack),
         {119, 119, 119}},
        {"cyan without a profile", testsupport::cmykJpegBytes(16, 8, {255, 0, 0, 0}, {}), {0, 255, 255}},
    };
    // clang-format on
    vrel::ImageLoaderSPI module(gdkpixbufModule);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        testsupport::decodeInto(module, c.file, image);
        EXPECT_EQ(image.colourSpace, vrel::ColourSpace{});
        const std::vector<uint8_t> rgba = testsupport::rgbaOf(image);
        for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(rgba[channel], c.rgb[channel], 12) << channel;
    }
}

// Display P3 as phones store it: P3 primaries, D65, sRGB's curve.
std::vector<uint8_t> displayP3Profile() {
    const cmsCIExyY white{0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    const double srgbCurve[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    const std::vector<uint8_t> bytes = testsupport::bytesOf(profile);
    cmsCloseProfile(profile);
    return bytes;
}

// HEIF and AVIF files say what their numbers mean in their nclx boxes (or
// carry an ICC profile), WebP files in their ICCP chunk, which GdkPixbuf's
// loaders do not pass on: the picture arrives tagged, its colours convert as
// the code points describe them, and an HDR transfer is ignored.
TEST(GdkPixbufModule, HeifAvifAndWebPColoursComeFromTheirFiles) {
    if (!haveTool("convert") || !haveTool("heif-enc") || !haveTool("avifenc") || !haveTool("cwebp"))
        GTEST_SKIP() << "encoders missing";
    TempDir dir;
    // Eight bits a channel, no chunk that describes colour: the encoders take the code points as given.
    const std::string png = dir.file("warm.png");
    run("convert -size 16x16 xc:'rgb(220,90,40)' -depth 8 -strip "
        "-define png:exclude-chunks=date,time,gAMA,cHRM,sRGB,bKGD PNG24:" +
        png);
    const std::string swapped = VELLOQUIN_TEST_DATA "/icc/swapped_red_green.icc";
    const std::string withProfile = dir.file("profiled.png");
    run("convert " + png + " -profile " + swapped + " PNG24:" + withProfile);
    const std::vector<uint8_t> p3 = displayP3Profile();
    enum class Expect { P3, Untagged, Ignored, Swapped };
    const struct Case {
        const char* name;
        std::string command;  // {in} and {out}
        const char* extension;
        bool profiledInput;
        Expect expect;
    } cases[] = {
        {"HEIC, ICC profile", "heif-enc {in} -o {out}", "heic", true, Expect::Swapped},
        {"AVIF, Display P3 (nclx 12/13)", "avifenc --cicp 12/13/6 {in} {out}", "avif", false, Expect::P3},
        {"AVIF, sRGB (nclx 1/13)", "avifenc --cicp 1/13/6 {in} {out}", "avif", false, Expect::Untagged},
        {"AVIF, unspecified (nclx 2/2)", "avifenc --cicp 2/2/6 {in} {out}", "avif", false, Expect::Untagged},
        {"AVIF, HDR (nclx 9/16)", "avifenc --cicp 9/16/9 {in} {out}", "avif", false, Expect::Ignored},
        {"AVIF, HLG (nclx 9/18)", "avifenc --cicp 9/18/9 {in} {out}", "avif", false, Expect::Ignored},
        {"AVIF, ICC profile", "avifenc --icc " + swapped + " {in} {out}", "avif", false, Expect::Swapped},
        {"WebP, ICC profile", "cwebp -quiet -metadata icc {in} -o {out}", "webp", true, Expect::Swapped},
    };
    vrel::ImageLoaderSPI module(gdkpixbufModule);
    vrel::ColourConverter converter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.file(std::string("picture.") + c.extension);
        std::string command = c.command;
        command.replace(command.find("{in}"), 4, c.profiledInput ? withProfile : png);
        command.replace(command.find("{out}"), 5, out);
        run(command);
        Image image;
        ASSERT_NO_THROW(testsupport::decodeInto(module, testsupport::readFile(out), image));
        const std::vector<testsupport::Rgb> stored = testsupport::firstRow(image);
        switch (c.expect) {
        case Expect::Untagged: EXPECT_EQ(image.colourSpace, vrel::ColourSpace{}); break;
        case Expect::Ignored: EXPECT_EQ(image.colourSpace, vrel::ColourSpace::ignored()); break;
        case Expect::Swapped:
            EXPECT_EQ(image.colourSpace, vrel::ColourSpace::iccProfile(testsupport::readFile(swapped)));
            break;
        case Expect::P3: {
            ASSERT_EQ(image.colourSpace.kind, vrel::ColourSpace::Kind::IccProfile);
            converter.convertToSrgb(image);
            // What lcms2 makes of the same numbers in Display P3.
            testsupport::expectColoursNear(testsupport::firstRow(image), testsupport::truthFrom(p3, stored), 0.5);
            break;
        }
        }
    }
}

// --- The memory budget ---------------------------------------------------

// The file with the sides of its last "ispe" box (the primary picture's,
// in what the encoders write) replaced.
std::vector<uint8_t> withSpatialExtent(std::vector<uint8_t> file, uint32_t width, uint32_t height) {
    const std::string text(file.begin(), file.end());
    const size_t at = text.rfind("ispe");
    if (at == std::string::npos || at + 16 > file.size()) return {};
    for (int i = 0; i < 4; ++i) {
        file[at + 8 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        file[at + 12 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    return file;
}

std::vector<uint8_t> bmpHeader(int32_t width, int32_t height, uint16_t bits) {
    std::vector<uint8_t> bmp{'B', 'M'};
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    put(0, 4);
    put(0, 4);
    put(14 + 40 + 8, 4);
    for (uint32_t value : {40u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) put(value, 4);
    put(1, 2);
    put(bits, 2);
    for (int i = 0; i < 6; ++i) put(i == 4 ? 2 : 0, 4);  // two colours used
    put(0, 4);
    put(0xFFFFFF, 4);
    bmp.resize(bmp.size() + 4096, 0);
    return bmp;
}

// The frame header's sides of a JPEG written by ImageMagick replaced.
std::vector<uint8_t> withFrameSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
    for (size_t at = 2; at + 9 < jpeg.size();) {
        const uint8_t marker = jpeg[at + 1];
        if (marker >= 0xC0 && marker <= 0xC2) {
            jpeg[at + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<uint8_t>(height);
            jpeg[at + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<uint8_t>(width);
            return jpeg;
        }
        at += 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]);
    }
    return {};
}

TEST(GdkPixbufModule, PicturesBeyondTheBudgetFailBeforeTheyAreDecoded) {
    if (!haveTool("convert") || !haveTool("heif-enc") || !haveTool("avifenc")) GTEST_SKIP() << "encoders missing";
    TempDir dir;
    const std::string png = dir.file("small.png");
    run("convert " + dir.write("source.pam", sourcePam(Source::Colours)) + " -alpha off " + png);
    run("heif-enc " + png + " -o " + dir.file("small.heic"));
    run("avifenc " + png + " " + dir.file("small.avif"));
    run("convert " + png + " -colorspace CMYK " + dir.file("small.jpg"));

    // A screen 65535 wide and 4096 high, one pixel drawn.
    // clang-format off
    const std::vector<uint8_t> wideGif{'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0x00, 0x10, 0x80, 0, 0, 0, 0, 0,
                                       0xFF, 0xFF, 0xFF, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0, ';'};
    // clang-format on
    // A lossless WebP header of 16383 x 16383 with alpha, and nothing after it.
    // clang-format off
    std::vector<uint8_t> hugeWebP{'R', 'I', 'F', 'F', 25, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 13, 0, 0, 0,
                                  0x2F, 0xFE, 0xBF, 0xFF, 0x1F};
    // clang-format on
    hugeWebP.resize(hugeWebP.size() + 8, 0);
    const std::vector<uint8_t> firstRows(3 * (1 + 40000), 0);

    // clang-format off
    struct Case {
        const char* name;
        const char* file;
        std::vector<uint8_t> bytes;
        int32_t width;
        int32_t height;
        int32_t storedDepth;
    } cases[] = {
        {"16-bit grey PNG 20000 square", "grey.png", pngFile(20000, 20000, 16, 0, {}, firstRows), 20000, 20000, 16},
        {"1-bit BMP 30000 square", "one.bmp", bmpHeader(30000, 30000, 1), 30000, 30000, 1},
        {"CMYK JPEG 16000 square", "cmyk.jpg", withFrameSize(testsupport::readFile(dir.file("small.jpg")), 16000, 16000),
         16000, 16000, 32},
        {"GIF 65535 x 4096", "wide.gif", wideGif, 65535, 4096, 8},
        {"WebP 16383 square", "huge.webp", hugeWebP, 16383, 16383, 32},
        {"HEIC 20000 square", "huge.heic", withSpatialExtent(testsupport::readFile(dir.file("small.heic")), 20000, 20000),
         20000, 20000, 24},
        {"AVIF 12000 square", "huge.avif", withSpatialExtent(testsupport::readFile(dir.file("small.avif")), 12000, 12000),
         12000, 12000, 24},
    };
    // clang-format on
    // The GIF decoder reads any GIF: switched off, the file goes to the modules.
    vrel::DecodeSwitches settings;
    settings.gif = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.write(c.file, c.bytes);
        const int32_t kind = vrel::kindFromPath(file);
        try {
            vrel::FileReadStream infoStream(file);
            const ImageInfo info = vrel::readInfoWithFallback(settings, kind, infoStream);
            EXPECT_EQ(info.width, c.width);
            EXPECT_EQ(info.height, c.height);
            EXPECT_EQ(info.bitCount, c.storedDepth);
        } catch (const vrel::Error& error) {
            // The program checks what a module reports against the budget too.
            EXPECT_EQ(error.message, tooLargeMessage) << "readInfo";
        }
        vrel::FileReadStream stream(file);
        Image image;
        EXPECT_VREL_ERROR(vrel::decodeWithFallback(settings, kind, stream, image), ImageError, ImageError::TooLarge,
                          tooLargeMessage);
    }
}

// --- Damaged and hostile files -------------------------------------------

// Everything written to the standard error while it exists is kept aside.
class CapturedStandardError {
public:
    CapturedStandardError() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~CapturedStandardError() {
        restore();
        std::fclose(file_);
    }
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;

    std::string text() {
        restore();
        std::string text;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
        return text;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_;
};

struct DamagedCopy {
    std::vector<uint8_t> bytes;
    bool truncated;
};

// Some truncations and bit flips of a file, from a fixed seed.
std::vector<DamagedCopy> damagedCopies(const std::vector<uint8_t>& original) {
    std::vector<DamagedCopy> copies;
    for (size_t length : {size_t{0}, size_t{12}, size_t{40}, original.size() / 3, original.size() / 2,
                          original.size() * 9 / 10, original.size() - 1}) {
        copies.push_back({{original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length)}, true});
    }
    std::mt19937 random(16);
    for (int i = 0; i < 8; ++i) {
        std::vector<uint8_t> copy = original;
        for (int flip = 0; flip < 4; ++flip) copy[random() % copy.size()] ^= static_cast<uint8_t>(1u << random() % 8);
        copies.push_back({std::move(copy), false});
    }
    return copies;
}

TEST(GdkPixbufModule, DamagedFilesFailCleanlyAndQuietly) {
    if (!haveTool("convert") || !haveTool("heif-enc") || !haveTool("avifenc") || !haveTool("cwebp"))
        GTEST_SKIP() << "encoders missing";
    TempDir dir;
    const std::string png = dir.file("source.png");
    run("convert " + dir.write("source.pam", sourcePam(Source::Translucent)) + " " + png);
    run("heif-enc " + png + " -o " + dir.file("x.heic"));
    run("avifenc " + png + " " + dir.file("x.avif"));
    run("cwebp -quiet " + png + " -o " + dir.file("lossy.webp"));
    run("cwebp -quiet -lossless " + png + " -o " + dir.file("lossless.webp"));
    dir.write("x.svg", drawing);
    // And the kinds the built-in decoders hand over.
    run("convert " + png + " -colorspace Gray " + dir.file("grey.jpg"));
    run("convert " + png + " -alpha off -colorspace CMYK -interlace JPEG " + dir.file("cmyk.jpg"));
    run("convert " + png + " -depth 16 -define png:bit-depth=16 " + dir.file("deep.png"));
    run("convert " + png + " -colorspace Gray -define png:color-type=0 -interlace PNG " + dir.file("grey.png"));
    run("convert " + png + " -alpha off -colors 16 BMP3:" + dir.file("four.bmp"));
    run("convert " + png + " -alpha off -colors 200 -compress RLE BMP3:" + dir.file("rle.bmp"));

    ImageLoaderSPIAll set({moduleFolder});
    CapturedStandardError standardError;
    for (const char* name : {"x.heic", "x.avif", "lossy.webp", "lossless.webp", "x.svg", "grey.jpg", "cmyk.jpg",
                             "deep.png", "grey.png", "four.bmp", "rle.bmp"}) {
        SCOPED_TRACE(name);
        for (const DamagedCopy& copy : damagedCopies(testsupport::readFile(dir.file(name)))) {
            SCOPED_TRACE(copy.bytes.size());
            try {
                Image image;
                testsupport::decodeInto(set, copy.bytes, image);
                // A flip the format does not notice still gives a whole picture;
                // a file cut short never does.
                EXPECT_FALSE(copy.truncated);
                EXPECT_GE(image.width(), 1);
            } catch (const ImageError& error) {
                EXPECT_TRUE(error.code == ImageError::NoPluginCanDecode || error.code == ImageError::TooLarge)
                    << error.message;
            }
            try {
                testsupport::readInfoWith(set, copy.bytes);
            } catch (const ImageError&) {
            }
        }
    }
    EXPECT_EQ(standardError.text(), "");
}

struct HostileDrawing {
    const char* name;
    std::string svg;
    int32_t code;  // 0: it renders
};

std::string nested(const std::string& open, const std::string& inner, const std::string& close, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += open;
    text += inner;
    for (int i = 0; i < times; ++i) text += close;
    return text;
}

TEST(GdkPixbufModule, HostileDrawingsRenderWithinTheLimitsOrFail) {
    // Not an ImageError: a decoder stopped for the time it took.
    constexpr int32_t tookTooLong = -1;
    // Refused by the library's own limits, or stopped for its time first
    // where the reader runs slowly (under the sanitizers).
    constexpr int32_t refusedOrTooLong = -2;
    TempDir dir;
    const std::string red = dir.write("red.png", pngFile(1, 1, 8, 2, {}, {0, 255, 0, 0}));
    const std::string svgStart =
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
        R"(xmlns:xi="http://www.w3.org/2001/XInclude" width="100" height="100">)"
        R"(<rect width="100" height="100" fill="#2040a0"/>)";
    std::string entities = R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY a0 "0123456789">)";
    for (int i = 1; i < 10; ++i) {
        entities += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) entities += "&a" + std::to_string(i - 1) + ";";
        entities += "\">";
    }
    entities += "]>" + svgStart + "<text>&a9;</text></svg>";
    std::string uses = svgStart + R"(<defs><rect id="u0" width="1" height="1"/>)";
    for (int i = 1; i < 12; ++i) {
        uses += "<g id=\"u" + std::to_string(i) + "\">";
        for (int j = 0; j < 10; ++j) uses += "<use xlink:href=\"#u" + std::to_string(i - 1) + "\"/>";
        uses += "</g>";
    }
    uses += R"(</defs><use xlink:href="#u11"/></svg>)";
    std::string blurs = svgStart + R"(<filter id="f" x="-10" y="-10" width="20" height="20">)";
    for (int i = 0; i < 200; ++i) blurs += R"(<feGaussianBlur stdDeviation="300"/>)";
    blurs += R"svg(</filter><rect width="100" height="100" filter="url(#f)"/></svg>)svg";

    const HostileDrawing cases[] = {
        {"outside files are not read",
         svgStart + "<image width=\"100\" height=\"100\" xlink:href=\"" + red + "\"/>" +
             "<image width=\"100\" height=\"100\" xlink:href=\"file://" + red + "\"/>" +
             R"(<image width="100" height="100" xlink:href="file:///dev/zero"/>)" +
             R"(<text x="0" y="50" font-size="40"><xi:include href="/etc/hostname" parse="text"/></text></svg>)",
         0},
        {"a drawing a million units wide is drawn at the usual size",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000000" height="1000000">)"
         R"(<rect width="1000000" height="1000000" fill="#2040a0"/></svg>)",
         0},
        {"entities that expand a billion times", entities, ImageError::NoPluginCanDecode},
        {"references that multiply a hundred billion times", uses, refusedOrTooLong},
        {"deeply nested groups", nested("<g>", "", "</g>", 100000), ImageError::NoPluginCanDecode},
        {"filters that would take minutes", blurs, tookTooLong},
    };
    ImageLoaderSPIAll set({moduleFolder});
    for (const HostileDrawing& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes(c.svg.begin(), c.svg.end());
        Image image;
        try {
            testsupport::decodeInto(set, bytes, image);
            EXPECT_EQ(c.code, 0) << "rendered";
        } catch (const ImageError& error) {
            EXPECT_EQ(error.code, c.code == refusedOrTooLong ? ImageError::NoPluginCanDecode : c.code) << error.message;
            continue;
        } catch (const vrel::Error& error) {
            // Stopped for its time, not its size: said so.
            EXPECT_TRUE(c.code == tookTooLong || c.code == refusedOrTooLong) << error.message;
            EXPECT_EQ(error.message, "イメージの展開に時間がかかりすぎるため中止しました。");
            continue;
        }
        ASSERT_EQ(image.width(), 3508);
        ASSERT_EQ(image.height(), 3508);
        // Nothing but the background: no outside picture, no included text.
        const std::vector<uint8_t> rgba = testsupport::rgbaOf(image);
        size_t others = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            others += rgba[i] != 0x20 || rgba[i + 1] != 0x40 || rgba[i + 2] != 0xA0 || rgba[i + 3] != 255;
        }
        EXPECT_EQ(others, 0u);
    }
}

// The readers that `parent` started and that still run.
std::vector<pid_t> readersOf(pid_t parent) {
    std::vector<pid_t> readers;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        FILE* status = std::fopen((entry.path() / "status").c_str(), "r");
        if (!status) continue;
        char line[256];
        std::string command;
        long parentOfIt = 0;
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, "Name:", 5) == 0) command = std::string(line + 5);
            std::sscanf(line, "PPid: %ld", &parentOfIt);
        }
        std::fclose(status);
        if (parentOfIt != parent || command.find("gdkpixbuf-read") == std::string::npos) continue;
        readers.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return readers;
}

// A program killed while its reader draws a slow picture takes the reader
// with it, instead of leaving it to run to its time limit.
TEST(GdkPixbufModule, TheReaderDiesWithTheProgram) {
    // Seconds of drawing within the memory limit: only the time limit would end it.
    std::string blurs = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><filter id="f">)";
    for (int i = 0; i < 400; ++i) blurs += R"(<feGaussianBlur stdDeviation="20"/>)";
    blurs += R"svg(</filter><rect width="100" height="100" fill="red" filter="url(#f)"/></svg>)svg";
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        ImageLoaderSPIAll set({moduleFolder});
        Image image;
        try {
            testsupport::decodeInto(set, std::vector<uint8_t>(blurs.begin(), blurs.end()), image);
        } catch (...) {
        }
        ::_exit(0);
    }
    // A reader that has drawn for half a second is the slow one.
    std::vector<pid_t> readers;
    for (int wait = 0; wait < 40 && readers.empty(); ++wait) {
        ::usleep(100000);
        readers = readersOf(program);
        if (!readers.empty()) {
            ::usleep(500000);
            readers = readersOf(program);
        }
    }
    ASSERT_FALSE(readers.empty()) << "no reader started";
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    bool gone = false;
    for (int wait = 0; wait < 100 && !gone; ++wait) {
        gone = ::kill(readers.front(), 0) != 0 && errno == ESRCH;
        // An orphan is reaped by whoever adopted it; a zombie has ended too.
        if (!gone) {
            FILE* status = std::fopen(("/proc/" + std::to_string(readers.front()) + "/status").c_str(), "r");
            char line[256];
            while (status && std::fgets(line, sizeof line, status)) {
                if (std::strncmp(line, "State:", 6) == 0 && std::strchr(line, 'Z')) gone = true;
            }
            if (status) std::fclose(status);
        }
        if (!gone) ::usleep(20000);
    }
    EXPECT_TRUE(gone) << "the reader outlived the program";
}

// --- When the reader, not the picture, fails ---------------------------------

const char* const helperFailedMessage = "プラグインの補助プロセスが異常終了しました。";
const char* const helperNotStartedMessage = "プラグインの補助プロセスを起動できませんでした。";

// Seconds of drawing within the memory limit: only the time limit would end it.
std::vector<uint8_t> slowDrawing() {
    std::string blurs = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><filter id="f">)";
    for (int i = 0; i < 400; ++i) blurs += R"(<feGaussianBlur stdDeviation="20"/>)";
    blurs += R"svg(</filter><rect width="100" height="100" fill="red" filter="url(#f)"/></svg>)svg";
    return std::vector<uint8_t>(blurs.begin(), blurs.end());
}

// The message a picture fails with, or "decoded".
std::string outcomeOf(ImageLoaderSPIAll& set, const std::vector<uint8_t>& bytes) {
    Image image;
    try {
        testsupport::decodeInto(set, bytes, image);
        return "decoded";
    } catch (const vrel::Error& error) {
        return error.message;
    }
}

// Whether the process holds a picture handed to it: its memory file.
bool holdsAPicture(pid_t reader) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(reader) + "/fd", error)) {
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target.string().find("memfd:picture") != std::string::npos) return true;
    }
    return false;
}

// A reader ended by a signal while it reads is said to have ended
// abnormally, whatever the signal: not a picture too slow, too large or
// unreadable.
TEST(GdkPixbufModule, AReaderEndedBySignalIsReportedAsEndedAbnormally) {
    const std::vector<uint8_t> slow = slowDrawing();
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer turns a fault into its own report and an abort.
    const int signals[] = {SIGKILL, SIGTERM};
#else
    const int signals[] = {SIGKILL, SIGTERM, SIGSEGV};
#endif
    for (const int signal : signals) {
        SCOPED_TRACE(strsignal(signal));
        std::string outcome;
        std::thread reading([&] {
            ImageLoaderSPIAll set({moduleFolder});
            outcome = outcomeOf(set, slow);
        });
        pid_t reader = -1;
        for (int wait = 0; wait < 3000 && reader < 0; ++wait) {
            for (const pid_t candidate : readersOf(::getpid()))
                if (holdsAPicture(candidate)) reader = candidate;
            if (reader < 0) ::usleep(10000);
        }
        EXPECT_GT(reader, 0) << "no reader took the picture";
        if (reader > 0) ::kill(reader, signal);
        reading.join();
        EXPECT_EQ(outcome, helperFailedMessage);
    }
}

// A reader that the system refuses fails the picture with that reason, and
// the module starts none after it: a run of many pictures would otherwise
// ask again for each.
TEST(GdkPixbufModule, AReaderTheSystemRefusesIsReportedAndNotAskedForAgain) {
    const std::string svg = drawing;
    const std::vector<uint8_t> good(svg.begin(), svg.end());
    for (const int resource : {RLIMIT_NPROC, RLIMIT_NOFILE}) {
        SCOPED_TRACE(resource == RLIMIT_NPROC ? "no process left" : "no descriptor left");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ImageLoaderSPIAll set({moduleFolder});
            // The superuser may start processes beyond any limit; nobody may not.
            if (resource == RLIMIT_NPROC && ::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(3);
            rlimit before{};
            ::getrlimit(resource, &before);
            rlimit none = before;
            // Every descriptor from the lowest free one on is refused.
            const int lowestFree = ::dup(0);
            ::close(lowestFree);
            none.rlim_cur = resource == RLIMIT_NOFILE ? static_cast<rlim_t>(lowestFree) : 0;
            ::setrlimit(resource, &none);
            const std::string refused = outcomeOf(set, good);
            ::setrlimit(resource, &before);
            const std::string after = outcomeOf(set, good);
            const int status = refused != helperNotStartedMessage ? 1 : after != helperNotStartedMessage ? 2 : 0;
            if (status != 0) std::fprintf(stderr, "refused: %s\nafter: %s\n", refused.c_str(), after.c_str());
            ::_exit(status);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not said when refused, 2: asked again, 3: no other user";
    }
}

// Processor seconds a process has used.
double processorSecondsOf(pid_t pid) {
    FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file) return -1;
    char text[1024] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[got] = '\0';
    const char* fields = std::strrchr(text, ')');
    unsigned long user = 0;
    unsigned long system = 0;
    if (!fields || std::sscanf(fields + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return -1;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The reader's own limit on processor time bounds each picture, not all the
// pictures it has read: a reader that has worked for twice the limit still
// reads the next one.
TEST(GdkPixbufModule, EachPictureHasTheWholeTimeLimitOfItsReader) {
    if (!haveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    TempDir dir;
    const std::string grey = dir.file("grey.jpg");
    // Large enough that the pictures a reader serves add up to well over twice the limit.
    run("convert -size 5000x5000 gradient: -colorspace Gray -quality 90 " + grey);
    const std::vector<uint8_t> bytes = testsupport::readFile(grey);
    constexpr int limitSeconds = 2;
    ::setenv("VELLOQUIN_READER_PICTURE_SECONDS", std::to_string(limitSeconds).c_str(), 1);
    std::vector<std::string> outcomes;
    double worked = 0;
    std::thread reading([&] {
        const std::vector<pid_t> others = readersOf(::getpid());
        ImageLoaderSPIAll set({moduleFolder});
        // Fewer pictures than a reader serves before it is replaced.
        for (int picture = 0; picture < 60 && worked <= 2 * limitSeconds + 1; ++picture) {
            outcomes.push_back(outcomeOf(set, bytes));
            for (const pid_t reader : readersOf(::getpid()))
                if (std::find(others.begin(), others.end(), reader) == others.end())
                    worked = processorSecondsOf(reader);
        }
    });
    reading.join();
    ::unsetenv("VELLOQUIN_READER_PICTURE_SECONDS");
    EXPECT_GT(worked, 2 * limitSeconds + 1) << "the pictures took too little to tell";
    EXPECT_EQ(outcomes, std::vector<std::string>(outcomes.size(), "decoded"));
}

// --- Pictures at the size a sheet needs ------------------------------------

// The picture reduced by exact area means to width x height, as RGB.
std::vector<uint8_t> reducedRgb(const Image& image, int32_t width, int32_t height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    const vrel::Rect whole{0, 0, image.width(), image.height()};
    EXPECT_TRUE(vrel::downsampleArea(image, whole, width, height, rgb.data(), width * 3));
    return rgb;
}

double meanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 256;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
    return sum / static_cast<double>(a.size());
}

struct SizedCase {
    const char* name;
    const char* tool;
    const char* encode;  // {in} a PNG of 640 x 480, {svg} a drawing of 60 x 30, {out}
    const char* extension;
    vrel::PixelSize wanted;
    vrel::PixelSize expected;  // 0 x 0: at least the wanted size, in proportion
    double tolerance;          // mean difference from the whole picture reduced
};

TEST(GdkPixbufModule, PicturesForASheetAreDeliveredAtNoLessThanItNeeds) {
    if (!haveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    // clang-format off
    const SizedCase cases[] = {
        {"a WebP photo, reduced by libwebp", "cwebp", "cwebp -quiet -q 90 {in} -o {out}", "webp",
         {150, 100}, {}, 0.5},
        {"a PNG, by whole blocks", "convert", "cp {in} {out}", "png",
         {150, 100}, {160, 120}, 0.01},
        // Reduced before it becomes RGB: only the rounding differs.
        {"a HEIC photo, from its YCbCr planes", "heif-enc", "heif-enc -q 90 {in} -o {out}", "heic",
         {150, 100}, {160, 120}, 0.5},
        {"a drawing, rendered at that size", "convert", "cp {svg} {out}", "svg",
         {300, 100}, {300, 150}, 0.25},
        {"a size beyond the picture's: the whole", "cwebp", "cwebp -quiet -q 90 {in} -o {out}", "webp",
         {1000, 1000}, {640, 480}, 0.01},
    };
    // clang-format on
    for (const SizedCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!haveTool(c.tool)) continue;
        TempDir dir;
        const std::string png = dir.file("source.png");
        run("convert -size 640x480 \"gradient:#204080-#f0c020\" -fill red -draw \"circle 320,240 320,100\" -alpha off "
            "-depth 8 " +
            png);
        const std::string svg = dir.write("source.svg", drawing);
        const std::string file = dir.file(std::string("picture.") + c.extension);
        run(substitute(substitute(substitute(c.encode, "{in}", png), "{svg}", svg), "{out}", file));
        const std::vector<uint8_t> bytes = testsupport::readFile(file);

        ImageLoaderSPIAll set({moduleFolder});
        Image whole;
        testsupport::decodeInto(set, bytes, whole);
        set.request.sufficientSize = c.wanted;
        Image sized;
        testsupport::decodeInto(set, bytes, sized);
        if (c.expected.width > 0) {
            EXPECT_EQ(sized.width(), c.expected.width);
            EXPECT_EQ(sized.height(), c.expected.height);
        }
        // Placed on the page by the whole picture's size.
        EXPECT_EQ(sized.pictureWidth(), whole.width());
        EXPECT_EQ(sized.pictureHeight(), whole.height());
        EXPECT_GE(sized.width(), std::min(c.wanted.width, whole.width()));
        EXPECT_GE(sized.height(), std::min(c.wanted.height, whole.height()));
        EXPECT_NEAR(static_cast<double>(sized.width()) / sized.height(),
                    static_cast<double>(whole.width()) / whole.height(), 0.02);
        // A drawing rendered small is compared with the large one reduced.
        EXPECT_LE(meanDifference(reducedRgb(sized, sized.width(), sized.height()),
                                 reducedRgb(whole, sized.width(), sized.height())),
                  c.tolerance);
    }
}

// A phone's HDR photo stores 10 bits a sample: it is listed as 16 bits a
// sample, as a 16-bit PNG is, and prints in 8, whole or for a sheet.
TEST(GdkPixbufModule, PhotosOfTenBitsASamplePrint) {
    if (!haveTool("convert") || !haveTool("heif-enc")) GTEST_SKIP() << "encoders missing";
    TempDir dir;
    const std::string png = dir.file("deep.png");
    run("convert -size 320x240 gradient:red-blue -depth 16 " + png);
    const std::string heic = dir.file("deep.heic");
    run("heif-enc -b 10 -q 90 " + png + " -o " + heic);
    const std::vector<uint8_t> bytes = testsupport::readFile(heic);
    ImageLoaderSPIAll set({moduleFolder});
    const ImageInfo info = testsupport::readInfoWith(set, bytes);
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.bitCount, 48);
    for (const vrel::PixelSize wanted : {vrel::PixelSize{}, vrel::PixelSize{100, 75}}) {
        SCOPED_TRACE(wanted.width);
        set.request.sufficientSize = wanted;
        Image image;
        testsupport::decodeInto(set, bytes, image);
        EXPECT_EQ(image.width(), wanted.width > 0 ? 107 : 320);
        const std::vector<uint8_t> rgba = testsupport::rgbaOf(image);
        // Red at the top, blue at the bottom.
        EXPECT_GT(rgba[0], 200);
        EXPECT_LT(rgba[2], 60);
        EXPECT_GT(rgba[rgba.size() - 2], 200);
    }
}

// Colours that are half transparent weigh half in the pixel they are
// reduced into: a block of clear red and opaque blue is blue, half clear.
TEST(GdkPixbufModule, ABlockOfTranslucentPixelsIsReducedByTheirAlpha) {
    if (!haveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    TempDir dir;
    const std::vector<uint8_t> pam = testsupport::pamBytes(8, 8, [](int x, int) -> std::array<uint8_t, 4> {
        if (x % 2 == 0) return {255, 0, 0, 0};
        return {0, 0, 255, 255};
    });
    const std::string png = dir.file("translucent.png");
    run("convert " + dir.write("translucent.pam", pam) + " " + png);
    ImageLoaderSPIAll set({moduleFolder});
    set.request.sufficientSize = {2, 2};
    Image image;
    testsupport::decodeInto(set, testsupport::readFile(png), image);
    ASSERT_EQ(image.width(), 2);
    ASSERT_EQ(image.height(), 2);
    const std::vector<uint8_t> rgba = testsupport::rgbaOf(image);
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 128}));
}

// One reader serves a thread's pictures one after another; one that failed
// on a picture is replaced, and the next picture is read as if nothing had
// happened.
TEST(GdkPixbufModule, AThreadKeepsItsReaderUntilAPictureFails) {
    ImageLoaderSPIAll set({moduleFolder});
    const std::string svg = drawing;
    const std::vector<uint8_t> good(svg.begin(), svg.end());
    const std::string broken = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect";
    Image image;
    testsupport::decodeInto(set, good, image);
    const std::vector<pid_t> first = readersOf(::getpid());
    ASSERT_EQ(first.size(), 1u);
    for (int i = 0; i < 3; ++i) {
        testsupport::readInfoWith(set, good);
        testsupport::decodeInto(set, good, image);
    }
    EXPECT_EQ(readersOf(::getpid()), first);
    EXPECT_THROW(testsupport::decodeInto(set, std::vector<uint8_t>(broken.begin(), broken.end()), image), ImageError);
    testsupport::decodeInto(set, good, image);
    EXPECT_EQ(image.width(), 3508);
    const std::vector<pid_t> after = readersOf(::getpid());
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after, first);
}

// --- What the module recognises --------------------------------------------

std::vector<uint8_t> head(const std::string& start) {
    std::vector<uint8_t> bytes(start.begin(), start.end());
    bytes.resize(std::max<size_t>(bytes.size(), 2048), 0);
    return bytes;
}

std::string ftyp(const std::string& brands) {
    const auto size = static_cast<char>(8 + brands.size());
    return std::string{0, 0, 0, size} + "ftyp" + brands;
}

TEST(GdkPixbufModule, RecognisesItsPicturesByTheirFirstBytes) {
    const std::string bmpInfo40{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0};
    struct Case {
        const char* name;
        std::string start;
        bool supported;
    } cases[] = {
        {"PNG", "\x89PNG\r\n\x1A\n", true},
        {"JPEG", "\xFF\xD8\xFF\xE0", true},
        {"GIF", "GIF89a", true},
        {"BMP", bmpInfo40, true},
        {"text beginning with BM", "BMW owners' club", false},
        {"WebP", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), true},
        {"WAVE sound", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), false},
        {"HEIC", ftyp(std::string("heic\0\0\0\0mif1heic", 16)), true},
        {"AVIF", ftyp(std::string("avif\0\0\0\0avifmif1", 16)), true},
        {"MP4 video", ftyp(std::string("mp42\0\0\0\0isommp42", 16)), false},
        {"SVG after declaration, comment and document type",
         "\xEF\xBB\xBF <?xml version=\"1.0\"?>\n<!-- <not-the-root> -->\n<!DOCTYPE svg>\n<svg width=\"1\">", true},
        {"SVG with a namespace prefix", "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\">", true},
        {"XHTML holding an SVG", "<html><body><svg></svg></body></html>", false},
        {"TIFF, little-endian", std::string("II*\0", 4), false},
        {"TIFF, big-endian", std::string("MM\0*", 4), false},
        {"zeros", "", false},
    };
    vrel::ImageLoaderSPI plugin(gdkpixbufModule);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plugin.IsSupported(nullptr, head(c.start).data()) != 0, c.supported);
    }
}

TEST(GdkPixbufModule, WithoutItsReaderTheModuleAcceptsNothing) {
    TempDir dir;
    const std::string folder = dir.makeDir("alone");
    fs::copy_file(gdkpixbufModule, folder + "/gdkpixbuf.spi");
    ImageLoaderSPIAll set({folder});
    ASSERT_EQ(set.plugins.size(), 1u);
    const std::vector<uint8_t> grey = pngFile(1, 1, 8, 0, {}, {0, 128});
    EXPECT_EQ(set.plugins[0]->IsSupported(nullptr, head(std::string(grey.begin(), grey.end())).data()), 0);
    Image image;
    EXPECT_VREL_ERROR(testsupport::decodeInto(set, grey, image), ImageError, ImageError::NoPluginCanDecode,
                      noPluginMessage);
}

TEST(GdkPixbufModule, ReadsAFileHandedOverByNameFromAnOffset) {
    testsupport::expectReadsNamedFileFromOffset(gdkpixbufModule, pngFile(3, 2, 8, 0, {}, {0, 1, 2, 3, 0, 4, 5, 6}), 3,
                                                2, 8, "missing.png");
}

TEST(GdkPixbufModule, NamesItselfAndItsFormats) {
    vrel::ImageLoaderSPI plugin(gdkpixbufModule);
    struct Case {
        int32_t number;
        const char* text;
    } cases[] = {{0, "00IN"}, {2, "*.heic;*.heif"}, {3, "HEIF"}, {8, "*.svg"}, {9, "SVG"}, {18, ""}};
    for (const Case& c : cases) {
        char buffer[64] = {};
        EXPECT_EQ(plugin.GetPluginInfo(c.number, buffer, sizeof buffer), static_cast<int32_t>(std::strlen(c.text)));
        EXPECT_STREQ(buffer, c.text);
    }
}

}  // namespace
