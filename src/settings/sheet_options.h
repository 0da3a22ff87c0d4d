#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vrel/file.h"

namespace vrel {

// The order in which the list holds, shows and prints its files.
enum class SortOrder : int32_t {
    Given = 0,     // as registered
    Name = 1,      // by file name, as folders are walked; ties by full path
    Date = 2,      // by the date taken (EXIF), else the modification time
    Modified = 3,  // by the modification time
};

// What the sheet shows beyond the pictures: kept beside velloquin.dat in a
// text file of its own, so that file keeps its format. At these defaults
// every page is laid out and printed as without them.
struct SheetOptions {
    static constexpr const char* defaultCaption = "{name}";
    static constexpr int32_t maxGapMm = 30;
    // Pictures are handed to the printer at most this finely: 300 is what
    // photo prints are made at, and spools stay small.
    static constexpr int32_t defaultPicturePpi = 300;
    static constexpr int32_t minPicturePpi = 72;
    static constexpr int32_t maxPicturePpi = 1200;

    std::string captionTemplate = defaultCaption;  // when captions are on
    std::string headerTemplate;                    // empty: no header, and no space taken
    std::string footerTemplate;
    int32_t gapMm = 0;  // between cells
    bool cutMarks = false;
    SortOrder sortOrder = SortOrder::Given;
    int32_t picturePpi = defaultPicturePpi;  // pixels per inch of the page

    // Every value one that the file and the command line accept.
    bool isValid() const;
    friend bool operator==(const SheetOptions&, const SheetOptions&) = default;
};

// given, name, date or modified, in any letter case.
std::optional<SortOrder> parseSortOrder(std::string_view text);
std::string_view sortOrderName(SortOrder order);
// A picture resolution written in decimal digits, 72 to 1200.
std::optional<int32_t> parsePicturePpi(std::string_view text);

inline constexpr const char* sheetOptionsFileName = "velloquin-sheet.ini";

// velloquin-sheet.ini in the folder of the settings file.
File sheetOptionsFile();

// The options a text of "key = value" lines gives: each known key with a
// good value sets its option; an unknown key, a bad value or a line of no
// sense costs only itself.
SheetOptions parseSheetOptions(std::string_view text);
// The text that parses back to `options`, one key a line.
std::string formatSheetOptions(const SheetOptions& options);

// The options of the file at `path`: the defaults where the file is missing
// or silent; nothing when it is there but could not be read (the system
// refused it). Called under the settings lock, as the settings file is read.
std::optional<SheetOptions> loadSheetOptions(const std::string& path);
// Replaces the file at `path` as a whole, under the settings file's rules: a
// file the user made read-only stays, and a failed write leaves the old file.
// Throws StreamError when writing fails.
void saveSheetOptions(const SheetOptions& options, const std::string& path);

}  // namespace vrel
