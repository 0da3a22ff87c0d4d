#pragma once

#include <cstddef>
#include <cstdint>

#include "reduced_picture.h"

namespace velloquin_gdkpixbuf {

// A HEIF file's primary picture decoded by libheif (turned and mirrored as
// its boxes say) and reduced by the largest whole factor that keeps
// `wanted`; false when libheif cannot decode it. The caller has held its
// size to the memory budget.
bool decodeHeifReduced(const uint8_t* data, size_t length, Size wanted, ReducedPicture& picture);

}  // namespace velloquin_gdkpixbuf
