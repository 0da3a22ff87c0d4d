#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vrel/message.h"

namespace vrel {

// The fields a caption, page header or footer template may name in braces.
enum class TemplateField : int32_t {
    Name,
    Stem,
    Ext,
    Folder,
    Index,
    Count,
    Page,
    Pages,
    Width,
    Height,
    Date,
    Time,
    Camera,
    Lens,
    Exposure,
    Aperture,
    Iso,
    Focal,
    Today,
};

// Where a template is used: each place knows its own fields.
enum class TemplateUse { Caption, PageLine };

// A template split into literal text and fields, in order.
struct SheetTemplate {
    struct Part {
        std::string literal;  // used when `field` is empty
        std::optional<TemplateField> field;

        friend bool operator==(const Part&, const Part&) = default;
    };
    std::vector<Part> parts;

    bool empty() const { return parts.empty(); }
    bool uses(TemplateField field) const;
    // Whether it shows anything but the entry's name.
    bool isJustName() const;
};

// The most characters a template may hold: a caption is one line of a cell.
inline constexpr size_t maxTemplateCharacters = 500;

// The field's name as written between braces.
std::string_view templateFieldName(TemplateField field);
// The fields `use` allows, as a list to show ("{name} {stem} …").
std::string templateFieldList(TemplateUse use);

// Parses `text`: "{{" and "}}" stand for braces, "{field}" for a field that
// `use` allows. A refusal is a message whose %1 is `where` (a prefix such as
// "--header: ", or nothing); a template that parses is never refused later.
std::variant<SheetTemplate, Message> parseTemplate(std::string_view text, TemplateUse use,
                                                   const std::string& where = {});

// The values of the fields for one caption or page line; a field without a
// value prints nothing.
using FieldValues = std::vector<std::pair<TemplateField, std::string>>;
std::string expandTemplate(const SheetTemplate& sheetTemplate, const FieldValues& values);

}  // namespace vrel
