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
        option->state &= ~QStyle::State_HasFocus;
    }
};

std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace

// What the core asks of the window, handed on to it.
class CMainWnd::HostPart : public app::WindowHost {
public:
    explicit HostPart(CMainWnd& window) : window(window) {}

    void warn(const app::Message& message) override { window.warn(message); }
    void fail(const app::Message& message) override { window.fail(message); }
    bool confirm(const app::Message& message) override { return window.confirm(message); }
    void entryFailed(const std::string& path, const app::Message& message) override {
        window.entryFailed(path, message);
    }
    void fileRefused(const std::string& path, const app::Message& message) override {
        window.fileRefused(path, message);
    }
    void setStatusText(const app::Message& text) override { window.setStatusText(text); }
    void repaint() override { window.repaintList(); }
    void setWaitCursor(bool on) override { window.setWaitCursor(on); }
    void printing(size_t index, size_t count, const std::string& name) override {
        window.printing(index, count, name);
    }
    void registering(const std::string& path) override { window.registering(path); }
    bool cancelRequested() override { return window.cancelRequested(); }
    std::vector<size_t> selectedRows() override { return window.selectedRows(); }
    int32_t columnWidth(int32_t viewColumn) override { return window.columnWidth(viewColumn); }
    void setColumnWidth(int32_t viewColumn, int32_t width) override { window.setColumnWidth(viewColumn, width); }
    void layoutChanged() override { window.layoutChanged(); }
    void toolBarChanged() override { window.toolBarChanged(); }

private:
    CMainWnd& window;
};

