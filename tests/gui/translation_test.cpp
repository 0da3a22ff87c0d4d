#include "gui/translations.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTableView>
#include <QTranslator>

#include <cstdlib>

#include "app/file_filters.h"
#include "app/localized_text.h"
#include "app/messages.h"
#include "app/window_geometry.h"
#include "gui/main_window.h"
#include "settings/print_settings.h"
#include "support/temp_dir.h"
#include "vrel/error.h"

namespace {

TEST(EnglishTranslation, EveryTextOfTheCoreHasOne) {
    gui::Translations english(true);
    ASSERT_TRUE(english.renderer().translates());
    QTranslator catalogue;
    ASSERT_TRUE(catalogue.load(QStringLiteral(":/translations/velloquin_en.qm")));
    for (const std::string& text : app::knownTexts())
        EXPECT_FALSE(catalogue.translate("Messages", text.c_str()).isEmpty()) << text;
    for (int32_t column = 0; column < app::columnCount; ++column)
        EXPECT_FALSE(catalogue.translate("FileListModel", app::columnSpec(column).heading).isEmpty());
    for (const app::FileFilter& filter : app::addFilesFilters())
        EXPECT_FALSE(catalogue.translate("gui::CMainWnd", filter.label.c_str()).isEmpty()) << filter.label;
    EXPECT_EQ(english.renderer().render(vrel::StreamError(vrel::StreamError::NotFound, "/x.png").message),
              "File not found.\n\n/x.png");
    EXPECT_EQ(std::string(english.helpLanguage()), "en");
}

TEST(EnglishTranslation, JapaneseIsTheProgramsOwn) {
    gui::Translations japanese(false);
    EXPECT_FALSE(japanese.renderer().translates());
    EXPECT_EQ(japanese.renderer().render("成功"), "成功");
    EXPECT_EQ(std::string(japanese.helpLanguage()), "ja");
}

TEST(EnglishTranslation, TheWindowSpeaksEnglish) {
    testsupport::TempDir config;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    gui::Translations english(true);
    english.install(*QCoreApplication::instance());
    {
        gui::CMainWnd window(vrel::PrintSettings{}, english.renderer(), english.helpLanguage());
        QStringList menus;
        for (QAction* menu : window.menuBar()->actions()) menus << menu->text();
        EXPECT_EQ(menus, (QStringList{"&File", "&Settings", "&Layout", "&Help"}));
        EXPECT_EQ(window.action(app::CommandId::AddFiles)->text(), "&Add Files...");
        EXPECT_EQ(window.action(app::CommandId::PrintDefault)->toolTip(), "Print on the default printer");
        EXPECT_EQ(window.windowTitle(), "Velloquin");
        EXPECT_EQ(window.listView()->model()->headerData(4, Qt::Horizontal).toString(), "Result");
        EXPECT_EQ(window.statusText(), "Files registered: 0");
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
