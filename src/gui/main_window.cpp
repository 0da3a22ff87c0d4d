/*
 * Builds the main window and links the program's core to Qt. A triggered action goes through
 * runCommand to commands_, which carries it out or answers NeedsWindow, and then runWindowCommand
 * does the window's part. In the other direction the core calls HostPart, which passes the calls
 * to the window. Jobs run on the GUI thread, inside withProgress or between two setWaitCursor
 * calls, and handle events meanwhile. A request to close during a job therefore waits in afterJob_
 * until the job has ended.
 */
#include "gui/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <array>
#include <utility>

#include "app/command_table.h"
#include "app/file_filters.h"
#include "app/help_location.h"
#include "app/messages.h"
#include "app/window_geometry.h"
#include "gui/about_dialog.h"
#include "gui/dialog_font.h"
#include "gui/file_list_model.h"
#include "gui/help_window.h"
#include "gui/pictures.h"
#include "gui/print_dialog.h"
#include "gui/print_preview.h"
#include "gui/settings_dialogs.h"
#include "gui/sheet_dialog.h"
#include "print/qt_print_device.h"
#include "vrel/error.h"
#include "vrel/file.h"

namespace gui {

namespace {

using app::CommandId;

// A null id stands for a separator.
constexpr CommandId separator = static_cast<CommandId>(0);

// A command without a key gives an empty sequence, which createActions takes as no shortcut.
QKeySequence keyOf(app::CommandKey key) {
    switch (key) {
    case app::CommandKey::Insert: return QKeySequence(Qt::Key_Insert);
    case app::CommandKey::Delete: return QKeySequence(Qt::Key_Delete);
    case app::CommandKey::CtrlN: return QKeySequence(Qt::CTRL | Qt::Key_N);
    case app::CommandKey::CtrlP: return QKeySequence(Qt::CTRL | Qt::Key_P);
    case app::CommandKey::CtrlQ: return QKeySequence(Qt::CTRL | Qt::Key_Q);
    case app::CommandKey::F1: return QKeySequence(Qt::Key_F1);
    case app::CommandKey::None: break;
    }
    return {};
}

// Rows are chosen whole, so no single cell shows a focus frame of its own:
// the selection says which rows are meant.
class WholeRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Cleared after the base class has filled in the option, which would set the flag again.
        option->state &= ~QStyle::State_HasFocus;
    }
};

// Back to the bytes the file system uses, the reverse of the decodeName calls that show a path.
std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

// What the core asks of the window, handed on to it.
class CMainWnd::HostPart : public app::WindowHost {
public:
    // Holds a plain reference: the window owns this object through host_, so the window is there
    // as long as it is.
    explicit HostPart(CMainWnd& window) : window_(window) {}

    void warn(const app::Message& message) override { window_.warn(message); }
    void fail(const app::Message& message) override { window_.fail(message); }
    bool confirm(const app::Message& message) override { return window_.confirm(message); }
    void entryFailed(const std::string& path, const app::Message& message) override {
        window_.entryFailed(path, message);
    }
    void fileRefused(const std::string& path, const app::Message& message) override {
        window_.fileRefused(path, message);
    }
    void setStatusText(const app::Message& text) override { window_.setStatusText(text); }
    void repaint() override { window_.repaintList(); }
    void setWaitCursor(bool on) override { window_.setWaitCursor(on); }
    void printing(size_t index, size_t count, const std::string& name) override {
        window_.printing(index, count, name);
    }
    void registering(const std::string& path) override { window_.registering(path); }
    bool cancelRequested() override { return window_.cancelRequested(); }
    std::vector<size_t> selectedRows() override { return window_.selectedRows(); }
    int32_t columnWidth(int32_t viewColumn) override { return window_.columnWidth(viewColumn); }
    void setColumnWidth(int32_t viewColumn, int32_t width) override { window_.setColumnWidth(viewColumn, width); }
    void layoutChanged() override { window_.layoutChanged(); }
    void toolBarChanged() override { window_.toolBarChanged(); }

private:
    CMainWnd& window_;
};

