#pragma once

// Colour profiles made in the test with lcms2, the colours a picture in such
// a profile stores for known sRGB colours, and what lcms2 itself makes of
// stored numbers: the truth that a converted picture is measured against.
// Tests that include this link lcms2.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/picture_bytes.h"

namespace testsupport {

// An RGB space by its primaries and white point (CIE xy) and one exponent.
struct RgbSpace {
    const char* name;
    cmsCIExyY red, green, blue, white;
    double gamma;
};

inline constexpr cmsCIExyY d65{0.3127, 0.3290, 1};
inline constexpr cmsCIExyY d50{0.3457, 0.3585, 1};

inline constexpr RgbSpace adobeRgbLike{"Adobe RGB-like", {0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}, d65, 2.2};
inline constexpr RgbSpace proPhotoLike{
    "ProPhoto-like", {0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}, d50, 1.8};
inline constexpr RgbSpace displayP3Like{
    "Display P3-like", {0.68, 0.32, 1}, {0.265, 0.69, 1}, {0.15, 0.06, 1}, d65, 2.2};
// sRGB's primaries with red and green exchanged: stored green is red light.
inline constexpr RgbSpace swappedRedGreen{
    "red and green swapped", {0.30, 0.60, 1}, {0.64, 0.33, 1}, {0.15, 0.06, 1}, d65, 2.2};

// A profile handle closed at the end of its scope.
class ProfileHandle {
public:
    explicit ProfileHandle(cmsHPROFILE profile) : profile_(profile) {}
    ~ProfileHandle() {
        if (profile_) cmsCloseProfile(profile_);
    }
    ProfileHandle(const ProfileHandle&) = delete;
    ProfileHandle& operator=(const ProfileHandle&) = delete;
    cmsHPROFILE get() const { return profile_; }

private:
    cmsHPROFILE profile_;
};

inline Bytes bytesOf(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    EXPECT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
    Bytes bytes(size);
    EXPECT_TRUE(cmsSaveProfileToMem(profile, bytes.data(), &size));
    return bytes;
}

inline cmsHPROFILE openRgbSpace(const RgbSpace& space) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, space.gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyYTRIPLE primaries{space.red, space.green, space.blue};
    cmsHPROFILE profile = cmsCreateRGBProfile(&space.white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

inline Bytes rgbProfile(const RgbSpace& space) {
    const ProfileHandle profile(openRgbSpace(space));
    return bytesOf(profile.get());
}

inline Bytes srgbProfile() {
    const ProfileHandle profile(cmsCreate_sRGBProfile());
    return bytesOf(profile.get());
}

inline Bytes greyProfile() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    const ProfileHandle profile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return bytesOf(profile.get());
}

// A printer's CMYK profile: a table from ink to Lab.
inline Bytes cmykProfile() {
    const ProfileHandle profile(cmsCreateProfilePlaceholder(nullptr));
    cmsSetProfileVersion(profile.get(), 4.3);
    cmsSetDeviceClass(profile.get(), cmsSigOutputClass);
    cmsSetColorSpace(profile.get(), cmsSigCmykData);
    cmsSetPCS(profile.get(), cmsSigLabData);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 2, 4, 3, nullptr);
    cmsStageSampleCLut16bit(
        table,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) -> cmsInt32Number {
            out[0] = static_cast<cmsUInt16Number>(0xFFFF - in[3]);  // lightness falls with black
            out[1] = 0x8080;
            out[2] = 0x8080;
            return TRUE;
        },
        nullptr, 0);
    cmsPipelineInsertStage(lut, cmsAT_BEGIN, table);
    // The table between curves, as the tag's layout has it.
    cmsPipelineInsertStage(lut, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile.get(), cmsSigAToB0Tag, lut);
    cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(lut);
    return bytesOf(profile.get());
}

