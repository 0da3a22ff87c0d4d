#include "gui/qt_host.h"

#include <QMessageBox>
#include <QString>

#include <iostream>

#include "app/messages.h"
#include "print/cups_client.h"
#include "print/qt_print_device.h"
#include "vrel/error.h"

namespace gui {

QtHost::QtHost(bool showBoxes, app::TextRenderer renderer)
    : app::StreamHost(std::cerr, std::move(renderer)), showBoxes(showBoxes) {}

void QtHost::warn(const std::string& message) {
    app::StreamHost::warn(message);
    if (showBoxes) QMessageBox::warning(nullptr, QString::fromStdString(render(app::messageText(app::MessageId::ErrorTitle))), QString::fromStdString(render(message)));
}

void QtHost::fail(const std::string& message) {
    app::StreamHost::fail(message);
    if (showBoxes) QMessageBox::critical(nullptr, QString::fromStdString(render(app::messageText(app::MessageId::ErrorTitle))), QString::fromStdString(render(message)));
}

bool QtHost::confirm(const std::string& message) {
    if (!showBoxes) return app::StreamHost::confirm(message);
    return QMessageBox::question(nullptr, QString::fromStdString(render(app::messageText(app::MessageId::ConfirmTitle))), QString::fromStdString(render(message)),
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void QtHost::fileRefused(const std::string& path, const std::string& message) {
    app::StreamHost::fileRefused(path, message);
    if (showBoxes) QMessageBox::warning(nullptr, QString::fromStdString(render(app::messageText(app::MessageId::ErrorTitle))), QString::fromStdString(render(message)));
}

std::unique_ptr<vrel::PrintDevice> QtPrinterSource::open(const app::PrinterChoice& choice) {
    try {
        switch (choice.kind) {
        case app::PrinterChoice::Kind::PdfFile: return vrel::QtPrintDevice::forPdf(choice.name, choice.paper);
        case app::PrinterChoice::Kind::NamedPrinter: return vrel::QtPrintDevice::forPrinter(choice.name);
        case app::PrinterChoice::Kind::DefaultPrinter: break;
        }
        return vrel::QtPrintDevice::forPrinter(std::string());
    } catch (const vrel::Error&) {
        return nullptr;
    }
}

bool QtPrinterSource::queuePaused(const app::PrinterChoice& choice) {
    if (choice.kind == app::PrinterChoice::Kind::PdfFile) return false;
    return vrel::cupsDestinationPaused(choice.kind == app::PrinterChoice::Kind::NamedPrinter ? choice.name
                                                                                            : std::string());
}

}  // namespace gui
