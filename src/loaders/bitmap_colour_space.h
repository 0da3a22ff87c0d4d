#pragma once

// The colour fields of the V4 and V5 bitmap headers, read alike from a BMP
// file and from the header block a plug-in module hands over.

#include <cstdint>

#include "image/colour_space.h"

namespace vrel {

inline constexpr uint32_t bitmapV4HeaderSize = 108;
inline constexpr uint32_t bitmapV5HeaderSize = 124;

// An embedded profile's place, counted from the start of the info header.
struct BitmapProfileLocation {
    uint32_t offset = 0;
    uint32_t size = 0;
};

// The colour space of a header of `infoSize` bytes at `info` (at least the
// 40 bytes of the classic header, which describes none). An embedded profile
// comes back as an IccProfile without bytes, its place in `location`, for
// the caller to read from wherever the header came from; `location` stays
// empty otherwise. A linked profile names a file on the machine that wrote
// the picture: it is never opened, and the picture is untagged.
ColourSpace bitmapColourSpace(const uint8_t* info, uint32_t infoSize, BitmapProfileLocation& location);

}  // namespace vrel
