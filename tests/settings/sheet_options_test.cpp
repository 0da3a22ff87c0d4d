/*
 * Checks the templates for captions and page lines and the text file that stores the sheet
 * options. Template tests pass a text and its use to parseTemplate, which answers with either the
 * split parts or one message, and then expand the parts with given values. File tests compare
 * parseSheetOptions, formatSheetOptions and the load and save functions against whole SheetOptions
 * values, so a line that disturbs a neighbouring option is noticed. The last test goes through
 * PrintSettings, whose save and load handle this file together with the binary settings file.
 */
#include "settings/sheet_options.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <variant>

#include "settings/print_settings.h"
#include "settings/settings_file.h"
#include "settings/sheet_template.h"
#include "support/temp_dir.h"

namespace vrel {
namespace {

using testsupport::readFile;
using testsupport::TempDir;
using Part = SheetTemplate::Part;

// Turns the raw bytes into a string so that a test can search the file for a line.
std::string fileText(const std::string& path) {
    const std::vector<unsigned char> bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// ---- templates

struct GoodTemplate {
    // The name becomes part of the test name, where GoogleTest accepts only letters, digits and
    // underscores, and it has to be unique within its suite.
    const char* name;
    const char* text;
    TemplateUse use;
    // A part is either literal text without a field or a field with empty text. Doubled braces
    // become single ones and join the literal around them, so {{name}} }}{{ is one part and not
    // several.
    std::vector<Part> parts;
};

class TemplateParsing : public testing::TestWithParam<GoodTemplate> {};

// Braces are paired from the left: in {{{page}}} the first two give a literal brace, the third
// opens the field, the next one closes it and the last two give the other literal brace.
TEST_P(TemplateParsing, SplitsLiteralsAndFields) {
    auto parsed = parseTemplate(GetParam().text, GetParam().use);
    // Stops the test on a refusal, as std::get below would throw for the wrong alternative. The
    // message is rendered only when the check fails, so reading it as a Message is sound there.
    ASSERT_TRUE(std::holds_alternative<SheetTemplate>(parsed)) << render(std::get<Message>(parsed));
    EXPECT_EQ(std::get<SheetTemplate>(parsed).parts, GetParam().parts);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateParsing,
    testing::Values(
        GoodTemplate{"default", "{name}", TemplateUse::Caption, {{"", TemplateField::Name}}},
        GoodTemplate{"empty", "", TemplateUse::Caption, {}},
        GoodTemplate{"literal_and_fields", "#{index} {date} {time}", TemplateUse::Caption,
                     {{"#", std::nullopt},
                      {"", TemplateField::Index},
                      {" ", std::nullopt},
                      {"", TemplateField::Date},
                      {" ", std::nullopt},
                      {"", TemplateField::Time}}},
        GoodTemplate{"doubled_braces", "{{name}} }}{{", TemplateUse::Caption, {{"{name} }{", std::nullopt}}},
        GoodTemplate{"brace_around_field", "{{{page}}}", TemplateUse::PageLine,
                     {{"{", std::nullopt}, {"", TemplateField::Page}, {"}", std::nullopt}}},
        GoodTemplate{"japanese", "頁 {page}／{pages}", TemplateUse::PageLine,
                     {{"頁 ", std::nullopt}, {"", TemplateField::Page}, {"／", std::nullopt}, {"", TemplateField::Pages}}},
        GoodTemplate{"page_line_fields", "{today}{folder}{count}", TemplateUse::PageLine,
                     {{"", TemplateField::Today}, {"", TemplateField::Folder}, {"", TemplateField::Count}}}),
    [](const testing::TestParamInfo<GoodTemplate>& info) { return std::string(info.param.name); });
// clang-format on

struct BadTemplate {
    const char* name;
    // A std::string, because some rows build their text at run time, such as 10000 repeated
    // characters.
    std::string text;
    TemplateUse use;
    // A field that exists but does not belong to the given use, such as {today} in a caption, gets
    // the same refusal as an unknown one. Control characters are told apart from bad encoding: C2
    // 9B is valid UTF-8 for a control character, while C0 AF is not valid UTF-8 at all.
    MessageId refusal;
};

class TemplateRefusals : public testing::TestWithParam<BadTemplate> {};

// Covers text that would spoil the message if it were repeated as given. In {{{name}} the first
// pair is a literal brace and {name} a field, which leaves one closing brace over and makes the
// template unbalanced.
TEST_P(TemplateRefusals, SayWhyInOneMessage) {
    // The third argument is put in front of the message, so a caller can say which option was at
    // fault.
    auto parsed = parseTemplate(GetParam().text, GetParam().use, "--x: ");
    ASSERT_TRUE(std::holds_alternative<Message>(parsed));
    const Message& refusal = std::get<Message>(parsed);
    EXPECT_EQ(refusal.id, GetParam().refusal);
    const std::string text = render(refusal, Language::English);
    EXPECT_TRUE(text.starts_with("--x: ")) << text;
    // One line, and never longer than a line of a terminal can take in a few.
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    // One row names an unknown field of 400 characters, so the message cannot quote it in full and
    // stay under this limit.
    EXPECT_LT(text.size(), 400u) << text;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateRefusals,
    testing::Values(
        BadTemplate{"unknown_field", "{shutter}", TemplateUse::Caption, MessageId::TemplateUnknownField},
        BadTemplate{"field_in_capitals", "{NAME}", TemplateUse::Caption, MessageId::TemplateUnknownField},
        BadTemplate{"caption_field_on_page_line", "{exposure}", TemplateUse::PageLine,
                    MessageId::TemplateUnknownField},
        BadTemplate{"today_in_caption", "{today}", TemplateUse::Caption, MessageId::TemplateUnknownField},
        BadTemplate{"empty_field", "{}", TemplateUse::Caption, MessageId::TemplateUnknownField},
        BadTemplate{"long_unknown_field", "{" + std::string(400, 'x') + "}", TemplateUse::Caption,
                    MessageId::TemplateUnknownField},
        BadTemplate{"unclosed", "{name", TemplateUse::Caption, MessageId::TemplateUnbalanced},
        BadTemplate{"unopened", "name}", TemplateUse::Caption, MessageId::TemplateUnbalanced},
        BadTemplate{"nested", "{na{me}}", TemplateUse::Caption, MessageId::TemplateUnbalanced},
        BadTemplate{"odd_run_of_braces", "{{{name}}", TemplateUse::Caption, MessageId::TemplateUnbalanced},
        BadTemplate{"line_feed", "a\nb", TemplateUse::Caption, MessageId::TemplateControlCharacter},
        BadTemplate{"escape", "\x1b[2J{name}", TemplateUse::Caption, MessageId::TemplateControlCharacter},
        BadTemplate{"delete", "\x7f", TemplateUse::PageLine, MessageId::TemplateControlCharacter},
        BadTemplate{"c1_control", "\xc2\x9b", TemplateUse::Caption, MessageId::TemplateControlCharacter},
        BadTemplate{"right_to_left_override", "{name}\xe2\x80\xae", TemplateUse::Caption,
                    MessageId::TemplateControlCharacter},
        BadTemplate{"line_separator", "a\xe2\x80\xa8" "b", TemplateUse::PageLine, MessageId::TemplateControlCharacter},
        BadTemplate{"not_utf8", "\xff{name}", TemplateUse::Caption, MessageId::TemplateNotText},
        BadTemplate{"overlong_utf8", "\xc0\xaf", TemplateUse::Caption, MessageId::TemplateNotText},
        BadTemplate{"cut_utf8", "名\xe5", TemplateUse::Caption, MessageId::TemplateNotText},
        BadTemplate{"ten_thousand", std::string(10000, 'a'), TemplateUse::Caption, MessageId::TemplateTooLong},
        BadTemplate{"ten_thousand_braces", std::string(10000, '{'), TemplateUse::Caption,
                    MessageId::TemplateTooLong}),
    [](const testing::TestParamInfo<BadTemplate>& info) { return std::string(info.param.name); });
// clang-format on

TEST(SheetTemplate, ExpandsFieldsAndLeavesMissingOnesEmpty) {
    // The doubled braces around the field survive as single ones: {{ gives a brace, {index} gives
    // 7 and }} gives the other. The camera has no value and leaves nothing, but the space before
    // it and the bar after it stay.
    const auto parsed = std::get<SheetTemplate>(parseTemplate("{{{index}}} {camera}|{iso}", TemplateUse::Caption));
    EXPECT_EQ(expandTemplate(parsed, {{TemplateField::Index, "7"}, {TemplateField::Iso, "ISO 200"}}), "{7} |ISO 200");
    EXPECT_TRUE(std::get<SheetTemplate>(parseTemplate("{name}", TemplateUse::Caption)).isJustName());
    // A single space after the field is already a literal part, so the template is more than just
    // the name.
    EXPECT_FALSE(std::get<SheetTemplate>(parseTemplate("{name} ", TemplateUse::Caption)).isJustName());
    // The limit itself is still accepted; only a longer text is refused.
    const std::string atLimit(maxTemplateCharacters, 'x');
    EXPECT_TRUE(std::holds_alternative<SheetTemplate>(parseTemplate(atLimit, TemplateUse::Caption)));
}

// ---- the options file

SheetOptions withCaption(const char* text) {
    SheetOptions options;
    options.captionTemplate = text;
    return options;
}

struct FileCase {
    const char* name;
    const char* text;
    // The complete result and not only the option under test. A value that cannot be used gives
    // that option its default, as gap = 31 gives 0, while the lines around it still count.
    SheetOptions expected;
};

class SheetOptionsText : public testing::TestWithParam<FileCase> {};

// Later lines win even when they are bad: after gap = 4, the line gap = x leaves 0 and not 4. Keys
// and the words yes, true and date are accepted in any case, as the rows with capitals show.
TEST_P(SheetOptionsText, EachLineCountsAlone) { EXPECT_EQ(parseSheetOptions(GetParam().text), GetParam().expected); }

SheetOptions everyOption() {
    SheetOptions options;
    options.captionTemplate = "{index} {date}";
    // The spaces at both ends need quotes in the file, since a value without quotes loses its
    // outer spaces and keeps only the inner ones.
    options.headerTemplate = "  {page}/{pages}  ";
    options.footerTemplate = "{today}";
    options.gapMm = 5;
    options.cutMarks = true;
    options.sortOrder = SortOrder::Date;
    return options;
}

// Takes the values expected after parsing, so a row with a refused gap passes 0 and one with a
// refused sort passes SortOrder::Given.
SheetOptions gapAndSort(int32_t gap, SortOrder order) {
    SheetOptions options;
    options.gapMm = gap;
    options.sortOrder = order;
    return options;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, SheetOptionsText,
    testing::Values(
        FileCase{"empty", "", SheetOptions()},
        FileCase{"every_key",
                 "caption = {index} {date}\nheader = \"  {page}/{pages}  \"\nfooter={today}\n"
                 "gap = 5\ncut-marks = yes\nsort = date\n",
                 everyOption()},
        FileCase{"crlf_bom_and_comments",
                 "\xEF\xBB\xBF# comment\r\n; also\r\n\r\ncaption = {index} {date}\r\nheader = \"  {page}/{pages}  \"\r\n"
                 "footer = {today}\r\ngap=5\r\ncut-marks = TRUE\r\nsort = DATE\r\n",
                 everyOption()},
        FileCase{"bad_gap_alone", "gap = 31\nsort = name\n", gapAndSort(0, SortOrder::Name)},
        FileCase{"negative_gap_alone", "gap = -1\nsort = modified\n", gapAndSort(0, SortOrder::Modified)},
        FileCase{"bad_sort_alone", "gap = 3\nsort = size\n", gapAndSort(3, SortOrder::Given)},
        FileCase{"unknown_field_alone", "caption = {shutter}\ngap = 2\n", gapAndSort(2, SortOrder::Given)},
        FileCase{"keys_in_any_case", "GAP = 2\nSort = given\n", gapAndSort(2, SortOrder::Given)},
        FileCase{"unknown_key_ignored", "colour = red\ngap = 2\n", gapAndSort(2, SortOrder::Given)},
        FileCase{"line_without_equals", "gap 4\ngap = 2\nnonsense\n", gapAndSort(2, SortOrder::Given)},
        FileCase{"later_bad_value_resets", "gap = 4\ngap = x\n", gapAndSort(0, SortOrder::Given)},
        FileCase{"unclosed_quote", "caption = \"{name}\n", SheetOptions()},
        FileCase{"escaped_quote", "caption = \"say \\\"{name}\\\" \\\\ \"\n", withCaption("say \"{name}\" \\ ")},
        FileCase{"quoted_empty", "caption = \"\"\n", withCaption("")},
        FileCase{"bare_inner_spaces", "caption =   {stem}  .  {ext}   \n", withCaption("{stem}  .  {ext}")}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(SheetOptionsFile, WhatIsWrittenReadsBackTheSame) {
    // Each text could be misread if written bare: outer spaces would be trimmed, a leading quote
    // would open a quoted value, a backslash could escape what follows, and others contain the
    // signs that start a comment or separate key and value.
    const char* awkward[] = {"",     " ",  "  lead",          "trail ",      "\"quoted\"", "\"",
                             "a\\b", "\\", "# not a comment", "{{}} {page}", "= {page} =", "\t{name}"};
    for (const char* text : awkward) {
        SheetOptions options = everyOption();
        // The same text goes into two options, so a quoting mistake in one line that swallows the
        // next shows in the comparison.
        options.headerTemplate = text;
        options.footerTemplate = text;
        const std::string written = formatSheetOptions(options);
        const SheetOptions back = parseSheetOptions(written);
        // A tab is a control character: no template holds it, so it falls back.
        if (std::string(text).find('\t') != std::string::npos) {
            // Only this field is compared, since the full record can no longer match once a
            // template has fallen back.
            EXPECT_EQ(back.headerTemplate, "") << written;
            continue;
        }
        EXPECT_EQ(back, options) << written;
    }
    // The writer puts down default values as well, and a plain template such as {name} goes in
    // without quotes.
    EXPECT_EQ(formatSheetOptions(SheetOptions()).find("caption = {name}\n") != std::string::npos, true);
}

TEST(SheetOptionsFile, SavesAndLoadsUnderTheSettingsFileRules) {
    TempDir dir;
    const std::string path = dir.file("conf/velloquin-sheet.ini");
    saveSheetOptions(everyOption(), path);
    EXPECT_EQ(loadSheetOptions(path), everyOption());

    // Read-only: left as it is.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    saveSheetOptions(SheetOptions(), path);
    // The second save carried the defaults, so finding the first options again proves that it
    // wrote nothing.
    EXPECT_EQ(loadSheetOptions(path), everyOption());
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);

    // Missing, a folder or a FIFO: the defaults, and no hang.
    EXPECT_EQ(loadSheetOptions(dir.file("none.ini")), SheetOptions());
    EXPECT_EQ(loadSheetOptions(dir.makeDir("folder.ini")), SheetOptions());
    const std::string fifo = dir.file("fifo.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Holding the FIFO open for writing without sending anything means that a loader that tried to
    // read it would wait and never see an end of file.
    const int fifoWriter = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(loadSheetOptions(fifo), SheetOptions());
    ::close(fifoWriter);
}

TEST(SheetOptionsFile, LivesBesideTheSettingsFileWhichKeepsItsBytes) {
    TempDir dir;
    // Must come before the paths are asked for and anything is saved, as both files are looked up
    // through this variable.
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(sheetOptionsFile().fullPath(), dir.path() + "/velloquin/velloquin-sheet.ini");
    const std::string ini = dir.path() + "/velloquin/velloquin-sheet.ini";
    const std::string dat = dir.path() + "/velloquin/velloquin.dat";

    // At the defaults no file is made for them.
    PrintSettings settings;
    settings.save();
    // access fails with a nonzero result when the file is missing.
    EXPECT_NE(access(ini.c_str(), F_OK), 0);
    // Taken while the sheet options are at their defaults, as the reference for the comparison
    // after they change.
    const std::vector<unsigned char> plain = readFile(dat);

    settings.sheet = everyOption();
    settings.save();
    // The sheet options go only into their own file; the binary file must not change by a single
    // byte because of them.
    EXPECT_EQ(readFile(dat), plain);
    PrintSettings back;
    back.load(nullptr);
    EXPECT_EQ(back.sheet, everyOption());

    // Once it exists, a return to the defaults is saved too.
    settings.sheet = SheetOptions();
    // If the save skipped defaults here as it did the first time, the old options would stay in
    // the file and come back with the next load.
    settings.save();
    back.load(nullptr);
    EXPECT_EQ(back.sheet, SheetOptions());
    // The line shows that the file was rewritten with the defaults and not removed, which the load
    // above would not tell apart.
    EXPECT_NE(fileText(ini).find("gap = 0\n"), std::string::npos);
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace vrel
