#include "gui/print_dialog.h"

#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>

#include <string>
#include <vector>

#include "app/file_list.h"
#include "app/host.h"
#include "print/qt_print_device.h"
#include "vrel/error.h"
#include "vrel/output_file.h"

namespace gui {

namespace {

// Keeps a control hidden when Qt shows it again (it does, when the printer changes).
class StayHidden : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) static_cast<QWidget*>(watched)->hide();
        return false;
    }
};

}  // namespace

// The sheets are the program's: every picture of the list, laid out by its
// settings. Qt's controls for a range of pages, odd or even pages, pages per
// sheet and reverse order would be set and then ignored, so they are not shown.
void hideUnusedControls(QPrintDialog& dialog) {
    auto* keeper = new StayHidden(&dialog);
    for (const char* name : {"gbPrintRange", "pageSetCombo", "pageSetLabel", "pagesPerSheetButtonGroup", "reverse"}) {
        for (QWidget* control : dialog.findChildren<QWidget*>(QString::fromLatin1(name))) {
            control->hide();
            control->installEventFilter(keeper);
        }
    }
}

void settleColourChoice(const QPrintDialog& dialog, QPrinter& printer) {
    // Where the queue's own colour option stands for it, Qt disables the
    // choice and leaves it at its guess.
    const auto* grey = dialog.findChild<QRadioButton*>(QStringLiteral("grayscale"));
    printer.setColorMode(grey && grey->isEnabled() && grey->isChecked() ? QPrinter::GrayScale : QPrinter::Color);
}

std::unique_ptr<vrel::PrintDevice> chooseInPrintDialog(QWidget* parent, const app::FileList& list, app::Host& host) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Qt guesses grey for colour queues whose description it cannot read.
    printer->setColorMode(QPrinter::Color);
    QPrintDialog dialog(printer.get(), parent);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    // Printing into a PDF file is one of the program's own features.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    hideUnusedControls(dialog);
    // Wide enough that a PDF file's path is read whole, not only its end.
    if (auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename")))
        file->setMinimumWidth(file->fontMetrics().averageCharWidth() * 48);
    if (dialog.exec() != QDialog::Accepted) return nullptr;
    settleColourChoice(dialog, *printer);
    if (!printer->outputFileName().isEmpty()) {
        const std::string target = QFile::encodeName(printer->outputFileName()).toStdString();
        std::vector<std::string> inputs;
        for (size_t index = 0; index < list.count(); ++index) inputs.push_back(list.at(index).path);
        try {
            vrel::checkOutputTarget(target, inputs);
        } catch (const vrel::Error& error) {
            host.warn(error.text);
            return nullptr;
        }
    }
    return vrel::QtPrintDevice::forDialogPrinter(std::move(printer));
}

}  // namespace gui