// list_ and commands_ are built from settings_ and *host_, so those must be declared before them
// in the class: members are built in the order of their declaration, not in the order of this
// list.
CMainWnd::CMainWnd(const vrel::PrintSettings& initialSettings, app::TextRenderer textRenderer,
                   std::string helpFolderLanguage, QWidget* parent)
    : QMainWindow(parent),
      host_(std::make_unique<HostPart>(*this)),
      renderer_(std::move(textRenderer)),
      helpLanguage_(std::move(helpFolderLanguage)),
      settings_(initialSettings),
      list_(settings_, *host_),
      commands_(settings_, list_, *host_, printers_),
      progress_(this) {
    setWindowTitle(text(app::MessageId::WindowTitle));
    setWindowIcon(programIcon());
    // A frame with a minimize box and no maximize box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(app::minimumWindowWidth, app::minimumWindowHeight);
    resize(std::max(settings_.windowWidth, app::minimumWindowWidth),
           std::max(settings_.windowHeight, app::minimumWindowHeight));
    // The stored size includes the frame, whose size is not known yet. The window starts with it
    // as its inner size, and restoreOuterSize takes the frame off later.
    outerSizeToRestore_ = size();
    setAcceptDrops(true);
    // The close request counts as blocked only while the progress dialog holds the input. In other
    // cases it arrives as an ordinary closeEvent.
    closeRequests_ = std::make_unique<BlockedCloseRequests>(
        this, [this] { return progress_.showsDialog(); }, [this] { closeDuringJob(); });

    // At most one help window opens per call: a false result leaves it to openHelp, while the
    // callback can run only after a true one.
    openUrl = [this](const QUrl& url) { return openInBrowser(url, [this, url] { showHelpWindow(url); }); };
    chooseFiles = [this] {
        QFileDialog dialog(this, text(app::MessageId::AddFilesTitle));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        // The adjustments below look for child widgets of Qt's own dialog, which a native one does
        // not have.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        QStringList filters;
        std::string readByModules;
        try {
            readByModules = app::modulePatterns();
        } catch (const vrel::Error&) {
            // Without its modules the dialog offers what the program reads itself.
        }
        for (const app::FileFilter& filter : app::addFilesFilters(readByModules)) {
            QString patterns = QString::fromStdString(filter.patterns);
            // The patterns come separated by semicolons, and Qt wants them separated by spaces in
            // parentheses: "*.bmp;*.png" ends up as "(*.bmp *.png)" after the label.
            patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
            filters << tr(filter.label.c_str()) + QStringLiteral(" (") + patterns + QLatin1Char(')');
        }
        dialog.setNameFilters(filters);
        // Wide enough that the size, kind and date columns are read whole.
        dialog.resize(std::max(dialog.width(), 780), std::max(dialog.height(), 460));
        // The name belongs to Qt's inner widgets, so the result is checked; without the view its
        // default widths simply stay. The widths are measured from sample texts in the current
        // font, with a little added for the cell's margins.
        if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
            const QFontMetrics metrics = details->fontMetrics();
            details->header()->resizeSection(0, metrics.horizontalAdvance(QLatin1Char('M')) * 15);
            details->header()->resizeSection(1, metrics.horizontalAdvance(QStringLiteral("000.0 MiB")) + 16);
            details->header()->resizeSection(2,
                                             std::max(metrics.horizontalAdvance(QStringLiteral("Windows BMP image")),
                                                      metrics.horizontalAdvance(QStringLiteral("JPEG 画像ファイル"))) +
                                                 16);
            details->header()->resizeSection(3, metrics.horizontalAdvance(QStringLiteral("2026/12/15 00:00:00")) + 16);
        }
        if (auto* places = dialog.findChild<QWidget*>(QStringLiteral("sidebar")))
            places->setMinimumWidth(places->fontMetrics().horizontalAdvance(QStringLiteral("コンピュータ")) + 56);
        std::vector<std::string> chosen;
        if (dialog.exec() == QDialog::Accepted) {
            for (const QString& path : dialog.selectedFiles()) chosen.push_back(localPath(path));
        }
        // Empty when the dialog was cancelled, which addFiles takes as nothing to do.
        return chosen;
    };
    choosePrinter = [this] { return chooseInPrintDialog(this, list_, *host_); };

    // The order matters: the menus and the toolbar look up actions made by createActions, and the
    // toolbar also finds the layout menu by the name createMenus gave it.
    createList();
    createActions();
    createMenus();
    createToolBar();
    statusLabel_ = new QLabel(this);
    statusBar()->addWidget(statusLabel_, 1);
    statusBar()->setSizeGripEnabled(true);
    // Asked for only now that the label exists, since setStatusText drops a text when there is no
    // label.
    list_.UpdateStatusText();
    updateActions();
}

