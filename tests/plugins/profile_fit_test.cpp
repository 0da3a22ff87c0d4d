// One rule for the colour profile of every format, whichever decoder reads
// it: a profile is applied where it describes the picture as delivered (an
// RGB profile on an RGB picture), and otherwise ignored with the notice,
// the picture printing as stored.

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/colour_conversion.h"
#include "image/colour_space.h"
#include "image/image.h"
#include "loaders/decode_switches.h"
#include "loaders/loader_fallback.h"
#include "loaders/loader_selection.h"
#include "support/colour_profiles.h"
#include "support/image_rgba.h"
#include "support/picture_bytes.h"
#include "support/temp_dir.h"
#include "support/tiff_bytes.h"
#include "vrel/error.h"
#include "vrel/file_stream.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;

// The shell's own `command -v` answers by its exit status, so a missing tool gives false instead
// of an error. The cases that depend on an outside encoder can then be left out.
bool haveTool(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

// The redirection is appended to the end of the text, so the command should be a single one: in a
// chain, only the last part would be silenced.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The shift runs 24, 16, 8, 0, so 4 is stored as 0, 0, 0, 4. It has to be signed, since the loop
// ends when it reaches -8.
void putBigEndian(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// PNG's length field counts the data alone, while the checksum covers the type and the data but
// not the length. The start of the type is kept as an index because the inserts may move the
// vector's storage.
void putChunk(Bytes& png, const char* type, const Bytes& data) {
    putBigEndian(png, static_cast<uint32_t>(data.size()));
    const size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    putBigEndian(png, static_cast<uint32_t>(crc32(0, png.data() + typeAt, static_cast<uInt>(png.size() - typeAt))));
}

// An 8-bit PNG of 4 x 2 pixels of one colour: grey (colour type 0, one
// sample) or RGB (colour type 2).
Bytes plainPng(const std::vector<uint8_t>& pixel) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putBigEndian(header, 4);
    putBigEndian(header, 2);
    // These five bytes complete the 13 of IHDR: bit depth, colour type, then zero for compression,
    // filter and interlace. The colour type follows from the number of samples, so a pixel must
    // hold one or three.
    header.insert(header.end(), {8, static_cast<uint8_t>(pixel.size() == 1 ? 0 : 2), 0, 0, 0});
    putChunk(png, "IHDR", header);
    Bytes rows;
    for (int y = 0; y < 2; ++y) {
        // Each PNG row starts with its filter type, and 0 means the samples are stored unfiltered.
        // An RGB row is thus 1 + 4 * 3 = 13 bytes, and a grey one 5.
        rows.push_back(0);
        for (int x = 0; x < 4; ++x) rows.insert(rows.end(), pixel.begin(), pixel.end());
    }
    // The bound is only a worst case for sizing the buffer. compress() replaces it with the length
    // really used, and the resize below cuts the rest off so that it doesn't end up in IDAT.
    uLongf packedLength = compressBound(static_cast<uLong>(rows.size()));
    Bytes packed(packedLength);
    compress(packed.data(), &packedLength, rows.data(), static_cast<uLong>(rows.size()));
    packed.resize(packedLength);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", {});
    return png;
}

// Every pixel gets the same value, so lossy coding has no edges to blur and small tolerances are
// enough. The pixel must hold at least as many samples as there are components, as the callback
// indexes it by component.
Bytes jpegOf(int components, J_COLOR_SPACE space, const std::vector<uint8_t>& pixel, const Bytes& profile) {
    testsupport::JpegOptions options;
    options.quality = 100;
    return testsupport::encodedJpeg(16, 8, components, space, options, profile, [&](int, JSAMPLE* line) {
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < components; ++c) line[components * x + c] = pixel[static_cast<size_t>(c)];
    });
}

