#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "print/paper.h"
#include "settings/sheet_options.h"

namespace vrel {
struct PrintSettings;
}

namespace app {

// Settings given on the command line for one run; they are applied over the
// loaded settings and never saved.
struct SettingOverrides {
    std::optional<int32_t> layoutIndex;
    std::optional<int32_t> marginLeftMm;
    std::optional<int32_t> marginRightMm;
    std::optional<int32_t> marginTopMm;
    std::optional<int32_t> marginBottomMm;
    std::optional<bool> textOverImage;  // set by --captions, which also turns captions on
    std::optional<int32_t> fontSize;
    bool trimImages = false;
    bool noRotate = false;
    std::optional<int32_t> alphaMode;
    std::optional<std::string> acceptedFiles;
    bool keepAfterPrint = false;
    std::optional<std::string> captionTemplate;  // a template that parses; turns captions on
    std::optional<std::string> headerTemplate;
    std::optional<std::string> footerTemplate;
    std::optional<int32_t> gapMm;
    bool cutMarks = false;
    std::optional<vrel::SortOrder> sortOrder;
    std::optional<int32_t> picturePpi;

    void applyTo(vrel::PrintSettings& settings) const;
};

// Value parsers for the override switches; each returns nothing for a bad value.
std::optional<int32_t> parseLayout(std::string_view text);
std::optional<int32_t> parseAlphaMode(std::string_view text);
// A4, A3, A5, B5, Letter or Legal, in any letter case.
std::optional<vrel::Paper> parsePaper(std::string_view text);
// A whole decimal number within [low, high].
std::optional<int32_t> parseNumber(std::string_view text, int32_t low, int32_t high);

}  // namespace app
