#include "app/qt_host.h"

#include <QMessageBox>
#include <QString>

#include <iostream>

#include "print/qt_print_device.h"
#include "vrel/error.h"

namespace app {

namespace {

const QString errorTitle = QString::fromUtf8("エラー [ヴェロキン]");
const QString confirmTitle = QString::fromUtf8("確認 [ヴェロキン]");

}  // namespace

QtHost::QtHost(bool showBoxes) : StreamHost(std::cerr), showBoxes(showBoxes) {}

void QtHost::warn(const std::string& message) {
    StreamHost::warn(message);
    if (showBoxes) QMessageBox::warning(nullptr, errorTitle, QString::fromStdString(message));
}

void QtHost::fail(const std::string& message) {
    StreamHost::fail(message);
    if (showBoxes) QMessageBox::critical(nullptr, errorTitle, QString::fromStdString(message));
}

bool QtHost::confirm(const std::string& message) {
    if (!showBoxes) return StreamHost::confirm(message);
    return QMessageBox::question(nullptr, confirmTitle, QString::fromStdString(message),
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void QtHost::fileRefused(const std::string& path, const std::string& message) {
    StreamHost::fileRefused(path, message);
    if (showBoxes) QMessageBox::warning(nullptr, errorTitle, QString::fromStdString(message));
}

std::unique_ptr<vrel::PrintDevice> QtPrinterSource::open() {
    try {
        if (commandLine.outputFile) return vrel::QtPrintDevice::forPdf(*commandLine.outputFile);
        return vrel::QtPrintDevice::forPrinter(commandLine.printerName.value_or(std::string()));
    } catch (const vrel::Error&) {
        return nullptr;
    }
}

}  // namespace app