CMainWnd::CMainWnd(const vrel::PrintSettings& initialSettings, app::TextRenderer textRenderer,
                   std::string helpFolderLanguage, QWidget* parent)
    : QMainWindow(parent),
      host(std::make_unique<HostPart>(*this)),
      renderer(std::move(textRenderer)),
      helpLanguage(std::move(helpFolderLanguage)),
      settings(initialSettings),
      list(settings, *host),
      commands(settings, list, *host, printers),
      progress(this) {
    setWindowTitle(text(app::MessageId::WindowTitle));
    setWindowIcon(programIcon());
    // A frame with a minimize box and no maximize box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(app::minimumWindowWidth, app::minimumWindowHeight);
    resize(std::max(settings.windowWidth, app::minimumWindowWidth),
           std::max(settings.windowHeight, app::minimumWindowHeight));
    setAcceptDrops(true);
    closeRequests = std::make_unique<BlockedCloseRequests>(
        this, [this] { return progress.showsDialog(); }, [this] { closeDuringJob(); });

    openUrl = [this](const QUrl& url) { return openInBrowser(url, [this, url] { showHelpWindow(url); }); };
    chooseFiles = [this] {
        QFileDialog dialog(this, text(app::MessageId::AddFilesTitle));
        dialog.setFileMode(QFileDialog::ExistingFiles);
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
            patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
            filters << tr(filter.label.c_str()) + QStringLiteral(" (") + patterns + QLatin1Char(')');
        }
        dialog.setNameFilters(filters);
        // Wide enough that the size, kind and date columns are read whole.
        dialog.resize(std::max(dialog.width(), 780), std::max(dialog.height(), 460));
        if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
            const QFontMetrics metrics = details->fontMetrics();
            details->header()->resizeSection(0, metrics.horizontalAdvance(QLatin1Char('M')) * 15);
            details->header()->resizeSection(1, metrics.horizontalAdvance(QStringLiteral("000.0 MiB")) + 16);
            details->header()->resizeSection(2, std::max(metrics.horizontalAdvance(QStringLiteral("Windows BMP image")),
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
        return chosen;
    };
    choosePrinter = [this] { return chooseInPrintDialog(this, list, *host); };

    createList();
    createActions();
    createMenus();
    createToolBar();
    statusLabel = new QLabel(this);
    statusBar()->addWidget(statusLabel, 1);
    statusBar()->setSizeGripEnabled(true);
    list.UpdateStatusText();
    updateActions();
}

CMainWnd::~CMainWnd() {
    // The model watches the list; it goes first.
    view->setModel(nullptr);
    delete model;
    model = nullptr;
}

void CMainWnd::createList() {
    model = new FileListModel(list, renderer);
    view = new QTableView(this);
    view->setObjectName(QStringLiteral("1017"));
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setItemDelegate(new WholeRowDelegate(view));
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setShowGrid(true);
    view->setWordWrap(false);
    view->setSortingEnabled(false);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAcceptDrops(false);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The stored column widths were made for a 9-point gothic with narrow
    // Latin letters; this face at 8¼ points is as wide.
    QFont listFont = dialogFont();
    listFont.setPointSizeF(8.25);
    view->setFont(listFont);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    QHeaderView* header = view->horizontalHeader();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Interactive);
    for (int32_t column = 0; column < app::columnCount; ++column)
        view->setColumnWidth(column, app::initialColumnWidth(settings, column));
    // The selection stays visible when the list does not have the focus.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    view->setPalette(palette);
    setCentralWidget(view);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateActions(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { updateActions(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { updateActions(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { updateActions(); });
}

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
        connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
        actions[id] = action;
        addAction(action);
    }
}

void CMainWnd::createMenus() {
    // Each menu's commands in order; texts and keys come with the commands.
    const CommandId fileItems[] = {CommandId::AddFiles, CommandId::DeleteFiles, CommandId::ClearList, separator,
                                   CommandId::Print,    CommandId::PrintPreview, separator, CommandId::Exit};
    const CommandId settingItems[] = {CommandId::TrimImages, CommandId::RotateImages, CommandId::FileNames};
    const CommandId decodeItems[] = {CommandId::DecodeBmp, CommandId::DecodePng, CommandId::DecodeJpeg,
                                     CommandId::DecodeGif};
    const CommandId moreSettingItems[] = {CommandId::AlphaMode,      separator,
                                          CommandId::Margins,        CommandId::SheetOptions, separator,
                                          CommandId::AcceptedFiles,  CommandId::KeepAfterPrint,
                                          CommandId::ImageSizeColumn, separator,
                                          CommandId::ToolBar};
    const CommandId layoutItems[] = {CommandId::Layout1x1, CommandId::Layout2x1, CommandId::Layout2x2,
                                     CommandId::Layout4x2, CommandId::Layout4x4, CommandId::Layout8x4,
                                     CommandId::Layout8x8};
    const CommandId helpItems[] = {CommandId::HelpContents, separator, CommandId::About};
    auto fill = [this](QMenu* menu, const auto& items) {
        for (const CommandId id : items) {
            if (id == separator) {
                menu->addSeparator();
                continue;
            }
            menu->addAction(actions.at(id));
        }
    };
    QMenu* file = menuBar()->addMenu(tr("ファイル(&F)"));
    fill(file, fileItems);
    QMenu* setting = menuBar()->addMenu(tr("設定(S)"));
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
    for (QMenu* menu : {file, setting, decode, sort, layout, help})
        connect(menu, &QMenu::aboutToShow, this, [this] { updateActions(); });
}

void CMainWnd::createToolBar() {
    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("101"));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setIconSize(QSize(16, 16));
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, toolBar);
    toolBar->addAction(actions.at(CommandId::AddFiles));
    toolBar->addAction(actions.at(CommandId::DeleteFiles));
    toolBar->addAction(actions.at(CommandId::ClearList));
    toolBar->addSeparator();
    toolBar->addAction(actions.at(CommandId::PrintDefault));
    toolBar->addAction(actions.at(CommandId::PrintPreview));
    toolBar->addSeparator();
    // Clicking cycles the layouts; the arrow opens the layout menu under the button.
    layoutToolButton = new QToolButton(toolBar);
    layoutToolButton->setObjectName(QStringLiteral("40021"));
    layoutToolButton->setDefaultAction(actions.at(CommandId::NextLayout));
    layoutToolButton->setMenu(findChild<QMenu*>(QStringLiteral("layoutMenu")));
    layoutToolButton->setPopupMode(QToolButton::MenuButtonPopup);
    layoutToolButton->setAutoRaise(true);
    toolBar->addWidget(layoutToolButton);
    toolBar->addAction(actions.at(CommandId::TrimImages));
    toolBar->addAction(actions.at(CommandId::FileNames));
    toolBar->addAction(actions.at(CommandId::RotateImages));
    updateLayoutButton();
    toolBar->setVisible(settings.showToolBar != 0);
}

QAction* CMainWnd::action(CommandId id) const {
    auto found = actions.find(id);
    return found == actions.end() ? nullptr : found->second;
}

QString CMainWnd::statusText() const {
    return statusLabel->text();
}

