/*
 * Keeps the sheet options as a text file of "key = value" lines. Loading checks the file, splits
 * its text into lines and lets each line set at most one option, so a bad value costs only its own
 * option. Saving formats the known options and hands the text over to replace the whole file,
 * which drops a user's own comments and unknown keys. The lock is not taken here: PrintSettings
 * holds it around both.
 */
#include "settings/sheet_options.h"

#include <sys/stat.h>

#include <cerrno>
#include <variant>

#include "settings/settings_file.h"
#include "settings/sheet_template.h"
#include "vrel/error.h"
#include "vrel/file_stream.h"
#include "vrel/path.h"

namespace vrel {

namespace {

// Far more than the program ever writes; a larger file is not ours.
constexpr uint32_t largestFile = 1 << 20;

constexpr std::string_view spaces = " \t";

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(spaces);
    if (first == std::string_view::npos) return {};
    // The last position exists because the first was found: in " a b " they are 1 and 3, which
    // gives the three characters "a b".
    return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

// Folds only ASCII letters, whatever the locale; other bytes must match exactly.
bool equalsIgnoringCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    for (size_t i = 0; i < left.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(left[i]) != lower(right[i])) return false;
    }
    return true;
}

// A value as written: bare, or in double quotes with \" and \\ inside.
std::optional<std::string> unquoted(std::string_view value) {
    // A bare value is taken literally, backslashes included; escapes count only inside quotes.
    if (value.empty() || value.front() != '"') return std::string(value);
    if (value.size() < 2 || value.back() != '"') return std::nullopt;
    std::string text;
    const std::string_view inner = value.substr(1, value.size() - 2);
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '"') return std::nullopt;
        if (inner[i] != '\\') {
            text += inner[i];
            continue;
        }
        // In "a\" the last quote is escaped, so the value never ends and is refused.
        if (i + 1 == inner.size() || (inner[i + 1] != '"' && inner[i + 1] != '\\')) return std::nullopt;
        text += inner[++i];
    }
    return text;
}

// Quoted where a bare value would not read back the same.
std::string written(const std::string& value) {
    // The empty test must come first: size() - 1 would wrap round to npos, which find_last_of also
    // returns, and an empty value would be written as a pair of quotes.
    const bool bare = value.empty() || (value.find_first_of(spaces) != 0 &&
                                        value.find_last_of(spaces) != value.size() - 1 && value.front() != '"');
    if (bare) return value;
    std::string text = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
    }
    return text + '"';
}

bool isTemplate(const std::string& text, TemplateUse use) {
    return std::holds_alternative<SheetTemplate>(parseTemplate(text, use));
}

std::optional<bool> parseYesNo(std::string_view text) {
    if (equalsIgnoringCase(text, "yes") || equalsIgnoringCase(text, "true") || text == "1") return true;
    if (equalsIgnoringCase(text, "no") || equalsIgnoringCase(text, "false") || text == "0") return false;
    return std::nullopt;
}

// Decimal digits alone (no sign, no spaces), at most `digits` of them, within [low, high].
std::optional<int32_t> parseDigits(std::string_view text, size_t digits, int32_t low, int32_t high) {
    // The limit on digits also keeps the sum below from overflowing: callers allow at most four,
    // so 9999 is the largest. Leading zeros count, so a gap of "005" is refused.
    if (text.empty() || text.size() > digits) return std::nullopt;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::optional<int32_t> parseGap(std::string_view text) { return parseDigits(text, 2, 0, SheetOptions::maxGapMm); }

}  // namespace

std::optional<int32_t> parsePicturePpi(std::string_view text) {
    return parseDigits(text, 4, SheetOptions::minPicturePpi, SheetOptions::maxPicturePpi);
}

namespace {

// Sets the option that the line names; an unknown key or a line without "=" changes nothing. When
// a key is repeated the last line wins, even with a bad value: "gap = 5" followed by "gap = x"
// ends at the default gap.
void applyLine(SheetOptions& options, std::string_view line) {
    const SheetOptions defaults;
    // Only the first "=" separates, so "header = a=b" has the value "a=b".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view key = trimmed(line.substr(0, equals));
    // Nothing here means broken quoting, which every option below treats as a bad value. An empty
    // value is still a value, and the option's own parser judges it.
    const std::optional<std::string> value = unquoted(trimmed(line.substr(equals + 1)));
    auto setTemplate = [&](std::string& option, const std::string& fallback, TemplateUse use) {
        option = value && isTemplate(*value, use) ? *value : fallback;
    };
    // Keys as a person may type them: "Gap" is "gap".
    auto is = [&](std::string_view name) { return equalsIgnoringCase(key, name); };
    if (is("caption")) {
        setTemplate(options.captionTemplate, defaults.captionTemplate, TemplateUse::Caption);
    } else if (is("header")) {
        setTemplate(options.headerTemplate, defaults.headerTemplate, TemplateUse::PageLine);
    } else if (is("footer")) {
        setTemplate(options.footerTemplate, defaults.footerTemplate, TemplateUse::PageLine);
    } else if (is("gap")) {
        options.gapMm = value ? parseGap(*value).value_or(defaults.gapMm) : defaults.gapMm;
    } else if (is("cut-marks")) {
        options.cutMarks = value ? parseYesNo(*value).value_or(defaults.cutMarks) : defaults.cutMarks;
    } else if (is("sort")) {
        options.sortOrder = value ? parseSortOrder(*value).value_or(defaults.sortOrder) : defaults.sortOrder;
    } else if (is("picture-ppi")) {
        options.picturePpi = value ? parsePicturePpi(*value).value_or(defaults.picturePpi) : defaults.picturePpi;
    }
}

}  // namespace

