#include "gui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

// The compiled translations live in this static library's resources.
static void registerTranslations() {
    Q_INIT_RESOURCE(translations);
}

namespace gui {

Translations::Translations(bool english) : english_(english) {
    registerTranslations();
    if (english_ && ours.load(QStringLiteral(":/translations/velloquin_en.qm"))) {
        renderer_ = app::TextRenderer([this](const std::string& source) {
            return ours.translate("Messages", source.c_str()).toStdString();
        });
    }
}

void Translations::install(QCoreApplication& application) {
    (void)application;
    if (english_) {
        if (!ours.isEmpty()) QCoreApplication::installTranslator(&ours);
        return;
    }
    if (qtOwn.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtOwn);
}

}  // namespace gui
