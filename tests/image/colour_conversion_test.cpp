/*
 * Checks that pictures tagged with a colour space are turned into sRGB in place, using lcms2 as
 * the reference. Tests build a one-row picture, set its colour space, call convertToSrgb and
 * compare the first row with the colours lcms2 makes of the same stored numbers. Afterwards the
 * tag tells the outcome: sRGB for a converted picture, ignored for an unusable description, and
 * unchanged where there was nothing to do. Damaged profiles, a succession of many profiles and
 * several threads on one converter are covered as well.
 */
#include "image/colour_conversion.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "image/colour_space.h"
#include "image/image.h"
#include "support/bitmap_header.h"
#include "support/colour_profiles.h"

namespace {

using testsupport::Bytes;
using testsupport::Rgb;
using testsupport::RgbSpace;
using vrel::ColourSpace;
using vrel::Image;

// A picture of one row, a pixel for each colour, at 24 or 32 bits (alpha
// 17 times the pixel's place) or 8 bits (palette entry i for pixel i).
void makePicture(Image& image, const std::vector<Rgb>& colours, int32_t bitCount) {
    // Colours are stored blue first. The alpha 17 * x reaches 255 at pixel 15 and wraps beyond it,
    // so a test that expects 17 * x back can use up to 16 colours at 32 bits. At 8 bits the index
    // is a byte, which allows up to 256 colours.
    const auto width = static_cast<int32_t>(colours.size());
    if (bitCount == 8) {
        std::vector<vrel::RgbQuad> palette;
        for (const Rgb& c : colours) palette.push_back({c.blue, c.green, c.red, 0});
        const vrel::BitmapInfoHeader header =
            testsupport::bitmapHeader(width, 1, 8, static_cast<uint32_t>(palette.size()));
        image.create(&header, palette.data());
        for (int32_t x = 0; x < width; ++x) image.row(0)[x] = static_cast<uint8_t>(x);
        return;
    }
    const vrel::BitmapInfoHeader header = testsupport::bitmapHeader(width, 1, bitCount);
    image.create(&header, nullptr);
    const int32_t step = bitCount / 8;
    for (int32_t x = 0; x < width; ++x) {
        uint8_t* pixel = image.row(0) + step * x;
        pixel[0] = colours[x].blue;
        pixel[1] = colours[x].green;
        pixel[2] = colours[x].red;
        if (step == 4) pixel[3] = static_cast<uint8_t>(17 * x);
    }
}

Bytes pixelBytes(const Image& image) {
    // Takes the rows as one block with their padding, and the palette as 4 bytes an entry. The
    // palette matters because converting an 8-bit picture changes its colours there and leaves the
    // indexes alone, so the rows by themselves would look untouched.
    Bytes bytes(image.bits, image.bits + static_cast<size_t>(image.stride) * image.height());
    if (image.palette) {
        const auto* entries = reinterpret_cast<const uint8_t*>(image.palette);
        bytes.insert(bytes.end(), entries, entries + 4 * image.header->biClrUsed);
    }
    return bytes;
}

ColourSpace calibratedFrom(const RgbSpace& space) {
    // Keeps x and y and drops the luminance, which a chromaticity doesn't carry. All three
    // channels get the same gamma.
    auto xy = [](const cmsCIExyY& c) { return vrel::Chromaticity{c.x, c.y}; };
    return ColourSpace::calibrated(xy(space.red), xy(space.green), xy(space.blue), xy(space.white),
                                   {space.gamma, space.gamma, space.gamma});
}

struct SpaceCase {
    RgbSpace space;
    bool calibrated;  // given as primaries and gamma rather than as a profile
};

std::string nameOf(const SpaceCase& c) { return std::string(c.space.name) + (c.calibrated ? ", calibrated" : ""); }

TEST(ColourConversion, EveryLayoutBecomesWhatLcmsMakesOfTheStoredNumbers) {
    // clang-format off
    const SpaceCase spaces[] = {
        {testsupport::adobeRgbLike, false}, {testsupport::proPhotoLike, false},
        {testsupport::displayP3Like, false}, {testsupport::swappedRedGreen, false},
        {testsupport::adobeRgbLike, true},  {testsupport::proPhotoLike, true},
    };
    // clang-format on
    vrel::ColourConverter converter;
    for (const SpaceCase& c : spaces) {
        const Bytes profile = testsupport::rgbProfile(c.space);
        const std::vector<Rgb> stored = testsupport::storedIn(profile, testsupport::srgbPatches());
        // The reference is worked out from the stored numbers and not from the patches, so what
        // rounding lost in storing them isn't held against the converter.
        const std::vector<Rgb> truth = testsupport::truthFrom(profile, stored);
        for (const int32_t bitCount : {24, 32, 8}) {
            SCOPED_TRACE(nameOf(c) + ", " + std::to_string(bitCount) + " bits");
            Image image;
            makePicture(image, stored, bitCount);
            // The calibrated form describes the same space by primaries and gamma, and must come
            // as close to the profile's reference as the profile itself.
            image.colourSpace = c.calibrated ? calibratedFrom(c.space) : ColourSpace::iccProfile(profile);
            converter.convertToSrgb(image);
            // The new tag keeps the picture from being converted a second time, since an sRGB
            // picture is left as it is.
            EXPECT_EQ(image.colourSpace, ColourSpace::srgb());
            testsupport::expectColoursNear(testsupport::firstRow(image), truth, 0.5);
            // Conversion may change colours alone: alpha bytes stay, and at 8 bits the indexes
            // stay while the palette changes.
            for (int32_t x = 0; x < image.width(); ++x) {
                if (bitCount == 32) {
                    EXPECT_EQ(image.row(0)[4 * x + 3], 17 * x) << "alpha of pixel " << x;
                } else if (bitCount == 8) {
                    EXPECT_EQ(image.row(0)[x], x) << "index of pixel " << x;
                }
            }
        }
    }
}

// Pictures of many colours, not just the patches: the conversion gives
// what lcms2's own 8-bit transform gives, on every channel of every pixel,
// whichever way it is computed.
TEST(ColourConversion, EveryColourOfAPictureAgreesWithLcms) {
    std::vector<Rgb> colours;
    // An xorshift generator with a fixed seed gives the same colours on every run. The seed must
    // not be 0, from which the shifts would produce nothing but 0. The low three bytes of each
    // number become red, green and blue.
    uint32_t noise = 2463534242u;
    for (int i = 0; i < 20000; ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        colours.push_back(
            {static_cast<uint8_t>(noise), static_cast<uint8_t>(noise >> 8), static_cast<uint8_t>(noise >> 16)});
    }
    // Adds the greys, where a difference between channels would show as a tint; the row is then
    // 20256 pixels wide.
    for (int level = 0; level < 256; ++level) colours.push_back({uint8_t(level), uint8_t(level), uint8_t(level)});
    vrel::ColourConverter converter;
    for (const RgbSpace& space : {testsupport::adobeRgbLike, testsupport::proPhotoLike, testsupport::displayP3Like}) {
        SCOPED_TRACE(space.name);
        const Bytes profile = testsupport::rgbProfile(space);
        const std::vector<Rgb> truth = testsupport::truthFrom(profile, colours);
        Image image;
        makePicture(image, colours, 24);
        image.colourSpace = ColourSpace::iccProfile(profile);
        converter.convertToSrgb(image);
        const std::vector<Rgb> converted = testsupport::firstRow(image);
        // Here the bytes must be equal, with no colour distance allowed. They are counted first,
        // so that a failure gives one message per space and not thousands.
        size_t differing = 0;
        for (size_t i = 0; i < colours.size(); ++i)
            if (converted[i].red != truth[i].red || converted[i].green != truth[i].green ||
                converted[i].blue != truth[i].blue)
                ++differing;
        EXPECT_EQ(differing, 0u);
    }
}

// Compares with the patches themselves and not with lcms2's result, so it doesn't rest on the
// reference calculation. The limit is 1.0 instead of 0.5, as the colours have been rounded to 8
// bits twice.
TEST(ColourConversion, ColoursStoredInAWideSpaceComeBackAsTheyWere) {
    vrel::ColourConverter converter;
    for (const RgbSpace& space : {testsupport::adobeRgbLike, testsupport::displayP3Like}) {
        SCOPED_TRACE(space.name);
        const Bytes profile = testsupport::rgbProfile(space);
        Image image;
        makePicture(image, testsupport::storedIn(profile, testsupport::srgbPatches()), 24);
        image.colourSpace = ColourSpace::iccProfile(profile);
        converter.convertToSrgb(image);
        testsupport::expectColoursNear(testsupport::firstRow(image), testsupport::srgbPatches(), 1.0);
    }
}

TEST(ColourConversion, AProfileThatSwapsRedAndGreenPrintsStoredGreenAsRed) {
    vrel::ColourConverter converter;
    Image image;
    makePicture(image, {{0, 255, 0}, {255, 0, 0}, {0, 0, 255}}, 24);
    image.colourSpace = ColourSpace::iccProfile(testsupport::rgbProfile(testsupport::swappedRedGreen));
    converter.convertToSrgb(image);
    // The expected colours are written out, so an error shared by the converter and the reference
    // calculation would still show: stored green must come out red, and blue must stay blue.
    const std::vector<Rgb> expected{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    testsupport::expectColoursNear(testsupport::firstRow(image), expected, 1.0);
}

TEST(ColourConversion, UntaggedAndSrgbPicturesAreNotTouched) {
    vrel::ColourConverter converter;
    // The default colour space stands for an untagged picture. Its tag must stay as it is too, and
    // not turn into sRGB.
    for (const ColourSpace& space : {ColourSpace{}, ColourSpace::srgb()}) {
        for (const int32_t bitCount : {24, 32, 8}) {
            SCOPED_TRACE(std::to_string(bitCount) + " bits");
            Image image;
            makePicture(image, testsupport::srgbPatches(), bitCount);
            image.colourSpace = space;
            const Bytes before = pixelBytes(image);
            converter.convertToSrgb(image);
            EXPECT_EQ(pixelBytes(image), before);
            EXPECT_EQ(image.colourSpace, space);
        }
    }
}

// Every grey level and a spread of colours.
std::vector<Rgb> manyColours() {
    std::vector<Rgb> colours;
    for (int level = 0; level < 256; ++level) colours.push_back({uint8_t(level), uint8_t(level), uint8_t(level)});
    // The factors are odd, so each channel runs through all 256 values in an order of its own: i =
    // 1 gives 37, 101, 211 and i = 10 gives 114, 242, 62.
    for (int i = 0; i < 2000; ++i)
        colours.push_back({uint8_t(i * 37 % 256), uint8_t(i * 101 % 256), uint8_t(i * 211 % 256)});
    return colours;
}

TEST(ColourConversion, AnSrgbProfileLeavesEveryNumberWithinOne) {
    const testsupport::ProfileHandle v4(cmsCreate_sRGBProfile());
    const testsupport::ProfileHandle v2(cmsCreate_sRGBProfile());
    // lcms2 creates its sRGB profile as version 4; this makes the second one version 2, so both
    // forms are tried.
    cmsSetProfileVersion(v2.get(), 2.1);
    vrel::ColourConverter converter;
    for (const Bytes& profile : {testsupport::bytesOf(v4.get()), testsupport::bytesOf(v2.get())}) {
        Image image;
        makePicture(image, manyColours(), 24);
        const Bytes before = pixelBytes(image);
        // An sRGB space given as a profile isn't the same tag as ColourSpace::srgb(), so the
        // numbers may go through a conversion and shift by one from rounding.
        image.colourSpace = ColourSpace::iccProfile(profile);
        converter.convertToSrgb(image);
        const Bytes after = pixelBytes(image);
        // Bytes are widened to int before the subtraction, so a drop of one gives -1 and not 255.
        // ASSERT stops at the first byte that is off.
        for (size_t i = 0; i < before.size(); ++i) ASSERT_LE(std::abs(after[i] - before[i]), 1) << "byte " << i;
        EXPECT_EQ(image.colourSpace, ColourSpace::srgb());
    }
}

// A profile of two tables from RGB to Lab: the colorimetric one shifts
// sRGB's colours towards red, the perceptual one towards yellow.
Bytes profileWithAPerceptualTable() {
    // What the sampling callback needs: the transform that gives the true Lab colour, and the
    // amounts to add to its a and b.
    struct Shift {
        cmsHTRANSFORM toLab;
        double a, b;
    };
    const testsupport::ProfileHandle srgb(cmsCreate_sRGBProfile());
    const testsupport::ProfileHandle lab(cmsCreateLab4Profile(nullptr));
    // Takes 16-bit RGB, the form in which the table sampler hands over its grid points, and gives
    // Lab as doubles, so that the shift can be added in plain Lab units.
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb.get(), TYPE_RGB_16, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    const testsupport::ProfileHandle profile(cmsCreateProfilePlaceholder(nullptr));
    // Version 4 goes with cmsFloat2LabEncoded below, which writes Lab in the version 4 encoding.
    cmsSetProfileVersion(profile.get(), 4.3);
    cmsSetDeviceClass(profile.get(), cmsSigInputClass);
    cmsSetColorSpace(profile.get(), cmsSigRgbData);
    cmsSetPCS(profile.get(), cmsSigLabData);
    cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // AToB1 is the colorimetric table and gets 15 on a, towards red; AToB0 is the perceptual one
    // and gets 15 on b, towards yellow. The shifts are large and in different directions, so the
    // colours show which table was used.
    for (const auto& [tag, shift] :
         {std::pair{cmsSigAToB1Tag, Shift{toLab, 15, 0}}, std::pair{cmsSigAToB0Tag, Shift{toLab, 0, 15}}}) {
        cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
        // Nine grid points for each of three inputs make 9 * 9 * 9 = 729 nodes, each filled by the
        // callback below.
        cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 3, 3, nullptr);
        // The callback takes a plain void pointer, so the constant loop value is copied. The
        // lambda captures nothing, as it has to turn into a C function pointer.
        Shift cargo = shift;
        cmsStageSampleCLut16bit(
            table,
            [](const cmsUInt16Number in[], cmsUInt16Number out[], void* data) -> cmsInt32Number {
                const auto& s = *static_cast<Shift*>(data);
                cmsCIELab colour;
                cmsDoTransform(s.toLab, in, &colour, 1);
                colour.a += s.a;
                colour.b += s.b;
                cmsFloat2LabEncoded(out, &colour);
                // A true value tells lcms2 to go on to the next node; FALSE would end the
                // sampling.
                return TRUE;
            },
            &cargo, 0);
        // The second insertion at the beginning goes in front of the table, so the order becomes
        // curves, table, curves. A version 4 table tag is written in that shape; null curves are
        // straight lines and change no values.
        cmsPipelineInsertStage(lut, cmsAT_BEGIN, table);
        cmsPipelineInsertStage(lut, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        cmsWriteTag(profile.get(), tag, lut);
        // cmsWriteTag keeps a copy of its own, so the pipeline is freed here, together with the
        // stages it took over.
        cmsPipelineFree(lut);
    }
    const Bytes bytes = testsupport::bytesOf(profile.get());
    // Both tables have been sampled by now, so the transform they shared can go.
    cmsDeleteTransform(toLab);
    return bytes;
}

TEST(ColourConversion, AProfileWithAPerceptualTableIsConvertedPerceptually) {
    const Bytes profile = profileWithAPerceptualTable();
    const std::vector<Rgb> stored = testsupport::srgbPatches();
    vrel::ColourConverter converter;
    Image image;
    makePicture(image, stored, 24);
    image.colourSpace = ColourSpace::iccProfile(profile);
    converter.convertToSrgb(image);
    const std::vector<Rgb> converted = testsupport::firstRow(image);
    testsupport::expectColoursNear(converted, testsupport::truthFrom(profile, stored, INTENT_PERCEPTUAL), 0.5);
    // The colorimetric table would have given visibly other colours.
    const std::vector<Rgb> colorimetric = testsupport::truthFrom(profile, stored);
    double largest = 0;
    for (size_t i = 0; i < converted.size(); ++i)
        largest = std::max(largest, testsupport::deltaE(converted[i], colorimetric[i]));
    EXPECT_GT(largest, 5);
}

// A copy of `bytes` with the 4 bytes at `at` set to the big-endian `value`.
Bytes withWord(Bytes bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    return bytes;
}

uint32_t wordAt(const Bytes& bytes, size_t at) {
    // The first three bytes are widened to unsigned before the shift; as int, a high first byte
    // would be shifted into the sign bit.
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

// A copy of a profile whose every tag lies at `offset`, `size` bytes long.
Bytes withEveryTagAt(Bytes profile, uint32_t offset, uint32_t size) {
    // An ICC profile has a 128-byte header, then the tag count, then 12-byte entries from 132 on:
    // signature, offset, size. For the second tag the offset lies at 132 + 12 + 4 = 148 and the
    // size at 152. Signatures are kept, so the tags are still found.
    const uint32_t count = wordAt(profile, 128);
    for (uint32_t i = 0; i < count; ++i) {
        profile = withWord(profile, 132 + 12 * i + 4, offset);
        profile = withWord(profile, 132 + 12 * i + 8, size);
    }
    return profile;
}

struct UnusableCase {
    const char* name;
    ColourSpace space;
};

std::vector<UnusableCase> unusableCases() {
    const Bytes adobe = testsupport::rgbProfile(testsupport::adobeRgbLike);
    Bytes tooLarge = adobe;
    // One byte above the limit, with a sound profile in front of the zeros, so the size is what
    // rules it out.
    tooLarge.resize(vrel::maxProfileBytes + 1);
    ColourSpace zeroGamma = calibratedFrom(testsupport::adobeRgbLike);
    // One channel is enough to make the description unusable.
    zeroGamma.gamma[1] = 0;
    ColourSpace notANumber = calibratedFrom(testsupport::adobeRgbLike);
    // NaN compares false with everything, so a check that merely asks whether a value is too small
    // or too large would let it through.
    notANumber.red.x = std::numeric_limits<double>::quiet_NaN();
    ColourSpace oneLine = calibratedFrom(testsupport::adobeRgbLike);
    // The points (0.3, 0.3), (0.4, 0.4) and (0.5, 0.5) span no triangle, so no matrix to and from
    // these primaries can be solved.
    oneLine.green = {0.5, 0.5};
    oneLine.red = {0.4, 0.4};
    oneLine.blue = {0.3, 0.3};
    ColourSpace noLight = calibratedFrom(testsupport::adobeRgbLike);
    // A y of 0 leaves nothing to divide by when the white is scaled to full brightness.
    noLight.white = {0, 0};
    // The grey and CMYK profiles are whole but describe other kinds of pixels than RGB. The offset
    // 0x7FFFFFF0 plus 64 is 0x80000030, which a signed 32-bit sum can't hold.
    return {
        {"half a profile", ColourSpace::iccProfile(Bytes(adobe.begin(), adobe.begin() + adobe.size() / 2))},
        {"the header alone", ColourSpace::iccProfile(Bytes(adobe.begin(), adobe.begin() + 128))},
        {"not a profile", ColourSpace::iccProfile(Bytes(600, 0x5A))},
        {"no bytes", ColourSpace::iccProfile({})},
        {"every tag past the end", ColourSpace::iccProfile(withEveryTagAt(adobe, 0x7FFFFFF0, 64))},
        {"a grey profile", ColourSpace::iccProfile(testsupport::greyProfile())},
        {"a CMYK profile", ColourSpace::iccProfile(testsupport::cmykProfile())},
        {"larger than any profile that is read", ColourSpace::iccProfile(tooLarge)},
        {"a gamma of 0", zeroGamma},
        {"a primary that is not a number", notANumber},
        {"primaries on one line", oneLine},
        {"a white of no light", noLight},
    };
}

TEST(ColourConversion, ADescriptionThatCannotBeUsedLeavesThePictureUntaggedAndSaysSo) {
    vrel::ColourConverter converter;
    for (const UnusableCase& c : unusableCases()) {
        for (const int32_t bitCount : {24, 8}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bitCount) + " bits");
            Image image;
            makePicture(image, testsupport::srgbPatches(), bitCount);
            const Bytes before = pixelBytes(image);
            image.colourSpace = c.space;
            converter.convertToSrgb(image);
            EXPECT_EQ(pixelBytes(image), before);
            // The ignored tag differs from that of a picture which had no description, so a caller
            // can tell the two apart.
            EXPECT_EQ(image.colourSpace, ColourSpace::ignored());
        }
    }
}

// Profiles that lie about their own layout: each must end converted or
// ignored, the ignored ones untouched.
TEST(ColourConversion, HostileProfilesEndConvertedOrIgnored) {
    const Bytes adobe = testsupport::rgbProfile(testsupport::adobeRgbLike);
    const Bytes tables = profileWithAPerceptualTable();
    // The profile's own size stands at byte 0 and its tag count at byte 128. Offset 132 lies where
    // the tag table begins, and offset 128 with 400 bytes covers the count and the table itself.
    std::vector<std::pair<std::string, Bytes>> cases{
        {"a tag count beyond the profile", withWord(adobe, 128, 0x00FFFFFF)},
        {"a tag count of 2^32 - 1", withWord(tables, 128, 0xFFFFFFFF)},
        {"every tag of zero bytes", withEveryTagAt(adobe, 132, 0)},
        {"every tag on the tag table", withEveryTagAt(tables, 128, 400)},
        {"a size in the header beyond the bytes", withWord(adobe, 0, 0x7FFFFFFF)},
        {"a size in the header of 0", withWord(adobe, 0, 0)},
    };
    // Starts with no bytes at all, then cuts inside the header, the tag table and the data in
    // turn.
    for (size_t length = 0; length < adobe.size(); length += 7)
        cases.emplace_back("cut at " + std::to_string(length), Bytes(adobe.begin(), adobe.begin() + length));
    // Every byte of the header and the tag table, where counts and offsets
    // lie, and a spread of the tables' own.
    for (size_t at = 0; at < tables.size(); at += at < 256 ? 3 : tables.size() / 64) {
        Bytes damaged = tables;
        // Inverting all eight bits changes the byte whatever its value was.
        damaged[at] ^= 0xFF;
        cases.emplace_back("byte " + std::to_string(at) + " inverted", damaged);
    }
    vrel::ColourConverter converter;
    for (const auto& [name, profile] : cases) {
        SCOPED_TRACE(name);
        Image image;
        makePicture(image, testsupport::srgbPatches(), 24);
        const Bytes before = pixelBytes(image);
        image.colourSpace = ColourSpace::iccProfile(profile);
        converter.convertToSrgb(image);
        // Whether a damaged profile can still be used is left to the converter. What isn't allowed
        // is a state in between: other pixels without the sRGB tag, or an unusable profile without
        // the ignored one.
        if (image.colourSpace != ColourSpace::srgb()) {
            EXPECT_EQ(image.colourSpace, ColourSpace::ignored());
            EXPECT_EQ(pixelBytes(image), before);
        }
    }
}

// Twenty spaces that share their primaries and differ in gamma, from 1.6 to 2.55, so a result
// reused for the wrong profile would be close but not right. The second round comes back to each
// profile after the other nineteen have been through the converter.
TEST(ColourConversion, MoreProfilesThanAreKeptEachConvertRightEveryTime) {
    std::vector<Bytes> profiles;
    for (int i = 0; i < 20; ++i) {
        RgbSpace space = testsupport::displayP3Like;
        space.gamma = 1.6 + 0.05 * i;
        profiles.push_back(testsupport::rgbProfile(space));
    }
    vrel::ColourConverter converter;
    for (int round = 0; round < 2; ++round) {
        for (const Bytes& profile : profiles) {
            SCOPED_TRACE("round " + std::to_string(round));
            const std::vector<Rgb> stored = testsupport::storedIn(profile, testsupport::srgbPatches());
            Image image;
            makePicture(image, stored, 24);
            image.colourSpace = ColourSpace::iccProfile(profile);
            converter.convertToSrgb(image);
            testsupport::expectColoursNear(testsupport::firstRow(image), testsupport::truthFrom(profile, stored), 0.5);
        }
    }
}

TEST(ColourConversion, ThreadsSharingAConverterGetWhatOneThreadGets) {
    const std::vector<Bytes> profiles{testsupport::rgbProfile(testsupport::adobeRgbLike),
                                      testsupport::rgbProfile(testsupport::proPhotoLike),
                                      testsupport::rgbProfile(testsupport::displayP3Like)};
    const std::vector<Rgb> colours = manyColours();
    // What one thread gets from a converter of its own is the measure; the shared converter is a
    // new one, so the threads start without anything prepared.
    std::vector<Bytes> expected;
    {
        vrel::ColourConverter alone;
        for (const Bytes& profile : profiles) {
            Image image;
            makePicture(image, colours, 24);
            image.colourSpace = ColourSpace::iccProfile(profile);
            alone.convertToSrgb(image);
            expected.push_back(pixelBytes(image));
        }
    }
    vrel::ColourConverter shared;
    constexpr int threadCount = 4;
    std::vector<int> mismatches(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The thread number is captured by value, because the loop changes it while the threads
        // run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 6; ++round) {
                // Threads 0 to 3 begin with profiles 0, 1, 2 and 0, so different and equal
                // profiles are asked for at the same time. Over six rounds each thread uses each
                // of the three twice.
                const size_t which = static_cast<size_t>(t + round) % profiles.size();
                Image image;
                makePicture(image, colours, 24);
                image.colourSpace = ColourSpace::iccProfile(profiles[which]);
                shared.convertToSrgb(image);
                // Each thread counts in an element of its own, which needs no lock. The counts are
                // read after all threads have been joined.
                if (pixelBytes(image) != expected[which]) ++mismatches[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(threadCount, 0));
}

}  // namespace