// sRGB colours a picture is made of: white, black, greys, primaries, and
// colours from photos (skin, sky, foliage, shadow).
inline std::vector<Rgb> srgbPatches() {
    // clang-format off
    return {{255, 255, 255}, {0, 0, 0},      {128, 128, 128}, {20, 20, 20},   {200, 30, 40},
            {40, 160, 60},   {30, 60, 200},  {240, 200, 60},  {90, 200, 220}, {180, 80, 170},
            {230, 180, 150}, {120, 170, 230}, {70, 110, 40},  {60, 40, 30}};
    // clang-format on
}

// Runs `colours` through a transform between two 8-bit RGB profiles.
inline std::vector<Rgb> transformed(cmsHPROFILE from, cmsHPROFILE to, cmsUInt32Number intent,
                                    const std::vector<Rgb>& colours) {
    cmsHTRANSFORM transform =
        cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_8, intent, cmsFLAGS_BLACKPOINTCOMPENSATION);
    EXPECT_NE(transform, nullptr);
    std::vector<Rgb> out(colours.size());
    if (transform) {
        cmsDoTransform(transform, colours.data(), out.data(), static_cast<cmsUInt32Number>(colours.size()));
        cmsDeleteTransform(transform);
    }
    return out;
}

// The numbers a picture described by `profile` stores for the sRGB `colours`.
inline std::vector<Rgb> storedIn(const Bytes& profile, const std::vector<Rgb>& colours) {
    const ProfileHandle source(cmsCreate_sRGBProfile());
    const ProfileHandle target(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    return transformed(source.get(), target.get(), INTENT_RELATIVE_COLORIMETRIC, colours);
}

// What lcms2 makes of the `stored` numbers of a picture described by `profile`
// in sRGB: relative colorimetric with black point compensation by default.
inline std::vector<Rgb> truthFrom(const Bytes& profile, const std::vector<Rgb>& stored,
                                  cmsUInt32Number intent = INTENT_RELATIVE_COLORIMETRIC) {
    const ProfileHandle source(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    const ProfileHandle target(cmsCreate_sRGBProfile());
    return transformed(source.get(), target.get(), intent, stored);
}

inline cmsCIELab labOf(Rgb colour) {
    const ProfileHandle srgb(cmsCreate_sRGBProfile());
    const ProfileHandle lab(cmsCreateLab4Profile(nullptr));
    cmsHTRANSFORM transform =
        cmsCreateTransform(srgb.get(), TYPE_RGB_8, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCIELab out{};
    cmsDoTransform(transform, &colour, &out, 1);
    cmsDeleteTransform(transform);
    return out;
}

// CIEDE2000 between two sRGB colours.
inline double deltaE(Rgb a, Rgb b) {
    const cmsCIELab labA = labOf(a), labB = labOf(b);
    return cmsCIE2000DeltaE(&labA, &labB, 1, 1, 1);
}

inline std::string text(Rgb colour) {
    return std::to_string(colour.red) + "," + std::to_string(colour.green) + "," + std::to_string(colour.blue);
}

// Each colour of `actual` within `tolerance` (CIEDE2000) of `expected`'s.
inline void expectColoursNear(const std::vector<Rgb>& actual, const std::vector<Rgb>& expected, double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_LE(deltaE(actual[i], expected[i]), tolerance)
            << "colour " << i << ": " << text(actual[i]) << " for " << text(expected[i]);
}

// The colour of pixel (x, y) of a picture of any depth, opacity left out.
inline Rgb colourAt(const vrel::Image& image, int32_t x, int32_t y) {
    const uint8_t* row = image.row(y);
    switch (image.bitCount()) {
    case 8: {
        const vrel::RgbQuad& entry = image.palette[row[x]];
        return {entry.rgbRed, entry.rgbGreen, entry.rgbBlue};
    }
    case 24: return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    default: return {row[4 * x + 2], row[4 * x + 1], row[4 * x]};
    }
}

// The colours of the first row.
inline std::vector<Rgb> firstRow(const vrel::Image& image) {
    std::vector<Rgb> colours;
    for (int32_t x = 0; x < image.width(); ++x) colours.push_back(colourAt(image, x, 0));
    return colours;
}

}  // namespace testsupport