// The view is a child widget and lives until the base class destructor, when list_ is already
// gone. So it is parted from the model here, and the model, which has no parent to free it, is
// deleted by hand while the list can still take it off its observers.
CMainWnd::~CMainWnd() {
    // The model watches the list; it goes first.
    view_->setModel(nullptr);
    delete model_;
    model_ = nullptr;
}

void CMainWnd::createList() {
    model_ = new FileListModel(list_, renderer_);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("1017"));
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setItemDelegate(new WholeRowDelegate(view_));
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setShowGrid(true);
    view_->setWordWrap(false);
    view_->setSortingEnabled(false);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setAcceptDrops(false);
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The stored column widths were made for a 9-point gothic with narrow
    // Latin letters; this face at 8¼ points is as wide.
    QFont listFont = dialogFont();
    listFont.setPointSizeF(8.25);
    view_->setFont(listFont);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    QHeaderView* header = view_->horizontalHeader();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // Lets the hidden image-size column be really 0 wide; the style's usual minimum would keep a
    // strip of it open.
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Interactive);
    for (int32_t column = 0; column < app::columnCount; ++column)
        view_->setColumnWidth(column, app::initialColumnWidth(settings_, column));
    // The selection stays visible when the list does not have the focus.
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    view_->setPalette(palette);
    setCentralWidget(view_);
    // setModel created this selection model. Setting another model later would bring a new one
    // without this connection, and the actions would no longer follow the selection.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateActions(); });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { updateActions(); });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { updateActions(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { updateActions(); });
}

// Makes one QAction for each entry of the command table, whether or not a menu or the toolbar
// shows it. The command's number becomes its object name and data, and actions_ finds it by id for
// the menus, the toolbar and updateActions.
void CMainWnd::createActions() {
    auto* layouts = new QActionGroup(this);
    layouts->setExclusive(true);
    auto* sortOrders = new QActionGroup(this);
    sortOrders->setExclusive(true);
    for (const app::CommandInfo& command : app::commandTable()) {
        const CommandId id = command.id;
        const auto value = static_cast<int32_t>(id);
        auto* action = new QAction(this);
        action->setObjectName(QString::number(value));
        action->setData(value);
        // Qt flips the tick of such an action on a click, before triggered arrives. The tick is
        // only a display: updateActions sets it again from the core's state.
        if (command.kind != app::CommandKind::Action) action->setCheckable(true);
        if (command.kind == app::CommandKind::Layout) layouts->addAction(action);
        if (command.kind == app::CommandKind::Sort) sortOrders->addAction(action);
        if (command.menuText) action->setText(tr(command.menuText));
        if (const QKeySequence key = keyOf(command.key); !key.isEmpty()) {
            action->setShortcut(key);
            action->setShortcutContext(Qt::WindowShortcut);
        }
        if (command.toolTip) action->setToolTip(tr(command.toolTip));
        if (command.picture) action->setIcon(commandPicture(command.picture));
        // Menus show ticks and radio marks, not toolbar pictures.
        action->setIconVisibleInMenu(false);
        // The id is captured by value, because the loop's variables are gone when the action is
        // triggered.
        connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
        actions_[id] = action;
        // Belonging to the window itself, an action's shortcut works even if no menu holds the
        // action.
        addAction(action);
    }
}

