/*
 * Moves print settings into plain value forms and back, so that a dialog edits a copy and the
 * settings change only when applyTo() runs. Most from() functions bring stored numbers into the
 * range a widget can show, and most applyTo() functions limit them again before storing. Pattern
 * and template texts have checks that can be called while the user types. captionExample() goes
 * one step further and works out, from a listed file and the form's unsaved template, the caption
 * that would be printed.
 */
#include "app/dialog_forms.h"

#include <algorithm>
#include <charconv>

#include "app/file_filters.h"
#include "app/file_list.h"
#include "app/sheet_facts.h"
#include "print/page_layout.h"
#include "settings/code_page.h"
#include "settings/print_settings.h"
#include "settings/settings_file.h"

namespace app {

namespace {

// Takes an unsigned byte and compares with fixed ASCII values, so the bytes of a multi-byte UTF-8
// character never match and the locale plays no part.
bool isBlank(unsigned char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' || byte == '\f';
}

// ASCII white space and the ideographic space, which Japanese input gives for the space bar.
std::string trimmed(const std::string& text) {
    // Three bytes in UTF-8, so it is compared and skipped as a unit; testing single bytes could
    // cut another character that shares one of them.
    static const std::string ideographicSpace = "\xE3\x80\x80";
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end) {
        if (isBlank(static_cast<unsigned char>(text[begin]))) {
            ++begin;
        } else if (text.compare(begin, ideographicSpace.size(), ideographicSpace) == 0) {
            begin += ideographicSpace.size();
        } else {
            break;
        }
    }
    // Stops at begin, so a text of nothing but blanks ends with both positions equal and gives an
    // empty string. The length test below keeps the comparison from reaching back into what the
    // first loop has skipped.
    while (end > begin) {
        if (isBlank(static_cast<unsigned char>(text[end - 1]))) {
            --end;
        } else if (end - begin >= ideographicSpace.size() &&
                   text.compare(end - ideographicSpace.size(), ideographicSpace.size(), ideographicSpace) == 0) {
            end -= ideographicSpace.size();
        } else {
            break;
        }
    }
    return text.substr(begin, end - begin);
}

// Gives from() and applyTo() one shared mapping, so each can loop over the margins. Right leaves
// the switch and takes the final return, which gives every path a valid member.
int32_t vrel::PrintSettings::*marginMember(MarginsForm::Margin margin) {
    switch (margin) {
    case MarginsForm::Top: return &vrel::PrintSettings::marginTopMm;
    case MarginsForm::Bottom: return &vrel::PrintSettings::marginBottomMm;
    case MarginsForm::Left: return &vrel::PrintSettings::marginLeftMm;
    case MarginsForm::Right: break;
    }
    return &vrel::PrintSettings::marginRightMm;
}

constexpr std::array<MarginsForm::Margin, 4> allMargins{MarginsForm::Top, MarginsForm::Bottom, MarginsForm::Left,
                                                        MarginsForm::Right};

}  // namespace

CaptionForm CaptionForm::from(const vrel::PrintSettings& settings) {
    CaptionForm form;
    form.printFileNames = settings.printFileNames != 0;
    form.textOverImage = settings.textOverImage != 0;
    // Sizes count from 1 and list items from 0: size 12 selects item 11, while a stored 0 or 40 is
    // brought to item 0 or 15.
    form.fontSizeItem = std::clamp(settings.fontSize - 1, 0, fontSizeItems - 1);
    return form;
}

void CaptionForm::applyTo(vrel::PrintSettings& settings) const {
    settings.printFileNames = printFileNames ? 1 : 0;
    settings.textOverImage = textOverImage ? 1 : 0;
    // The item is limited before 1 is added, so a list with nothing selected (-1) stores size 1
    // rather than 0.
    settings.fontSize = std::clamp(fontSizeItem, 0, fontSizeItems - 1) + 1;
}

AcceptedFilesForm AcceptedFilesForm::from(const vrel::PrintSettings& settings) {
    return AcceptedFilesForm{settings.acceptedFiles};
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::vector<std::string>& AcceptedFilesForm::choices() {
    // clang-format off
    static const std::vector<std::string> items{
        "*.*",   vrel::PrintSettings::defaultAcceptedFiles, "*.BMP", "*.PNG", "*.JPG;*.JPEG", "*.GIF",
        readableFilePatterns};
    // clang-format on
    return items;
}

// Walks the UTF-8 text a character at a time: a first byte, then every following byte of the form
// 10xxxxxx. Each character is converted alone, which is how the one that fails can be named; "あ"
// is three bytes and is tested as one piece.
std::optional<std::string> AcceptedFilesForm::unstorableCharacter(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        size_t length = 1;
        while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) ++length;
        const std::string character = text.substr(at, length);
        if (!vrel::utf8ToCp932(character)) return character;
        at += length;
    }
    return std::nullopt;
}

// The limit counts converted bytes, not UTF-8 ones: a kanji usually takes three bytes in UTF-8 but
// two here. Text that cannot be converted does not fit, whatever its length.
bool AcceptedFilesForm::fitsStored(const std::string& text) {
    const std::optional<std::string> bytes = vrel::utf8ToCp932(text);
    return bytes && bytes->size() <= vrel::maxStoredAcceptedFilesBytes;
}

