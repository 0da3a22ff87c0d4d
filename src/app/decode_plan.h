#pragma once

#include <cstdint>

#include "loaders/image_loader.h"
#include "print/print_device.h"

namespace vrel {
class Printer;
struct PrintSettings;
}  // namespace vrel

namespace app {

// What the sheet asks of every picture, worked out once per job from the
// printer's geometry: whether a picture is turned to its cell, and how many
// pixels it needs to show all that the device prints of it. Both are decided
// from the picture's whole size, whatever scale it is then decoded at.
class DecodePlan {
public:
    DecodePlan(const vrel::Printer& printer, const vrel::PrintSettings& settings);

    // Whether a width x height picture is turned a quarter to its cell.
    bool turns(int32_t width, int32_t height) const;

    // The least number of pixels across and down, counted as the picture
    // stands before any turn, that a width x height picture may be decoded
    // at: enough for each device pixel it covers once turned and fitted (or
    // trimmed) into the largest cell of the sheet.
    vrel::PixelSize sufficientSize(int32_t width, int32_t height) const;

private:
    bool rotate_;
    bool cellIsPortrait_;
    bool trim_;
    int32_t dpiX_;
    int32_t dpiY_;
    vrel::Rect largestImageArea_;
};

}  // namespace app
