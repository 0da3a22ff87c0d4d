/*
 * Turns a file's numeric colour description into an ICC profile that the rest of the colour
 * handling can use like an embedded one. The transfer code selects a tone curve, the x, y pairs
 * give the primaries and white, and lcms2 builds and serialises the profile from both. Every way
 * out without a profile returns an empty one, and only PQ and HLG also set the unusable flag.
 */
#include "coded_colour.h"

#include <lcms2.h>

#include <cmath>

namespace velloquin_gdkpixbuf {

namespace {

// H.273 code points.
constexpr uint16_t primariesBt709 = 1;
constexpr uint16_t primariesUnspecified = 2;
constexpr uint16_t transferBt709 = 1;
constexpr uint16_t transferGamma22 = 4;
constexpr uint16_t transferGamma28 = 5;
constexpr uint16_t transferBt601 = 6;
constexpr uint16_t transferLinear = 8;
constexpr uint16_t transferSrgb = 13;
constexpr uint16_t transferBt2020TenBit = 14;
constexpr uint16_t transferBt2020TwelveBit = 15;
constexpr uint16_t transferPq = 16;
constexpr uint16_t transferHlg = 18;

// The stored value's light, as lcms2 curves; null for a transfer not listed.
cmsToneCurve* lightOf(uint16_t transfer) {
    switch (transfer) {
    case transferSrgb: {
        // Order for lcms2's type 4: g, a, b, c, d, giving (a*x + b)^g from d upwards and c*x below
        // it. A stored 0.5 becomes (0.555 / 1.055)^2.4, about 0.214.
        const double srgb[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        return cmsBuildParametricToneCurve(nullptr, 4, srgb);
    }
    case transferBt709:
    case transferBt601:
    case transferBt2020TenBit:
    case transferBt2020TwelveBit: {
        // The inverse of the camera's curve, as still pictures are shown.
        const double bt709[] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
        return cmsBuildParametricToneCurve(nullptr, 4, bt709);
    }
    case transferGamma22: return cmsBuildGamma(nullptr, 2.2);
    case transferGamma28: return cmsBuildGamma(nullptr, 2.8);
    case transferLinear: return cmsBuildGamma(nullptr, 1.0);
    default: return nullptr;
    }
}

// y must be above 0 because turning x, y into XYZ divides by it.
bool sensible(float x, float y) { return std::isfinite(x) && std::isfinite(y) && x >= 0 && x <= 1 && y > 0 && y <= 1; }

}  // namespace

FileColour colourFromCodePoints(uint16_t primariesCode, const float xy[8], uint16_t transfer) {
    FileColour colour;
    // Tested before the primaries, so an HDR picture is flagged even when its primaries are
    // unspecified.
    if (transfer == transferPq || transfer == transferHlg) {
        colour.unusable = true;
        return colour;
    }
    // sRGB needs no converting; reserved and unspecified primaries say nothing.
    if (primariesCode == primariesBt709 && transfer == transferSrgb) return colour;
    if (primariesCode == 0 || primariesCode == primariesUnspecified || primariesCode == 3) return colour;
    for (int i = 0; i < 8; i += 2)
        if (!sensible(xy[i], xy[i + 1])) return colour;
    cmsToneCurve* curve = lightOf(transfer);
    if (!curve) return colour;
    const cmsCIExyY white{xy[6], xy[7], 1};
    const cmsCIExyYTRIPLE primaries{{xy[0], xy[1], 1}, {xy[2], xy[3], 1}, {xy[4], xy[5], 1}};
    // All three channels share one curve. The profile stores its own copies, so the curve is freed
    // once, right after the profile is made.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!profile) return colour;
    cmsUInt32Number size = 0;
    // The first call, without a buffer, only reports the size; the second writes the bytes. If
    // that fails, the profile is emptied rather than left half written.
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        colour.profile.resize(size);
        if (!cmsSaveProfileToMem(profile, colour.profile.data(), &size)) colour.profile.clear();
    }
    cmsCloseProfile(profile);
    return colour;
}

}  // namespace velloquin_gdkpixbuf
