#pragma once

#include <functional>
#include <string>
#include <vector>

namespace app {

// Whether messages are to be shown in English: the first of LC_ALL,
// LC_MESSAGES and LANG that is set names an English locale. Japanese, the
// program's own language, otherwise.
bool englishMessages(const char* lcAll, const char* lcMessages, const char* lang);
bool englishMessages();

// Renders the program's finished texts (Japanese, as the core makes them) in
// the user's language. A text is looked up whole; one that carries arguments
// (a path, a number) is matched against the templates it may come from, and
// its translated template is filled with the same arguments. A text without
// a translation is shown as it is.
class TextRenderer {
public:
    // The translation of a source text or template ("%1"… placeholders), or
    // empty when there is none.
    using Lookup = std::function<std::string(const std::string& source)>;

    TextRenderer() = default;
    explicit TextRenderer(Lookup lookup);

    std::string render(const std::string& text) const;
    bool translates() const { return static_cast<bool>(lookup); }

private:
    Lookup lookup;
};

// Every template with arguments that the program's messages are made from,
// in "%1" form.
const std::vector<std::string>& messageTemplates();

// Every text of the core that may be shown: templates and whole texts.
std::vector<std::string> knownTexts();

// Fills "%1"… with `arguments`, in the order of their numbers.
std::string fillTemplate(const std::string& pattern, const std::vector<std::string>& arguments);

}  // namespace app
