#include "print/cups_spool_device.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#include <cerrno>
#include <cstring>
#include <optional>

#include "print/cups_client.h"
#include "print/pdf_colour_statement.h"
#include "vrel/error.h"

namespace vrel {
namespace {

// Qt's printer writes its spool file without reporting write errors; a
// document whose last bytes are not the end marker was cut short.
bool pdfIsComplete(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 16) return false;
    file.seek(file.size() - 16);
    return file.read(16).contains("%%EOF");
}

int32_t incompleteFileCode(const QString& path) {
    struct statvfs status {};
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::statvfs(folder.constData(), &status) == 0 && status.f_bavail == 0) return SpoolerOutOfDisk;
    return SpoolerGeneralFailure;
}

// Qt starts from the locale's paper whenever the printer has it too; the
// queue's own default is what its owner chose. Qt also guesses grey for
// colour queues whose description it cannot read: only a user asks for grey.
std::unique_ptr<QPrinter> printerOnItsPaper(const QPrinterInfo& info) {
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    printer->setPageSize(info.defaultPageSize());
    printer->setColorMode(QPrinter::Color);
    return printer;
}

// The spool's colours stated as sRGB, as in a PDF file.
int stateColoursOf(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0) return errno;
    const int error = statePdfColours(descriptor);
    ::close(descriptor);
    return error;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> cupsJobOptions(const QPrinter& printer) {
    std::vector<std::pair<std::string, std::string>> options;
    const QPageLayout layout = printer.pageLayout();
    options.emplace_back("media", layout.pageSize().key().toStdString());
    if (printer.copyCount() > 1) options.emplace_back("copies", std::to_string(printer.copyCount()));
    switch (printer.duplex()) {
    case QPrinter::DuplexLongSide: options.emplace_back("sides", "two-sided-long-edge"); break;
    case QPrinter::DuplexShortSide: options.emplace_back("sides", "two-sided-short-edge"); break;
    default: options.emplace_back("sides", "one-sided"); break;
    }
    // The IPP enum, 4 for landscape: libcups sends a "landscape" without a
    // value as false.
    if (layout.orientation() == QPageLayout::Landscape) options.emplace_back("orientation-requested", "4");
    if (printer.colorMode() == QPrinter::GrayScale) options.emplace_back("print-color-mode", "monochrome");
    if (printer.copyCount() > 1)
        options.emplace_back("multiple-document-handling", printer.collateCopies()
                                                               ? "separate-documents-collated-copies"
                                                               : "separate-documents-uncollated-copies");
    return options;
}

CupsSpoolDevice::CupsSpoolDevice(std::unique_ptr<QPrinter> printer)
    : printer_(std::move(printer)), printerName_(printer_->printerName()) {}

CupsSpoolDevice::~CupsSpoolDevice() { discardDocument(); }

std::unique_ptr<CupsSpoolDevice> CupsSpoolDevice::forPrinter(const std::string& name) {
    // Asked with a bounded wait first: Qt's own questions to a server that
    // does not answer would hold the run for minutes.
    const std::optional<std::string> destination = findCupsDestination(name);
    if (!destination) throw PrinterError(SpoolerGeneralFailure);
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(*destination));
    if (info.isNull()) throw PrinterError(SpoolerGeneralFailure);
    return std::make_unique<CupsSpoolDevice>(printerOnItsPaper(info));
}

std::unique_ptr<QPrinter> CupsSpoolDevice::defaultPrinter() {
    const std::optional<std::string> destination = findCupsDestination(std::string());
    if (!destination) return nullptr;
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(*destination));
    if (info.isNull()) return nullptr;
    return printerOnItsPaper(info);
}

DeviceCaps CupsSpoolDevice::capabilities() {
    return DeviceCaps{printer_->width(), printer_->height(), printer_->logicalDpiX(), printer_->logicalDpiY()};
}

int32_t CupsSpoolDevice::begin(const QString& title) {
    // The job is spooled privately until it is complete.
    const QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/velloquin-XXXXXX"));
    if (const int error = spool_.create(pattern.toStdString())) return spoolerCodeFromErrno(error);
    spool_.close();
    printer_->setOutputFileName(QFile::decodeName(QByteArray::fromStdString(spool_.path())));
    printer_->setDocName(title);
    if (!painter_.begin(printer_.get())) return failureCode();
    return 1;
}

QPagedPaintDevice& CupsSpoolDevice::pages() { return *printer_; }

int32_t CupsSpoolDevice::failureCode() const {
    return printer_->printerState() == QPrinter::Aborted ? SpoolerUserAbort : SpoolerGeneralFailure;
}

int32_t CupsSpoolDevice::finish() {
    const QString spool = QFile::decodeName(QByteArray::fromStdString(spool_.path()));
    // Qt's printer does not report write errors: a cut-off document shows it.
    if (!pdfIsComplete(spool)) return incompleteFileCode(spool);
    if (const int error = stateColoursOf(spool_.path())) {
        failureDetail_ = spool_.path() + ": " + std::strerror(error);
        return spoolerCodeFromErrno(error);
    }
    const bool accepted = submitCupsJob(printerName_.toStdString(), spool_.path(), printer_->docName().toStdString(),
                                        cupsJobOptions(*printer_));
    if (!accepted) return SpoolerGeneralFailure;
    held_ = cupsDestinationPaused(printerName_.toStdString());
    return 1;
}

void CupsSpoolDevice::abortDocument() {
    if (painter_.isActive()) printer_->abort();
    QtPrintDevice::abortDocument();
}

void CupsSpoolDevice::discard() { spool_.remove(); }

}  // namespace vrel
