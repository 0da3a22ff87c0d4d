#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vrel {

// The largest embedded profile that is read at all. Real profiles of RGB
// pictures are a few kilobytes, large ones with tables a few hundred; one
// beyond this is ignored before any library parses it.
inline constexpr size_t maxProfileBytes = size_t{4} << 20;

// A colour as CIE xy chromaticity coordinates.
struct Chromaticity {
    double x = 0;
    double y = 0;

    friend bool operator==(const Chromaticity&, const Chromaticity&) = default;
};

// What the numbers of a picture's pixels mean, as its file describes it.
// The decoders fill it in; preparing the picture converts a described one to
// sRGB, the space the printer's pages assume.
struct ColourSpace {
    enum class Kind {
        Untagged,    // the file says nothing: the numbers are printed as they are
        Srgb,        // already what the page assumes
        IccProfile,  // `profile` holds an ICC profile's bytes
        Calibrated,  // primaries, white point and each channel's exponent
    };

    Kind kind = Kind::Untagged;
    std::vector<uint8_t> profile;
    Chromaticity red;
    Chromaticity green;
    Chromaticity blue;
    Chromaticity white;
    // Red, green, blue: a stored value v (0 to 1) stands for the light v^gamma.
    std::array<double, 3> gamma{};
    // The file described its colours in a way that cannot be used (damaged,
    // too large, for other pictures, kept on another machine): the picture is
    // printed untagged, and a headless run says so.
    bool profileIgnored = false;

    static ColourSpace srgb() {
        ColourSpace space;
        space.kind = Kind::Srgb;
        return space;
    }
    static ColourSpace iccProfile(std::vector<uint8_t> bytes) {
        ColourSpace space;
        space.kind = Kind::IccProfile;
        space.profile = std::move(bytes);
        return space;
    }
    static ColourSpace calibrated(Chromaticity red, Chromaticity green, Chromaticity blue, Chromaticity white,
                                  std::array<double, 3> gamma) {
        ColourSpace space;
        space.kind = Kind::Calibrated;
        space.red = red;
        space.green = green;
        space.blue = blue;
        space.white = white;
        space.gamma = gamma;
        return space;
    }
    static ColourSpace ignored() {
        ColourSpace space;
        space.profileIgnored = true;
        return space;
    }

    friend bool operator==(const ColourSpace&, const ColourSpace&) = default;
};

}  // namespace vrel
