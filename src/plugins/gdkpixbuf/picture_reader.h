#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "coded_colour.h"
#include "picture_kind.h"
#include "reduced_picture.h"

namespace velloquin_gdkpixbuf {

struct PixbufUnref {
    void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

enum class Outcome {
    Done,
    Unreadable,  // no loader for the kind here
    Damaged,     // the loader failed on the data
    TooLarge,    // refused before decoding: beyond the memory budget
};

// An SVG picture is rendered so that its longer side has this many pixels:
// an A4 page's longer side at 300 dpi.
inline constexpr int32_t svgLongerSide = 3508;

// Whether GdkPixbuf has a loader for the kind on this system.
bool canRead(PictureKind kind);

struct Measurement {
    int32_t width = 0;
    int32_t height = 0;
    int16_t depth = 0;  // bits per pixel as stored
};

// The size the picture is delivered at, as its header tells (an SVG file's
// after scaling), and its depth as stored; nothing is decoded.
Outcome measurePicture(PictureKind kind, const uint8_t* data, size_t length, Measurement& measurement);

// The picture in 8-bit RGB or RGBA, turned as its embedded orientation
// says, and what the file says of its colours. With a `wanted` size of 0 x 0
// it is the whole picture, in `picture`; otherwise it may be smaller, as
// long as it keeps at least `wanted` pixels across and down (or all of a
// side that is shorter), in `picture` or in `reduced`: an SVG drawing is
// rendered at that size, a WebP photo reduced by libwebp as it is decoded, a
// HEIF photo decoded by libheif and reduced by whole pixel blocks, anything
// else decoded by GdkPixbuf and reduced so. The colour is the ICC profile that the
// loader found, or for HEIF and AVIF the file's profile or one made from its
// nclx code points; a profile that does not fit the picture (profile_fit.h),
// or that libpng dropped, is told unusable. The memory budget is checked on the
// size the loader reports before it allocates the picture (for HEIF and AVIF,
// whose loaders decode first, on the size in the file's boxes).
Outcome readPicture(PictureKind kind, const uint8_t* data, size_t length, Size wanted, Pixbuf& picture,
                    ReducedPicture& reduced, FileColour& colour);

}  // namespace velloquin_gdkpixbuf
