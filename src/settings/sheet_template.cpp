/*
 * Turns a caption, header or footer text with fields in braces into a list of parts, and that list
 * back into text once the field values are known. One table ties fields to their names and to the
 * places that accept them; parsing, the list shown in refusals and the name lookup read it.
 * Parsing checks the whole text first and splits it second, so the splitting loop can work on
 * single bytes.
 */
#include "settings/sheet_template.h"

#include <array>

#include "vrel/utf8.h"

namespace vrel {

namespace {

struct FieldName {
    TemplateField field;
    std::string_view name;
    bool onPageLine;  // also in page headers and footers
};

constexpr std::array<FieldName, 19> fieldNames{{
    {TemplateField::Name, "name", false},         {TemplateField::Stem, "stem", false},
    {TemplateField::Ext, "ext", false},           {TemplateField::Folder, "folder", true},
    {TemplateField::Index, "index", false},       {TemplateField::Count, "count", true},
    {TemplateField::Page, "page", true},          {TemplateField::Pages, "pages", true},
    {TemplateField::Width, "width", false},       {TemplateField::Height, "height", false},
    {TemplateField::Date, "date", false},         {TemplateField::Time, "time", false},
    {TemplateField::Camera, "camera", false},     {TemplateField::Lens, "lens", false},
    {TemplateField::Exposure, "exposure", false}, {TemplateField::Aperture, "aperture", false},
    {TemplateField::Iso, "iso", false},           {TemplateField::Focal, "focal", false},
    {TemplateField::Today, "today", true},
}};

// A page line takes just the flagged fields, a caption takes everything but Today: {folder} passes
// in both, {name} only in a caption, {today} only in a page line.
bool allowed(const FieldName& entry, TemplateUse use) {
    if (use == TemplateUse::PageLine) return entry.onPageLine;
    return entry.field != TemplateField::Today;
}

// The length of the UTF-8 sequence at `at`, or 0 when it is not one.
size_t sequenceLength(std::string_view text, size_t at) {
    char32_t codePoint = 0;
    return utf8Sequence(text.substr(at), codePoint);
}

bool isControl(std::string_view text, size_t at, size_t length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (length == 1) return lead < 0x20 || lead == 0x7F;
    char32_t codePoint = 0;
    utf8Sequence(text.substr(at, length), codePoint);
    // U+0080 … U+009F, the C1 controls; and marks that reorder or break the line.
    return (codePoint >= 0x80 && codePoint < 0xA0) || isLayoutControl(codePoint);
}

// A field name as typed, short enough for one line of a message.
std::string shownName(std::string_view name) {
    constexpr size_t mostShown = 40;
    if (name.size() <= mostShown) return std::string(name);
    // Byte 40 may fall inside a character, so the cut moves back to where that character starts:
    // with a two-byte character at bytes 39 and 40, 39 bytes are kept.
    size_t cut = mostShown;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut)) + "…";
}

}  // namespace

bool SheetTemplate::uses(TemplateField field) const {
    for (const Part& part : parts) {
        if (part.field == field) return true;
    }
    return false;
}

bool SheetTemplate::isJustName() const { return parts.size() == 1 && parts.front().field == TemplateField::Name; }

std::string_view templateFieldName(TemplateField field) {
    for (const FieldName& entry : fieldNames) {
        if (entry.field == field) return entry.name;
    }
    return {};
}

std::string templateFieldList(TemplateUse use) {
    std::string list;
    for (const FieldName& entry : fieldNames) {
        if (!allowed(entry, use)) continue;
        if (!list.empty()) list += ' ';
        list += '{';
        list += entry.name;
        list += '}';
    }
    return list;
}

std::variant<SheetTemplate, Message> parseTemplate(std::string_view text, TemplateUse use, const std::string& where) {
    // Checked whole first, so what a refusal quotes is always text.
    size_t characters = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t length = sequenceLength(text, at);
        if (length == 0) return Message(MessageId::TemplateNotText, {where});
        if (isControl(text, at, length)) return Message(MessageId::TemplateControlCharacter, {where});
        at += length;
        ++characters;
    }
    // Counts code points as typed, braces and field names included; 500 pass and 501 do not.
    if (characters > maxTemplateCharacters)
        return Message(MessageId::TemplateTooLong, {where, std::to_string(maxTemplateCharacters)});

    SheetTemplate result;
    std::string literal;
    // Empty literals are never stored, so "{name}" yields exactly one part, which isJustName
    // relies on. The clear() is needed because a moved-from string has no guaranteed content.
    auto endLiteral = [&] {
        if (!literal.empty()) result.parts.push_back({std::move(literal), std::nullopt});
        literal.clear();
    };
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        // Doubled braces are taken before single ones: "{{{name}}}" becomes a literal "{", the
        // field, then a literal "}".
        const bool doubled = at + 1 < text.size() && text[at + 1] == c;
        if ((c == '{' || c == '}') && doubled) {
            literal += c;
            ++at;
            continue;
        }
        if (c == '}') return Message(MessageId::TemplateUnbalanced, {where});
        if (c != '{') {
            literal += c;
            continue;
        }
        // Searching for either brace catches an opening one inside a field, as in "{na{me}"; "{}"
        // gets through with an empty name and is refused as unknown.
        const size_t close = text.find_first_of("{}", at + 1);
        if (close == std::string_view::npos || text[close] == '{')
            return Message(MessageId::TemplateUnbalanced, {where});
        const std::string_view name = text.substr(at + 1, close - at - 1);
        const FieldName* found = nullptr;
        for (const FieldName& entry : fieldNames) {
            // A field that exists but does not belong to `use` stays unfound, so both cases get
            // the same message with the list of accepted fields.
            if (entry.name == name && allowed(entry, use)) found = &entry;
        }
        if (!found) return Message(MessageId::TemplateUnknownField, {where, shownName(name), templateFieldList(use)});
        endLiteral();
        result.parts.push_back({std::string(), found->field});
        at = close;
    }
    endLiteral();
    return result;
}

std::string expandTemplate(const SheetTemplate& sheetTemplate, const FieldValues& values) {
    std::string text;
    for (const SheetTemplate::Part& part : sheetTemplate.parts) {
        if (!part.field) {
            text += part.literal;
            continue;
        }
        // The first value for a field wins, and it is copied in as it is: braces inside it are not
        // parsed again.
        for (const auto& [field, value] : values) {
            if (field == *part.field) {
                text += value;
                break;
            }
        }
    }
    return text;
}

}  // namespace vrel
