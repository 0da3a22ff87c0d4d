/*
 * Gathers what captions and page lines can show about a picture and formats it as text.
 * FactsNeeded::of works out from the templates how much must be read, readEntryFacts collects
 * size, EXIF and modification time for one file, and captionValues and pageLineValues turn those
 * facts and a sheet position into field values. Facts that could not be read stay empty and do not
 * end the job here. Text is built with to_chars and to_string so that it stays the same in every
 * locale.
 */
#include "app/sheet_facts.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <ctime>

#include "app/decode_switches.h"
#include "loaders/loader_fallback.h"
#include "settings/print_settings.h"
#include "vrel/error.h"
#include "vrel/file_stream.h"

namespace app {

namespace {

using vrel::TemplateField;

// Keeps the last two digits and pads with a zero: 7 gives "07".
std::string twoDigits(int32_t value) {
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) + static_cast<char>('0' + value % 10);
}

// One decimal at most, and none when it is .0; to_chars ignores the locale.
std::string shortDecimal(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    // to_chars writes no terminating null, so the text's length comes from result.ptr. The ".0" is
    // cut after rounding, so 35.04 becomes "35.0" and then "35", while 2.8 stays as it is.
    std::string text(buffer, result.ptr);
    if (text.ends_with(".0")) text.resize(text.size() - 2);
    return text;
}

double valueOf(const vrel::Rational& rational) {
    return static_cast<double>(rational.numerator) / static_cast<double>(rational.denominator);
}

// struct tm counts years from 1900 and months from 0, hence the two additions. Seconds are capped
// at 60, which leaves room for a leap second. A time that cannot be converted gives a default
// CaptureTime.
vrel::CaptureTime fromSeconds(time_t seconds) {
    std::tm parts{};
    if (!localtime_r(&seconds, &parts)) return {};
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     std::min(parts.tm_sec, 60)};
}

// Date and Time are listed because EntryFacts::dateTaken prefers the EXIF date to the modification
// time. A new field that captionValues fills from EXIF must be added here too, or a caption using
// it alone would not cause the EXIF block to be read.
const std::vector<TemplateField> exifFields{TemplateField::Date, TemplateField::Time,     TemplateField::Camera,
                                            TemplateField::Lens, TemplateField::Exposure, TemplateField::Aperture,
                                            TemplateField::Iso,  TemplateField::Focal};

}  // namespace

FactsNeeded FactsNeeded::of(const vrel::PrintSettings& settings) {
    FactsNeeded needed;
    // A template that does not parse counts as an empty one, so this step does not fail on bad
    // text.
    auto parsed = [](const std::string& text, vrel::TemplateUse use) {
        auto result = vrel::parseTemplate(text, use);
        return std::holds_alternative<vrel::SheetTemplate>(result) ? std::get<vrel::SheetTemplate>(result)
                                                                   : vrel::SheetTemplate();
    };
    // With captions off the stored template is ignored, so a field named in it causes no EXIF
    // reading. Header and footer templates are not searched for EXIF fields either, since
    // pageLineValues supplies none.
    const vrel::SheetTemplate caption = settings.printFileNames
                                            ? parsed(settings.sheet.captionTemplate, vrel::TemplateUse::Caption)
                                            : vrel::SheetTemplate();
    const bool pageLines = !settings.sheet.headerTemplate.empty() || !settings.sheet.footerTemplate.empty();
    // A caption of the name alone, and no page line, is the sheet as it
    // always was: the entries take the cells in turn, whatever fails.
    needed.numbers = pageLines || (settings.printFileNames && !caption.isJustName());
    for (TemplateField field : exifFields) needed.exif = needed.exif || caption.uses(field);
    return needed;
}

std::optional<vrel::CaptureTime> modificationTime(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return fromSeconds(info.st_mtim.tv_sec);
}

vrel::CaptureTime today() { return fromSeconds(std::time(nullptr)); }

// The three sources are read independently: a header that fails leaves width and height empty and
// its reason in headerProblem, yet EXIF and the modification time are still tried.
EntryFacts readEntryFacts(const std::string& path, int32_t kind, const vrel::PrintSettings& settings, bool withExif) {
    EntryFacts facts;
    try {
        vrel::FileReadStream stream(path);
        const vrel::ImageInfo info = vrel::readInfoWithFallback(decodeSwitches(settings), kind, stream);
        // Set only after the whole header was read, so width and height are present together or
        // not at all; headerRead relies on this by testing width alone.
        facts.width = info.width;
        facts.height = info.height;
    } catch (const vrel::Error& error) {
        facts.headerProblem = error.text;
    }
    if (withExif) facts.exif = vrel::readExifFacts(path);
    facts.modified = modificationTime(path);
    return facts;
}

