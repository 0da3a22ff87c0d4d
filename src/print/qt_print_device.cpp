#include "print/qt_print_device.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPrinter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

#include "image/image.h"
#include "print/area_downsample.h"
#include "print/cell_fit.h"
#include "print/cups_spool_device.h"
#include "print/jpeg_writer.h"
#include "print/jpeg_writer_lookup.h"
#include "print/pdf_file_device.h"
#include "print/preview_device.h"

namespace vrel {
namespace {

// The caption face is asked for by its Windows name first; Linux systems
// rarely have it, so the installed Japanese gothic faces and then any
// monospace face stand in.
QFont makeFont(const CaptionFont& caption) {
    QStringList families{QStringLiteral("MS Gothic")};
    if (!caption.face.empty()) families << QString::fromStdString(caption.face);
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

class QtDeviceImage : public DeviceImage {
public:
    explicit QtDeviceImage(const Image& image) : image(image) {}
    const Image& image;
};

}  // namespace

QtPrintDevice::QtPrintDevice() { preferOwnJpegWriter(); }

QtPrintDevice::~QtPrintDevice() = default;

std::unique_ptr<QtPrintDevice> QtPrintDevice::forPrinter(const std::string& name) {
    return CupsSpoolDevice::forPrinter(name);
}

std::unique_ptr<QtPrintDevice> QtPrintDevice::forPdf(const std::string& path, Paper paper) {
    return std::make_unique<PdfFileDevice>(path, paper);
}

std::unique_ptr<QtPrintDevice> QtPrintDevice::forDialogPrinter(std::unique_ptr<QPrinter> printer) {
    // A dialog's "print to file" is a PDF like any other: Qt must not write it in place.
    if (!printer->outputFileName().isEmpty()) return std::make_unique<PdfFileDevice>(*printer);
    return std::make_unique<CupsSpoolDevice>(std::move(printer));
}

std::unique_ptr<QtPrintDevice> QtPrintDevice::forPreview(QPrinter& printer) {
    return std::make_unique<PreviewDevice>(printer);
}

std::unique_ptr<QPrinter> QtPrintDevice::previewPrinter() {
    if (auto printer = CupsSpoolDevice::defaultPrinter()) return printer;
    return PdfFileDevice::pdfPrinter();
}

int32_t QtPrintDevice::startDocument(const std::string& name) {
    if (painter_.isActive()) return SpoolerGeneralFailure;
    const int32_t result = begin(QString::fromStdString(name));
    if (result <= 0) {
        discardDocument();
        return result;
    }
    painter_.setPen(Qt::black);
    painter_.setBackground(Qt::white);
    applyFont();
    painter_.setBackgroundMode(backgroundMode_ == BackgroundMode::Opaque ? Qt::OpaqueMode : Qt::TransparentMode);
    pagesStarted_ = 0;
    return 1;
}

int32_t QtPrintDevice::startPage() {
    if (!painter_.isActive()) return SpoolerGeneralFailure;
    // Beginning the painter opened the first page already.
    if (pagesStarted_ > 0 && !pages().newPage()) return failureCode();
    ++pagesStarted_;
    return 1;
}

int32_t QtPrintDevice::endPage() { return painter_.isActive() ? 1 : SpoolerGeneralFailure; }

int32_t QtPrintDevice::endDocument() {
    if (!painter_.isActive()) return SpoolerGeneralFailure;
    const int32_t code = painter_.end() ? finish() : failureCode();
    discardDocument();
    return code;
}

void QtPrintDevice::abortDocument() { discardDocument(); }

void QtPrintDevice::discardDocument() {
    if (painter_.isActive()) painter_.end();
    discard();
}

std::optional<CaptionFont> QtPrintDevice::selectFont(const std::optional<CaptionFont>& font) {
    std::optional<CaptionFont> previous = std::exchange(font_, font);
    applyFont();
    return previous;
}

void QtPrintDevice::applyFont() {
    if (painter_.isActive()) painter_.setFont(font_ ? makeFont(*font_) : QFont());
}

BackgroundMode QtPrintDevice::setBackgroundMode(BackgroundMode mode) {
    const BackgroundMode previous = std::exchange(backgroundMode_, mode);
    if (painter_.isActive())
        painter_.setBackgroundMode(mode == BackgroundMode::Opaque ? Qt::OpaqueMode : Qt::TransparentMode);
    return previous;
}

std::unique_ptr<DeviceImage> QtPrintDevice::prepareImage(const Image& image) {
    const int32_t bitCount = image.bitCount();
    if (!image.header || !image.bits || image.width() <= 0 || image.height() <= 0) return nullptr;
    if (bitCount != 8 && bitCount != 24 && bitCount != 32) return nullptr;
    if (bitCount == 8 && !image.palette) return nullptr;
    return std::make_unique<QtDeviceImage>(image);
}

bool QtPrintDevice::stretchImage(DeviceImage& image, const Rect& source, const Rect& destination, ImageTurn turn) {
    const auto* prepared = dynamic_cast<const QtDeviceImage*>(&image);
    if (!prepared || !painter_.isActive()) return false;
    if (destination.width <= 0 || destination.height <= 0) return true;
    const Image& picture = prepared->image;
    const int32_t left = std::max(source.left, 0);
    const int32_t top = std::max(source.top, 0);
    const int64_t right = std::min<int64_t>(int64_t{source.left} + source.width, picture.width());
    const int64_t bottom = std::min<int64_t>(int64_t{source.top} + source.height, picture.height());
    if (right <= left || bottom <= top) return true;
    const Rect clipped{left, top, static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};

    // The device enlarges; the data handed over is never larger than the
    // destination, so a sheet of big photos stays a small job. A turned
    // picture is reduced as its pixels lie and turned by the drawing's
    // transformation: the same pixels, none of them moved.
    const bool turned = turn == ImageTurn::QuarterClockwise;
    const auto [outWidth, outHeight] = handedSize(clipped, destination, turn, pictureLimit_);
    // Qt's PDF engine takes 32-bit pictures as they are and first converts
    // any other kind on the drawing thread, slowly; the reduction writes
    // them so at once.
    QImage opaque;
    if (picture.fittedAreaWidth > 0 && picture.bitCount() == 32 && outWidth == clipped.width &&
        outHeight == clipped.height) {
        // Fitted ahead: the pixels are already what Qt stores, and are lent
        // to it for this call; a device that keeps what it is drawn keeps a copy.
        opaque = QImage(picture.row(clipped.top) + ptrdiff_t{clipped.left} * 4, outWidth, outHeight, picture.stride,
                        QImage::Format_RGB32);
        if (keepsDrawnPictures()) opaque = opaque.copy();
        if (opaque.isNull()) return false;
    } else {
        opaque = QImage(outWidth, outHeight, QImage::Format_RGB32);
        if (opaque.isNull()) return false;
        try {
            if (!downsampleArea(picture, clipped, outWidth, outHeight, opaque.bits(), opaque.bytesPerLine(),
                                OutputPixels::Rgb32))
                return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // Qt's PDF engine compresses pictures as JPEG unless told otherwise, by
    // the JPEG writer it finds first: ours keeps the source's colour detail.
    painter_.setRenderHint(QPainter::LosslessImageRendering, !picture.lossyCompressionAllowed);
    if (picture.lossyCompressionAllowed && (picture.chromaAcross != 2 || picture.chromaDown != 2))
        opaque.setText(QLatin1String(chromaSamplingKey),
                       QStringLiteral("%1x%2").arg(picture.chromaAcross).arg(picture.chromaDown));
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

void QtPrintDevice::drawText(const std::string& text, const Rect& box) {
    if (!painter_.isActive() || box.width <= 0 || box.height <= 0) return;
    const QRect area(box.left, box.top, box.width, box.height);
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    const QString line = painter_.fontMetrics().elidedText(QString::fromStdString(text), Qt::ElideRight, box.width);
    painter_.save();
    painter_.setClipRect(area);
    if (backgroundMode_ == BackgroundMode::Opaque)
        painter_.fillRect(painter_.boundingRect(area, flags, line).intersected(area), Qt::white);
    painter_.drawText(area, flags, line);
    painter_.restore();
}

void QtPrintDevice::fillRect(const Rect& box) {
    if (!painter_.isActive() || box.width <= 0 || box.height <= 0) return;
    painter_.fillRect(QRect(box.left, box.top, box.width, box.height), Qt::black);
}

}  // namespace vrel
