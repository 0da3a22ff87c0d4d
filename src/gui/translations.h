#pragma once

#include <QTranslator>

#include "app/localized_text.h"

class QCoreApplication;

namespace gui {

// The program's texts in the user's language: Japanese, its own, unless the
// messages locale is English. Usable before the application object exists,
// for the command line's messages.
class Translations {
public:
    explicit Translations(bool english);
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    // Lets tr() and Qt's own dialogs speak the language.
    void install(QCoreApplication& application);
    // Renders the program's messages.
    const app::TextRenderer& renderer() const { return renderer_; }
    bool english() const { return english_; }
    // The help pages' language folder.
    const char* helpLanguage() const { return english_ ? "en" : "ja"; }

private:
    bool english_;
    QTranslator ours_;
    QTranslator qtOwn_;
    QTranslator qtMissing_;
    app::TextRenderer renderer_;
};

}  // namespace gui
