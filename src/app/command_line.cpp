/*
 * Turns the process arguments into the fields of a CommandLine, throwing CommandLineError at the
 * first bad switch. parse walks the arguments, strips the dashes and hands each one to ParseParam,
 * which splits a switch at its first "=" and fills a field or an entry of overrides. A name that
 * ParseParam does not know is reported back through unknownSwitch_, which parse clears before each
 * switch and reads after it. Fields are filled along the way, so those set before an exception
 * stay set.
 */
#include "app/command_line.h"

#include <string_view>
#include <variant>

#include "app/messages.h"
#include "app/text_util.h"
#include "settings/sheet_template.h"

namespace app {

namespace {

// Both views point into the text given to splitSwitch, so that text must outlive the Switch. No
// value and an empty value are kept apart: "trim" has none, "header=" has an empty one.
struct Switch {
    std::string_view name;
    std::optional<std::string_view> value;  // after the first "="
};

// Only the first "=" divides, so a value may hold more of them: "output=a=b.pdf" gives the name
// "output" and the value "a=b.pdf".
Switch splitSwitch(std::string_view text) {
    size_t equals = text.find('=');
    if (equals == std::string_view::npos) return {text, std::nullopt};
    return {text.substr(0, equals), text.substr(equals + 1)};
}

// The switches that a print, a preview or a list takes, and the window does not.
bool isOneRunSwitch(std::string_view name) {
    // A new switch of this sort must be added here as well as in ParseParam; otherwise it takes
    // effect, but parse does not list it in oneRunSwitches.
    for (std::string_view oneRun :
         {"output", "paper", "printer", "layout", "margins", "captions", "font-size", "trim", "no-rotate", "alpha",
          "accept", "keep", "caption-text", "header", "footer", "gap", "cut-marks", "sort", "picture-ppi"}) {
        if (equalsIgnoringCase(name, oneRun)) return true;
    }
    return false;
}

[[noreturn]] void fail(std::string_view name, MessageId problem) {
    throw CommandLineError(Message(problem, {std::string(name)}));
}

// Refuses "--paper" and "--paper=" alike. The returned view still points into the switch's text,
// so callers copy what they keep.
std::string_view requireValue(const Switch& item) {
    if (!item.value || item.value->empty()) fail(item.name, MessageId::SwitchNeedsValue);
    return *item.value;
}

void requireNoValue(const Switch& item) {
    if (item.value) fail(item.name, MessageId::SwitchTakesNoValue);
}

// The values come in the order left, right, top, bottom, and nothing is stored until all four have
// passed.
void parseMargins(const Switch& item, SettingOverrides& overrides) {
    std::string_view rest = requireValue(item);
    std::optional<int32_t> values[4];
    for (int index = 0; index < 4; ++index) {
        size_t comma = rest.find(',');
        std::string_view part = rest.substr(0, comma);
        values[index] = parseNumber(part, 0, 30);
        if (!values[index]) fail(item.name, MessageId::SwitchMargins);
        bool last = index == 3;
        // Exactly three commas: "5,5,10" has none at index 2, where one is due, and "5,5,10,10,3"
        // still has one at index 3, where none may be.
        if ((comma == std::string_view::npos) != last) fail(item.name, MessageId::SwitchMargins);
        if (!last) rest = rest.substr(comma + 1);
    }
    overrides.marginLeftMm = values[0];
    overrides.marginRightMm = values[1];
    overrides.marginTopMm = values[2];
    overrides.marginBottomMm = values[3];
}

// A template, refused where it is typed rather than printed raw. An empty
// header or footer is none; an empty caption is a caption of nothing.
std::string parseTemplateSwitch(const Switch& item, vrel::TemplateUse use) {
    // Not requireValue, which would refuse the empty text that means no header or footer.
    if (!item.value) fail(item.name, MessageId::SwitchNeedsValue);
    std::variant<vrel::SheetTemplate, Message> parsed =
        vrel::parseTemplate(*item.value, use, "--" + std::string(item.name) + ": ");
    if (const Message* refusal = std::get_if<Message>(&parsed)) throw CommandLineError(*refusal);
    return std::string(*item.value);
}

}  // namespace

// When a switch with a value is given twice, the later value replaces the earlier one.
void CommandLine::ParseParam(const std::string& text, bool isSwitch, bool) {
    if (!isSwitch) {
        filePaths.push_back(text);
        return;
    }
    Switch item = splitSwitch(text);
    auto is = [&](std::string_view name) { return equalsIgnoringCase(item.name, name); };
    if (is("direct")) {
        // Only the bare word: "direct=no" is some other, unknown switch.
        if (!item.value) {
            directMode = true;
        } else {
            unknownSwitch_ = true;
        }
    } else if (is("output")) {
        outputFile = std::string(requireValue(item));
    } else if (is("paper")) {
        std::optional<vrel::Paper> chosen = parsePaper(requireValue(item));
        if (!chosen) fail(item.name, MessageId::SwitchPaper);
        paper = *chosen;
    } else if (is("printer")) {
        printerName = std::string(requireValue(item));
    } else if (is("list")) {
        requireNoValue(item);
        listOnly = true;
    } else if (is("preview")) {
        requireNoValue(item);
        previewOnly = true;
    } else if (is("help")) {
        showHelp = true;
    } else if (is("version")) {
        showVersion = true;
    } else if (is("layout")) {
        overrides.layoutIndex = parseLayout(requireValue(item));
        if (!overrides.layoutIndex) fail(item.name, MessageId::SwitchLayout);
    } else if (is("margins")) {
        parseMargins(item, overrides);
    } else if (is("captions")) {
        // A bare "--captions" means under, but "--captions=" has an empty value, which matches
        // neither word and is refused.
        std::string_view place = item.value ? *item.value : "under";
        if (equalsIgnoringCase(place, "under")) {
            overrides.textOverImage = false;
        } else if (equalsIgnoringCase(place, "over")) {
            overrides.textOverImage = true;
        } else {
            fail(item.name, MessageId::SwitchCaptions);
        }
    } else if (is("font-size")) {
        overrides.fontSize = parseNumber(requireValue(item), 1, 16);
        if (!overrides.fontSize) fail(item.name, MessageId::SwitchFontSize);
    } else if (is("trim")) {
        requireNoValue(item);
        overrides.trimImages = true;
    } else if (is("no-rotate")) {
        requireNoValue(item);
        overrides.noRotate = true;
    } else if (is("alpha")) {
        overrides.alphaMode = parseAlphaMode(requireValue(item));
        if (!overrides.alphaMode) fail(item.name, MessageId::SwitchAlpha);
    } else if (is("accept")) {
        // Blank means every file, as in the accepted-files dialog.
        const std::string_view patterns = requireValue(item);
        // requireValue has already refused an empty text, so blank here means at least one space,
        // tab or line end: a single space becomes "*.*".
        const bool blank = patterns.find_first_not_of(" \t\r\n") == std::string_view::npos;
        overrides.acceptedFiles = blank ? std::string("*.*") : std::string(patterns);
    } else if (is("keep")) {
        requireNoValue(item);
        overrides.keepAfterPrint = true;
    } else if (is("caption-text")) {
        overrides.captionTemplate = parseTemplateSwitch(item, vrel::TemplateUse::Caption);
    } else if (is("header")) {
        overrides.headerTemplate = parseTemplateSwitch(item, vrel::TemplateUse::PageLine);
    } else if (is("footer")) {
        overrides.footerTemplate = parseTemplateSwitch(item, vrel::TemplateUse::PageLine);
    } else if (is("gap")) {
        overrides.gapMm = parseNumber(requireValue(item), 0, vrel::SheetOptions::maxGapMm);
        if (!overrides.gapMm) fail(item.name, MessageId::SwitchGap);
    } else if (is("cut-marks")) {
        requireNoValue(item);
        overrides.cutMarks = true;
    } else if (is("sort")) {
        overrides.sortOrder = vrel::parseSortOrder(requireValue(item));
        if (!overrides.sortOrder) fail(item.name, MessageId::SwitchSort);
    } else if (is("picture-ppi")) {
        overrides.picturePpi =
            parseNumber(requireValue(item), vrel::SheetOptions::minPicturePpi, vrel::SheetOptions::maxPicturePpi);
        if (!overrides.picturePpi) fail(item.name, MessageId::SwitchPicturePpi);
    } else {
        unknownSwitch_ = true;
    }
}

void CommandLine::parse(int argc, const char* const* argv) {
    bool switchesEnded = false;
    for (int index = 1; index < argc; ++index) {
        std::string_view argument = argv[index];
        bool isLast = index + 1 == argc;
        // Only the first "--" ends the switches; a second one is taken as a path.
        if (!switchesEnded && argument == "--") {
            switchesEnded = true;
        } else if (!switchesEnded && argument.starts_with("-")) {
            unknownSwitch_ = false;
            // One dash or two make no difference: "-trim" and "--trim" both leave "trim". A lone
            // "-" leaves an empty name, which counts as unknown. The string is a named local
            // because splitSwitch below returns views into it.
            const std::string text(argument.substr(argument.starts_with("--") ? 2 : 1));
            ParseParam(text, true, isLast);
            if (unknownSwitch_) {
                ignoredSwitches.emplace_back(argument);
            } else if (isOneRunSwitch(splitSwitch(text).name)) {
                oneRunSwitches.emplace_back(argument);
            }
        } else {
            ParseParam(std::string(argument), false, isLast);
        }
    }
    // Checked after the loop, since the two switches may come in either order. Calling ParseParam
    // directly does not make this check.
    if (outputFile && printerName) throw CommandLineError(Message(MessageId::OutputWithPrinter));
}

Message helpText() { return Message(MessageId::Usage); }

}  // namespace app