void CMainWnd::createMenus() {
    // Each menu's commands in order; texts and keys come with the commands.
    // clang-format off
    const CommandId fileItems[] = {CommandId::AddFiles, CommandId::DeleteFiles, CommandId::ClearList, separator,
                                   CommandId::Print,    CommandId::PrintPreview, separator, CommandId::Exit};
    // clang-format on
    const CommandId settingItems[] = {CommandId::TrimImages, CommandId::RotateImages, CommandId::FileNames};
    const CommandId decodeItems[] = {CommandId::DecodeBmp, CommandId::DecodePng, CommandId::DecodeJpeg,
                                     CommandId::DecodeGif};
    // clang-format off
    const CommandId moreSettingItems[] = {CommandId::AlphaMode,      separator,
                                          CommandId::Margins,        CommandId::SheetOptions, separator,
                                          CommandId::AcceptedFiles,  CommandId::KeepAfterPrint,
                                          CommandId::ImageSizeColumn, separator,
                                          CommandId::ToolBar};
    // clang-format on
    const CommandId layoutItems[] = {CommandId::Layout1x1, CommandId::Layout2x1, CommandId::Layout2x2,
                                     CommandId::Layout4x2, CommandId::Layout4x4, CommandId::Layout8x4,
                                     CommandId::Layout8x8};
    const CommandId helpItems[] = {CommandId::HelpContents, separator, CommandId::About};
    // Takes arrays of differing length. at() throws for a command that has no action, so an id
    // listed here must also be in the command table.
    auto fill = [this](QMenu* menu, const auto& items) {
        for (const CommandId id : items) {
            if (id == separator) {
                menu->addSeparator();
                continue;
            }
            menu->addAction(actions_.at(id));
        }
    };
    QMenu* file = menuBar()->addMenu(tr("ファイル(&F)"));
    fill(file, fileItems);
    QMenu* setting = menuBar()->addMenu(tr("設定(S)"));
    // This menu is filled in parts to place its submenus: three commands, the decode submenu, the
    // further commands, and the sort submenu at the end.
    fill(setting, settingItems);
    QMenu* decode = setting->addMenu(tr("画像の展開(&E)"));
    fill(decode, decodeItems);
    fill(setting, moreSettingItems);
    const CommandId sortItems[] = {CommandId::SortGiven, CommandId::SortName, CommandId::SortDate,
                                   CommandId::SortModified};
    QMenu* sort = setting->addMenu(tr("並べ替え(&O)"));
    sort->setObjectName(QStringLiteral("sortMenu"));
    fill(sort, sortItems);
    QMenu* layout = menuBar()->addMenu(tr("出力画像(&O)"));
    layout->setObjectName(QStringLiteral("layoutMenu"));
    fill(layout, layoutItems);
    // The help menu stands at the right end of the bar, and stays in view
    // when a narrow window folds the other menus away.
    auto* helpBar = new QMenuBar(menuBar());
    helpBar->setObjectName(QStringLiteral("helpMenuBar"));
    QMenu* help = helpBar->addMenu(tr("ヘルプ(&H)"));
    fill(help, helpItems);
    menuBar()->setCornerWidget(helpBar, Qt::TopRightCorner);
    // Refreshes enabled states and ticks just before a menu is seen, which also catches changes
    // that sent no signal to the window.
    for (QMenu* menu : {file, setting, decode, sort, layout, help})
        connect(menu, &QMenu::aboutToShow, this, [this] { updateActions(); });
}

