#include "app/print_job.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/decode_ahead.h"
#include "app/decode_plan.h"
#include "app/file_list.h"
#include "app/host.h"
#include "app/messages.h"
#include "app/parallel_for.h"
#include "app/sheet_facts.h"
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
// Numbered entries have their cells decided ahead.
std::vector<DecodeAhead::Entry> plannedEntries(const FileList& list,
                                               const std::function<std::optional<int64_t>(size_t)>& cellOf) {
    std::vector<DecodeAhead::Entry> entries;
    entries.reserve(list.count());
    for (size_t index = 0; index < list.count(); ++index)
        entries.push_back({list.at(index).path, list.at(index).kind, cellOf(index)});
    return entries;
}

vrel::SheetTemplate templateOf(const std::string& text, vrel::TemplateUse use) {
    auto parsed = vrel::parseTemplate(text, use);
    if (auto* sheetTemplate = std::get_if<vrel::SheetTemplate>(&parsed)) return std::move(*sheetTemplate);
    return {};
}

// The numbers of a job whose templates show them: every entry whose header
// can be read has its number and its cell, decided before anything prints,
// so that an entry that fails later leaves a gap rather than moving the
// numbers of those after it.
class SheetNumbering {
public:
    SheetNumbering(const FileList& list, const vrel::PrintSettings& settings, const FactsNeeded& needed,
                   int64_t cellsPerPage, size_t threads)
        : caption_(templateOf(settings.sheet.captionTemplate, vrel::TemplateUse::Caption)),
          header_(templateOf(settings.sheet.headerTemplate, vrel::TemplateUse::PageLine)),
          footer_(templateOf(settings.sheet.footerTemplate, vrel::TemplateUse::PageLine)),
          day_(today()),
          facts_(list.count()),
          numbers_(list.count()) {
        forEachInParallel(list.count(), std::max<size_t>(threads, 1), [&](size_t index) {
            facts_[index] = readEntryFacts(list.at(index).path, list.at(index).kind, settings, needed.exif);
        });
        for (size_t index = 0; index < list.count(); ++index) {
            if (!facts_[index].headerRead()) continue;
            if (count_ % cellsPerPage == 0) pageFolders_.push_back(folderName(list.at(index).path));
            numbers_[index] = count_++;
        }
        cellsPerPage_ = cellsPerPage;
    }

    const std::optional<int64_t>& number(size_t index) const { return numbers_[index]; }
    const EntryFacts& facts(size_t index) const { return facts_[index]; }

    std::string caption(size_t index, const std::string& path) const {
        return vrel::expandTemplate(caption_, captionValues(path, facts_[index], position(*numbers_[index])));
    }

    vrel::PageLines pageLines(int32_t page) const {
        const SheetPosition at = position(int64_t{page} * cellsPerPage_);
        const std::string folder = static_cast<size_t>(page) < pageFolders_.size() ? pageFolders_[page] : "";
        const vrel::FieldValues values = pageLineValues(at, day_, folder);
        return {vrel::expandTemplate(header_, values), vrel::expandTemplate(footer_, values)};
    }

    int64_t count() const { return count_; }

private:
    SheetPosition position(int64_t number) const {
        return {number + 1, count_, number / cellsPerPage_ + 1, (count_ + cellsPerPage_ - 1) / cellsPerPage_};
    }

    vrel::SheetTemplate caption_;
    vrel::SheetTemplate header_;
    vrel::SheetTemplate footer_;
    vrel::CaptureTime day_;
    std::vector<EntryFacts> facts_;
    std::vector<std::optional<int64_t>> numbers_;
    std::vector<std::string> pageFolders_;
    int64_t count_ = 0;
    int64_t cellsPerPage_ = 1;
};

}  // namespace

PrintOutcome PrintList(FileList& list, const vrel::PrintSettings& settings, Host& host,
                       std::unique_ptr<vrel::PrintDevice> device, JobKind kind, size_t decodeThreads) {
    const bool preview = kind == JobKind::Preview;
    WaitCursor waitCursor(host);
    PrintOutcome outcome;
    try {
        vrel::Printer printer(std::move(device), settings);
        const FactsNeeded needed = FactsNeeded::of(settings);
        std::optional<SheetNumbering> numbering;
        if (needed.numbers) {
            numbering.emplace(list, settings, needed, std::max<int64_t>(printer.cellsPerPage(), 1), decodeThreads);
            printer.setPageLines([&](int32_t page) { return numbering->pageLines(page); });
        }
        const auto numberedCell = [&](size_t index) -> std::optional<int64_t> {
            if (numbering) return numbering->number(index);
            return std::nullopt;
        };
        DecodeAhead pictures(plannedEntries(list, numberedCell), settings, DecodePlan(printer, settings),
                             decodeThreads);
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
                pictures.take(index, numberedCell(index).value_or(printer.nextFreeCell()), image);
                if (!numbering) {
                    printer.drawImage(image, entry.name);
                } else if (const std::optional<int64_t>& number = numbering->number(index)) {
                    const std::string caption =
                        settings.printFileNames ? numbering->caption(index, entry.path) : entry.name;
                    printer.drawImageAt(image, caption, *number, entry.name);
                } else {
                    // Without its header it has no number to print under.
                    throw vrel::Error(numbering->facts(index).headerProblem);
                }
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
        // The pages announced are the pages printed, even where their last
        // entries failed.
        if (numbering && !outcome.cancelled && outcome.printed > 0) printer.reachCell(numbering->count() - 1, "");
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
