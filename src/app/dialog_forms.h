#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "settings/sheet_options.h"
#include "vrel/message.h"

namespace vrel {
struct PrintSettings;
}

namespace app {

class FileList;

// The settings dialogs without their widgets: each form is filled from the
// settings when its dialog opens and writes them back only on OK ("決定").

// File-name captions: whether to print them, their size, over or under the picture.
struct CaptionForm {
    static constexpr int32_t fontSizeItems = 16;  // "1" … "16"

    bool printFileNames = false;
    bool textOverImage = false;
    int32_t fontSizeItem = 0;  // selected item: size − 1

    static CaptionForm from(const vrel::PrintSettings& settings);
    // The size list, its label and the overlay box are usable only while captions are printed.
    bool detailsEnabled() const { return printFileNames; }
    // The overlay flag is stored even while its box is disabled, so its last state is kept.
    void applyTo(vrel::PrintSettings& settings) const;
};

// The patterns that pick files from folders.
struct AcceptedFilesForm {
    // Characters the text field takes.
    static constexpr int32_t maxCharacters = 259;

    std::string text;

    static AcceptedFilesForm from(const vrel::PrintSettings& settings);
    // The combo box's ready-made choices.
    static const std::vector<std::string>& choices();
    // Trimmed; blank becomes "*.*"; cut to what the settings file can hold.
    void applyTo(vrel::PrintSettings& settings) const;

    // What the field takes as it is typed: the first character of `text`
    // that the settings file's code page cannot hold ("?" in its place would
    // be a wildcard of another meaning), if any.
    static std::optional<std::string> unstorableCharacter(const std::string& text);
    // Whether `text` fits the settings file whole, in its code page's bytes.
    static bool fitsStored(const std::string& text);
};

// The four margins in millimetres, 0 … 30 each.
struct MarginsForm {
    enum Margin { Top, Bottom, Left, Right };
    static constexpr int32_t minimum = 0;
    static constexpr int32_t maximum = 30;
    // Digits the fields take.
    static constexpr int32_t maxDigits = 2;

    std::array<int32_t, 4> values{};

    static MarginsForm from(const vrel::PrintSettings& settings);
    // A typed text: a number within the range moves the value; anything else
    // (empty, out of range, not a number) keeps the last valid one.
    void type(Margin margin, const std::string& text);
    // A spin step; stops at the ends of the range.
    void step(Margin margin, int32_t steps);
    void applyTo(vrel::PrintSettings& settings) const;
};

// How transparency is flattened: one of three choices.
struct AlphaForm {
    static constexpr int32_t noChoice = -1;

    int32_t selected = noChoice;  // the alpha mode whose button is on, or none

    static AlphaForm from(const vrel::PrintSettings& settings);
    // With no button on, the setting stays as it was.
    void applyTo(vrel::PrintSettings& settings) const;
};

// What the sheet shows besides the pictures: the caption, header and footer
// templates, the gap and the cut marks. A template is refused as it is
// typed, and the dialog closes with OK only while none is.
struct SheetOptionsForm {
    enum Line { Caption, Header, Footer };
    static constexpr int32_t minimumGap = 0;
    static constexpr int32_t maximumGap = 30;

    std::array<std::string, 3> templates;
    int32_t gapMm = 0;
    bool cutMarks = false;
    int32_t picturePpi = vrel::SheetOptions::defaultPicturePpi;

    static SheetOptionsForm from(const vrel::PrintSettings& settings);
    // Why the template of `line` cannot be used, if it cannot.
    std::optional<vrel::Message> problem(Line line) const;
    bool acceptable() const;
    // Only when acceptable.
    void applyTo(vrel::PrintSettings& settings) const;

    // The caption the template gives entry `row` of `list` (read from its
    // file as a job would read it), numbered as if every entry before it
    // prints; a refusal instead while the template cannot be used. Nothing
    // for a row that is not there.
    std::optional<std::variant<std::string, vrel::Message>> captionExample(const FileList& list, size_t row,
                                                                           const vrel::PrintSettings& settings) const;
};

}  // namespace app
