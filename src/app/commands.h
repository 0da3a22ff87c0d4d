#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/file_list.h"
#include "app/host.h"
#include "app/print_job.h"

namespace vrel {
class PrintDevice;
class PrinterSource;
struct PrintSettings;
}  // namespace vrel

namespace app {

// Every user action is a numbered command; menus, keys and toolbar buttons carry these ids.
enum class CommandId : int32_t {
    Exit = 40001,
    AddFiles = 40002,
    DeleteFiles = 40003,
    Print = 40004,
    TrimImages = 40005,
    FileNames = 40006,
    DecodeBmp = 40007,
    DecodePng = 40008,
    DecodeJpeg = 40009,
    DecodeGif = 40010,
    Layout1x1 = 40011,
    Layout2x1 = 40012,
    Layout2x2 = 40013,
    Layout4x2 = 40014,
    Layout4x4 = 40015,
    Layout8x4 = 40016,
    Layout8x8 = 40017,
    AcceptedFiles = 40018,
    KeepAfterPrint = 40019,
    ToolBar = 40020,
    NextLayout = 40021,
    HelpContents = 40022,
    About = 40023,
    ImageSizeColumn = 40024,
    RotateImages = 40025,
    ClearList = 40026,
    Margins = 40027,
    PrintDefault = 40028,
    AlphaMode = 40029,
    PrintPreview = 40030,  // the sheets as they will print, before printing
    SheetOptions = 40031,  // captions, page lines, gaps and cut marks
    SortGiven = 40032,     // the list's order, as the sort order is
    SortName = 40033,
    SortDate = 40034,
    SortModified = 40035,
};

inline constexpr int32_t firstCommandId = 40001;
inline constexpr int32_t lastCommandId = 40035;
inline constexpr int32_t layoutCount = 7;

// What menus and toolbar buttons show of a command.
struct CommandState {
    bool enabled = true;
    bool checked = false;  // a tick, or a toolbar button shown pressed
    bool radio = false;    // the radio mark of the current layout

    friend bool operator==(const CommandState&, const CommandState&) = default;
};

// The state of `id` for the settings, the number of entries and the number of selected entries.
CommandState commandState(CommandId id, const vrel::PrintSettings& settings, size_t entryCount, size_t selectedCount);

// Whether the window runs the command itself (a dialog, the file or print
// dialog, help, about, closing) once the core has found it enabled.
bool needsWindow(CommandId id);

// "1x1" … "8x8" for a layout index 0 … 6.
const char* layoutName(int32_t layoutIndex);

// The window's side of the commands: the view's selection and column
// widths, and the places that show a changed setting.
class WindowHost : public Host {
public:
    // Selected rows, ascending.
    virtual std::vector<size_t> selectedRows() = 0;
    // Widths of view columns (0 … 5, in view order).
    virtual int32_t columnWidth(int32_t viewColumn) = 0;
    virtual void setColumnWidth(int32_t viewColumn, int32_t width) = 0;
    // `layoutIndex` changed: the layout button shows it.
    virtual void layoutChanged() {}
    // `showToolBar` changed: the window lays itself out again.
    virtual void toolBarChanged() {}
};

enum class CommandResult {
    Done,         // the core ran it
    Disabled,     // not enabled now: nothing happened
    NeedsWindow,  // enabled; the window runs it (see needsWindow)
};

// The commands of the main window over its settings and file list.
class Commands {
public:
    // All must outlive the commands.
    Commands(vrel::PrintSettings& settings, FileList& list, WindowHost& host, vrel::PrinterSource& printers);

    CommandState state(CommandId id);
    // Runs an enabled command that needs no widget; a disabled one does nothing.
    CommandResult execute(CommandId id);

    // The files chosen in the add-files dialog, in its order, whatever their extension.
    RegistrationCounts addChosenFiles(const std::vector<std::string>& paths);
    // Dropped items, each registered completely before the next; items that
    // name nothing are skipped silently.
    RegistrationCounts addDroppedPaths(const std::vector<std::string>& paths);
    // Prints the list on a device chosen in the print dialog (null: not ready).
    PrintOutcome printOn(std::unique_ptr<vrel::PrintDevice> device);

    // While one exists, a job over the list runs (printing, a preview,
    // registering): the commands that change the list or start another job
    // are disabled, and adding does nothing, so that the list the job walks
    // stays as it was when the job began.
    class Busy {
    public:
        explicit Busy(Commands& commands) : commands_(commands), wasBusy_(std::exchange(commands.busy_, true)) {}
        ~Busy() { commands_.busy_ = wasBusy_; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        Commands& commands_;
        bool wasBusy_;
    };
    bool jobRunning() const { return busy_; }

private:
    void toggleImageSizeColumn();
    void deleteSelected();
    void clearList();

    vrel::PrintSettings& settings_;
    FileList& list_;
    WindowHost& host_;
    vrel::PrinterSource& printers_;
    bool busy_ = false;
};

}  // namespace app
