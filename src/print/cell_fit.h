#pragma once

#include <cstdint>
#include <utility>

#include "print/print_device.h"

namespace vrel {

class Image;

// How a picture fills one cell's image area: where it lands on the page,
// which of its pixels it shows, and how many pixels the device is handed.
struct CellFit {
    Rect destination;  // on the page
    Rect source;       // the part shown, in the pixels as they lie
    ImageTurn turn = ImageTurn::None;
    // The part shown, reduced: never more pixels than the destination has,
    // counted as the pixels lie.
    int32_t handedWidth = 0;
    int32_t handedHeight = 0;
};

// The pixels, across and down as they lie, that a device is handed of
// `source` drawn onto `destination` turned as `turn` says: the device
// enlarges, so never more than the destination has, nor more than `limit`
// allows.
std::pair<int32_t, int32_t> handedSize(const Rect& source, const Rect& destination, ImageTurn turn,
                                       const PictureLimit& limit);

// The fit of `image` into `imageArea` of a dpiX x dpiY device, filling it
// when `trim`. Placed by the whole picture's size: pixels decoded reduced
// have sides rounded to whole pixels, which would bend its proportions and
// could even tip its orientation. A picture fitted ahead shows all its
// pixels. Needs an image with pixels and an area and resolutions of at
// least 1.
CellFit fitInCell(const Image& image, const Rect& imageArea, int32_t dpiX, int32_t dpiY, bool trim,
                  const PictureLimit& limit);

// Replaces `image` by the part that `fit` shows, reduced to the handed size
// in 32 bits whose alpha bytes are all 255, and marks it as fitted to
// `imageArea`'s size: the device then takes its pixels as they are. A
// picture the reduction cannot take, or no memory for it, leaves the image
// as it was, to be reduced as it is drawn.
void fitAhead(Image& image, const Rect& imageArea, const CellFit& fit);

}  // namespace vrel
