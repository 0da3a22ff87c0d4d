#include "print/qt_print_device.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QIODevice>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "image/image.h"
#include "print/area_downsample.h"
#include "print/cups_client.h"
#include "print/pdf_copies.h"
#include "vrel/error.h"
#include "vrel/system_calls.h"

namespace vrel {
namespace {

constexpr int pdfResolution = 300;

// The caption face is asked for by its Windows name first; Linux systems
// rarely have it, so the installed Japanese gothic faces and then any
// monospace face stand in.
QFont makeFont(const CaptionFont& caption)
{
    QStringList families{QStringLiteral("MS Gothic")};
    if (!caption.face.empty())
        families << QString::fromStdString(caption.face);
    families << QStringLiteral("IPAGothic") << QStringLiteral("IPAexGothic") << QStringLiteral("VL Gothic")
             << QStringLiteral("Noto Sans Mono CJK JP") << QStringLiteral("monospace");
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::Monospace);
    // A negative height is the character height: Qt's pixel size.
    const int pixels = std::max(1, std::abs(caption.height));
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(std::clamp(caption.weight, 1, 1000)));
    // A half-width character of a gothic face is half its height wide.
    if (caption.width > 0)
        font.setStretch(std::clamp(static_cast<int>(std::lround(200.0 * caption.width / pixels)), 1, 4000));
    return font;
}

int32_t codeFromErrno(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return SpoolerOutOfDisk;
    case ENOMEM:
        return SpoolerOutOfMemory;
    default:
        return SpoolerGeneralFailure;
    }
}

// Qt's printer writes its spool file without reporting write errors; a
// document whose last bytes are not the end marker was cut short.
bool pdfIsComplete(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 16)
        return false;
    file.seek(file.size() - 16);
    return file.read(16).contains("%%EOF");
}

int32_t incompleteFileCode(const QString& path)
{
    struct statvfs status {};
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::statvfs(folder.constData(), &status) == 0 && status.f_bavail == 0)
        return SpoolerOutOfDisk;
    return SpoolerGeneralFailure;
}

class QtDeviceImage : public DeviceImage {
public:
    explicit QtDeviceImage(const Image& image) : image(image) {}
    const Image& image;
};

QPageSize::PageSizeId pageSizeOf(Paper paper)
{
    switch (paper) {
    case Paper::A3: return QPageSize::A3;
    case Paper::A5: return QPageSize::A5;
    case Paper::B5: return QPageSize::JisB5;
    case Paper::Letter: return QPageSize::Letter;
    case Paper::Legal: return QPageSize::Legal;
    case Paper::A4: break;
    }
    return QPageSize::A4;
}

QPageLayout pdfPageLayout(Paper paper = Paper::A4)
{
    return QPageLayout(QPageSize(pageSizeOf(paper)), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

}  // namespace

// Qt's PDF writer over the output file's descriptor: every write reaches the
// file at once, and a failing one keeps the system's reason.
class DescriptorStream : public QIODevice {
public:
    explicit DescriptorStream(int descriptor) : descriptor_(descriptor) {}
    int systemError() const { return systemError_; }

    bool seek(qint64 position) override
    {
        if (::lseek(descriptor_, position, SEEK_SET) < 0)
            return false;
        return QIODevice::seek(position);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 length) override
    {
        if (const int error = writeAll(descriptor_, data, static_cast<size_t>(length)); error != 0) {
            systemError_ = error;
            return -1;
        }
        return length;
    }

private:
    int descriptor_;
    int systemError_ = 0;
};

QtPrintDevice::QtPrintDevice(std::unique_ptr<QPrinter> printer)
{
    // A dialog's "print to file" is a PDF like any other: Qt must not write it in place.
    if (!printer->outputFileName().isEmpty()) {
        pdfTarget_ = QFile::encodeName(printer->outputFileName()).toStdString();
        pdfLayout_ = printer->pageLayout();
        pdfResolution_ = printer->resolution();
        pdfCopies_ = printer->copyCount();
        pdfCollated_ = printer->collateCopies();
        return;
    }
    printerName_ = printer->printerName();
    printer_ = std::move(printer);
}

QtPrintDevice::QtPrintDevice(const std::string& pdfTarget, const QPageLayout& layout, int resolution)
    : pdfTarget_(pdfTarget), pdfLayout_(layout), pdfResolution_(resolution)
{
}

QtPrintDevice::~QtPrintDevice()
{
    discardDocument();
}

std::unique_ptr<QtPrintDevice> QtPrintDevice::forPrinter(const std::string& name)
{
    // Asked with a bounded wait first: Qt's own questions to a server that
    // does not answer would hold the run for minutes.
    const std::optional<std::string> destination = findCupsDestination(name);
    if (!destination)
        throw PrinterError(SpoolerGeneralFailure);
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(*destination));
    if (info.isNull())
        throw PrinterError(SpoolerGeneralFailure);
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    // Qt starts from the locale's paper whenever the printer has it too; the
    // queue's own default is what its owner chose.
    printer->setPageSize(info.defaultPageSize());
    return std::make_unique<QtPrintDevice>(std::move(printer));
}