void CMainWnd::createToolBar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("101"));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, toolBar_);
    toolBar_->addAction(actions_.at(CommandId::AddFiles));
    toolBar_->addAction(actions_.at(CommandId::DeleteFiles));
    toolBar_->addAction(actions_.at(CommandId::ClearList));
    toolBar_->addSeparator();
    toolBar_->addAction(actions_.at(CommandId::PrintDefault));
    toolBar_->addAction(actions_.at(CommandId::PrintPreview));
    toolBar_->addSeparator();
    // Clicking cycles the layouts; the arrow opens the layout menu under the button.
    layoutToolButton_ = new QToolButton(toolBar_);
    layoutToolButton_->setObjectName(QStringLiteral("40021"));
    layoutToolButton_->setDefaultAction(actions_.at(CommandId::NextLayout));
    // The same menu object as in the menu bar, so both places show the same actions and ticks. The
    // lookup works only after createMenus.
    layoutToolButton_->setMenu(findChild<QMenu*>(QStringLiteral("layoutMenu")));
    layoutToolButton_->setPopupMode(QToolButton::MenuButtonPopup);
    layoutToolButton_->setAutoRaise(true);
    toolBar_->addWidget(layoutToolButton_);
    toolBar_->addAction(actions_.at(CommandId::TrimImages));
    toolBar_->addAction(actions_.at(CommandId::FileNames));
    toolBar_->addAction(actions_.at(CommandId::RotateImages));
    updateLayoutButton();
    toolBar_->setVisible(settings_.showToolBar != 0);
}

