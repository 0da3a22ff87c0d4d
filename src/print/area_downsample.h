#pragma once

#include <cstddef>
#include <cstdint>

#include "print/print_device.h"

namespace vrel {

class Image;

// How the reduced pixels are written: red, green, blue bytes, or one 32-bit
// word 0xFFRRGGBB in the machine's byte order, which is what Qt's RGB32
// pictures hold.
enum class OutputPixels { Rgb24, Rgb32 };

// Reduces the `source` rectangle of an 8-, 24- or 32-bit image to
// outWidth x outHeight pixels, each the exact area-weighted mean of the source
// pixels it covers, written as `pixels` says with rows `outStride` apart. Alpha is ignored; palette indices beyond the
// palette read as black. The output is never larger than the rectangle: enlarging is the device's job. Returns false,
// writing nothing, when the image has no pixels or the sizes do not fit these rules.
bool downsampleArea(const Image& image, const Rect& source, int32_t outWidth, int32_t outHeight, uint8_t* out,
                    ptrdiff_t outStride, OutputPixels pixels = OutputPixels::Rgb24);

}  // namespace vrel
