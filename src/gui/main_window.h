#pragma once

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/file_list.h"
#include "app/localized_text.h"
#include "app/messages.h"
#include "gui/qt_host.h"
#include "gui/blocked_close_requests.h"
#include "gui/job_progress.h"
#include "print/qt_printer_source.h"
#include "settings/print_settings.h"

class QLabel;
class QTableView;
class QToolBar;
class QToolButton;
class QUrl;

namespace vrel {
class PrintDevice;
}

namespace gui {

class FileListModel;

// The program's window: the file list in a table, the toolbar, the menus and
// the status bar. Every state and every change comes from the core
// (app::Commands, app::FileList, the dialog forms); the window shows it and
// turns the user's actions into calls. What the core asks of the window
// (app::WindowHost) it asks of a small part of it, which hands each request
// to the window.
class CMainWnd : public QMainWindow {
    Q_OBJECT

public:
    // `renderer` shows the core's texts in the user's language; `helpLanguage`
    // names the help pages' folder ("ja", "en").
    explicit CMainWnd(const vrel::PrintSettings& settings, app::TextRenderer renderer = {},
                      std::string helpLanguage = "ja", QWidget* parent = nullptr);
    ~CMainWnd() override;

    // Registers paths as given on the command line or dropped: in order,
    // folders expanded, paths that name nothing skipped silently.
    void registerPaths(const std::vector<std::string>& paths);
    // Runs a command as a menu item, key or button would: only when enabled.
    void runCommand(app::CommandId id);

    app::FileList& fileList() { return list_; }
    vrel::PrintSettings& printSettings() { return settings_; }
    QAction* action(app::CommandId id) const;
    QTableView* listView() const { return view_; }
    QToolBar* commandBar() const { return toolBar_; }
    QToolButton* layoutButton() const { return layoutToolButton_; }
    QString statusText() const;
    // Ends the window as if it were closed, without asking anything (nobody
    // may be there to answer): a running job is cancelled, the window's
    // geometry and the settings are saved, and the event loop ends.
    void endWithoutQuestions();

    // Seams for the outside world, replaced in tests.
    std::function<bool(const QUrl&)> openUrl;
    std::function<std::vector<std::string>()> chooseFiles;
    // The print dialog's device; null when cancelled.
    std::function<std::unique_ptr<vrel::PrintDevice>()> choosePrinter;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class HostPart;

    // What the core asks of the window, through `host_`.
    void warn(const app::Message& message);
    void fail(const app::Message& message);
    bool confirm(const app::Message& message);
    void entryFailed(const std::string& path, const app::Message& message);
    void fileRefused(const std::string& path, const app::Message& message);
    void setStatusText(const app::Message& text);
    void repaintList();
    void setWaitCursor(bool on);
    void printing(size_t index, size_t count, const std::string& name);
    void registering(const std::string& path);
    bool cancelRequested();
    std::vector<size_t> selectedRows();
    int32_t columnWidth(int32_t viewColumn);
    void setColumnWidth(int32_t viewColumn, int32_t width);
    void layoutChanged();
    void toolBarChanged();

    void createList();
    void createActions();
    void createMenus();
    void createToolBar();
    void updateActions();
    void updateLayoutButton();
    void runWindowCommand(app::CommandId id);
    void addFiles();
    void print();
    void openHelp();
    void showHelpWindow(const QUrl& page);
    void storeOnClose();
    // The stored size is the outer one; the frame is subtracted once the
    // window system has told its size.
    void restoreOuterSize();
    // Asked to close while a job runs: asks whether a print should stop,
    // then stops the job and closes after it.
    void closeDuringJob();
    // A close that came while a job ran: the job stops, then the window closes.
    void closeAfterJob();
    template <class Work>
    void withProgress(Work work);
    template <class Work>
    void reportingFailures(Work work);
    QString shown(const app::Message& message) const;
    QString text(app::MessageId id, const std::vector<std::string>& arguments = {}) const;

    std::unique_ptr<HostPart> host_;
    app::TextRenderer renderer_;
    std::string helpLanguage_;
    vrel::PrintSettings settings_;
    app::FileList list_;
    vrel::QtPrinterSource printers_;
    app::Commands commands_;
    FileListModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QToolButton* layoutToolButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    std::map<app::CommandId, QAction*> actions_;
    JobProgress progress_;
    // Until the frame is known: the outer size to give the window.
    std::optional<QSize> outerSizeToRestore_;
    bool unreadableSaid_ = false;
    bool printingNow_ = false;
    bool askingToClose_ = false;
    std::unique_ptr<BlockedCloseRequests> closeRequests_;
    // What happens once the running job has stopped.
    enum class AfterJob { Nothing, Close, End } afterJob_ = AfterJob::Nothing;
};

}  // namespace gui
