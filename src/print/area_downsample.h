#pragma once

#include <cstddef>
#include <cstdint>

#include "print/print_device.h"

namespace vrel {

class Image;

// Reduces the `source` rectangle of an 8-, 24- or 32-bit image to
// outWidth x outHeight pixels, each the exact area-weighted mean of the source
// pixels it covers, written as red, green, blue bytes with rows `outStride`
// apart. Alpha is ignored; palette indices beyond the palette read as black.
// The output is never larger than the rectangle: enlarging is the device's
// job. Returns false, writing nothing, when the image has no pixels or the
// sizes do not fit these rules.
bool downsampleArea(const Image& image, const Rect& source, int32_t outWidth, int32_t outHeight,
                    uint8_t* out, ptrdiff_t outStride);

}  // namespace vrel