// Null for an id that has no action, unlike the at() lookups used while building the window.
QAction* CMainWnd::action(CommandId id) const {
    auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

QString CMainWnd::statusText() const { return statusLabel_->text(); }

// Copies the core's view of each command to its action. Layout and sort commands take their mark
// from state.radio, other checkable ones from state.checked. setChecked does not emit triggered,
// so no command is run from here.
void CMainWnd::updateActions() {
    for (auto& [id, action] : actions_) {
        const app::CommandState state = commands_.state(id);
        action->setEnabled(state.enabled);
        const app::CommandKind kind = app::commandInfo(id).kind;
        const bool radio = kind == app::CommandKind::Layout || kind == app::CommandKind::Sort;
        if (action->isCheckable()) action->setChecked(radio ? state.radio : state.checked);
    }
}

void CMainWnd::updateLayoutButton() {
    // The toolbar button takes its picture from its default action, so changing the action's icon
    // is enough.
    actions_.at(CommandId::NextLayout)->setIcon(layoutPicture(settings_.layoutIndex));
}

void CMainWnd::runCommand(CommandId id) {
    // A job in progress owns the window; nothing else starts meanwhile.
    if (progress_.active()) return;
    // Puts back a tick that Qt flipped on the click, so that a command which opens a dialog does
    // not show a wrong state while the dialog is open.
    updateActions();
    reportingFailures([&] {
        // The core gets the command first; only those it hands back with NeedsWindow need dialogs
        // or the window itself.
        if (commands_.execute(id) == app::CommandResult::NeedsWindow) runWindowCommand(id);
    });
    // After Exit the closed window is hidden and its actions need no refresh. If the window is
    // still visible, the close did not go through and they do.
    if (!isVisible() && id == CommandId::Exit) return;
    updateActions();
}

// Runs the work and turns a vrel::Error or a standard exception into a warning box. Work that
// shows progress belongs inside this call, so that its progress dialog is gone before the warning
// opens.
template <class Work>
void CMainWnd::reportingFailures(Work work) {
    // Nothing the core throws may cross Qt's event loop: it is said, and the window goes on.
    try {
        work();
    } catch (const vrel::Error& error) {
        warn(error.text);
    } catch (const std::exception& error) {
        // Other exceptions carry no message for the user, so their what() text goes into a generic
        // one.
        warn(app::Message(app::MessageId::Generic, {}, error.what()));
    }
}

void CMainWnd::runWindowCommand(CommandId id) {
    switch (id) {
    case CommandId::Exit: close(); break;
    case CommandId::AddFiles: addFiles(); break;
    case CommandId::Print: print(); break;
    case CommandId::PrintPreview:
        // Printing from the preview goes through runCommand like the menu's command, so the check
        // for a running job and the reporting of failures apply there too.
        PrintPreviewWindow(
            list_, settings_, *host_, [this] { runCommand(CommandId::Print); }, this)
            .exec();
        break;
    case CommandId::FileNames: TextDialog(settings_, this).exec(); break;
    case CommandId::AcceptedFiles: WildCardDialog(settings_, this).exec(); break;
    case CommandId::Margins: SpaceDialog(settings_, this).exec(); break;
    case CommandId::AlphaMode: AlphaDialog(settings_, this).exec(); break;
    case CommandId::SheetOptions: {
        // The dialog begins at the topmost selected row, as selectedRows is sorted, or at row 0
        // when nothing is selected.
        const std::vector<size_t> selected = selectedRows();
        SheetDialog(settings_, list_, selected.empty() ? 0 : selected.front(), renderer_, this).exec();
        break;
    }
    case CommandId::HelpContents: openHelp(); break;
    case CommandId::About: AboutDialog(this).exec(); break;
    default: break;
    }
}

// Brackets a job with start() and finish(), also when it throws. Without finish() on that path
// active() would stay true, and runCommand would refuse all later commands. The exception then
// goes on to reportingFailures further up.
template <class Work>
void CMainWnd::withProgress(Work work) {
    progress_.start();
    try {
        work();
    } catch (...) {
        progress_.finish();
        closeAfterJob();
        throw;
    }
    progress_.finish();
    closeAfterJob();
}

void CMainWnd::registerPaths(const std::vector<std::string>& paths) {
    // Events are handled during a job, so a second request can arrive in the middle of one; it is
    // dropped, not queued.
    if (progress_.active()) return;
    reportingFailures([&] { withProgress([&] { commands_.addDroppedPaths(paths); }); });
    updateActions();
}

void CMainWnd::addFiles() {
    const std::vector<std::string> chosen = chooseFiles();
    if (chosen.empty()) return;
    // Called from runCommand, which has already checked for a running job and reports what this
    // throws. registerPaths is reached from a drop and has to do both itself.
    withProgress([&] { commands_.addChosenFiles(chosen); });
}

void CMainWnd::print() {
    std::unique_ptr<vrel::PrintDevice> device = choosePrinter();
    // There is no withProgress here: the print job marks its own span through setWaitCursor.
    // Without a device nothing is printed, and a device given is handed over to the core.
    if (device) commands_.printOn(std::move(device));
}

void CMainWnd::openHelp() {
    const std::vector<std::string> candidates =
        app::helpContentsCandidates(vrel::executableDir().fullPath(), helpLanguage_);
    // The first candidate that exists is opened, so their order is the order of preference. If
    // none exists, the message names the first, which requires the list not to be empty.
    for (const std::string& candidate : candidates) {
        if (QFile::exists(QFile::decodeName(candidate.c_str()))) {
            // No browser to take it: the program shows its pages itself.
            const QUrl page = QUrl::fromLocalFile(QFile::decodeName(candidate.c_str()));
            if (!openUrl(page)) showHelpWindow(page);
            return;
        }
    }
    warn(app::Message(app::MessageId::HelpMissing, {candidates.front()}));
}

void CMainWnd::showHelpWindow(const QUrl& page) {
    // Nothing needs to keep this pointer: the help window frees itself on closing, or goes with
    // its parent. It is shown without exec(), so the main window stays usable beside it.
    auto* help = new HelpWindow(page, this);
    help->setWindowFlag(Qt::Window);
    help->show();
}

void CMainWnd::storeOnClose() {
    std::array<int32_t, app::columnCount> widths{};
    for (int32_t column = 0; column < app::columnCount; ++column)
        widths[static_cast<size_t>(column)] = view_->columnWidth(column);
    // Includes the frame, because restoreOuterSize takes the frame off again at the next start.
    // Storing the inner size would make the window smaller by its frame with each run.
    const QRect frame = frameGeometry();
    app::storeWindowGeometry(settings_, frame.width(), frame.height(), widths);
    settings_.save();
}

void CMainWnd::closeEvent(QCloseEvent* event) {
    if (progress_.active()) {
        // The job runs inside this event's caller: it stops first, and the window closes after it.
        event->ignore();
        closeDuringJob();
        return;
    }
    storeOnClose();
    event->accept();
}

// Reached from closeEvent and, while the progress dialog blocks the window, from closeRequests_.
// It does not close during the job but notes the wish and asks the job to stop.
void CMainWnd::closeDuringJob() {
    // The question below handles events while it is open, so another click on the close box can
    // come back here. It must not open a second question or note a second wish.
    if (afterJob_ != AfterJob::Nothing || askingToClose_) return;
    // Only printing asks first; registering files is cancelled without a question.
    if (printingNow_) {
        askingToClose_ = true;
        const bool stop = confirm(app::Message(app::MessageId::ConfirmQuitPrinting));
        askingToClose_ = false;
        if (!stop) return;
    }
    if (!progress_.active()) {
        // The job ended while the question was open.
        close();
        return;
    }
    // Noted before the job is told to stop. cancel() only sets a flag, which the core reads
    // through cancelRequested; when the job has returned, closeAfterJob carries out the wish.
    afterJob_ = AfterJob::Close;
    progress_.cancel();
}

void CMainWnd::endWithoutQuestions() {
    if (progress_.active()) {
        // Replaces a Close that may already be waiting. After the job closeAfterJob calls this
        // method again, and then it goes on to store and exit.
        afterJob_ = AfterJob::End;
        progress_.cancel();
        return;
    }
    storeOnClose();
    // Leaves every event loop, a dialog's included.
    QCoreApplication::exit(0);
}

void CMainWnd::closeAfterJob() {
    // Emptied as it is read, so a wish is carried out once and does not carry over to the next
    // job.
    const AfterJob next = std::exchange(afterJob_, AfterJob::Nothing);
    // Out of the job's own call stack first.
    if (next == AfterJob::Close) QTimer::singleShot(0, this, [this] { close(); });
    if (next == AfterJob::End) QTimer::singleShot(0, this, [this] { endWithoutQuestions(); });
}

bool CMainWnd::event(QEvent* event) {
    // The base class goes first, so the window's own state is up to date when the size is
    // corrected below.
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::Show:
        // Said once, over the shown window: closing it will not save.
        if (settings_.readFailed && !unreadableSaid_) {
            unreadableSaid_ = true;
            // Delayed until the show event has been dealt with; a box opened right here would run
            // its own event loop inside it.
            QTimer::singleShot(0, this, [this] { warn(app::Message(app::MessageId::SettingsUnreadable)); });
        }
        restoreOuterSize();
        break;
    // The frame's size may become known with any of these events, so each one tries. Once the size
    // has been restored the call returns at once.
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ActivationChange: restoreOuterSize(); break;
    default: break;
    }
    return handled;
}

