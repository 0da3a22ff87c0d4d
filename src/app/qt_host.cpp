/*
 * Puts the program's messages on screen through Qt and opens the devices it prints on. The QtHost
 * overrides for plain messages report through StreamHost first and then, if showBoxes is set,
 * repeat the text in a box.
 */
#include "app/qt_host.h"

#include <QMessageBox>
#include <QString>

#include <iostream>

#include "app/messages.h"
#include "print/qt_print_device.h"
#include "vrel/error.h"

namespace app {

namespace {

QString text(MessageId id) {
    return QString::fromStdString(messageText(id));
}

}  // namespace

QtHost::QtHost(bool showBoxes) : StreamHost(std::cerr), showBoxes(showBoxes) {}

void QtHost::warn(const std::string& message) {
    StreamHost::warn(message);
    if (showBoxes) QMessageBox::warning(nullptr, text(MessageId::ErrorTitle), QString::fromStdString(message));
}

void QtHost::fail(const std::string& message) {
    StreamHost::fail(message);
    if (showBoxes) QMessageBox::critical(nullptr, text(MessageId::ErrorTitle), QString::fromStdString(message));
}

// The question needs one answer, so it is asked in one place: the box or StreamHost, not both.
// Cancelling the box gives false.
bool QtHost::confirm(const std::string& message) {
    if (!showBoxes) return StreamHost::confirm(message);
    return QMessageBox::question(nullptr, text(MessageId::ConfirmTitle), QString::fromStdString(message),
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void QtHost::fileRefused(const std::string& path, const std::string& message) {
    StreamHost::fileRefused(path, message);
    if (showBoxes) QMessageBox::warning(nullptr, text(MessageId::ErrorTitle), QString::fromStdString(message));
}

// A vrel::Error while opening becomes a null device, which printOnChoice reports as a printer that
// is not ready; other exceptions pass through.
std::unique_ptr<vrel::PrintDevice> QtPrinterSource::open(const PrinterChoice& choice) {
    try {
        switch (choice.kind) {
        case PrinterChoice::Kind::PdfFile: return vrel::QtPrintDevice::forPdf(choice.name);
        case PrinterChoice::Kind::NamedPrinter: return vrel::QtPrintDevice::forPrinter(choice.name);
        case PrinterChoice::Kind::DefaultPrinter: break;
        }
        return vrel::QtPrintDevice::forPrinter(std::string());
    } catch (const vrel::Error&) {
        return nullptr;
    }
}

}  // namespace app
