#include "print/qt_print_device.h"

#include <cups/cups.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <new>

#include "image/image.h"
#include "print/area_downsample.h"
#include "vrel/error.h"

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

// Qt writes its PDF without reporting write errors; a document whose last
// bytes are not the end marker was cut short.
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

}  // namespace

QtPrintDevice::QtPrintDevice(std::unique_ptr<QPrinter> printer)
    : printer_(std::move(printer)),
      pdfTarget_(printer_->outputFileName()),
      printerName_(printer_->printerName())
{
}

QtPrintDevice::~QtPrintDevice()
{
    if (painter_.isActive())
        painter_.end();
    removeTemporary();
}

std::unique_ptr<QtPrintDevice> QtPrintDevice::forPrinter(const std::string& name)
{
    const QPrinterInfo info = name.empty() ? QPrinterInfo::defaultPrinter()
                                           : QPrinterInfo::printerInfo(QString::fromStdString(name));
    if (info.isNull())
        throw PrinterError(SpoolerGeneralFailure);
    return std::make_unique<QtPrintDevice>(std::make_unique<QPrinter>(info, QPrinter::HighResolution));
}

std::unique_ptr<QtPrintDevice> QtPrintDevice::forPdf(const std::string& path)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setResolution(pdfResolution);
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                       QPageLayout::Millimeter));
    printer->setOutputFileName(QString::fromStdString(path));
    return std::make_unique<QtPrintDevice>(std::move(printer));
}

DeviceCaps QtPrintDevice::capabilities()
{
    return DeviceCaps{printer_->width(), printer_->height(), printer_->logicalDpiX(), printer_->logicalDpiY()};
}

int32_t QtPrintDevice::failureCode() const
{
    return printer_->printerState() == QPrinter::Aborted ? SpoolerUserAbort : SpoolerGeneralFailure;
}

int32_t QtPrintDevice::startDocument(const std::string& name)
{
    if (painter_.isActive())
        return SpoolerGeneralFailure;
    // A PDF is written beside its target so that the final rename stays on
    // one file system; a printer job goes through the temporary folder.
    QString pattern;
    if (pdfTarget_.isEmpty()) {
        pattern = QDir::tempPath() + QStringLiteral("/velloquin-XXXXXX");
    } else {
        const QFileInfo target(pdfTarget_);
        pattern = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX");
    }
    QByteArray path = QFile::encodeName(pattern);
    const int descriptor = ::mkstemp(path.data());
    if (descriptor < 0)
        return codeFromErrno(errno);
    // mkstemp makes the file private; the finished PDF gets the usual mode.
    if (!pdfTarget_.isEmpty()) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(descriptor, 0666 & ~mask);
    }
    ::close(descriptor);
    temporaryFile_ = QFile::decodeName(path);

    printer_->setOutputFileName(temporaryFile_);
    printer_->setDocName(QString::fromStdString(name));
    if (!painter_.begin(printer_.get())) {
        const int32_t code = failureCode();
        removeTemporary();
        return code;
    }
    painter_.setPen(Qt::black);
    painter_.setBackground(Qt::white);
    applyFont();
    painter_.setBackgroundMode(backgroundMode_ == BackgroundMode::Opaque ? Qt::OpaqueMode
                                                                         : Qt::TransparentMode);
    pagesStarted_ = 0;
    return 1;
}

int32_t QtPrintDevice::startPage()
{
    if (!painter_.isActive())
        return SpoolerGeneralFailure;
    // Beginning the painter opened the first page already.
    if (pagesStarted_ > 0 && !printer_->newPage())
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
    if (!painter_.end()) {
        const int32_t code = failureCode();
        removeTemporary();
        return code;
    }
    const int32_t code = submit();
    removeTemporary();
    return code;
}

int32_t QtPrintDevice::submit()
{
    if (!pdfIsComplete(temporaryFile_))
        return incompleteFileCode(temporaryFile_);
    const QByteArray temporary = QFile::encodeName(temporaryFile_);
    if (!pdfTarget_.isEmpty()) {
        if (::rename(temporary.constData(), QFile::encodeName(pdfTarget_).constData()) != 0)
            return codeFromErrno(errno);
        temporaryFile_.clear();
        return 1;
    }

    cups_option_t* options = nullptr;
    int optionCount = 0;
    const QPageLayout layout = printer_->pageLayout();
    optionCount = cupsAddOption("media", layout.pageSize().key().toUtf8().constData(), optionCount, &options);
    if (printer_->copyCount() > 1)
        optionCount = cupsAddOption("copies", QByteArray::number(printer_->copyCount()).constData(),
                                    optionCount, &options);
    switch (printer_->duplex()) {
    case QPrinter::DuplexLongSide:
        optionCount = cupsAddOption("sides", "two-sided-long-edge", optionCount, &options);
        break;
    case QPrinter::DuplexShortSide:
        optionCount = cupsAddOption("sides", "two-sided-short-edge", optionCount, &options);
        break;
    default:
        optionCount = cupsAddOption("sides", "one-sided", optionCount, &options);
        break;
    }
    if (layout.orientation() == QPageLayout::Landscape)
        optionCount = cupsAddOption("landscape", "", optionCount, &options);
    // A printer instance "name/instance" is submitted to its queue "name".
    const QByteArray queue = printerName_.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    const int job = cupsPrintFile(queue.constData(), temporary.constData(),
                                  printer_->docName().toUtf8().constData(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    return job > 0 ? 1 : SpoolerGeneralFailure;
}

void QtPrintDevice::abortDocument()
{
    if (painter_.isActive()) {
        printer_->abort();
        painter_.end();
    }
    removeTemporary();
}

void QtPrintDevice::removeTemporary()
{
    if (temporaryFile_.isEmpty())
        return;
    ::unlink(QFile::encodeName(temporaryFile_).constData());
    temporaryFile_.clear();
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

void QtPrintDevice::stretchImage(DeviceImage& image, const Rect& source, const Rect& destination)
{
    const auto* prepared = dynamic_cast<const QtDeviceImage*>(&image);
    if (!prepared || !painter_.isActive() || destination.width <= 0 || destination.height <= 0)
        return;
    const Image& picture = prepared->image;
    const int32_t left = std::max(source.left, 0);
    const int32_t top = std::max(source.top, 0);
    const int64_t right = std::min<int64_t>(int64_t{source.left} + source.width, picture.width());
    const int64_t bottom = std::min<int64_t>(int64_t{source.top} + source.height, picture.height());
    if (right <= left || bottom <= top)
        return;
    const Rect clipped{left, top, static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};

    // The device enlarges; the data handed over is never larger than the
    // destination, so a sheet of big photos stays a small job.
    const int32_t outWidth = std::min(clipped.width, destination.width);
    const int32_t outHeight = std::min(clipped.height, destination.height);
    QImage pixels(outWidth, outHeight, QImage::Format_RGB888);
    if (pixels.isNull())
        return;
    try {
        if (!downsampleArea(picture, clipped, outWidth, outHeight, pixels.bits(), pixels.bytesPerLine()))
            return;
    } catch (const std::bad_alloc&) {
        return;
    }
    painter_.drawImage(QRect(destination.left, destination.top, destination.width, destination.height), pixels);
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