// Holds options set by any route to the limits that applyLine applies to a file.
bool SheetOptions::isValid() const {
    return isTemplate(captionTemplate, TemplateUse::Caption) && isTemplate(headerTemplate, TemplateUse::PageLine) &&
           isTemplate(footerTemplate, TemplateUse::PageLine) && gapMm >= 0 && gapMm <= maxGapMm &&
           sortOrder >= SortOrder::Given && sortOrder <= SortOrder::Modified && picturePpi >= minPicturePpi &&
           picturePpi <= maxPicturePpi;
}

// Compares against sortOrderName, so reading and writing share one spelling. A new order has to be
// added to this list as well as to that switch.
std::optional<SortOrder> parseSortOrder(std::string_view text) {
    for (SortOrder order : {SortOrder::Given, SortOrder::Name, SortOrder::Date, SortOrder::Modified}) {
        if (equalsIgnoringCase(text, sortOrderName(order))) return order;
    }
    return std::nullopt;
}

std::string_view sortOrderName(SortOrder order) {
    switch (order) {
    case SortOrder::Given: return "given";
    case SortOrder::Name: return "name";
    case SortOrder::Date: return "date";
    case SortOrder::Modified: return "modified";
    }
    // Reached only by a value outside the enumerators; the name given still reads back as an
    // order.
    return "given";
}

File sheetOptionsFile() {
    const File settings = settingsFile();
    const std::string& path = settings.fullPath();
    // Cuts the file name off the settings path, so the two files stay together in a portable
    // install and in the configuration folder alike.
    return File(combinePath(path.substr(0, path.rfind('/')), sheetOptionsFileName), false);
}

SheetOptions parseSheetOptions(std::string_view text) {
    SheetOptions options;
    // A byte-order mark, which some editors put first, is no part of a key.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline takes all that remains, and the emptied text ends the
        // loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // trimmed() does not strip a carriage return, so with Windows line ends "gap = 5" would
        // otherwise fail as a number.
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view content = trimmed(line);
        // A comment needs a line of its own: in "gap = 5 # wide" the rest belongs to the value,
        // which is then refused.
        if (content.empty() || content.front() == '#' || content.front() == ';') continue;
        applyLine(options, line);
    }
    return options;
}

// The keys must stay those that applyLine knows. Only the templates go through written(), since
// the other values never hold spaces or quotes.
std::string formatSheetOptions(const SheetOptions& options) {
    std::string text =
        "# Velloquin sheet options. Templates: {name} {stem} {ext} {folder} {index} {count}\n"
        "# {page} {pages} {width} {height} {date} {time} {camera} {lens} {exposure}\n"
        "# {aperture} {iso} {focal}; headers and footers: {page} {pages} {count} {today}\n"
        "# {folder}. Quote a value with leading or trailing spaces.\n";
    text += "caption = " + written(options.captionTemplate) + "\n";
    text += "header = " + written(options.headerTemplate) + "\n";
    text += "footer = " + written(options.footerTemplate) + "\n";
    text += "gap = " + std::to_string(options.gapMm) + "\n";
    text += std::string("cut-marks = ") + (options.cutMarks ? "yes" : "no") + "\n";
    text += "sort = " + std::string(sortOrderName(options.sortOrder)) + "\n";
    text += "picture-ppi = " + std::to_string(options.picturePpi) + "\n";
    return text;
}

// Nothing is returned when the file may be there but could not be read; PrintSettings::load then
// sets readFailed, which blocks later saves. A missing or damaged file gives usable options
// instead.
std::optional<SheetOptions> loadSheetOptions(const std::string& path) {
    try {
        File file(path);
        // A FIFO or a device is never opened: an idle writer would hold the run.
        struct stat info;
        if (::stat(file.fullPath().c_str(), &info) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) return SheetOptions();
            return std::nullopt;
        }
        // Checked before the buffer is allocated. An oversized file counts as damage, not as a
        // failed read, so a later save may replace it.
        if (!S_ISREG(info.st_mode) || info.st_size > largestFile) return SheetOptions();
        FileReadStream stream(file, ReadLock::None);
        std::string text(static_cast<size_t>(info.st_size), '\0');
        // The file may have shrunk since stat; cutting to what was read keeps the zero filler out
        // of the last line.
        text.resize(stream.read(text.data(), static_cast<uint32_t>(text.size())));
        return parseSheetOptions(text);
    } catch (const StreamError&) {
        return std::nullopt;
    } catch (const Error&) {
        return SheetOptions();
    }
}

// A failed write throws StreamError from here; PrintSettings::save is what keeps it silent.
void saveSheetOptions(const SheetOptions& options, const std::string& path) {
    replaceSettingsFile(path, formatSheetOptions(options));
}

}  // namespace vrel
