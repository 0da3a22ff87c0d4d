#include "app/print_job.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/decode_ahead.h"
#include "app/decode_plan.h"
#include "app/file_list.h"
#include "app/host.h"
#include "app/messages.h"
#include "image/image.h"
#include "print/printer.h"
#include "settings/print_settings.h"
#include "vrel/error.h"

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

// What the workers prepare: the entries as they stand when the job starts.
std::vector<DecodeAhead::Entry> plannedEntries(const FileList& list) {
    std::vector<DecodeAhead::Entry> entries;
    entries.reserve(list.count());
    for (size_t index = 0; index < list.count(); ++index) entries.push_back({list.at(index).path, list.at(index).kind});
    return entries;
}

}  // namespace

PrintOutcome PrintList(FileList& list, const vrel::PrintSettings& settings, Host& host,
                       std::unique_ptr<vrel::PrintDevice> device, JobKind kind, size_t decodeThreads) {
    const bool preview = kind == JobKind::Preview;
    WaitCursor waitCursor(host);
    PrintOutcome outcome;
    try {
        vrel::Printer printer(std::move(device), settings);
        DecodeAhead pictures(plannedEntries(list), settings, DecodePlan(printer, settings), decodeThreads);
        // Printed entries are marked or removed only once the document has
        // reached the printer: a job that stops leaves the whole list as it was.
        // Nothing else changes the list while the job runs (its commands are
        // disabled), so entry `index` is the workers' entry `index` throughout.
        std::vector<size_t> printedEntries;
        for (size_t index = 0; index < list.count(); ++index) {
            if (host.cancelRequested()) {
                outcome.cancelled = true;
                break;
            }
            const FileEntry entry = list.at(index);
            host.printing(index, list.count(), entry.name);
            try {
                vrel::Image image;
                pictures.take(index, image);
                printer.drawImage(image, entry.name);
                printedEntries.push_back(index);
                ++outcome.printed;
                if (image.colourSpace.profileIgnored && !preview)
                    host.entryNotice(entry.path, Message(MessageId::ColourProfileIgnored));
            } catch (const vrel::PrinterError&) {
                throw;
            } catch (const vrel::Error& error) {
                if (!preview) {
                    list.setResult(index, error.text);
                    host.entryFailed(entry.path, error.text);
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
        if (printer.jobHeld()) host.warn(Message(MessageId::JobHeld));
        if (preview) printedEntries.clear();
        for (auto it = printedEntries.rbegin(); it != printedEntries.rend(); ++it) {
            if (settings.keepAfterPrint) {
                list.setResult(*it, Message(MessageId::Success));
            } else {
                list.remove(*it);
            }
        }
    } catch (const vrel::Error& error) {
        // The printer is gone by now: its document has been ended or abandoned.
        outcome.stopped = true;
        host.warn(error.text);
    }
    list.UpdateStatusText();
    return outcome;
}

}  // namespace app
