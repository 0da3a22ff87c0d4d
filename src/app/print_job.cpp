#include "app/print_job.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/file_list.h"
#include "app/host.h"
#include "app/messages.h"
#include "image/alpha.h"
#include "image/image.h"
#include "image/rotation.h"
#include "loaders/image_loader.h"
#include "loaders/loader_fallback.h"
#include "print/printer.h"
#include "settings/print_settings.h"
#include "vrel/error.h"
#include "vrel/file_stream.h"

namespace app {

namespace {

class WaitCursor {
public:
    explicit WaitCursor(Host& host) : host(host) { host.setWaitCursor(true); }
    ~WaitCursor() { host.setWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    Host& host;
};

// No image is drawn larger than one cell, whatever its orientation or
// trimming: a picture whose sides both reach the cell's longer side carries
// every pixel the device can show.
int32_t sufficientSide(const vrel::Printer& printer) {
    const int32_t cellWidth = printer.areaWidth() / std::max(printer.columns(), 1);
    const int32_t cellHeight = printer.areaHeight() / std::max(printer.rows(), 1);
    return std::max(cellWidth, cellHeight) + 1;
}

void decode(const vrel::PrintSettings& settings, const FileEntry& entry, int32_t sufficientSide,
            vrel::Image& image) {
    // The file is closed as soon as it is decoded, before anything else is done.
    vrel::FileReadStream stream(entry.path);
    vrel::decodeWithFallback(settings, entry.kind, stream, image, sufficientSide);
}

void flattenAlpha(int32_t alphaMode, vrel::Image& image) {
    bool hasAlpha = image.bitCount() == 32 || (image.bitCount() == 8 && image.alphaTable);
    if (!hasAlpha) return;
    vrel::Image flat;
    if (alphaMode == vrel::AlphaIgnore) {
        vrel::dropAlpha(flat, image);
    } else {
        vrel::compositeOver(flat, image, alphaMode == vrel::AlphaOverWhite ? 255 : 0);
    }
    image.swap(flat);
}

void turnToCell(bool cellIsPortrait, vrel::Image& image) {
    int32_t width = image.width();
    int32_t height = image.height();
    bool disagrees = cellIsPortrait ? width > height : height > width;
    if (!disagrees) return;
    vrel::Image turned;
    vrel::rotateClockwise(turned, image);
    image.swap(turned);
}

void printEntry(vrel::Printer& printer, bool cellIsPortrait, const vrel::PrintSettings& settings,
                const FileEntry& entry) {
    vrel::Image image;
    decode(settings, entry, sufficientSide(printer), image);
    flattenAlpha(settings.alphaMode, image);
    if (settings.rotateImages) turnToCell(cellIsPortrait, image);
    printer.drawImage(image, entry.name);
}

}  // namespace

PrintOutcome PrintList(FileList& list, const vrel::PrintSettings& settings, Host& host,
                       std::unique_ptr<vrel::PrintDevice> device, JobKind kind) {
    const bool preview = kind == JobKind::Preview;
    WaitCursor waitCursor(host);
    PrintOutcome outcome;
    try {
        vrel::Printer printer(std::move(device), settings);
        const bool cellIsPortrait = printer.cellIsPortrait();
        // Printed entries are marked or removed only once the document has
        // reached the printer: a job that stops leaves the whole list as it was.
        std::vector<size_t> printedEntries;
        for (size_t index = 0; index < list.count(); ++index) {
            if (host.cancelRequested()) {
                outcome.cancelled = true;
                break;
            }
            const FileEntry entry = list.at(index);
            host.printing(index, list.count(), entry.name);
            try {
                printEntry(printer, cellIsPortrait, settings, entry);
                printedEntries.push_back(index);
                ++outcome.printed;
            } catch (const vrel::PrinterError&) {
                throw;
            } catch (const vrel::Error& error) {
                if (!preview) {
                    list.setResult(index, error.message);
                    host.entryFailed(entry.path, error.message);
                }
                ++outcome.failed;
            }
            host.repaint();
        }
        // A document of nothing (every entry failed) is not handed to the printer.
        if (outcome.cancelled || outcome.printed == 0) {
            printer.abort();
            list.UpdateStatusText();
            return outcome;
        }
        printer.finish();
        if (preview) printedEntries.clear();
        for (auto it = printedEntries.rbegin(); it != printedEntries.rend(); ++it) {
            if (settings.keepAfterPrint) {
                list.setResult(*it, messageText(MessageId::Success));
            } else {
                list.remove(*it);
            }
        }
    } catch (const vrel::Error& error) {
        // The printer is gone by now: its document has been ended or abandoned.
        outcome.stopped = true;
        host.warn(error.message);
    }
    list.UpdateStatusText();
    return outcome;
}

}  // namespace app
