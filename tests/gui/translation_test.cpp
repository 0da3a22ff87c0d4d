/*
 * Checks that the English translation covers the texts of the core and of the main window, and
 * that the program falls back on its own Japanese without it. Translations is built with true for
 * English and false for Japanese; messages go through its renderer, while the window's own texts
 * come from the Qt catalogue that install() puts on the application. The first test compares the
 * two languages text by text, the last one reads the labels off a real window. That window must be
 * built after install(), as its texts are looked up when they are set.
 */
#include "gui/translations.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTableView>
#include <QTranslator>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/file_filters.h"
#include "app/localized_text.h"
#include "app/messages.h"
#include "app/window_geometry.h"
#include "gui/main_window.h"
#include "settings/print_settings.h"
#include "support/temp_dir.h"
#include "vrel/error.h"

namespace {

// The "%1"… of a text, in order of appearance.
std::vector<std::string> placeholders(const std::string& text) {
    std::vector<std::string> found;
    // The bound on `at + 1` keeps a lone "%" at the end from being read past. One digit is taken,
    // so "%10" counts as "%1", and "%0" is passed over.
    for (size_t at = text.find('%'); at != std::string::npos && at + 1 < text.size(); at = text.find('%', at + 1)) {
        if (text[at + 1] >= '1' && text[at + 1] <= '9') found.push_back(text.substr(at, 2));
    }
    // Sorting and dropping repeats lets a translation reorder or repeat its arguments: "%2 of %1,
    // %2" and "%1: %2" both give "%1", "%2".
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// Every message id has its two texts, with the same arguments; the window's
// texts that the core names (column headings, file filters) have theirs.
TEST(EnglishTranslation, EveryTextOfTheCoreHasOne) {
    gui::Translations english(true);
    ASSERT_TRUE(english.renderer().translates());
    for (vrel::MessageId id : vrel::allMessageIds()) {
        const std::string japanese = vrel::messageTemplate(id, vrel::Language::Japanese);
        const std::string translated = vrel::messageTemplate(id, vrel::Language::English);
        SCOPED_TRACE(japanese);
        EXPECT_FALSE(japanese.empty());
        EXPECT_FALSE(translated.empty());
        EXPECT_EQ(placeholders(japanese), placeholders(translated));
    }
    // The catalogue is asked directly because QTranslator returns an empty string for a text it
    // lacks, whereas tr() would fall back on the source text and hide the gap. The context names
    // must match those the texts are filed under.
    QTranslator catalogue;
    ASSERT_TRUE(catalogue.load(QStringLiteral(":/translations/velloquin_en.qm")));
    for (int32_t column = 0; column < app::columnCount; ++column)
        EXPECT_FALSE(catalogue.translate("FileListModel", app::columnSpec(column).heading).isEmpty());
    for (const app::FileFilter& filter : app::addFilesFilters())
        EXPECT_FALSE(catalogue.translate("gui::CMainWnd", filter.label.c_str()).isEmpty()) << filter.label;
    EXPECT_EQ(english.renderer().render(vrel::StreamError(vrel::StreamError::NotFound, "/x.png").text),
              "File not found.\n\n/x.png");
    EXPECT_EQ(std::string(english.helpLanguage()), "en");
}

TEST(EnglishTranslation, JapaneseIsTheProgramsOwn) {
    gui::Translations japanese(false);
    EXPECT_FALSE(japanese.renderer().translates());
    EXPECT_EQ(japanese.renderer().render(app::Message(app::MessageId::Success)), "成功");
    EXPECT_EQ(std::string(japanese.helpLanguage()), "ja");
}

TEST(EnglishTranslation, TheWindowSpeaksEnglish) {
    testsupport::TempDir config;
    // Points the configuration directory at a temporary one before the window exists, so the
    // user's own settings can't influence the test.
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    gui::Translations english(true);
    english.install(*QCoreApplication::instance());
    {
        gui::CMainWnd window(vrel::PrintSettings{}, english.renderer(), english.helpLanguage());
        QStringList menus;
        for (QAction* menu : window.menuBar()->actions()) menus << menu->text();
        // The help menu stands apart, at the right end of the bar.
        if (auto* corner = qobject_cast<QMenuBar*>(window.menuBar()->cornerWidget(Qt::TopRightCorner)))
            for (QAction* menu : corner->actions()) menus << menu->text();
        EXPECT_EQ(menus, (QStringList{"&File", "&Settings", "&Layout", "&Help"}));
        EXPECT_EQ(window.action(app::CommandId::AddFiles)->text(), "&Add Files...");
        EXPECT_EQ(window.action(app::CommandId::PrintDefault)->toolTip(), "Print on the default printer");
        EXPECT_EQ(window.windowTitle(), "Velloquin");
        // Sections count from 0, so this is the fifth column.
        EXPECT_EQ(window.listView()->model()->headerData(4, Qt::Horizontal).toString(), "Result");
        EXPECT_EQ(window.statusText(), "Files registered: 0");
    }
}

}  // namespace

// The application object must exist before the tests run: one of them installs a translator on it
// and opens a window.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