// A simple WebP file (one VP8L chunk) made extended, with an ICCP chunk.
Bytes webpWithProfile(const Bytes& simple, const Bytes& profile, uint32_t width, uint32_t height) {
    // RIFF numbers are little-endian, so putBigEndian can't be used here.
    auto put32 = [](Bytes& out, uint32_t value) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    Bytes body{'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'};
    // The VP8X payload is 10 bytes: four of flags, then three each for width and height.
    put32(body, 10);
    body.insert(body.end(), {0x20, 0, 0, 0});  // an ICC profile follows
    // WebP stores each side less one in 24 bits, so 4 x 2 becomes 3, 0, 0, 1, 0, 0. A side of 0
    // would wrap round.
    for (uint32_t side : {width - 1, height - 1})
        body.insert(body.end(),
                    {static_cast<uint8_t>(side), static_cast<uint8_t>(side >> 8), static_cast<uint8_t>(side >> 16)});
    body.insert(body.end(), {'I', 'C', 'C', 'P'});
    put32(body, static_cast<uint32_t>(profile.size()));
    body.insert(body.end(), profile.begin(), profile.end());
    // RIFF chunks start at even offsets. The padding byte isn't counted in the chunk's own length,
    // written above, but it does count in the total of the file.
    if (profile.size() % 2) body.push_back(0);
    // The first 12 bytes of the simple file are its "RIFF", size and "WEBP", which are replaced
    // here; its image chunk is taken over unchanged.
    body.insert(body.end(), simple.begin() + 12, simple.end());
    Bytes riff{'R', 'I', 'F', 'F'};
    // The RIFF size covers everything after itself, including "WEBP". With an empty profile that
    // is 4 + 18 + 8 = 30 bytes plus the copied chunk.
    put32(riff, static_cast<uint32_t>(body.size()));
    riff.insert(riff.end(), body.begin(), body.end());
    return riff;
}

// Builds a 2 x 1 picture with 8 bits for each sample, the number of samples being the length of
// the pixel. The photometric value must agree with it: 1 for grey, 2 for RGB, 5 for CMYK. A null
// profile leaves the tag out.
Bytes tiffOf(uint32_t photometric, const std::vector<uint8_t>& pixel, const Bytes* profile) {
    std::vector<uint32_t> bits(pixel.size(), 8);
    Bytes strip;
    for (int x = 0; x < 2; ++x) strip.insert(strip.end(), pixel.begin(), pixel.end());
    std::vector<testsupport::Field> fields =
        testsupport::picture(2, 1, bits, photometric, 8, static_cast<uint32_t>(strip.size()));
    // 34675 is the ICC profile tag and 7 the type UNDEFINED, whose values are single bytes; each
    // one takes its own element in the field's list.
    if (profile) fields.push_back({34675, 7, std::vector<uint32_t>(profile->begin(), profile->end())});
    return testsupport::buildTiff(fields, strip);
}

// A profile larger than the host reads: a real one, padded, its header's
// size made to match.
Bytes oversized(Bytes profile) {
    // 5 << 20 is 5242880 bytes, above the 4 MiB named in the cases. As 0x00500000 it goes into the
    // first four bytes of the profile, big-endian, as 0, 0x50, 0, 0.
    const auto size = uint32_t{5} << 20;
    profile.resize(size, 0);
    for (int i = 0; i < 4; ++i) profile[static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (24 - 8 * i));
    return profile;
}

// Tells which colour space the image must carry after conversion: sRGB when the profile was used,
// the ignored marker when it wasn't.
enum class Outcome { Applied, Ignored };

struct FitCase {
    const char* name;  // format, picture, profile
    std::string file;  // its name in the test's folder
    Outcome outcome;
    std::array<uint8_t, 3> rgb;  // the first pixel once printed
    // Largest difference allowed in each channel, 0 asking for an exact match. Lossy formats and
    // applied profiles need some room.
    int tolerance;
};

