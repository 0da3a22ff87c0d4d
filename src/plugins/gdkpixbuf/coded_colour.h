#pragma once

#include <cstdint>
#include <vector>

namespace velloquin_gdkpixbuf {

// What a file says of its colours.
struct FileColour {
    // An ICC profile: the file's own, or one made from its code points.
    std::vector<uint8_t> profile;
    // The file describes colours that cannot be printed as described (a
    // high dynamic range transfer, a profile that is empty, too large or
    // does not fit the picture): the picture prints as stored, and the host
    // says so.
    bool unusable = false;
};

// The colour that H.273 code points describe (a HEIF or AVIF file's nclx
// box): red, green, blue and white as x, y pairs, from the primaries code
// `primariesCode`, and the transfer characteristics code `transfer`. sRGB
// itself and anything left unspecified give no profile; HDR transfers
// (PQ, HLG) are unusable.
FileColour colourFromCodePoints(uint16_t primariesCode, const float xy[8], uint16_t transfer);

}  // namespace velloquin_gdkpixbuf