void CMainWnd::updateActions() {
    for (auto& [id, action] : actions) {
        const app::CommandState state = commands.state(id);
        action->setEnabled(state.enabled);
        const app::CommandKind kind = app::commandInfo(id).kind;
        const bool radio = kind == app::CommandKind::Layout || kind == app::CommandKind::Sort;
        if (action->isCheckable()) action->setChecked(radio ? state.radio : state.checked);
    }
}

void CMainWnd::updateLayoutButton() {
    actions.at(CommandId::NextLayout)->setIcon(layoutPicture(settings.layoutIndex));
}

void CMainWnd::runCommand(CommandId id) {
    // A job in progress owns the window; nothing else starts meanwhile.
    if (progress.active()) return;
    updateActions();
    reportingFailures([&] {
        if (commands.execute(id) == app::CommandResult::NeedsWindow) runWindowCommand(id);
    });
    if (!isVisible() && id == CommandId::Exit) return;
    updateActions();
}

template <class Work>
void CMainWnd::reportingFailures(Work work) {
    // Nothing the core throws may cross Qt's event loop: it is said, and the window goes on.
    try {
        work();
    } catch (const vrel::Error& error) {
        warn(error.text);
    } catch (const std::exception& error) {
        warn(app::Message(app::MessageId::Generic, {}, error.what()));
    }
}

void CMainWnd::runWindowCommand(CommandId id) {
    switch (id) {
    case CommandId::Exit: close(); break;
    case CommandId::AddFiles: addFiles(); break;
    case CommandId::Print: print(); break;
    case CommandId::PrintPreview: PrintPreviewWindow(list, settings, *host, [this] { runCommand(CommandId::Print); }, this).exec(); break;
    case CommandId::FileNames: TextDialog(settings, this).exec(); break;
    case CommandId::AcceptedFiles: WildCardDialog(settings, this).exec(); break;
    case CommandId::Margins: SpaceDialog(settings, this).exec(); break;
    case CommandId::AlphaMode: AlphaDialog(settings, this).exec(); break;
    case CommandId::SheetOptions: {
        const std::vector<size_t> selected = selectedRows();
        SheetDialog(settings, list, selected.empty() ? 0 : selected.front(), renderer, this).exec();
        break;
    }
    case CommandId::HelpContents: openHelp(); break;
    case CommandId::About: AboutDialog(this).exec(); break;
    default: break;
    }
}

template <class Work>
void CMainWnd::withProgress(Work work) {
    progress.start();
    try {
        work();
    } catch (...) {
        progress.finish();
        closeAfterJob();
        throw;
    }
    progress.finish();
    closeAfterJob();
}

void CMainWnd::registerPaths(const std::vector<std::string>& paths) {
    if (progress.active()) return;
    reportingFailures([&] { withProgress([&] { commands.addDroppedPaths(paths); }); });
    updateActions();
}

void CMainWnd::addFiles() {
    const std::vector<std::string> chosen = chooseFiles();
    if (chosen.empty()) return;
    withProgress([&] { commands.addChosenFiles(chosen); });
}

void CMainWnd::print() {
    std::unique_ptr<vrel::PrintDevice> device = choosePrinter();
    if (device) commands.printOn(std::move(device));
}

void CMainWnd::openHelp() {
    const std::vector<std::string> candidates =
        app::helpContentsCandidates(vrel::executableDir().fullPath(), helpLanguage);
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
    auto* help = new HelpWindow(page, this);
    help->setWindowFlag(Qt::Window);
    help->show();
}

void CMainWnd::storeOnClose() {
    std::array<int32_t, app::columnCount> widths{};
    for (int32_t column = 0; column < app::columnCount; ++column)
        widths[static_cast<size_t>(column)] = view->columnWidth(column);
    const QRect frame = frameGeometry();
    app::storeWindowGeometry(settings, frame.width(), frame.height(), widths);
    settings.save();
}

void CMainWnd::closeEvent(QCloseEvent* event) {
    if (progress.active()) {
        // The job runs inside this event's caller: it stops first, and the window closes after it.
        event->ignore();
        closeDuringJob();
        return;
    }
    storeOnClose();
    event->accept();
}

void CMainWnd::closeDuringJob() {
    if (afterJob != AfterJob::Nothing || askingToClose) return;
    if (printingNow) {
        askingToClose = true;
        const bool stop = confirm(app::Message(app::MessageId::ConfirmQuitPrinting));
        askingToClose = false;
        if (!stop) return;
    }
    if (!progress.active()) {
        // The job ended while the question was open.
        close();
        return;
    }
    afterJob = AfterJob::Close;
    progress.cancel();
}

