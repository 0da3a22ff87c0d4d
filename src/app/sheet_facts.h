#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loaders/exif_facts.h"
#include "settings/sheet_template.h"
#include "vrel/message.h"

namespace vrel {
struct PrintSettings;
}

namespace app {

// What the captions and page lines of a job may show of one entry, read
// before the job prints anything.
struct EntryFacts {
    // The header's size; none when the header could not be read, with why.
    std::optional<int32_t> width;
    std::optional<int32_t> height;
    vrel::Message headerProblem;
    vrel::ExifFacts exif;
    std::optional<vrel::CaptureTime> modified;  // local time

    bool headerRead() const { return width.has_value(); }
    // The date taken, else the modification time.
    std::optional<vrel::CaptureTime> dateTaken() const { return exif.taken ? exif.taken : modified; }
};

// What a job must read of its entries for its templates: nothing of the
// files for captions of names only, the headers for numbers and sizes, the
// EXIF block only for the fields that come from it.
struct FactsNeeded {
    bool numbers = false;  // the entries are numbered by their readable headers
    bool exif = false;

    static FactsNeeded of(const vrel::PrintSettings& settings);
};

EntryFacts readEntryFacts(const std::string& path, int32_t kind, const vrel::PrintSettings& settings, bool withExif);
// The modification time of the file at `path`, as local time.
std::optional<vrel::CaptureTime> modificationTime(const std::string& path);
// Now, as local time.
vrel::CaptureTime today();

// Formats that no locale changes: 2024-05-02, 10:00, 1/250 s (0.5 s, 2 s),
// f/2.8, ISO 200, 35 mm.
std::string formatDate(const vrel::CaptureTime& time);
std::string formatTime(const vrel::CaptureTime& time);
std::string formatExposure(const vrel::Rational& seconds);
std::string formatAperture(const vrel::Rational& number);
std::string formatIso(uint32_t iso);
std::string formatFocal(const vrel::Rational& millimetres);

// Where a picture stands in its job: its number among the entries whose
// header was read, and the page that number falls on.
struct SheetPosition {
    int64_t index = 0;  // from 1
    int64_t count = 0;
    int64_t page = 0;  // from 1
    int64_t pages = 0;
};

// The field values of one entry's caption.
vrel::FieldValues captionValues(const std::string& path, const EntryFacts& facts, const SheetPosition& position);
// The field values of a page's header and footer; `folder` is that of the
// first entry on the page.
vrel::FieldValues pageLineValues(const SheetPosition& position, const vrel::CaptureTime& day,
                                 const std::string& folder);

// The name of the folder that holds `path` ("" for the root).
std::string folderName(const std::string& path);

}  // namespace app