void CMainWnd::restoreOuterSize() {
    if (!outerSizeToRestore_ || !isVisible() || !windowHandle()) return;
    // A window manager frames the window only once it is shown, and Qt
    // learns the frame's size with the move that follows; without a window
    // manager there is no frame, and the inner size is the outer one.
    const QMargins frame = windowHandle()->frameMargins();
    // The size to restore is kept, so a later event tries again.
    if (frame.isNull()) return;
    // Emptied before resize, which causes another Resize event that leads back here. For an outer
    // size of 800 by 600 and a frame of 1 at the left, right and bottom and 30 at the top, the
    // inner size becomes 798 by 569.
    const QSize outer = *std::exchange(outerSizeToRestore_, std::nullopt);
    resize(outer.shrunkBy(frame));
}

void CMainWnd::dragEnterEvent(QDragEnterEvent* event) {
    // A drag not accepted here brings no drop, so nothing can be dropped during a job. One local
    // file among the addresses is enough, since dropEvent leaves out the others.
    if (progress_.active() || !event->mimeData()->hasUrls()) return;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void CMainWnd::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

void CMainWnd::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) paths.push_back(localPath(url.toLocalFile()));
    }
    if (paths.empty()) return;
    // Accepted before the paths are registered, as registering can take long and handles events of
    // its own.
    event->acceptProposedAction();
    registerPaths(paths);
}

