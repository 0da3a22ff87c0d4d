#pragma once

#include <cstdint>
#include <vector>

#include "loaders/image_loader.h"
#include "print/print_device.h"

namespace vrel {
class Image;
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

    // Reduces a prepared picture to what cell `cell` of the run shows of it,
    // as the device takes it; the printer then only hands it over. Left as
    // it was for a device that reduces pictures otherwise, or where the
    // reduction cannot take it.
    void fitToCell(vrel::Image& image, int64_t cell) const;
    // Whether a prepared picture may be drawn in cell `cell`: it was not
    // fitted ahead, or fitted to an area of that cell's size.
    bool suits(const vrel::Image& image, int64_t cell) const;

private:
    const vrel::Rect& imageAreaOf(int64_t cell) const;

    bool rotate_;
    bool cellIsPortrait_;
    bool fitAhead_;
    bool trim_;
    int32_t dpiX_;
    int32_t dpiY_;
    vrel::PictureLimit pictureLimit_;
    vrel::Rect largestImageArea_;
    // Every page's, cell by cell.
    std::vector<vrel::Rect> imageAreas_;
};

}  // namespace app
