#include "gui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

// The compiled translations live in this static library's resources.
static void registerTranslations() { Q_INIT_RESOURCE(translations); }

namespace gui {

Translations::Translations(bool english) : english_(english) {
    registerTranslations();
    if (english_) {
        // Without its compiled texts the window stays Japanese; the messages are English all the same.
        static_cast<void>(ours_.load(QStringLiteral(":/translations/velloquin_en.qm")));
        renderer_ = app::TextRenderer(vrel::Language::English);
    }
}

void Translations::install(QCoreApplication& application) {
    (void)application;
    if (english_) {
        if (!ours_.isEmpty()) QCoreApplication::installTranslator(&ours_);
        return;
    }
    if (qtOwn_.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtOwn_);
    // Installed last, asked first: the texts newer Qt dialogs have and its catalogue lacks.
    if (qtMissing_.load(QStringLiteral(":/translations/qt_ja.qm"))) QCoreApplication::installTranslator(&qtMissing_);
}

}  // namespace gui
