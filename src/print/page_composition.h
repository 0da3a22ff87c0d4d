#pragma once

#include <cstdint>

#include "print/print_device.h"

namespace vrel {

// Where an image goes on the sheet: which part of the picture, onto which
// device rectangle.
struct Placement {
    Rect source;
    Rect destination;
};

// Cell (column, row) of a grid that splits `area` into columns x rows cells
// with gapX and gapY device pixels between neighbours; without gaps they
// share their edges exactly. Needs columns, rows >= 1 and the gaps leaving
// room.
Rect cellRect(const Rect& area, int32_t columns, int32_t rows, int32_t column, int32_t row, int32_t gapX = 0,
              int32_t gapY = 0);

// Scales a width x height picture of square pixels into `area`, keeping its
// physical proportions on a device of dpiX x dpiY: centred inside the area,
// or with `trim` filling it and cutting the excess equally off both sides.
// Needs every size and resolution >= 1.
Placement placeImage(int32_t width, int32_t height, const Rect& area, int32_t dpiX, int32_t dpiY, bool trim);

// The rectangle of a picture's reduced pixels (pixelWidth x pixelHeight)
// that shows `part` of the whole fullWidth x fullHeight picture: its edges
// rounded to the nearest pixel, at least one pixel each way. Needs every
// size >= 1 and `part` inside the whole picture.
Rect reducedPart(const Rect& part, int32_t fullWidth, int32_t fullHeight, int32_t pixelWidth, int32_t pixelHeight);

}  // namespace vrel
