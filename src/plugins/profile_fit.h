#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/colour_space.h"

// The colours a picture's samples stand for, as its file stores them.
enum class StoredColours { Grey, Rgb, Cmyk, Other };

// Whether a shipped module hands a file's embedded ICC profile to the host
// with the picture. The host converts RGB pictures through RGB profiles
// only; any other profile (for grey or CMYK samples, or an RGB profile on
// grey or CMYK samples that the module has turned into RGB), an empty one
// and one larger than the host reads are left out, and the picture is told
// as described by a linked profile, so that the host says it was ignored.
inline bool profileFits(const uint8_t* profile, size_t size, StoredColours picture) {
    // An ICC header is 128 bytes; the data colour space is at 16.
    if (!profile || size < 128 || size > vrel::maxProfileBytes) return false;
    return picture == StoredColours::Rgb && std::memcmp(profile + 16, "RGB ", 4) == 0;
}
