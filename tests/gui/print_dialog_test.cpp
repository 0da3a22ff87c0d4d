#include "gui/print_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

namespace {

// The sheets are the program's: no range of pages, no odd or even pages, no
// pages per sheet, no reverse order, since none of them would be honoured;
// and they stay hidden when Qt shows the dialog.
TEST(PrintDialog, ControlsThatWouldBeIgnoredAreNotShown) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer);
    gui::hideUnusedControls(dialog);
    dialog.show();
    QApplication::processEvents();
    size_t found = 0;
    for (const char* name : {"gbPrintRange", "pageSetCombo", "pagesPerSheetButtonGroup", "reverse"}) {
        for (QWidget* control : dialog.findChildren<QWidget*>(QString::fromLatin1(name))) {
            ++found;
            EXPECT_FALSE(control->isVisible()) << name;
        }
    }
    EXPECT_GT(found, 0u) << "Qt's dialog names its controls differently now";
    QWidget* copies = dialog.findChild<QWidget*>(QStringLiteral("copies"));
    ASSERT_NE(copies, nullptr);
    EXPECT_FALSE(copies->isHidden()) << "copies are honoured";
    dialog.hide();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
