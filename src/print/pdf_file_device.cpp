#include "print/pdf_file_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QIODevice>
#include <QMarginsF>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>

#include <cstring>

#include "print/pdf_colour_statement.h"
#include "print/pdf_copies.h"
#include "vrel/error.h"
#include "vrel/system_calls.h"

namespace vrel {
namespace {

constexpr int pdfResolution = 300;

QPageSize::PageSizeId pageSizeOf(Paper paper) {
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

QPageLayout pdfPageLayout(Paper paper) {
    return QPageLayout(QPageSize(pageSizeOf(paper)), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

}  // namespace

// Qt's PDF writer over the output file's descriptor: every write reaches the
// file at once, and a failing one keeps the system's reason. The disk is
// given the data as it comes, so that the flush before the file is put in
// place does not wait for a whole sheet batch's megabytes at the end.
class DescriptorStream : public QIODevice {
public:
    explicit DescriptorStream(int descriptor) : descriptor_(descriptor) {}
    int systemError() const { return systemError_; }

    bool seek(qint64 position) override {
        if (::lseek(descriptor_, position, SEEK_SET) < 0) return false;
        return QIODevice::seek(position);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 length) override {
        if (const int error = writeAll(descriptor_, data, static_cast<size_t>(length)); error != 0) {
            systemError_ = error;
            return -1;
        }
        unsubmitted_ += length;
        if (unsubmitted_ >= submitEvery) {
            // Starts the write-out of what is not on its way yet, without
            // waiting for it; where the file system cannot, the flush does it all.
            (void)::sync_file_range(descriptor_, 0, 0, SYNC_FILE_RANGE_WRITE);
            unsubmitted_ = 0;
        }
        return length;
    }

private:
    static constexpr qint64 submitEvery = qint64{8} << 20;

    int descriptor_;
    int systemError_ = 0;
    qint64 unsubmitted_ = 0;
};

PdfFileDevice::PdfFileDevice(const std::string& target, Paper paper)
    : target_(target), layout_(pdfPageLayout(paper)), resolution_(pdfResolution) {}

PdfFileDevice::PdfFileDevice(const QPrinter& printer)
    : target_(QFile::encodeName(printer.outputFileName()).toStdString()),
      layout_(printer.pageLayout()),
      resolution_(printer.resolution()),
      copies_(printer.copyCount()),
      collated_(printer.collateCopies()) {}

PdfFileDevice::~PdfFileDevice() { discardDocument(); }

std::unique_ptr<QPrinter> PdfFileDevice::pdfPrinter() {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setResolution(pdfResolution);
    printer->setPageLayout(pdfPageLayout(Paper::A4));
    return printer;
}

DeviceCaps PdfFileDevice::capabilities() {
    const QRect area = layout_.paintRectPixels(resolution_);
    return DeviceCaps{area.width(), area.height(), resolution_, resolution_};
}

int32_t PdfFileDevice::begin(const QString& title) {
    try {
        file_ = std::make_unique<OutputFile>(target_);
    } catch (const FileError&) {
        return SpoolerGeneralFailure;
    }
    if (const int error = file_->open()) return spoolerCodeFromErrno(error);
    auto stream = std::make_unique<DescriptorStream>(file_->descriptor());
    if (!stream->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return SpoolerGeneralFailure;
    stream_ = std::move(stream);
    writer_ = std::make_unique<QPdfWriter>(stream_.get());
    writer_->setResolution(resolution_);
    writer_->setPageLayout(layout_);
    writer_->setTitle(title);
    writer_->setCreator(QStringLiteral("Velloquin"));
    if (!painter_.begin(writer_.get())) return failureCode();
    return 1;
}

QPagedPaintDevice& PdfFileDevice::pages() { return *writer_; }

int32_t PdfFileDevice::failureCode() const {
    if (stream_ && stream_->systemError()) {
        failureDetail_ = target_ + ": " + std::strerror(stream_->systemError());
        return spoolerCodeFromErrno(stream_->systemError());
    }
    return SpoolerGeneralFailure;
}

int32_t PdfFileDevice::finish() {
    if (stream_->systemError() || stream_->pos() == 0) return failureCode();
    // Qt's PDF writer makes one copy; the others repeat its pages.
    int error = statePdfColours(file_->descriptor());
    if (error == 0) error = appendPdfCopies(file_->descriptor(), copies_, collated_);
    if (error == 0) error = file_->commit();
    if (error != 0) {
        failureDetail_ = target_ + ": " + std::strerror(error);
        return spoolerCodeFromErrno(error);
    }
    return 1;
}

// A committed file is no longer ours; an unfinished one goes.
void PdfFileDevice::discard() {
    writer_.reset();
    stream_.reset();
    file_.reset();
}

}  // namespace vrel