std::unique_ptr<QtPrintDevice> QtPrintDevice::forPdf(const std::string& path, Paper paper)
{
    return std::unique_ptr<QtPrintDevice>(new QtPrintDevice(path, pdfPageLayout(paper), pdfResolution));
}

std::unique_ptr<QtPrintDevice> QtPrintDevice::forPreview(QPrinter& printer)
{
    auto device = std::unique_ptr<QtPrintDevice>(new QtPrintDevice(std::string(), pdfPageLayout(), pdfResolution));
    device->borrowed_ = &printer;
    return device;
}

std::unique_ptr<QPrinter> QtPrintDevice::previewPrinter()
{
    if (const std::optional<std::string> destination = findCupsDestination(std::string())) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(*destination));
        if (!info.isNull()) {
            auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
            printer->setPageSize(info.defaultPageSize());
            return printer;
        }
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setResolution(pdfResolution);
    printer->setPageLayout(pdfPageLayout());
    return printer;
}

DeviceCaps QtPrintDevice::capabilities()
{
    if (printsToPdf()) {
        const QRect area = pdfLayout_.paintRectPixels(pdfResolution_);
        return DeviceCaps{area.width(), area.height(), pdfResolution_, pdfResolution_};
    }
    return DeviceCaps{printer()->width(), printer()->height(), printer()->logicalDpiX(), printer()->logicalDpiY()};
}

int32_t QtPrintDevice::failureCode() const
{
    if (printer_ && printer_->printerState() == QPrinter::Aborted)
        return SpoolerUserAbort;
    if (pdfStream_ && pdfStream_->systemError()) {
        failureDetail_ = pdfTarget_ + ": " + std::strerror(pdfStream_->systemError());
        return codeFromErrno(pdfStream_->systemError());
    }
    return SpoolerGeneralFailure;
}

int32_t QtPrintDevice::startDocument(const std::string& name)
{
    if (painter_.isActive())
        return SpoolerGeneralFailure;
    const QString title = QString::fromStdString(name);
    int32_t result = 1;
    if (borrowed_) {
        if (!painter_.begin(borrowed_)) result = SpoolerGeneralFailure;
    } else {
        result = printsToPdf() ? startPdf(title) : startPrinterJob(title);
    }
    if (result <= 0) {
        discardDocument();
        return result;
    }
    painter_.setPen(Qt::black);
    painter_.setBackground(Qt::white);
    applyFont();
    painter_.setBackgroundMode(backgroundMode_ == BackgroundMode::Opaque ? Qt::OpaqueMode
                                                                         : Qt::TransparentMode);
    pagesStarted_ = 0;
    return 1;
}