void CMainWnd::endWithoutQuestions() {
    if (progress.active()) {
        afterJob = AfterJob::End;
        progress.cancel();
        return;
    }
    storeOnClose();
    // Leaves every event loop, a dialog's included.
    QCoreApplication::exit(0);
}

void CMainWnd::closeAfterJob() {
    const AfterJob next = std::exchange(afterJob, AfterJob::Nothing);
    // Out of the job's own call stack first.
    if (next == AfterJob::Close) QTimer::singleShot(0, this, [this] { close(); });
    if (next == AfterJob::End) QTimer::singleShot(0, this, [this] { endWithoutQuestions(); });
}

void CMainWnd::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (sizedToFrame) return;
    sizedToFrame = true;
    // The stored size is the outer one, frame included.
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.width() > 0 || frame.height() > 0) resize(size() - frame);
}

void CMainWnd::dragEnterEvent(QDragEnterEvent* event) {
    if (progress.active() || !event->mimeData()->hasUrls()) return;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void CMainWnd::dragMoveEvent(QDragMoveEvent* event) {
    event->acceptProposedAction();
}

void CMainWnd::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) paths.push_back(localPath(url.toLocalFile()));
    }
    if (paths.empty()) return;
    event->acceptProposedAction();
    registerPaths(paths);
}

QString CMainWnd::shown(const app::Message& message) const {
    return QString::fromStdString(renderer.render(message));
}

QString CMainWnd::text(app::MessageId id, const std::vector<std::string>& arguments) const {
    return shown(app::Message(id, arguments));
}

void CMainWnd::warn(const app::Message& message) {
    QMessageBox::warning(isVisible() ? this : nullptr, text(app::MessageId::ErrorTitle), shown(message));
}

void CMainWnd::fail(const app::Message& message) {
    QMessageBox::critical(nullptr, text(app::MessageId::ErrorTitle), shown(message));
}

bool CMainWnd::confirm(const app::Message& message) {
    return QMessageBox::question(this, text(app::MessageId::ConfirmTitle), shown(message),
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok;
}

void CMainWnd::entryFailed(const std::string&, const app::Message&) {
    // The entry's result column shows the message.
}

void CMainWnd::fileRefused(const std::string& path, const app::Message& message) {
    // A message that does not name the file gets its path below it.
    if (renderer.render(message).find(path) != std::string::npos) {
        warn(message);
        return;
    }
    QMessageBox::warning(isVisible() ? this : nullptr, text(app::MessageId::ErrorTitle),
                         shown(message) + QStringLiteral("\n\n") + QFile::decodeName(path.c_str()));
}

void CMainWnd::setStatusText(const app::Message& statusText) {
    if (statusLabel) statusLabel->setText(shown(statusText));
}

void CMainWnd::repaintList() {
    view->viewport()->update();
}

void CMainWnd::setWaitCursor(bool on) {
    // The print job brackets itself with the wait cursor: the same span is the job's progress.
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        progress.start();
        printingNow = true;
    } else {
        printingNow = false;
        progress.finish();
        QApplication::restoreOverrideCursor();
        closeAfterJob();
    }
}

void CMainWnd::printing(size_t index, size_t count, const std::string& name) {
    if (!progress.due()) return;
    progress.step(static_cast<int>(index), static_cast<int>(count),
                  text(app::MessageId::Printing, {std::to_string(index + 1), std::to_string(count), name}));
}

void CMainWnd::registering(const std::string& path) {
    if (!progress.due()) return;
    const size_t slash = path.rfind('/');
    progress.step(0, 0, text(app::MessageId::Registering, {slash == std::string::npos ? path : path.substr(slash + 1)}));
}

bool CMainWnd::cancelRequested() {
    return progress.cancelled();
}

std::vector<size_t> CMainWnd::selectedRows() {
    std::vector<size_t> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        rows.push_back(static_cast<size_t>(index.row()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

int32_t CMainWnd::columnWidth(int32_t viewColumn) {
    return view->columnWidth(viewColumn);
}

void CMainWnd::setColumnWidth(int32_t viewColumn, int32_t width) {
    view->setColumnWidth(viewColumn, width);
}

void CMainWnd::layoutChanged() {
    updateLayoutButton();
}

void CMainWnd::toolBarChanged() {
    toolBar->setVisible(settings.showToolBar != 0);
}

}  // namespace gui
