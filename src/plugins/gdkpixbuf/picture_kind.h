#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/profile_fit.h"

namespace velloquin_gdkpixbuf {

// The kinds of picture the module reads. TIFF is not one of them: the TIFF
// module reads those, and one reader stays in charge of a format.
enum class PictureKind { None, Png, Jpeg, Bmp, Gif, WebP, Heif, Avif, Svg };

// The kind of the picture whose file starts with `head` (`length` bytes),
// from its signature alone.
PictureKind recognise(const uint8_t* head, size_t length);

// False when a file visibly ends before its format says it does: GdkPixbuf's
// loaders decode what there is of a JPEG, WebP, interlaced PNG or
// run-length BMP and fill the rest without an error. Other kinds, and the
// rows of other PNG and BMP files, are checked as they are decoded.
bool endsWhereItShould(PictureKind kind, const uint8_t* data, size_t length);

// The depth of the picture as stored, in bits per pixel, read from the header
// of a whole file of that kind; 0 when the header does not tell (HEIF and
// AVIF are measured by their own libraries).
int16_t storedDepth(PictureKind kind, const uint8_t* data, size_t length);

// The colours the file's samples stand for: grey or RGB for PNG, grey, RGB
// or CMYK for JPEG (by its frame's components), RGB for every other kind.
StoredColours storedColours(PictureKind kind, const uint8_t* data, size_t length);

// Whether a whole PNG file has an iCCP chunk, which libpng drops without a
// word when it does not fit the picture.
bool pngHasProfileChunk(const uint8_t* data, size_t length);

}  // namespace velloquin_gdkpixbuf
