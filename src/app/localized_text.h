#pragma once

#include <string>

#include "vrel/message.h"

namespace app {

// Whether messages are to be shown in English: the first of LC_ALL,
// LC_MESSAGES and LANG that is set names an English locale. Japanese, the
// program's own language, otherwise.
bool englishMessages(const char* lcAll, const char* lcMessages, const char* lang);
bool englishMessages();

// Renders messages in the language the user chose; Japanese unless told.
class TextRenderer {
public:
    TextRenderer() = default;
    explicit TextRenderer(vrel::Language language) : language_(language) {}

    std::string render(const vrel::Message& message) const { return vrel::render(message, language_); }
    bool translates() const { return language_ != vrel::Language::Japanese; }
    vrel::Language language() const { return language_; }

private:
    vrel::Language language_ = vrel::Language::Japanese;
};

}  // namespace app
