#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vrel {

class Image;

// A rectangle as left, top, width, height: device pixels on the sheet, image
// pixels in a source picture.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// What the device reports about its printable area.
struct DeviceCaps {
    int32_t printableWidth = 0;  // device pixels
    int32_t printableHeight = 0;
    int32_t dpiX = 0;  // device pixels per inch across
    int32_t dpiY = 0;  // and down
};

// The caption font as the printer asks for it. A negative height is a
// character height (the ascent of the letters without internal leading).
struct CaptionFont {
    int32_t height = 0;
    int32_t width = 0;  // average half-width character width
    int32_t weight = 400;
    int32_t charSet = 128;  // Shift-JIS
    std::string face;

    friend bool operator==(const CaptionFont&, const CaptionFont&) = default;
};

enum class BackgroundMode : int32_t { Transparent = 1, Opaque = 2 };

// Results of the spooler calls: above 0 succeeds, 0 or below fails.
enum SpoolerCode : int32_t {
    SpoolerGeneralFailure = -1,
    SpoolerAppAbort = -2,
    SpoolerUserAbort = -3,
    SpoolerOutOfDisk = -4,
    SpoolerOutOfMemory = -5,
};

// The spooler code for a system error number met while writing a document.
inline int32_t spoolerCodeFromErrno(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT: return SpoolerOutOfDisk;
    case ENOMEM: return SpoolerOutOfMemory;
    default: return SpoolerGeneralFailure;
    }
}

// How finely pictures are handed to a dpiX x dpiY device: at most
// `pixelsPerInch` of the page (0: as finely as the device prints). Text and
// lines are drawn at the device's own resolution whatever it says.
struct PictureLimit {
    int32_t pixelsPerInch = 0;
    int32_t dpiX = 0;
    int32_t dpiY = 0;

    // The most pixels a picture may have over `devicePixels` across, or down.
    int32_t across(int32_t devicePixels) const { return limited(devicePixels, dpiX); }
    int32_t down(int32_t devicePixels) const { return limited(devicePixels, dpiY); }

private:
    int32_t limited(int32_t devicePixels, int32_t dpi) const {
        if (pixelsPerInch <= 0 || dpi <= pixelsPerInch) return devicePixels;
        // Rounded down: never finer than asked.
        return static_cast<int32_t>(std::max<int64_t>(1, int64_t{devicePixels} * pixelsPerInch / dpi));
    }
};

// How a picture is turned as it is drawn.
enum class ImageTurn { None, QuarterClockwise };

// An image made ready for drawing on one device; released after the image is drawn.
class DeviceImage {
public:
    virtual ~DeviceImage() = default;
};

// The operations of a printing device that the printer and page composition
// rely on. All lengths are device pixels.
class PrintDevice {
public:
    virtual ~PrintDevice() = default;

    virtual DeviceCaps capabilities() = 0;

    // Return the spooler result: above 0 on success.
    virtual int32_t startDocument(const std::string& name) = 0;
    virtual int32_t startPage() = 0;
    virtual int32_t endPage() = 0;
    // Submits the document; a failure means nothing usable reached the printer.
    virtual int32_t endDocument() = 0;
    // Throws away the document; nothing of it is submitted.
    virtual void abortDocument() = 0;

    // Selects `font` (none: the device's own) and returns the one it replaces.
    virtual std::optional<CaptionFont> selectFont(const std::optional<CaptionFont>& font) = 0;
    // Sets the mode for the space behind text and returns the previous one.
    virtual BackgroundMode setBackgroundMode(BackgroundMode mode) = 0;

    // Null when the image cannot be made ready for this device.
    virtual std::unique_ptr<DeviceImage> prepareImage(const Image& image) = 0;
    // Scales `source` of the prepared image onto `destination`, turned as
    // `turn` says (the source in the pixels as they lie, the destination on
    // the page); an empty rectangle draws nothing. False when the picture
    // could not be drawn (no memory for its reduction): its cell stays blank.
    virtual bool stretchImage(DeviceImage& image, const Rect& source, const Rect& destination, ImageTurn turn) = 0;
    // The device reduces each picture to the size a cell's fit hands it
    // (see CellFit): pictures fitted ahead reach it as they are.
    virtual bool takesFittedPictures() const { return false; }
    // How finely pictures are handed over from now on.
    virtual void setPictureLimit(const PictureLimit&) {}
    // One line in the selected font, centred both ways in `box`, clipped to
    // it and cut with a trailing ellipsis when too wide; "&" prints as itself.
    virtual void drawText(const std::string& text, const Rect& box) = 0;
    // Fills `box` with solid black: cut marks are thin boxes.
    virtual void fillRect(const Rect& box) = 0;

    // What the system said about the last failed call, with the file it
    // concerns ("PATH: reason"); empty when there is nothing to add.
    virtual std::string failureDetail() const { return {}; }
    // After a document was ended: the print server took the job but holds it
    // (its queue is paused). Whoever printed it says so, whatever started it.
    virtual bool jobHeld() const { return false; }
};

}  // namespace vrel
