#include "gui/print_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <string>

#include "app/file_list.h"
#include "app/host.h"
#include "image/image.h"
#include "print/printer.h"
#include "settings/print_settings.h"
#include "support/bitmap_header.h"
#include "support/temp_dir.h"

namespace {

class QuietHost : public app::Host {
public:
    void warn(const vrel::Message&) override {}
    void fail(const vrel::Message&) override {}
    bool confirm(const vrel::Message&) override { return true; }
    void entryFailed(const std::string&, const vrel::Message&) override {}
};

std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
        ::pclose(pipe);
    }
    return output;
}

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

// A printer is asked for grey only when the user chose grey: Qt's own guess
// for a queue it cannot read is grey, and colour photos would print grey.
TEST(PrintDialog, GreyOnlyWhenTheUserChoseIt) {
    bool greyShown = true;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* grey = dialog->findChild<QRadioButton*>(QStringLiteral("grayscale"));
        ASSERT_NE(grey, nullptr) << "Qt's dialog names its grey choice differently now";
        greyShown = grey->isChecked();
        dialog->reject();
    });
    vrel::PrintSettings settings;
    QuietHost host;
    app::FileList list(settings, host);
    EXPECT_EQ(gui::chooseInPrintDialog(nullptr, list, host), nullptr);
    EXPECT_FALSE(greyShown) << "the dialog opens on colour";

    QPrinter printer(QPrinter::HighResolution);
    printer.setColorMode(QPrinter::Color);
    QPrintDialog dialog(&printer);
    dialog.show();
    QApplication::processEvents();
    auto* grey = dialog.findChild<QRadioButton*>(QStringLiteral("grayscale"));
    auto* colour = dialog.findChild<QRadioButton*>(QStringLiteral("color"));
    ASSERT_NE(grey, nullptr);
    ASSERT_NE(colour, nullptr);
    for (QRadioButton* choice : {grey, colour}) {
        choice->setEnabled(true);
        choice->click();
        gui::settleColourChoice(dialog, printer);
        EXPECT_EQ(printer.colorMode(), choice == grey ? QPrinter::GrayScale : QPrinter::Color);
    }
    // Where Qt disables the choice (the queue's own colour option stands for
    // it), what it shows is its guess, not the user's.
    grey->click();
    grey->setEnabled(false);
    gui::settleColourChoice(dialog, printer);
    EXPECT_EQ(printer.colorMode(), QPrinter::Color);
    dialog.hide();
}

// Copies typed into the dialog reach the PDF it prints into, as repeated
// pages, collated or not as ticked.
TEST(PrintDialog, CopiesTypedInTheDialogReachThePdf) {
    struct Case {
        bool collate;
        const char* pages;
    };
    for (const Case& c : {Case{true, "one|two|one|two|"}, Case{false, "one|one|two|two|"}}) {
        SCOPED_TRACE(c.collate ? "collated" : "uncollated");
        testsupport::TempDir folder;
        const std::string target = folder.file("copies.pdf");
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // Without a print server the only destination is a PDF file.
            auto* destinations = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            ASSERT_NE(destinations, nullptr);
            destinations->setCurrentIndex(destinations->count() - 1);
            auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            ASSERT_NE(file, nullptr);
            file->setText(QString::fromStdString(target));
            auto* copies = dialog->findChild<QSpinBox*>(QStringLiteral("copies"));
            ASSERT_NE(copies, nullptr);
            copies->setFocus();
            copies->selectAll();
            QTest::keyClicks(copies, QStringLiteral("2"));
            auto* collate = dialog->findChild<QCheckBox*>(QStringLiteral("collate"));
            ASSERT_NE(collate, nullptr);
            if (collate->isChecked() != c.collate) QTest::mouseClick(collate, Qt::LeftButton);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        vrel::PrintSettings settings;
        QuietHost host;
        app::FileList list(settings, host);
        std::unique_ptr<vrel::PrintDevice> device = gui::chooseInPrintDialog(nullptr, list, host);
        ASSERT_NE(device, nullptr);
        settings.layoutIndex = 0;
        settings.printFileNames = 1;
        const vrel::BitmapInfoHeader header = testsupport::bitmapHeader(8, 8, 24);
        vrel::Image picture(&header, nullptr);
        {
            vrel::Printer printer(std::move(device), settings);
            printer.drawImage(picture, "one");
            printer.drawImage(picture, "two");
            printer.finish();
        }
        EXPECT_EQ(run("pdftotext '" + target + "' - | tr -d ' \\n' | tr '\\f' '|'"), c.pages);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
