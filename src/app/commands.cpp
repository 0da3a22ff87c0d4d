/*
 * Decides whether each numbered command may run and how it is marked, and runs it against the
 * settings, the file list and the window. execute() first asks state(), which adds the running-job
 * rule to the plain commandState(). It then hands the command back to the window, applies it from
 * its table entry (inverted settings, layouts, sorts) or picks a method by id. Printing and adding
 * hold a Busy, and while one exists state() disables the list commands and the two add methods
 * return empty counts.
 */
#include "app/commands.h"

#include <algorithm>
#include <array>

#include "app/command_table.h"
#include "app/messages.h"
#include "app/printer_choice.h"
#include "app/window_geometry.h"
#include "print/print_device.h"
#include "settings/print_settings.h"

namespace app {

namespace {

// Commands that change the list or run a job over it.
bool touchesTheList(CommandId id) {
    // Ids left out, such as layouts and toggles, stay enabled while a job runs.
    switch (id) {
    case CommandId::AddFiles:
    case CommandId::DeleteFiles:
    case CommandId::ClearList:
    case CommandId::Print:
    case CommandId::PrintPreview:
    case CommandId::PrintDefault:
    case CommandId::SortGiven:
    case CommandId::SortName:
    case CommandId::SortDate:
    case CommandId::SortModified: return true;
    default: return false;
    }
}

// Relies on the sort ids being consecutive and in the order of vrel::SortOrder's values: SortDate
// gives 40034 - 40032 = 2.
vrel::SortOrder sortOrderOf(CommandId id) {
    return static_cast<vrel::SortOrder>(static_cast<int32_t>(id) - static_cast<int32_t>(CommandId::SortGiven));
}

}  // namespace

const char* layoutName(int32_t layoutIndex) {
    static constexpr std::array<const char*, layoutCount> names{"1x1", "2x1", "2x2", "4x2", "4x4", "8x4", "8x8"};
    // The clamp keeps an index from outside the range within the array: -1 reads "1x1" and 9 reads
    // "8x8".
    return names[static_cast<size_t>(std::clamp(layoutIndex, 0, layoutCount - 1))];
}

CommandState commandState(CommandId id, const vrel::PrintSettings& settings, size_t entryCount, size_t selectedCount) {
    CommandState state;
    // A command not named here keeps the default, enabled.
    switch (id) {
    case CommandId::DeleteFiles: state.enabled = selectedCount > 0; break;
    case CommandId::ClearList:
    case CommandId::Print:
    case CommandId::PrintPreview:
    case CommandId::PrintDefault: state.enabled = entryCount > 0; break;
    default: break;
    }
    const CommandInfo& command = commandInfo(id);
    if (command.kind == CommandKind::Layout) {
        // Layout ids are consecutive, so Layout2x2 is marked when layoutIndex is 40013 - 40011 =
        // 2. An index outside 0 … 6 marks no layout.
        state.radio = static_cast<int32_t>(id) - static_cast<int32_t>(CommandId::Layout1x1) == settings.layoutIndex;
    } else if (command.kind == CommandKind::Sort) {
        state.radio = sortOrderOf(id) == settings.sheet.sortOrder;
    } else if (command.setting) {
        state.checked = settings.*command.setting != 0;
    }
    return state;
}

bool needsWindow(CommandId id) {
    switch (id) {
    case CommandId::Exit:
    case CommandId::AddFiles:
    case CommandId::Print:
    case CommandId::PrintPreview:
    case CommandId::FileNames:
    case CommandId::AcceptedFiles:
    case CommandId::Margins:
    case CommandId::AlphaMode:
    case CommandId::SheetOptions:
    case CommandId::HelpContents:
    case CommandId::About: return true;
    default: return false;
    }
}

Commands::Commands(vrel::PrintSettings& settings, FileList& list, WindowHost& host, vrel::PrinterSource& printers)
    : settings_(settings), list_(list), host_(host), printers_(printers) {}

CommandState Commands::state(CommandId id) {
    if (busy_ && touchesTheList(id)) {
        // The selection count can be 0 because enabled is overwritten next; the tick and radio
        // mark still come from the settings.
        CommandState state = commandState(id, settings_, list_.count(), 0);
        state.enabled = false;
        return state;
    }
    // Only the delete command looks at the selection; the view need not be asked for the others.
    size_t selected = id == CommandId::DeleteFiles ? host_.selectedRows().size() : 0;
    return commandState(id, settings_, list_.count(), selected);
}

CommandResult Commands::execute(CommandId id) {
    // Checked before needsWindow, so that the window is not asked to open a dialog for a disabled
    // command.
    if (!state(id).enabled) return CommandResult::Disabled;
    if (needsWindow(id)) return CommandResult::NeedsWindow;
    const CommandInfo& command = commandInfo(id);
    if (command.invertsSetting) {
        // The table must give a setting for every command that has invertsSetting, since the
        // pointer is used unchecked here. Any nonzero value becomes 0.
        settings_.*command.setting = settings_.*command.setting ? 0 : 1;
        if (id == CommandId::ToolBar) host_.toolBarChanged();
        return CommandResult::Done;
    }
    if (command.kind == CommandKind::Layout) {
        settings_.layoutIndex = static_cast<int32_t>(id) - static_cast<int32_t>(CommandId::Layout1x1);
        host_.layoutChanged();
        return CommandResult::Done;
    }
    if (command.kind == CommandKind::Sort) {
        // The list always shows the order it will print in.
        settings_.sheet.sortOrder = sortOrderOf(id);
        // sortEntries() is passed no order, so the setting is written before the call.
        list_.sortEntries();
        return CommandResult::Done;
    }
    switch (id) {
    case CommandId::NextLayout:
        // Steps to the next layout and wraps after the last: from 6, 7 > 6 gives 0.
        settings_.layoutIndex = settings_.layoutIndex + 1 > layoutCount - 1 ? 0 : settings_.layoutIndex + 1;
        // A negative index is still negative after the step if it was below -1, so -5 becomes -4
        // and then 0.
        if (settings_.layoutIndex < 0) settings_.layoutIndex = 0;
        host_.layoutChanged();
        break;
    case CommandId::ImageSizeColumn: toggleImageSizeColumn(); break;
    case CommandId::DeleteFiles: deleteSelected(); break;
    case CommandId::ClearList: clearList(); break;
    case CommandId::PrintDefault: {
        // Lives until the end of this case's block, so the list commands are disabled for the
        // whole print run.
        Busy job(*this);
        printOnChoice(vrel::PrinterChoice{}, printers_, list_, settings_, host_);
        break;
    }
    default: break;
    }
    return CommandResult::Done;
}

void Commands::toggleImageSizeColumn() {
    if (settings_.showImageSize) {
        // The width has to be read before the column shrinks to 0, or showing it again would
        // restore nothing.
        settings_.columnWidths[imageSizeWidthEntry] = host_.columnWidth(imageSizeColumn);
        host_.setColumnWidth(imageSizeColumn, 0);
    } else {
        // Only the low 16 bits of the stored width are used: 0x1005A gives 0x5A, which is 90.
        host_.setColumnWidth(imageSizeColumn, settings_.columnWidths[imageSizeWidthEntry] & 0xFFFF);
        list_.fillEmptyImageSizes();
    }
    // Flipped last, because the branch above tests the old value.
    settings_.showImageSize = settings_.showImageSize ? 0 : 1;
}

void Commands::deleteSelected() {
    if (!host_.confirm(Message(MessageId::ConfirmDelete))) return;
    // The rows are asked for after the confirmation, so the selection at that moment is what goes.
    list_.removeRows(host_.selectedRows());
    list_.UpdateStatusText();
}

void Commands::clearList() {
    if (!host_.confirm(Message(MessageId::ConfirmClear))) return;
    list_.clear();
    list_.UpdateStatusText();
}

RegistrationCounts Commands::addChosenFiles(const std::vector<std::string>& paths) {
    RegistrationCounts counts;
    if (busy_) return counts;
    Busy registering(*this);
    for (const std::string& path : paths) {
        // Asked before each file: a cancel before the third of five leaves two counted as added or
        // refused, and the rest in neither count.
        if (host_.cancelRequested()) {
            counts.cancelled = true;
            break;
        }
        if (list_.AddFile(path)) {
            ++counts.added;
        } else {
            ++counts.refused;
        }
    }
    return counts;
}

RegistrationCounts Commands::addDroppedPaths(const std::vector<std::string>& paths) {
    RegistrationCounts counts;
    if (busy_) return counts;
    Busy registering(*this);
    for (const std::string& path : paths) {
        // One path may yield several registrations, and a cancel is learned from the counts
        // AddPath returns.
        counts += list_.AddPath(path);
        if (counts.cancelled) break;
    }
    return counts;
}

PrintOutcome Commands::printOn(std::unique_ptr<vrel::PrintDevice> device) {
    // A print dialog's printer that cannot be opened is as unready as a missing default printer.
    class Prepared : public vrel::PrinterSource {
    public:
        explicit Prepared(std::unique_ptr<vrel::PrintDevice> device) : device(std::move(device)) {}
        // Ignores the choice and gives the device away, so only the first call can return it; a
        // later one returns null.
        std::unique_ptr<vrel::PrintDevice> open(const vrel::PrinterChoice&) override { return std::move(device); }
        std::unique_ptr<vrel::PrintDevice> device;
    } prepared(std::move(device));
    // Restores the earlier flag when it goes, so a caller already holding a Busy stays busy
    // afterwards.
    Busy job(*this);
    return printOnChoice(vrel::PrinterChoice{}, prepared, list_, settings_, host_);
}

}  // namespace app