// The year is padded to four digits, so 987 becomes "0987" and dates keep one length.
std::string formatDate(const vrel::CaptureTime& time) {
    std::string year = std::to_string(time.year);
    while (year.size() < 4) year.insert(year.begin(), '0');
    return year + "-" + twoDigits(time.month) + "-" + twoDigits(time.day);
}

std::string formatTime(const vrel::CaptureTime& time) { return twoDigits(time.hour) + ":" + twoDigits(time.minute); }

// An exposure of 10/2500 is 0.004, whose inverse rounds to 250, giving "1/250 s"; 0.3 is above the
// limit and gives "0.3 s". The limit lies slightly above 0.25 so that a quarter second with a
// small rounding error still reads "1/4 s". The test for value > 0 keeps zero out of the division.
std::string formatExposure(const vrel::Rational& seconds) {
    const double value = valueOf(seconds);
    // Short exposures as the fraction that cameras show, longer ones in seconds.
    if (value > 0 && value <= 0.25001) return "1/" + std::to_string(std::lround(1.0 / value)) + " s";
    return shortDecimal(value) + " s";
}

std::string formatAperture(const vrel::Rational& number) { return "f/" + shortDecimal(valueOf(number)); }

std::string formatIso(uint32_t iso) { return "ISO " + std::to_string(iso); }

std::string formatFocal(const vrel::Rational& millimetres) { return shortDecimal(valueOf(millimetres)) + " mm"; }

// For "/a/b/c.jpg" the last slash is at 4 and the one before it at 2, so the result is "b". With
// no earlier slash, as in "b/c.jpg", the name starts at 0. A path with no slash, or with its last
// slash at 0, returns early, which also keeps slash - 1 from wrapping around.
std::string folderName(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    const size_t before = path.rfind('/', slash - 1);
    return path.substr(before == std::string::npos ? 0 : before + 1,
                       slash - (before == std::string::npos ? 0 : before + 1));
}

vrel::FieldValues captionValues(const std::string& path, const EntryFacts& facts, const SheetPosition& position) {
    vrel::FieldValues values;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A leading dot begins a name, not an extension (".profile").
    const size_t dot = name.rfind('.');
    // The last dot decides: "x.tar.gz" has the stem "x.tar" and the extension "gz".
    const bool hasExtension = dot != std::string::npos && dot > 0;
    values.emplace_back(TemplateField::Name, name);
    values.emplace_back(TemplateField::Stem, hasExtension ? name.substr(0, dot) : name);
    values.emplace_back(TemplateField::Ext, hasExtension ? name.substr(dot + 1) : std::string());
    values.emplace_back(TemplateField::Folder, folderName(path));
    values.emplace_back(TemplateField::Index, std::to_string(position.index));
    values.emplace_back(TemplateField::Count, std::to_string(position.count));
    values.emplace_back(TemplateField::Page, std::to_string(position.page));
    values.emplace_back(TemplateField::Pages, std::to_string(position.pages));
    // From here on a fact that is missing adds no entry at all, except camera and lens, which are
    // added even when their text is empty.
    if (facts.width) values.emplace_back(TemplateField::Width, std::to_string(*facts.width));
    if (facts.height) values.emplace_back(TemplateField::Height, std::to_string(*facts.height));
    if (const std::optional<vrel::CaptureTime> taken = facts.dateTaken()) {
        values.emplace_back(TemplateField::Date, formatDate(*taken));
        values.emplace_back(TemplateField::Time, formatTime(*taken));
    }
    const vrel::ExifFacts& exif = facts.exif;
    values.emplace_back(TemplateField::Camera, exif.camera);
    values.emplace_back(TemplateField::Lens, exif.lens);
    if (exif.exposure) values.emplace_back(TemplateField::Exposure, formatExposure(*exif.exposure));
    if (exif.aperture) values.emplace_back(TemplateField::Aperture, formatAperture(*exif.aperture));
    if (exif.iso) values.emplace_back(TemplateField::Iso, formatIso(*exif.iso));
    if (exif.focal) values.emplace_back(TemplateField::Focal, formatFocal(*exif.focal));
    return values;
}

// The day is passed in, not read here, so a caller can give every page of a job the same date even
// if it runs past midnight.
vrel::FieldValues pageLineValues(const SheetPosition& position, const vrel::CaptureTime& day,
                                 const std::string& folder) {
    return {{TemplateField::Page, std::to_string(position.page)},
            {TemplateField::Pages, std::to_string(position.pages)},
            {TemplateField::Count, std::to_string(position.count)},
            {TemplateField::Today, formatDate(day)},
            {TemplateField::Folder, folder}};
}

}  // namespace app
