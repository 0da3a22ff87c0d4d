#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "print/print_device.h"

namespace vrel {

// What a RecordingPrintDevice did, kept by its owner so that it outlives the
// device (a Printer deletes its device).
struct PrintRecording {
    // One line per call: "startPage()", "stretchImage(0,0,4,4 -> 250,0,500,500)".
    std::vector<std::string> calls;
    // Which call fails: the call's name and its 1-based occurrence, mapped to
    // the spooler code it returns. A failing prepareImage returns no image.
    std::map<std::pair<std::string, int32_t>, int32_t> failures;

    // The device says the job it ended is held in a paused queue.
    bool jobHeld = false;
    // The device takes pictures fitted ahead, as the Qt devices do.
    bool takesFittedPictures = false;

    void failCall(const std::string& name, int32_t occurrence, int32_t code) { failures[{name, occurrence}] = code; }
    int32_t count(const std::string& line) const;
};

// A device that draws nothing and logs every call with its arguments.
class RecordingPrintDevice : public PrintDevice {
public:
    RecordingPrintDevice(PrintRecording& recording, const DeviceCaps& caps) : recording_(recording), caps_(caps) {}

    DeviceCaps capabilities() override;
    int32_t startDocument(const std::string& name) override;
    int32_t startPage() override;
    int32_t endPage() override;
    int32_t endDocument() override;
    void abortDocument() override;
    std::optional<CaptionFont> selectFont(const std::optional<CaptionFont>& font) override;
    BackgroundMode setBackgroundMode(BackgroundMode mode) override;
    std::unique_ptr<DeviceImage> prepareImage(const Image& image) override;
    // Logged as the page shows it: a turned picture's source in its turned
    // pixels, with ", turned" after the destination.
    bool stretchImage(DeviceImage& image, const Rect& source, const Rect& destination, ImageTurn turn) override;
    void drawText(const std::string& text, const Rect& box) override;
    void fillRect(const Rect& box) override;

    bool jobHeld() const override { return recording_.jobHeld; }
    bool takesFittedPictures() const override { return recording_.takesFittedPictures; }

private:
    // Logs `line` and returns the code chosen for this occurrence of `name`, or 1.
    int32_t record(const std::string& name, const std::string& line);

    PrintRecording& recording_;
    DeviceCaps caps_;
    std::map<std::string, int32_t> occurrences_;
    std::optional<CaptionFont> font_;
    BackgroundMode backgroundMode_ = BackgroundMode::Opaque;
};

}  // namespace vrel
