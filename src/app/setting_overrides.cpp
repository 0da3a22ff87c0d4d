/*
 * Reads the values of command-line switches and lays them over loaded print settings. The parsers
 * turn text into a value or nothing, so a bad value can be told from a valid zero. applyTo then
 * writes just the overrides that were given and leaves the other settings as loaded, so it has to
 * run after loading.
 */
#include "app/setting_overrides.h"

#include <array>
#include <charconv>

#include "app/text_util.h"
#include "settings/print_settings.h"

namespace app {

namespace {

// In layoutIndex order: the larger count first, as the menu shows them.
constexpr std::array<std::string_view, 7> layoutNames{"1x1", "2x1", "2x2", "4x2", "4x4", "8x4", "8x8"};

}  // namespace

// The position in layoutNames is the result, so reordering the names changes what a layout means:
// "4x2" gives 3, while "2x4" matches nothing.
std::optional<int32_t> parseLayout(std::string_view text) {
    for (size_t index = 0; index < layoutNames.size(); ++index) {
        if (equalsIgnoringCase(text, layoutNames[index])) return static_cast<int32_t>(index);
    }
    return std::nullopt;
}

std::optional<int32_t> parseAlphaMode(std::string_view text) {
    if (equalsIgnoringCase(text, "ignore")) return vrel::AlphaIgnore;
    if (equalsIgnoringCase(text, "white")) return vrel::AlphaOverWhite;
    if (equalsIgnoringCase(text, "black")) return vrel::AlphaOverBlack;
    return std::nullopt;
}

std::optional<vrel::Paper> parsePaper(std::string_view text) {
    struct Name {
        const char* text;
        vrel::Paper paper;
    };
    static constexpr Name names[] = {{"A4", vrel::Paper::A4},         {"A3", vrel::Paper::A3},
                                     {"A5", vrel::Paper::A5},         {"B5", vrel::Paper::B5},
                                     {"Letter", vrel::Paper::Letter}, {"Legal", vrel::Paper::Legal}};
    for (const Name& name : names) {
        if (equalsIgnoringCase(text, name.text)) return name.paper;
    }
    return std::nullopt;
}

// The whole text must be consumed: "12mm" stops at the "m" and is refused. from_chars also takes
// no leading space or plus sign, and reports a number too big for int32_t as an error instead of
// wrapping it.
std::optional<int32_t> parseNumber(std::string_view text, int32_t low, int32_t high) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    if (value < low || value > high) return std::nullopt;
    return value;
}

// The plain bool switches work one way: true forces the setting, false keeps the loaded value.
void SettingOverrides::applyTo(vrel::PrintSettings& settings) const {
    if (layoutIndex) settings.layoutIndex = *layoutIndex;
    if (marginLeftMm) settings.marginLeftMm = *marginLeftMm;
    if (marginRightMm) settings.marginRightMm = *marginRightMm;
    if (marginTopMm) settings.marginTopMm = *marginTopMm;
    if (marginBottomMm) settings.marginBottomMm = *marginBottomMm;
    // Tests that the switch was given, not its value, so a false value still turns captions on and
    // places them off the image.
    if (textOverImage) {
        settings.printFileNames = 1;
        settings.textOverImage = *textOverImage ? 1 : 0;
    }
    if (fontSize) settings.fontSize = *fontSize;
    if (trimImages) settings.trimImages = 1;
    if (noRotate) settings.rotateImages = 0;
    if (alphaMode) settings.alphaMode = *alphaMode;
    if (acceptedFiles) settings.acceptedFiles = *acceptedFiles;
    if (keepAfterPrint) settings.keepAfterPrint = 1;
    // A caption typed for this run is meant to be printed.
    if (captionTemplate) {
        settings.sheet.captionTemplate = *captionTemplate;
        settings.printFileNames = 1;
    }
    if (headerTemplate) settings.sheet.headerTemplate = *headerTemplate;
    if (footerTemplate) settings.sheet.footerTemplate = *footerTemplate;
    if (gapMm) settings.sheet.gapMm = *gapMm;
    if (picturePpi) settings.sheet.picturePpi = *picturePpi;
    if (cutMarks) settings.sheet.cutMarks = true;
    if (sortOrder) settings.sheet.sortOrder = *sortOrder;
}

}  // namespace app
