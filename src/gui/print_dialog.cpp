#include "gui/print_dialog.h"

#include <QChildEvent>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>

#include <initializer_list>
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

void keepHidden(QWidget* control, StayHidden* keeper) {
    control->hide();
    control->installEventFilter(keeper);
}

void hideNamed(QWidget& root, std::initializer_list<const char*> names, StayHidden* keeper) {
    for (const char* name : names) {
        for (QWidget* control : root.findChildren<QWidget*>(QString::fromLatin1(name))) keepHidden(control, keeper);
    }
}

// Qt makes its Properties dialog when it is first needed, and anew for each
// printer chosen; its controls exist once it is polished, before it shows.
class PropertiesWatch : public QObject {
public:
    PropertiesWatch(StayHidden* keeper, QObject* parent) : QObject(parent), keeper_(keeper) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ChildPolished) return false;
        auto* properties = qobject_cast<QDialog*>(static_cast<QChildEvent*>(event)->child());
        if (!properties) return false;
        // Pages per sheet would be Qt's n-up over our sheets. The paper's
        // margins are ours, from the margins dialog; the group that holds
        // the dialog's margin fields has no name of its own.
        hideNamed(*properties, {"pagesPerSheetButtonGroup"}, keeper_);
        if (auto* margin = properties->findChild<QWidget*>(QStringLiteral("topMargin")))
            keepHidden(margin->parentWidget(), keeper_);
        return false;
    }

private:
    StayHidden* keeper_;
};

}  // namespace

// The sheets are the program's: every picture of the list, laid out by its
// settings, on the paper and in the orientation chosen. Qt's controls for a
// range of pages, odd or even pages, reverse order, and in the Properties
// pages per sheet and margins, would be set and then ignored, so they are
// not shown.
void hideUnusedControls(QPrintDialog& dialog) {
    auto* keeper = new StayHidden(&dialog);
    hideNamed(dialog, {"gbPrintRange", "pageSetCombo", "pageSetLabel", "reverse"}, keeper);
    dialog.installEventFilter(new PropertiesWatch(keeper, &dialog));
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
