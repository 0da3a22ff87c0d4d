/*
 * Checks the text that ends up on a printed sheet, and which facts about the pictures a caption or
 * footer template makes FactsNeeded ask for. The number formats run as a table, each row under
 * three numeric locales, while the other tests call the functions directly. The paths are plain
 * strings here, and the tests write no picture to disk.
 */
#include "app/sheet_facts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "settings/print_settings.h"

namespace {

using vrel::Rational;

// A plain function pointer lets one table cover several formatters. The name becomes part of the
// test's name, so gtest wants it unique and made of letters, digits and underscores.
struct FormatCase {
    const char* name;
    std::string (*format)(const Rational&);
    Rational value;
    const char* expected;
};

class Formats : public testing::TestWithParam<FormatCase> {};

TEST_P(Formats, ReadTheSameInEveryLocale) {
    // A locale whose decimal mark is a comma must not reach the sheet.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the next setlocale call may overwrite the string that the pointer
    // refers to.
    const std::string saved = previous ? previous : "C";
    for (const char* locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        // Where a locale is not installed the call changes nothing, and the check runs under the
        // one set before.
        std::setlocale(LC_NUMERIC, locale);
        EXPECT_EQ(GetParam().format(GetParam().value), GetParam().expected) << locale;
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow. A
    // failed EXPECT does not skip this.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// 10/2500 is reduced and reads 1/250, 1/4 stays a fraction while 1/2 turns into a decimal, and
// 1414/1000 is rounded to f/1.4.
INSTANTIATE_TEST_SUITE_P(
    Cases, Formats,
    testing::Values(FormatCase{"exposure_fraction", app::formatExposure, {1, 250}, "1/250 s"},
                    FormatCase{"exposure_fraction_written_long", app::formatExposure, {10, 2500}, "1/250 s"},
                    FormatCase{"exposure_quarter", app::formatExposure, {1, 4}, "1/4 s"},
                    FormatCase{"exposure_half", app::formatExposure, {1, 2}, "0.5 s"},
                    FormatCase{"exposure_whole", app::formatExposure, {2, 1}, "2 s"},
                    FormatCase{"exposure_long", app::formatExposure, {13, 10}, "1.3 s"},
                    FormatCase{"aperture", app::formatAperture, {28, 10}, "f/2.8"},
                    FormatCase{"aperture_whole", app::formatAperture, {8, 1}, "f/8"},
                    FormatCase{"aperture_rounded", app::formatAperture, {1414, 1000}, "f/1.4"},
                    FormatCase{"focal", app::formatFocal, {35, 1}, "35 mm"},
                    FormatCase{"focal_fraction", app::formatFocal, {43, 10}, "4.3 mm"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// The year is padded to four digits, and the time drops its seconds: 10:00:42 reads 10:00.
TEST(SheetFacts, DatesTimesAndIso) {
    EXPECT_EQ(app::formatDate({2024, 5, 2, 10, 0, 42}), "2024-05-02");
    EXPECT_EQ(app::formatTime({2024, 5, 2, 10, 0, 42}), "10:00");
    EXPECT_EQ(app::formatTime({2024, 5, 2, 9, 7, 0}), "09:07");
    EXPECT_EQ(app::formatDate({987, 12, 31, 0, 0, 0}), "0987-12-31");
    EXPECT_EQ(app::formatIso(200), "ISO 200");
}

TEST(SheetFacts, NamesOfTheEntry) {
    app::EntryFacts facts;
    facts.width = 640;
    facts.height = 480;
    const vrel::FieldValues values = app::captionValues("/photos/trip 2024/IMG_01.tar.jpg", facts, {7, 9, 2, 3});
    // Gives the text of the first pair with this field, or "(none)" when no pair has it, which
    // keeps a missing field apart from an empty one.
    auto value = [&](vrel::TemplateField field) {
        for (const auto& [f, text] : values)
            if (f == field) return text;
        return std::string("(none)");
    };
    EXPECT_EQ(value(vrel::TemplateField::Name), "IMG_01.tar.jpg");
    // Only the last dot separates the extension, so ".tar" stays in the stem.
    EXPECT_EQ(value(vrel::TemplateField::Stem), "IMG_01.tar");
    EXPECT_EQ(value(vrel::TemplateField::Ext), "jpg");
    EXPECT_EQ(value(vrel::TemplateField::Folder), "trip 2024");
    EXPECT_EQ(value(vrel::TemplateField::Index), "7");
    EXPECT_EQ(value(vrel::TemplateField::Count), "9");
    EXPECT_EQ(value(vrel::TemplateField::Page), "2");
    EXPECT_EQ(value(vrel::TemplateField::Pages), "3");
    EXPECT_EQ(value(vrel::TemplateField::Width), "640");
    EXPECT_EQ(value(vrel::TemplateField::Height), "480");
    // No EXIF and no file: the fields are empty, never made up.
    EXPECT_EQ(value(vrel::TemplateField::Date), "(none)");
    EXPECT_EQ(value(vrel::TemplateField::Camera), "");

    const vrel::FieldValues dotted = app::captionValues("/home/.profile", facts, {1, 1, 1, 1});
    // Read by position, so these checks also depend on the order of the returned pairs.
    EXPECT_EQ(dotted[1].second, ".profile");
    EXPECT_EQ(dotted[2].second, "");
    EXPECT_EQ(app::folderName("/a.jpg"), "");
}

// One settings object is changed step by step, so each expectation depends on the assignments
// before it. "{date}" needs both numbers and EXIF, "{index} {name}" needs no EXIF, and a footer of
// "{page}" needs numbers even when the caption is only "{name}".
TEST(SheetFacts, ANameCaptionReadsNothingOfTheFiles) {
    vrel::PrintSettings settings;
    settings.printFileNames = 1;
    EXPECT_FALSE(app::FactsNeeded::of(settings).numbers);
    // A template that is not printed asks for nothing.
    settings.printFileNames = 0;
    settings.sheet.captionTemplate = "{date}";
    EXPECT_FALSE(app::FactsNeeded::of(settings).numbers);
    settings.printFileNames = 1;
    EXPECT_TRUE(app::FactsNeeded::of(settings).numbers);
    EXPECT_TRUE(app::FactsNeeded::of(settings).exif);
    settings.sheet.captionTemplate = "{index} {name}";
    EXPECT_FALSE(app::FactsNeeded::of(settings).exif);
    settings.sheet.captionTemplate = "{name}";
    settings.sheet.footerTemplate = "{page}";
    EXPECT_TRUE(app::FactsNeeded::of(settings).numbers);
    EXPECT_FALSE(app::FactsNeeded::of(settings).exif);
}

}  // namespace
