#include "gui/print_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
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
#include <cstdlib>
#include <functional>
#include <string>

#include "app/file_list.h"
#include "app/host.h"
#include "app/print_job.h"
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

// Presses the Properties button of the modal print dialog; `answer` sees the
// Properties dialog inside its own loop, which OK then ends.
void inProperties(QWidget* printDialog, std::function<void(QWidget*)> answer) {
    QTimer::singleShot(0, [answer] {
        QWidget* properties = QApplication::activeModalWidget();
        ASSERT_NE(properties, nullptr);
        answer(properties);
        properties->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    auto* button = printDialog->findChild<QPushButton*>(QStringLiteral("properties"));
    ASSERT_NE(button, nullptr);
    button->click();
}

// The sheets are the program's: no range of pages, no odd or even pages, no
// reverse order, and in the Properties no pages per sheet and no margins,
// since none of them would be honoured; and they stay hidden when Qt shows
// the dialog. The paper and its orientation are there to be chosen.
TEST(PrintDialog, ControlsThatWouldBeIgnoredAreNotShown) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer);
    gui::hideUnusedControls(dialog);
    dialog.show();
    QApplication::processEvents();
    size_t found = 0;
    for (const char* name : {"gbPrintRange", "pageSetCombo", "reverse"}) {
        for (QWidget* control : dialog.findChildren<QWidget*>(QString::fromLatin1(name))) {
            ++found;
            EXPECT_FALSE(control->isVisible()) << name;
        }
    }
    EXPECT_GT(found, 0u) << "Qt's dialog names its controls differently now";
    QWidget* copies = dialog.findChild<QWidget*>(QStringLiteral("copies"));
    ASSERT_NE(copies, nullptr);
    EXPECT_FALSE(copies->isHidden()) << "copies are honoured";
    bool seen = false;
    inProperties(&dialog, [&](QWidget* properties) {
        seen = true;
        for (const char* name : {"pagesPerSheetCombo", "topMargin", "leftMargin", "rightMargin", "bottomMargin"}) {
            auto* control = properties->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(control, nullptr) << name;
            EXPECT_FALSE(control->isVisible()) << name;
        }
        for (const char* name : {"pageSizeCombo", "portrait", "landscape"}) {
            auto* control = properties->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(control, nullptr) << name;
            EXPECT_TRUE(control->isVisible()) << name << " is honoured";
        }
    });
    EXPECT_TRUE(seen);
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

// A tall picture of one colour as a PNG file.
std::string tallPicture(const testsupport::TempDir& folder, const std::string& name, QColor colour) {
    QImage image(40, 60, QImage::Format_RGB32);
    image.fill(colour);
    const std::string path = folder.file(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
}

// The paper and orientation chosen in the Properties shape the PDF file the
// dialog prints into: A5 across, two tall pictures side by side, each as
// high as the page allows.
TEST(PrintDialog, PaperAndOrientationChosenInThePropertiesShapeTheSheet) {
    testsupport::TempDir folder;
    const std::string target = folder.file("across.pdf");
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* destinations = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        ASSERT_NE(destinations, nullptr);
        destinations->setCurrentIndex(destinations->count() - 1);
        dialog->findChild<QLineEdit*>(QStringLiteral("filename"))->setText(QString::fromStdString(target));
        inProperties(dialog, [](QWidget* properties) {
            auto* paper = properties->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
            ASSERT_NE(paper, nullptr);
            ASSERT_GE(paper->findText(QStringLiteral("A5")), 0);
            paper->setCurrentIndex(paper->findText(QStringLiteral("A5")));
            QTest::mouseClick(properties->findChild<QRadioButton*>(QStringLiteral("landscape")), Qt::LeftButton);
        });
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    vrel::PrintSettings settings;
    settings.layoutIndex = 1;  // 2x1
    settings.rotateImages = 0;
    QuietHost host;
    app::FileList list(settings, host);
    ASSERT_TRUE(list.AddFile(tallPicture(folder, "red.png", QColor(208, 32, 32))));
    ASSERT_TRUE(list.AddFile(tallPicture(folder, "blue.png", QColor(32, 64, 208))));
    std::unique_ptr<vrel::PrintDevice> device = gui::chooseInPrintDialog(nullptr, list, host);
    ASSERT_NE(device, nullptr);
    const app::PrintOutcome outcome = app::PrintList(list, settings, host, std::move(device));
    ASSERT_EQ(outcome.printed, 2u);

    EXPECT_NE(run("pdfinfo '" + target + "'").find("595 x 420 pts (A5)"), std::string::npos)
        << run("pdfinfo '" + target + "'");
    run("pdftoppm -r 20 -singlefile -png '" + target + "' '" + folder.file("page") + "'");
    const QImage page(QString::fromStdString(folder.file("page.png")));
    ASSERT_FALSE(page.isNull());
    const auto near = [](QColor seen, QColor expected) {
        return std::abs(seen.red() - expected.red()) < 40 && std::abs(seen.green() - expected.green()) < 40 &&
               std::abs(seen.blue() - expected.blue()) < 40;
    };
    const int top = page.height() / 10;
    EXPECT_TRUE(near(page.pixelColor(page.width() / 4, top), QColor(208, 32, 32)));
    EXPECT_TRUE(near(page.pixelColor(page.width() * 3 / 4, top), QColor(32, 64, 208)));
    EXPECT_TRUE(near(page.pixelColor(page.width() / 4, page.height() - top), QColor(208, 32, 32)));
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
