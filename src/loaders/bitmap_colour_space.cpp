#include "loaders/bitmap_colour_space.h"

#include <array>

namespace vrel {

namespace {

// Offsets count from the start of the info header.
constexpr uint32_t colourSpaceTypeAt = 56;
constexpr uint32_t endpointsAt = 60;  // red, green, blue CIEXYZ, each X Y Z in 2.30 fixed point
constexpr uint32_t gammasAt = 96;     // red, green, blue in 16.16 fixed point
constexpr uint32_t profileDataAt = 112;
constexpr uint32_t profileSizeAt = 116;

constexpr uint32_t calibratedRgb = 0;
constexpr uint32_t srgbSpace = 0x73524742;        // 'sRGB'
constexpr uint32_t windowsSpace = 0x57696E20;     // 'Win ': the system's own, which is sRGB
constexpr uint32_t embeddedProfile = 0x4D424544;  // 'MBED'

uint32_t le32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// CIEXYZ in 2.30 fixed point as xy; a colour of no light gives y 0, which
// the conversion refuses.
Chromaticity chromaticityOf(double x, double y, double z) {
    const double sum = x + y + z;
    if (sum <= 0) return {};
    return {x / sum, y / sum};
}

// The colour space that the calibrated fields describe. The white is what
// full red, green and blue make together. A header that leaves them all 0
// (a V4 or V5 header written with no thought of colour) describes nothing.
ColourSpace calibratedSpace(const uint8_t* info) {
    double xyz[9];
    bool allZero = true;
    for (int i = 0; i < 9; ++i) {
        const auto raw = static_cast<int32_t>(le32(info + endpointsAt + 4 * i));
        allZero = allZero && raw == 0;
        xyz[i] = raw / 1073741824.0;
    }
    std::array<double, 3> gamma;
    for (int i = 0; i < 3; ++i) {
        const uint32_t raw = le32(info + gammasAt + 4 * i);
        allZero = allZero && raw == 0;
        gamma[i] = raw / 65536.0;
    }
    if (allZero) return {};
    return ColourSpace::calibrated(
        chromaticityOf(xyz[0], xyz[1], xyz[2]), chromaticityOf(xyz[3], xyz[4], xyz[5]),
        chromaticityOf(xyz[6], xyz[7], xyz[8]),
        chromaticityOf(xyz[0] + xyz[3] + xyz[6], xyz[1] + xyz[4] + xyz[7], xyz[2] + xyz[5] + xyz[8]), gamma);
}

}  // namespace

ColourSpace bitmapColourSpace(const uint8_t* info, uint32_t infoSize, BitmapProfileLocation& location) {
    location = {};
    if (infoSize < bitmapV4HeaderSize) return {};
    switch (le32(info + colourSpaceTypeAt)) {
    case srgbSpace:
    case windowsSpace: return ColourSpace::srgb();
    case calibratedRgb: return calibratedSpace(info);
    case embeddedProfile: break;
    default: return ColourSpace::ignored();
    }
    if (infoSize < bitmapV5HeaderSize) return ColourSpace::ignored();
    const uint32_t offset = le32(info + profileDataAt);
    const uint32_t size = le32(info + profileSizeAt);
    // A profile inside the header itself is no profile.
    if (size == 0 || size > maxProfileBytes || offset < infoSize) return ColourSpace::ignored();
    location = {offset, size};
    return ColourSpace::iccProfile({});
}

}  // namespace vrel
