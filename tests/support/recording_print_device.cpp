/*
 * Turns the calls a printing client makes into lines of text in a recording that outlives the
 * device, and lets a test choose what a given call returns. The overrides here go through
 * record(), which logs first and looks up the failure afterwards, so a call that fails still shows
 * in the log. A picture travels from prepareImage to stretchImage as a RecordedImage, which
 * carries only the stored height needed to work out turned coordinates. The font and background
 * mode are kept just to hand back the previous setting.
 */
#include "support/recording_print_device.h"

#include <algorithm>

#include "image/image.h"

namespace vrel {
namespace {

std::string toText(const Rect& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.width) + "," +
           std::to_string(rect.height);
}

std::string toText(const std::optional<CaptionFont>& font) {
    if (!font) return "default";
    return std::to_string(font->height) + "," + std::to_string(font->width) + "," + std::to_string(font->weight) + "," +
           std::to_string(font->charSet) + "," + font->face;
}

std::string toText(BackgroundMode mode) { return mode == BackgroundMode::Opaque ? "opaque" : "transparent"; }

}  // namespace

int32_t PrintRecording::count(const std::string& line) const {
    // Whole lines are compared, so "startPage()" is counted but "startPage" matches nothing.
    return static_cast<int32_t>(std::count(calls.begin(), calls.end(), line));
}

int32_t RecordingPrintDevice::record(const std::string& name, const std::string& line) {
    recording_.calls.push_back(line);
    // A name not seen before starts at 0, so its first call is occurrence 1. With a failure set
    // for {"startPage", 2}, the first startPage returns 1 and the second the chosen code.
    const int32_t occurrence = ++occurrences_[name];
    const auto failure = recording_.failures.find({name, occurrence});
    return failure == recording_.failures.end() ? 1 : failure->second;
}

DeviceCaps RecordingPrintDevice::capabilities() {
    record("capabilities", "capabilities()");
    return caps_;
}

int32_t RecordingPrintDevice::startDocument(const std::string& name) {
    return record("startDocument", "startDocument(" + name + ")");
}

int32_t RecordingPrintDevice::startPage() { return record("startPage", "startPage()"); }

int32_t RecordingPrintDevice::endPage() { return record("endPage", "endPage()"); }

int32_t RecordingPrintDevice::endDocument() { return record("endDocument", "endDocument()"); }

void RecordingPrintDevice::abortDocument() { record("abortDocument", "abortDocument()"); }

std::optional<CaptionFont> RecordingPrintDevice::selectFont(const std::optional<CaptionFont>& font) {
    record("selectFont", "selectFont(" + toText(font) + ")");
    // The old font goes back to the caller, which can select it again later; the first call
    // returns an empty optional, logged as "default" if it is passed back.
    return std::exchange(font_, font);
}

BackgroundMode RecordingPrintDevice::setBackgroundMode(BackgroundMode mode) {
    record("setBackgroundMode", "setBackgroundMode(" + toText(mode) + ")");
    return std::exchange(backgroundMode_, mode);
}

namespace {

struct RecordedImage : DeviceImage {
    explicit RecordedImage(int32_t height) : height(height) {}
    int32_t height;
};

}  // namespace

// Logged as the page shows the picture: a turned one with its sides swapped.
std::unique_ptr<DeviceImage> RecordingPrintDevice::prepareImage(const Image& image) {
    const int32_t shownWidth = image.turnedOnPage ? image.height() : image.width();
    const int32_t shownHeight = image.turnedOnPage ? image.width() : image.height();
    const int32_t result =
        record("prepareImage", "prepareImage(" + std::to_string(shownWidth) + "x" + std::to_string(shownHeight) + "x" +
                                   std::to_string(image.bitCount()) + ")");
    // A chosen code of 0 counts as a failure here, just like a negative one.
    if (result <= 0) return nullptr;
    return std::make_unique<RecordedImage>(image.height());
}

bool RecordingPrintDevice::stretchImage(DeviceImage& image, const Rect& source, const Rect& destination,
                                        ImageTurn turn) {
    if (turn == ImageTurn::None)
        return record("stretchImage", "stretchImage(" + toText(source) + " -> " + toText(destination) + ")") > 0;
    // Turned clockwise, stored row y becomes column height - 1 - y.
    const int32_t height = dynamic_cast<const RecordedImage&>(image).height;
    // With a stored height of 100, source 10,20,30,40 (left, top, width, height) becomes
    // 40,10,40,30: rows 20 to 59 land in columns 79 down to 40, so the left edge is 100 - 20 - 40.
    const Rect shown{height - source.top - source.height, source.left, source.height, source.width};
    return record("stretchImage", "stretchImage(" + toText(shown) + " -> " + toText(destination) + ", turned)") > 0;
}

void RecordingPrintDevice::drawText(const std::string& text, const Rect& box) {
    record("drawText", "drawText(" + text + " | " + toText(box) + ")");
}

}  // namespace vrel

namespace vrel {

void RecordingPrintDevice::fillRect(const Rect& box) { record("fillRect", "fillRect(" + toText(box) + ")"); }

}  // namespace vrel
