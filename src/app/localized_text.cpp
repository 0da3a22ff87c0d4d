#include "app/localized_text.h"

#include <cstdlib>
#include <optional>

#include "app/messages.h"
#include "print/printer.h"
#include "vrel/error.h"

namespace app {

namespace {

bool isPlaceholder(const std::string& text, size_t at) {
    return text[at] == '%' && at + 1 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '9';
}

// The arguments of `text` when it is `pattern` filled in, by position in the text.
std::optional<std::vector<std::string>> match(const std::string& pattern, const std::string& text) {
    std::vector<std::string> literals;
    std::vector<int> numbers;
    std::string literal;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (isPlaceholder(pattern, i)) {
            literals.push_back(literal);
            literal.clear();
            numbers.push_back(pattern[i + 1] - '1');
            ++i;
        } else {
            literal += pattern[i];
        }
    }
    literals.push_back(literal);
    if (numbers.empty() || !text.starts_with(literals.front()) || !text.ends_with(literals.back())) return {};
    if (text.size() < literals.front().size() + literals.back().size()) return {};
    std::vector<std::string> arguments(9);
    size_t position = literals.front().size();
    const size_t end = text.size() - literals.back().size();
    for (size_t placeholder = 0; placeholder < numbers.size(); ++placeholder) {
        size_t next = end;
        if (placeholder + 1 < numbers.size()) {
            next = text.find(literals[placeholder + 1], position);
            if (next == std::string::npos || next > end) return {};
        }
        arguments[static_cast<size_t>(numbers[placeholder])] = text.substr(position, next - position);
        position = next + (placeholder + 1 < numbers.size() ? literals[placeholder + 1].size() : 0);
    }
    return arguments;
}

}  // namespace

bool englishMessages(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang}) {
        if (value && *value) return std::string(value).starts_with("en");
    }
    return false;
}

bool englishMessages() {
    return englishMessages(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

TextRenderer::TextRenderer(Lookup lookup) : lookup(std::move(lookup)) {}

std::string TextRenderer::render(const std::string& text) const {
    if (!lookup || text.empty()) return text;
    if (std::string whole = lookup(text); !whole.empty()) return whole;
    for (const std::string& pattern : messageTemplates()) {
        std::optional<std::vector<std::string>> arguments = match(pattern, text);
        if (!arguments) continue;
        std::string translated = lookup(pattern);
        if (!translated.empty()) return fillTemplate(translated, *arguments);
    }
    // A known text with the system's own words after a blank line (a printer
    // error naming its file and reason): the words stay as the system gave them.
    if (const size_t split = text.find("\n\n"); split != std::string::npos) {
        if (std::string head = lookup(text.substr(0, split)); !head.empty()) return head + text.substr(split);
    }
    return text;
}

std::string fillTemplate(const std::string& pattern, const std::vector<std::string>& arguments) {
    std::string result;
    result.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (isPlaceholder(pattern, i)) {
            const auto number = static_cast<size_t>(pattern[i + 1] - '1');
            if (number < arguments.size()) result += arguments[number];
            ++i;
        } else {
            result += pattern[i];
        }
    }
    return result;
}

const std::vector<std::string>& messageTemplates() {
    static const std::vector<std::string> templates = [] {
        std::vector<std::string> all = vrel::errorTemplates();
        for (MessageId id : allMessageIds()) {
            std::string pattern = messageTemplate(id);
            if (pattern.find('%') != std::string::npos) all.push_back(pattern);
        }
        return all;
    }();
    return templates;
}

std::vector<std::string> knownTexts() {
    std::vector<std::string> texts = messageTemplates();
    for (MessageId id : allMessageIds()) {
        std::string text = messageTemplate(id);
        if (text.find('%') == std::string::npos) texts.push_back(text);
    }
    for (const std::string& text : vrel::errorTexts()) texts.push_back(text);
    for (const std::string& text : vrel::printerMessages()) texts.push_back(text);
    return texts;
}

}  // namespace app