// Writes one small file of a single colour for each pairing of format, picture and profile, then
// decodes and converts them all in one loop. Both the colour space and the first pixel are
// checked, so neither a wrong marker nor a wrongly changed colour can pass.
TEST(ProfileFit, AProfileIsAppliedOnlyWhereItFitsThePictureAndOtherwiseIgnoredWithTheNotice) {
    TempDir dir;
    // Stored red means green light under this profile.
    const Bytes rgb = testsupport::readFile(VELLOQUIN_TEST_DATA "/icc/swapped_red_green.icc");
    const Bytes grey = testsupport::greyProfile();
    const Bytes cmyk = testsupport::cmykProfile();
    // Made from the profile that does fit an RGB picture, so its size is the only reason left to
    // ignore it: red must stay red, where applying it would give green.
    const Bytes large = oversized(rgb);
    const std::vector<uint8_t> red{255, 0, 0};
    const std::vector<uint8_t> level{120};
    // Inks as Adobe's writers store them, inverted: full cyan.
    const std::vector<uint8_t> cyanInk{0, 255, 255, 255};
    const std::array<uint8_t, 3> green{0, 255, 0};
    const std::array<uint8_t, 3> asRed{255, 0, 0};
    const std::array<uint8_t, 3> asGrey{120, 120, 120};
    const std::array<uint8_t, 3> asCyan{0, 255, 255};

    // A profile of the picture's own kind isn't enough: grey on grey and CMYK on CMYK are expected
    // to be ignored too, and only RGB on RGB is applied.
    std::vector<FitCase> cases = {
        {"PNG, RGB, RGB profile", dir.write("rgb_rgb.png", testsupport::withIccProfile(plainPng(red), rgb)),
         Outcome::Applied, green, 8},
        {"PNG, RGB, grey profile", dir.write("rgb_grey.png", testsupport::withIccProfile(plainPng(red), grey)),
         Outcome::Ignored, asRed, 0},
        {"PNG, grey, RGB profile", dir.write("grey_rgb.png", testsupport::withIccProfile(plainPng(level), rgb)),
         Outcome::Ignored, asGrey, 0},
        {"PNG, grey, grey profile", dir.write("grey_grey.png", testsupport::withIccProfile(plainPng(level), grey)),
         Outcome::Ignored, asGrey, 0},
        {"PNG, RGB, profile over 4 MiB", dir.write("rgb_large.png", testsupport::withIccProfile(plainPng(red), large)),
         Outcome::Ignored, asRed, 0},
        {"JPEG, RGB, RGB profile", dir.write("rgb_rgb.jpg", jpegOf(3, JCS_RGB, red, rgb)), Outcome::Applied, green, 8},
        {"JPEG, grey, RGB profile", dir.write("grey_rgb.jpg", jpegOf(1, JCS_GRAYSCALE, level, rgb)), Outcome::Ignored,
         asGrey, 2},
        {"JPEG, grey, grey profile", dir.write("grey_grey.jpg", jpegOf(1, JCS_GRAYSCALE, level, grey)),
         Outcome::Ignored, asGrey, 2},
        {"JPEG, CMYK, RGB profile", dir.write("cmyk_rgb.jpg", jpegOf(4, JCS_CMYK, cyanInk, rgb)), Outcome::Ignored,
         asCyan, 12},
        {"TIFF, RGB, RGB profile", dir.write("rgb_rgb.tif", tiffOf(2, red, &rgb)), Outcome::Applied, green, 2},
        {"TIFF, grey, RGB profile", dir.write("grey_rgb.tif", tiffOf(1, level, &rgb)), Outcome::Ignored, asGrey, 0},
        {"TIFF, grey, grey profile", dir.write("grey_grey.tif", tiffOf(1, level, &grey)), Outcome::Ignored, asGrey, 0},
        {"TIFF, CMYK, RGB profile", dir.write("cmyk_rgb.tif", tiffOf(5, {255, 0, 0, 0}, &rgb)), Outcome::Ignored,
         asCyan, 2},
        {"TIFF, CMYK, CMYK profile", dir.write("cmyk_cmyk.tif", tiffOf(5, {255, 0, 0, 0}, &cmyk)), Outcome::Ignored,
         asCyan, 2},
        {"TIFF, RGB, profile over 4 MiB", dir.write("rgb_large.tif", tiffOf(2, red, &large)), Outcome::Ignored, asRed,
         0},
    };
    // Carries no profile, so that the WebP and AVIF cases get theirs only from the steps below.
    const std::string png = dir.write("red.png", plainPng(red));
    const std::string simpleWebp = dir.file("simple.webp");
    // When the tool is missing or fails, these cases are left out without a failure, and the test
    // goes on with the rest.
    if (haveTool("cwebp") && run("cwebp -quiet -lossless " + png + " -o " + simpleWebp)) {
        const Bytes simple = testsupport::readFile(simpleWebp);
        cases.push_back({"WebP, RGB, RGB profile", dir.write("rgb_rgb.webp", webpWithProfile(simple, rgb, 4, 2)),
                         Outcome::Applied, green, 8});
        cases.push_back({"WebP, RGB, grey profile", dir.write("rgb_grey.webp", webpWithProfile(simple, grey, 4, 2)),
                         Outcome::Ignored, asRed, 0});
        // The file still announces a profile, but its ICCP chunk has length 0.
        cases.push_back({"WebP, RGB, empty profile", dir.write("rgb_empty.webp", webpWithProfile(simple, {}, 4, 2)),
                         Outcome::Ignored, asRed, 0});
        cases.push_back({"WebP, RGB, profile over 4 MiB",
                         dir.write("rgb_large.webp", webpWithProfile(simple, large, 4, 2)), Outcome::Ignored, asRed,
                         0});
    }
    const std::string largeProfile = dir.write("large.icc", large);
    if (haveTool("avifenc") && run("avifenc --icc " + largeProfile + " " + png + " " + dir.file("rgb_large.avif")))
        cases.push_back({"AVIF, RGB, profile over 4 MiB", dir.file("rgb_large.avif"), Outcome::Ignored, asRed, 24});
    // No profile option is given to heif-enc, so the profile travels inside the PNG instead.
    const std::string profiledPng = dir.write("profiled.png", testsupport::withIccProfile(plainPng(red), large));
    if (haveTool("heif-enc") && run("heif-enc -q 90 " + profiledPng + " -o " + dir.file("rgb_large.heic")))
        cases.push_back({"HEIC, RGB, profile over 4 MiB", dir.file("rgb_large.heic"), Outcome::Ignored, asRed, 24});

    // One converter serves all the cases in turn, while each case gets a fresh image.
    vrel::ColourConverter converter;
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        vrel::Image image;
        try {
            vrel::FileReadStream stream(c.file);
            vrel::decodeWithFallback(vrel::DecodeSwitches{}, vrel::kindFromPath(c.file), stream, image);
        } catch (const vrel::Error& error) {
            // A file that can't be decoded fails its own case only. There is no picture to check
            // then, so the loop moves on to the next one.
            ADD_FAILURE() << error.message;
            continue;
        }
        // Ignored cases go through the conversion as well, which shows that it leaves their stored
        // colours alone.
        converter.convertToSrgb(image);
        if (c.outcome == Outcome::Applied) {
            EXPECT_EQ(image.colourSpace, vrel::ColourSpace::srgb());
        } else {
            EXPECT_EQ(image.colourSpace, vrel::ColourSpace::ignored());
        }
        const std::vector<uint8_t> rgba = testsupport::rgbaOf(image);
        // The files are of one colour, so the first pixel stands for the whole picture. Alpha, the
        // fourth value, isn't compared.
        for (size_t channel = 0; channel < 3; ++channel) EXPECT_NEAR(rgba[channel], c.rgb[channel], c.tolerance);
    }
}

}  // namespace
