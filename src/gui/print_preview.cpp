/*
 * Shows the print job in a QPrintPreviewWidget and lets the user change the sheet options or start
 * the real print from there. The widget asks for pages through paintRequested, drawSheets() runs
 * the job on the printer it is handed, and previewChanged refreshes the page counter. List,
 * settings and host are held by reference and must outlive the window. runPreviewAlone() makes its
 * own list and settings copy, runs the window modally and turns registration counts and print
 * outcome into an exit status.
 */
#include "gui/print_preview.h"

#include <QAction>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/command_table.h"
#include "app/commands.h"
#include "app/file_list.h"
#include "app/host.h"
#include "app/messages.h"
#include "app/start_up.h"
#include "app/print_job.h"
#include "gui/pictures.h"
#include "gui/print_dialog.h"
#include "gui/sheet_dialog.h"
#include "print/qt_print_device.h"
#include "settings/print_settings.h"

namespace gui {

PrintPreviewWindow::PrintPreviewWindow(app::FileList& list, vrel::PrintSettings& settings, app::Host& host,
                                       std::function<void()> print, QWidget* parent)
    : QDialog(parent),
      list_(list),
      settings_(settings),
      host_(host),
      print_(std::move(print)),
      printer_(vrel::QtPrintDevice::previewPrinter()) {
    setWindowTitle(tr("印刷プレビュー [ヴェロキン]"));
    setWindowIcon(programIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(760, 880);

    // The widget borrows the printer; the window keeps owning it through `printer_`.
    preview_ = new QPrintPreviewWidget(printer_.get(), this);
    preview_->setObjectName(QStringLiteral("pages"));
    connect(preview_, &QPrintPreviewWidget::paintRequested, this, &PrintPreviewWindow::drawSheets);
    // `pageNumber_` is still null at this point, so nothing before its creation below may make the
    // preview emit this signal.
    connect(preview_, &QPrintPreviewWidget::previewChanged, this, &PrintPreviewWindow::showPageNumber);

    auto* bar = new QToolBar(this);
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction* printAction =
        bar->addAction(commandPicture(app::commandInfo(app::CommandId::PrintDefault).picture), tr("印刷(&P)…"));
    printAction->setObjectName(QStringLiteral("print"));
    connect(printAction, &QAction::triggered, this, [this] {
        // accept() comes first: it hides the preview and tells exec() to end, and the callback
        // then runs before exec() has returned. The constructor's `print` was moved from, so the
        // member has to be called.
        accept();
        this->print_();
    });
    bar->addSeparator();
    QStyle* look = style();
    // Page turning shows its pictures only; the names are their tooltips.
    auto pictureOnly = [bar](QAction* action) {
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    };
    pictureOnly(bar->addAction(look->standardIcon(QStyle::SP_MediaSkipBackward), tr("最初のページ"), preview_,
                               [this] { preview_->setCurrentPage(1); }));
    pictureOnly(bar->addAction(look->standardIcon(QStyle::SP_MediaSeekBackward), tr("前のページ"), preview_,
                               [this] { preview_->setCurrentPage(preview_->currentPage() - 1); }));
    pageNumber_ = new QLabel(this);
    pageNumber_->setObjectName(QStringLiteral("pageNumber"));
    pageNumber_->setMinimumWidth(72);
    pageNumber_->setAlignment(Qt::AlignCenter);
    bar->addWidget(pageNumber_);
    pictureOnly(bar->addAction(look->standardIcon(QStyle::SP_MediaSeekForward), tr("次のページ"), preview_,
                               [this] { preview_->setCurrentPage(preview_->currentPage() + 1); }));
    // Pages count from 1, so the number of the last page equals the page count.
    pictureOnly(bar->addAction(look->standardIcon(QStyle::SP_MediaSkipForward), tr("最後のページ"), preview_,
                               [this] { preview_->setCurrentPage(preview_->pageCount()); }));
    bar->addSeparator();
    bar->addAction(tr("ページ全体"), preview_, &QPrintPreviewWidget::fitInView);
    bar->addAction(tr("幅に合わせる"), preview_, &QPrintPreviewWidget::fitToWidth);
    bar->addAction(tr("拡大"), preview_, [this] { preview_->zoomIn(); });
    bar->addAction(tr("縮小"), preview_, [this] { preview_->zoomOut(); });
    bar->addSeparator();
    // The sheet options change what the pages show: seen at once, here.
    QAction* sheetOptions = bar->addAction(tr("シート設定(&E)..."), this, [this] {
        // "決定" writes the new options into `settings_`, which drawSheets() passes to the job again
        // when updatePreview() requests the pages anew. After a cancel the settings are unchanged
        // and no redraw is needed.
        if (SheetDialog(settings_, list_, 0, app::TextRenderer(vrel::messageLanguage()), this).exec() ==
            QDialog::Accepted)
            preview_->updatePreview();
    });
    sheetOptions->setObjectName(QStringLiteral("sheetOptions"));
    bar->addSeparator();
    QAction* close = bar->addAction(tr("閉じる"), this, &QDialog::reject);
    close->setObjectName(QStringLiteral("close"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(preview_, 1);
}

// Defined here, where QPrinter is a complete type: the header just declares it, and unique_ptr
// cannot delete an incomplete type.
PrintPreviewWindow::~PrintPreviewWindow() = default;

int PrintPreviewWindow::pageCount() const { return preview_->pageCount(); }

void PrintPreviewWindow::drawSheets(QPrinter* target) {
    // Runs the whole job again for each request, on a new device around the widget's printer, so
    // changes to the list or the settings show at the next redraw.
    app::PrintList(list_, settings_, host_, vrel::QtPrintDevice::forPreview(*target), app::JobKind::Preview);
}

void PrintPreviewWindow::showPageNumber() {
    pageNumber_->setText(QStringLiteral("%1 / %2").arg(preview_->currentPage()).arg(preview_->pageCount()));
}

int runPreviewAlone(const std::vector<std::string>& paths, const vrel::PrintSettings& givenSettings, app::Host& host) {
    // What the preview's sheet options change holds for this run only.
    vrel::PrintSettings settings = givenSettings;
    app::FileList list(settings, host);
    const app::RegistrationCounts counts = app::registerPaths(paths, list, host, true);
    if (list.count() == 0) {
        host.warn(app::Message(app::MessageId::NoPrintableFiles));
        return app::ExitNotPrinted;
    }
    // Both stand before the window because its callback captures them by reference and writes them
    // during exec().
    app::PrintOutcome printed;
    bool printRequested = false;
    PrintPreviewWindow window(list, settings, host, [&] {
        printRequested = true;
        // A null device, as after a cancelled print dialog, is recorded as a stopped job, so that
        // the run ends with ExitNotPrinted.
        if (std::unique_ptr<vrel::PrintDevice> device = chooseInPrintDialog(nullptr, list, host))
            printed = app::PrintList(list, settings, host, std::move(device));
        else
            printed.stopped = true;
    });
    window.exec();
    // The order of the tests decides: a requested print that was stopped gives ExitNotPrinted even
    // if a path was missing too. When the window is closed without printing this test is passed
    // over, and one missing path then gives ExitSomeFailed.
    if (printRequested && (printed.stopped || printed.cancelled)) return app::ExitNotPrinted;
    if (printed.failed > 0 || counts.failures() > 0 || counts.missing > 0) return app::ExitSomeFailed;
    return app::ExitAllPrinted;
}

}  // namespace gui
