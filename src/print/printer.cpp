#include "print/printer.h"

#include "image/image.h"
#include "print/page_composition.h"
#include "print/page_layout.h"
#include "settings/print_settings.h"
#include "vrel/error.h"

namespace vrel {
namespace {

constexpr const char* captionFace = "ＭＳ ゴシック";

int32_t millimetresToPixels(int32_t millimetres, int32_t dpi)
{
    return static_cast<int32_t>(int64_t{millimetres} * dpi * 10 / 254);
}

}  // namespace

Printer::Printer(std::unique_ptr<PrintDevice> device, const PrintSettings& settings)
    : device_(std::move(device)), settings_(&settings)
{
    const DeviceCaps caps = device_->capabilities();
    // A device without a size or a resolution cannot be laid out at all.
    if (caps.printableWidth <= 0 || caps.printableHeight <= 0 || caps.dpiX <= 0 || caps.dpiY <= 0)
        throw PrinterError(SpoolerGeneralFailure);
    dpiX_ = caps.dpiX;
    dpiY_ = caps.dpiY;

    originX_ = millimetresToPixels(settings.marginLeftMm, dpiX_);
    originY_ = millimetresToPixels(settings.marginTopMm, dpiY_);
    const int32_t marginRight = millimetresToPixels(settings.marginRightMm, dpiX_);
    const int32_t marginBottom = millimetresToPixels(settings.marginBottomMm, dpiY_);
    areaWidth_ = caps.printableWidth - originX_ - marginRight;
    areaHeight_ = caps.printableHeight - originY_ - marginBottom;

    const PageLayout layout = PageLayout::fromIndex(settings.layoutIndex);
    const bool areaIsPortrait = int64_t{areaHeight_} * dpiX_ >= int64_t{areaWidth_} * dpiY_;
    columns_ = areaIsPortrait ? layout.smaller : layout.larger;
    rows_ = areaIsPortrait ? layout.larger : layout.smaller;
    // Every cell needs at least one device pixel each way; page composition
    // divides by the cell's size.
    if (areaWidth_ < columns_ || areaHeight_ < rows_)
        throw Error(Message(MessageId::MarginsTooLarge));

    if (!settings.printFileNames)
        return;
    const int64_t fontSize = settings.fontSize;
    const int32_t textHeight = static_cast<int32_t>(fontSize * dpiY_ / 72);
    captionHeight_ = textHeight + static_cast<int32_t>(fontSize * dpiY_ / 288);
    if (3 * int64_t{rows_} * captionHeight_ > areaHeight_)
        throw Error(Message(MessageId::CaptionTooLarge));
    captionFont_ = CaptionFont{-textHeight, static_cast<int32_t>(fontSize * dpiX_ / 144), 400, 128,
                               captionFace};
    savedFont_ = device_->selectFont(captionFont_);
    savedBackgroundMode_ = device_->setBackgroundMode(
        settings.textOverImage ? BackgroundMode::Opaque : BackgroundMode::Transparent);
}

Printer::~Printer()
{
    switch (state_) {
    case PrinterState::Printing:
        if (device_->endPage() > 0)
            device_->endDocument();
        else
            device_->abortDocument();
        break;
    case PrinterState::Failed:
        device_->abortDocument();
        break;
    case PrinterState::Idle:
        break;
    }
    if (savedBackgroundMode_)
        device_->setBackgroundMode(*savedBackgroundMode_);
    if (captionFont_)
        device_->selectFont(savedFont_);
}

bool Printer::jobHeld() const
{
    return device_->jobHeld();
}

void Printer::finish()
{
    if (state_ != PrinterState::Printing)
        return;
    const int32_t pageResult = device_->endPage();
    if (pageResult <= 0)
        fail(pageResult);
    // The document is over either way: nothing is left to end or abort.
    state_ = PrinterState::Idle;
    const int32_t documentResult = device_->endDocument();
    if (documentResult <= 0)
        throw PrinterError(documentResult, device_->failureDetail());
}

void Printer::abort()
{
    if (state_ != PrinterState::Idle)
        device_->abortDocument();
    state_ = PrinterState::Idle;
}

bool Printer::cellIsPortrait() const
{
    const int64_t tall = int64_t{areaHeight_} * dpiX_;
    const int64_t wide = int64_t{areaWidth_} * dpiY_;
    return columns_ == rows_ ? tall >= wide : tall <= wide;
}

void Printer::fail(int32_t code)
{
    state_ = PrinterState::Failed;
    throw PrinterError(code, device_->failureDetail());
}

void Printer::startDocument(const std::string& name)
{
    documentName_ = "Velloquin - " + name;
    // Until the document has started there is nothing to abort.
    const int32_t documentResult = device_->startDocument(documentName_);
    if (documentResult <= 0)
        fail(documentResult);
    const int32_t pageResult = device_->startPage();
    if (pageResult <= 0)
        fail(pageResult);
    column_ = 0;
    row_ = 0;
    state_ = PrinterState::Printing;
}

void Printer::nextPage()
{
    if (state_ == PrinterState::Printing) {
        const int32_t endResult = device_->endPage();
        if (endResult <= 0)
            fail(endResult);
    }
    const int32_t startResult = device_->startPage();
    if (startResult <= 0)
        fail(startResult);
    column_ = 0;
    row_ = 0;
}

void Printer::nextCell()
{
    if (++column_ < columns_)
        return;
    column_ = 0;
    if (++row_ < rows_)
        return;
    nextPage();
}

void Printer::drawImage(const Image& image, const std::string& caption)
{
    switch (state_) {
    case PrinterState::Idle:
        startDocument(caption);
        break;
    case PrinterState::Printing:
        nextCell();
        break;
    case PrinterState::Failed:
        return;
    }

    const Rect cell = cellRect(Rect{originX_, originY_, areaWidth_, areaHeight_}, columns_, rows_,
                               column_, row_);
    const bool captionUnder = settings_->printFileNames && !settings_->textOverImage;
    const Rect imageArea{cell.left, cell.top, cell.width,
                         captionUnder ? cell.height - captionHeight_ : cell.height};

    // An image without pixels has nothing to scale; it fails its own cell.
    if (!image.header || !image.bits || image.width() <= 0 || image.height() <= 0)
        throw Error(Message(MessageId::CannotPrintImage));
    const std::unique_ptr<DeviceImage> prepared = device_->prepareImage(image);
    if (!prepared)
        throw Error(Message(MessageId::CannotPrintImage));

    // Placed by the whole picture's size: pixels decoded reduced have sides
    // rounded to whole pixels, which would bend its proportions and could
    // even tip its orientation.
    // A picture turned on the page is placed as it is shown, and its part
    // is then found in its pixels as they lie.
    const bool turned = image.turnedOnPage;
    const int32_t fullWidth = turned ? image.pictureHeight() : image.pictureWidth();
    const int32_t fullHeight = turned ? image.pictureWidth() : image.pictureHeight();
    const Placement placement = placeImage(fullWidth, fullHeight, imageArea, dpiX_, dpiY_,
                                           settings_->trimImages != 0);
    const int32_t pixelWidth = turned ? image.height() : image.width();
    const int32_t pixelHeight = turned ? image.width() : image.height();
    const Rect shown = reducedPart(placement.source, fullWidth, fullHeight, pixelWidth, pixelHeight);
    if (turned) {
        // Turned clockwise, stored row y became column height - 1 - y.
        const Rect source{shown.top, image.height() - shown.left - shown.width, shown.height, shown.width};
        if (!device_->stretchImage(*prepared, source, placement.destination, ImageTurn::QuarterClockwise))
            throw ImageError(ImageError::DrawFailed);
    } else if (!device_->stretchImage(*prepared, shown, placement.destination, ImageTurn::None)) {
        throw ImageError(ImageError::DrawFailed);
    }

    if (settings_->printFileNames)
        device_->drawText(caption, Rect{cell.left, cell.top + cell.height - captionHeight_, cell.width,
                                        captionHeight_});
}

}  // namespace vrel