void AcceptedFilesForm::applyTo(vrel::PrintSettings& settings) const {
    // Trimming comes before the test for emptiness, so a field holding only spaces counts as
    // blank, and blanks at the ends use up none of the stored length.
    std::string patterns = trimmed(text);
    settings.acceptedFiles = patterns.empty() ? "*.*" : vrel::fitStoredText(patterns);
}

MarginsForm MarginsForm::from(const vrel::PrintSettings& settings) {
    MarginsForm form;
    for (Margin margin : allMargins) form.values[margin] = std::clamp(settings.*marginMember(margin), minimum, maximum);
    return form;
}

void MarginsForm::type(Margin margin, const std::string& text) {
    // With at most two characters the number cannot overflow. Length is judged before value, so
    // "007" is ignored although 7 is in range.
    if (text.empty() || text.size() > static_cast<size_t>(maxDigits)) return;
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "5x" parses as 5 but stops early and is ignored.
    if (error != std::errc() || end != text.data() + text.size()) return;
    if (value < minimum || value > maximum) return;
    values[margin] = value;
}

void MarginsForm::step(Margin margin, int32_t steps) {
    // A step of 5 from 28 gives 30, not 33.
    values[margin] = std::clamp(values[margin] + steps, minimum, maximum);
}

void MarginsForm::applyTo(vrel::PrintSettings& settings) const {
    for (Margin margin : allMargins) settings.*marginMember(margin) = values[margin];
}

AlphaForm AlphaForm::from(const vrel::PrintSettings& settings) {
    AlphaForm form;
    // A stored mode outside the range leaves no button selected, and applyTo() then keeps that
    // stored value untouched.
    if (settings.alphaMode >= vrel::AlphaIgnore && settings.alphaMode <= vrel::AlphaOverBlack)
        form.selected = settings.alphaMode;
    return form;
}

void AlphaForm::applyTo(vrel::PrintSettings& settings) const {
    if (selected >= vrel::AlphaIgnore && selected <= vrel::AlphaOverBlack) settings.alphaMode = selected;
}

SheetOptionsForm SheetOptionsForm::from(const vrel::PrintSettings& settings) {
    SheetOptionsForm form;
    // The order must match the Line enum, because templates is indexed with its values everywhere
    // else.
    form.templates = {settings.sheet.captionTemplate, settings.sheet.headerTemplate, settings.sheet.footerTemplate};
    form.gapMm = std::clamp(settings.sheet.gapMm, minimumGap, maximumGap);
    form.cutMarks = settings.sheet.cutMarks;
    form.picturePpi =
        std::clamp(settings.sheet.picturePpi, vrel::SheetOptions::minPicturePpi, vrel::SheetOptions::maxPicturePpi);
    return form;
}

// Parses the template only to learn whether it is accepted and drops the result. The caption is
// parsed for its own use, the header and footer both as page lines.
std::optional<vrel::Message> SheetOptionsForm::problem(Line line) const {
    const vrel::TemplateUse use = line == Caption ? vrel::TemplateUse::Caption : vrel::TemplateUse::PageLine;
    auto parsed = vrel::parseTemplate(templates[line], use);
    if (auto* refusal = std::get_if<vrel::Message>(&parsed)) return *refusal;
    return std::nullopt;
}

bool SheetOptionsForm::acceptable() const { return !problem(Caption) && !problem(Header) && !problem(Footer); }

void SheetOptionsForm::applyTo(vrel::PrintSettings& settings) const {
    // One refused template holds back the whole form, gap and cut marks included, so the settings
    // never take half of it.
    if (!acceptable()) return;
    settings.sheet.captionTemplate = templates[Caption];
    settings.sheet.headerTemplate = templates[Header];
    settings.sheet.footerTemplate = templates[Footer];
    settings.sheet.gapMm = std::clamp(gapMm, minimumGap, maximumGap);
    settings.sheet.cutMarks = cutMarks;
    settings.sheet.picturePpi =
        std::clamp(picturePpi, vrel::SheetOptions::minPicturePpi, vrel::SheetOptions::maxPicturePpi);
}

// The template comes from the form, still unsaved, but the layout and the file reading follow the
// settings passed in.
std::optional<std::variant<std::string, vrel::Message>> SheetOptionsForm::captionExample(
    const FileList& list, size_t row, const vrel::PrintSettings& settings) const {
    if (row >= list.count()) return std::nullopt;
    auto parsed = vrel::parseTemplate(templates[Caption], vrel::TemplateUse::Caption);
    if (auto* refusal = std::get_if<vrel::Message>(&parsed)) return *refusal;
    const FileEntry& entry = list.at(row);
    const EntryFacts facts = readEntryFacts(entry.path, entry.kind, settings, true);
    const vrel::PageLayout layout = vrel::PageLayout::fromIndex(settings.layoutIndex);
    const int64_t perPage = int64_t{layout.smaller} * layout.larger;
    const auto count = static_cast<int64_t>(list.count());
    // Rows count from 0, the printed numbers from 1, and the page total is rounded up. Row 9 of 20
    // files at 8 per page is picture 10 on page 9 / 8 + 1 = 2, of (20 + 7) / 8 = 3 pages.
    const SheetPosition position{static_cast<int64_t>(row) + 1, count, static_cast<int64_t>(row) / perPage + 1,
                                 (count + perPage - 1) / perPage};
    return vrel::expandTemplate(std::get<vrel::SheetTemplate>(parsed), captionValues(entry.path, facts, position));
}

}  // namespace app