int32_t QtPrintDevice::startPdf(const QString& title)
{
    try {
        pdfFile_ = std::make_unique<OutputFile>(pdfTarget_);
    } catch (const FileError&) {
        return SpoolerGeneralFailure;
    }
    if (const int error = pdfFile_->open())
        return codeFromErrno(error);
    auto stream = std::make_unique<DescriptorStream>(pdfFile_->descriptor());
    if (!stream->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return SpoolerGeneralFailure;
    pdfStream_ = std::move(stream);
    pdfWriter_ = std::make_unique<QPdfWriter>(pdfStream_.get());
    pdfWriter_->setResolution(pdfResolution_);
    pdfWriter_->setPageLayout(pdfLayout_);
    pdfWriter_->setTitle(title);
    pdfWriter_->setCreator(QStringLiteral("Velloquin"));
    if (!painter_.begin(pdfWriter_.get()))
        return failureCode();
    return 1;
}

int32_t QtPrintDevice::startPrinterJob(const QString& title)
{
    // The job is spooled privately until it is complete.
    const QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/velloquin-XXXXXX"));
    if (const int error = spool_.create(pattern.toStdString()))
        return codeFromErrno(error);
    spool_.close();
    printer_->setOutputFileName(QFile::decodeName(QByteArray::fromStdString(spool_.path())));
    printer_->setDocName(title);
    if (!painter_.begin(printer_.get()))
        return failureCode();
    return 1;
}

int32_t QtPrintDevice::startPage()
{
    if (!painter_.isActive())
        return SpoolerGeneralFailure;
    // Beginning the painter opened the first page already.
    QPagedPaintDevice* device = printsToPdf() ? static_cast<QPagedPaintDevice*>(pdfWriter_.get()) : printer();
    if (pagesStarted_ > 0 && !device->newPage())
        return failureCode();
    ++pagesStarted_;
    return 1;
}

int32_t QtPrintDevice::endPage()
{
    return painter_.isActive() ? 1 : SpoolerGeneralFailure;
}

int32_t QtPrintDevice::endDocument()
{
    if (!painter_.isActive())
        return SpoolerGeneralFailure;
    const bool ended = painter_.end();
    int32_t code = 1;
    if (!ended)
        code = failureCode();
    else if (!borrowed_)
        code = printsToPdf() ? finishPdf() : submitPrinterJob();
    discardDocument();
    return code;
}

int32_t QtPrintDevice::finishPdf()
{
    if (pdfStream_->systemError() || pdfStream_->pos() == 0)
        return failureCode();
    // Qt's PDF writer makes one copy; the others repeat its pages.
    if (const int error = appendPdfCopies(pdfFile_->descriptor(), pdfCopies_, pdfCollated_)) {
        failureDetail_ = pdfTarget_ + ": " + std::strerror(error);
        return codeFromErrno(error);
    }
    if (const int error = pdfFile_->commit()) {
        failureDetail_ = pdfTarget_ + ": " + std::strerror(error);
        return codeFromErrno(error);
    }
    return 1;
}

std::vector<std::pair<std::string, std::string>> cupsJobOptions(const QPrinter& printer)
{
    std::vector<std::pair<std::string, std::string>> options;
    const QPageLayout layout = printer.pageLayout();
    options.emplace_back("media", layout.pageSize().key().toStdString());
    if (printer.copyCount() > 1)
        options.emplace_back("copies", std::to_string(printer.copyCount()));
    switch (printer.duplex()) {
    case QPrinter::DuplexLongSide:
        options.emplace_back("sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        options.emplace_back("sides", "two-sided-short-edge");
        break;
    default:
        options.emplace_back("sides", "one-sided");
        break;
    }
    if (layout.orientation() == QPageLayout::Landscape)
        options.emplace_back("landscape", "");
    if (printer.colorMode() == QPrinter::GrayScale)
        options.emplace_back("print-color-mode", "monochrome");
    if (printer.copyCount() > 1)
        options.emplace_back("multiple-document-handling", printer.collateCopies()
                                                               ? "separate-documents-collated-copies"
                                                               : "separate-documents-uncollated-copies");
    return options;
}

int32_t QtPrintDevice::submitPrinterJob()
{
    const QString spool = QFile::decodeName(QByteArray::fromStdString(spool_.path()));
    // Qt's printer does not report write errors: a cut-off document shows it.
    if (!pdfIsComplete(spool))
        return incompleteFileCode(spool);

    const std::vector<std::pair<std::string, std::string>> options = cupsJobOptions(*printer_);
    const bool accepted = submitCupsJob(printerName_.toStdString(), spool_.path(),
                                        printer_->docName().toStdString(), options);
    if (!accepted)
        return SpoolerGeneralFailure;
    held_ = cupsDestinationPaused(printerName_.toStdString());
    return 1;
}

void QtPrintDevice::abortDocument()
{
    if (painter_.isActive() && printer_)
        printer_->abort();
    discardDocument();
}

// Ends the painter and throws away whatever the document left: the writer,
// the unfinished output or the spool file. A committed PDF is no longer ours.
void QtPrintDevice::discardDocument()
{
    if (painter_.isActive())
        painter_.end();
    pdfWriter_.reset();
    pdfStream_.reset();
    pdfFile_.reset();
    spool_.remove();
}

std::optional<CaptionFont> QtPrintDevice::selectFont(const std::optional<CaptionFont>& font)
{
    std::optional<CaptionFont> previous = std::exchange(font_, font);
    applyFont();
    return previous;
}

void QtPrintDevice::applyFont()
{
    if (painter_.isActive())
        painter_.setFont(font_ ? makeFont(*font_) : QFont());
}

BackgroundMode QtPrintDevice::setBackgroundMode(BackgroundMode mode)
{
    const BackgroundMode previous = std::exchange(backgroundMode_, mode);
    if (painter_.isActive())
        painter_.setBackgroundMode(mode == BackgroundMode::Opaque ? Qt::OpaqueMode : Qt::TransparentMode);
    return previous;
}

std::unique_ptr<DeviceImage> QtPrintDevice::prepareImage(const Image& image)
{
    const int32_t bitCount = image.bitCount();
    if (!image.header || !image.bits || image.width() <= 0 || image.height() <= 0)
        return nullptr;
    if (bitCount != 8 && bitCount != 24 && bitCount != 32)
        return nullptr;
    if (bitCount == 8 && !image.palette)
        return nullptr;
    return std::make_unique<QtDeviceImage>(image);
}

bool QtPrintDevice::stretchImage(DeviceImage& image, const Rect& source, const Rect& destination, ImageTurn turn)
{
    const auto* prepared = dynamic_cast<const QtDeviceImage*>(&image);
    if (!prepared || !painter_.isActive())
        return false;
    if (destination.width <= 0 || destination.height <= 0)
        return true;
    const Image& picture = prepared->image;
    const int32_t left = std::max(source.left, 0);
    const int32_t top = std::max(source.top, 0);
    const int64_t right = std::min<int64_t>(int64_t{source.left} + source.width, picture.width());
    const int64_t bottom = std::min<int64_t>(int64_t{source.top} + source.height, picture.height());
    if (right <= left || bottom <= top)
        return true;
    const Rect clipped{left, top, static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};

    // The device enlarges; the data handed over is never larger than the
    // destination, so a sheet of big photos stays a small job. A turned
    // picture is reduced as its pixels lie and turned by the drawing's
    // transformation: the same pixels, none of them moved.
    const bool turned = turn == ImageTurn::QuarterClockwise;
    const int32_t outWidth = std::min(clipped.width, turned ? destination.height : destination.width);
    const int32_t outHeight = std::min(clipped.height, turned ? destination.width : destination.height);
    // Qt's PDF engine takes 32-bit pictures as they are and first converts
    // any other kind on the drawing thread, slowly; the reduction writes
    // them so at once.
    QImage opaque(outWidth, outHeight, QImage::Format_RGB32);
    if (opaque.isNull())
        return false;
    try {
        if (!downsampleArea(picture, clipped, outWidth, outHeight, opaque.bits(), opaque.bytesPerLine(),
                            OutputPixels::Rgb32))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Qt's PDF engine compresses pictures as JPEG unless told otherwise.
    painter_.setRenderHint(QPainter::LosslessImageRendering, !picture.lossyCompressionAllowed);
    if (!turned) {
        painter_.drawImage(QRect(destination.left, destination.top, destination.width, destination.height), opaque);
        return true;
    }
    // Clockwise: the picture's top edge runs down the destination's right edge.
    painter_.save();
    painter_.translate(destination.left + destination.width, destination.top);
    painter_.rotate(90);
    painter_.drawImage(QRect(0, 0, destination.height, destination.width), opaque);
    painter_.restore();
    return true;
}

void QtPrintDevice::drawText(const std::string& text, const Rect& box)
{
    if (!painter_.isActive() || box.width <= 0 || box.height <= 0)
        return;
    const QRect area(box.left, box.top, box.width, box.height);
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    const QString line = painter_.fontMetrics().elidedText(QString::fromStdString(text), Qt::ElideRight,
                                                           box.width);
    painter_.save();
    painter_.setClipRect(area);
    if (backgroundMode_ == BackgroundMode::Opaque)
        painter_.fillRect(painter_.boundingRect(area, flags, line).intersected(area), Qt::white);
    painter_.drawText(area, flags, line);
    painter_.restore();
}

}  // namespace vrel