QString CMainWnd::shown(const app::Message& message) const { return QString::fromStdString(renderer_.render(message)); }

QString CMainWnd::text(app::MessageId id, const std::vector<std::string>& arguments) const {
    return shown(app::Message(id, arguments));
}

void CMainWnd::warn(const app::Message& message) {
    // Without a visible window to stand over, the box opens as a window of its own.
    QMessageBox::warning(isVisible() ? this : nullptr, text(app::MessageId::ErrorTitle), shown(message));
}

void CMainWnd::fail(const app::Message& message) {
    QMessageBox::critical(nullptr, text(app::MessageId::ErrorTitle), shown(message));
}

bool CMainWnd::confirm(const app::Message& message) {
    // Ok is the default button; Cancel, Escape and closing the box all count as no.
    return QMessageBox::question(this, text(app::MessageId::ConfirmTitle), shown(message),
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok;
}

void CMainWnd::entryFailed(const std::string&, const app::Message&) {
    // The entry's result column shows the message.
}

void CMainWnd::fileRefused(const std::string& path, const app::Message& message) {
    // A message that does not name the file gets its path below it.
    if (renderer_.render(message).find(path) != std::string::npos) {
        warn(message);
        return;
    }
    QMessageBox::warning(isVisible() ? this : nullptr, text(app::MessageId::ErrorTitle),
                         shown(message) + QStringLiteral("\n\n") + QFile::decodeName(path.c_str()));
}

void CMainWnd::setStatusText(const app::Message& statusText) {
    if (statusLabel_) statusLabel_->setText(shown(statusText));
}

void CMainWnd::repaintList() { view_->viewport()->update(); }

// Calls must come in pairs: override cursors are stacked, and a missing off would leave both the
// wait cursor and an active job behind.
void CMainWnd::setWaitCursor(bool on) {
    // The print job brackets itself with the wait cursor: the same span is the job's progress.
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        progress_.start();
        // Makes closeDuringJob ask before it stops the job.
        printingNow_ = true;
    } else {
        printingNow_ = false;
        progress_.finish();
        QApplication::restoreOverrideCursor();
        // Comes last, when the job counts as ended, as withProgress also does it. A close that
        // waited is then queued.
        closeAfterJob();
    }
}

void CMainWnd::printing(size_t index, size_t count, const std::string& name) {
    // step() checks this too, but asking first spares rendering a text that would not be shown.
    if (!progress_.due()) return;
    // The bar counts finished files while the text names the current one: index 0 of 5 shows the
    // value 0 with the number 1.
    progress_.step(static_cast<int>(index), static_cast<int>(count),
                   text(app::MessageId::Printing, {std::to_string(index + 1), std::to_string(count), name}));
}

void CMainWnd::registering(const std::string& path) {
    if (!progress_.due()) return;
    const size_t slash = path.rfind('/');
    // A maximum of 0 gives a busy bar without an end. The text holds only the last part of the
    // path: "/a/b.png" gives "b.png", and a path without a slash stays whole.
    progress_.step(0, 0,
                   text(app::MessageId::Registering, {slash == std::string::npos ? path : path.substr(slash + 1)}));
}

bool CMainWnd::cancelRequested() { return progress_.cancelled(); }

std::vector<size_t> CMainWnd::selectedRows() {
    std::vector<size_t> rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows())
        rows.push_back(static_cast<size_t>(index.row()));
    // Qt does not promise the rows in list order, and callers such as the sheet dialog's rely on
    // the first being the topmost.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int32_t CMainWnd::columnWidth(int32_t viewColumn) { return view_->columnWidth(viewColumn); }

void CMainWnd::setColumnWidth(int32_t viewColumn, int32_t width) { view_->setColumnWidth(viewColumn, width); }

void CMainWnd::layoutChanged() { updateLayoutButton(); }

void CMainWnd::toolBarChanged() { toolBar_->setVisible(settings_.showToolBar != 0); }

}  // namespace gui
