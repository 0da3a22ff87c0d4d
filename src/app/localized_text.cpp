/*
 * Both overloads reduce the language that vrel::messageLanguage picks to a yes or no for English.
 */
#include "app/localized_text.h"

namespace app {

bool englishMessages(const char* lcAll, const char* lcMessages, const char* lang) {
    return vrel::messageLanguage(lcAll, lcMessages, lang) == vrel::Language::English;
}

bool englishMessages() { return vrel::messageLanguage() == vrel::Language::English; }

}  // namespace app
