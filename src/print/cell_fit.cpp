/*
 * Works out where a picture lands in its cell, which stored pixels it shows and how many the
 * device gets. fitInCell places the picture as seen on the page, maps the part shown back to
 * stored pixels and has handedSize cap the count. fitAhead then uses that fit to swap in the
 * reduced pixels, after which the old fit's source no longer describes the image and fitInCell
 * must be called again.
 */
#include "print/cell_fit.h"

#include <algorithm>
#include <new>
#include <tuple>

#include "image/image.h"
#include "print/area_downsample.h"
#include "print/page_composition.h"
#include "vrel/error.h"

namespace vrel {

std::pair<int32_t, int32_t> handedSize(const Rect& source, const Rect& destination, ImageTurn turn,
                                       const PictureLimit& limit) {
    const bool turned = turn == ImageTurn::QuarterClockwise;
    // The limit works on page axes, so it is applied before the turn swaps them. If it leaves a
    // 600 x 800 destination alone, a turned 4000 x 3000 source is handed as 800 x 600.
    const int32_t across = limit.across(destination.width);
    const int32_t down = limit.down(destination.height);
    return {std::min(source.width, turned ? down : across), std::min(source.height, turned ? across : down)};
}

CellFit fitInCell(const Image& image, const Rect& imageArea, int32_t dpiX, int32_t dpiY, bool trim,
                  const PictureLimit& limit) {
    // A picture turned on the page is placed as it is shown, and its part
    // is then found in its pixels as they lie.
    const bool turned = image.turnedOnPage;
    const int32_t fullWidth = turned ? image.pictureHeight() : image.pictureWidth();
    const int32_t fullHeight = turned ? image.pictureWidth() : image.pictureHeight();
    const Placement placement = placeImage(fullWidth, fullHeight, imageArea, dpiX, dpiY, trim);
    CellFit fit;
    fit.destination = placement.destination;
    fit.turn = turned ? ImageTurn::QuarterClockwise : ImageTurn::None;
    // Fitted ahead, its pixels are the part shown; for an area of another
    // size (a pixel of rounding apart) they are as near as it gets.
    if (image.fittedAreaWidth > 0) {
        fit.source = Rect{0, 0, image.width(), image.height()};
    } else {
        const int32_t pixelWidth = turned ? image.height() : image.width();
        const int32_t pixelHeight = turned ? image.width() : image.height();
        // Turned, with 30 stored rows, a shown left of 5 and width of 10 give a stored top of 30 -
        // 5 - 10 = 15: rows 15 to 24 become columns 14 down to 5.
        const Rect shown = reducedPart(placement.source, fullWidth, fullHeight, pixelWidth, pixelHeight);
        // Turned clockwise, stored row y became column height - 1 - y.
        fit.source =
            turned ? Rect{shown.top, image.height() - shown.left - shown.width, shown.height, shown.width} : shown;
    }
    std::tie(fit.handedWidth, fit.handedHeight) = handedSize(fit.source, fit.destination, fit.turn, limit);
    return fit;
}

void fitAhead(Image& image, const Rect& imageArea, const CellFit& fit) {
    const int32_t bitCount = image.bitCount();
    if (bitCount != 24 && bitCount != 32) return;
    if (fit.handedWidth < 1 || fit.handedHeight < 1) return;
    try {
        BitmapInfoHeader header;
        header.biSize = sizeof header;
        header.biWidth = fit.handedWidth;
        // A negative height means top-down rows, the order in which the reduction writes them.
        header.biHeight = -fit.handedHeight;
        header.biPlanes = 1;
        header.biBitCount = 32;
        Image fitted(&header, nullptr);
        if (!downsampleArea(image, fit.source, fit.handedWidth, fit.handedHeight, fitted.bits, fitted.stride,
                            OutputPixels::Rgb32))
            return;
        fitted.lossyCompressionAllowed = image.lossyCompressionAllowed;
        fitted.chromaAcross = image.chromaAcross;
        fitted.chromaDown = image.chromaDown;
        fitted.fullWidth = image.pictureWidth();
        fitted.fullHeight = image.pictureHeight();
        fitted.turnedOnPage = image.turnedOnPage;
        fitted.colourSpace = image.colourSpace;
        // A width above zero is what makes fitInCell take all the pixels as the source.
        fitted.fittedAreaWidth = imageArea.width;
        fitted.fittedAreaHeight = imageArea.height;
        // Swapping last keeps the image untouched on every earlier return or exception.
        image.swap(fitted);
    } catch (const std::bad_alloc&) {
    } catch (const ImageError&) {
    }
}

}  // namespace vrel
