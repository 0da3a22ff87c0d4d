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
      list(list),
      settings(settings),
      host(host),
      print(std::move(print)),
      printer(vrel::QtPrintDevice::previewPrinter()) {
    setWindowTitle(tr("印刷プレビュー [ヴェロキン]"));
    setWindowIcon(programIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(760, 880);

    preview = new QPrintPreviewWidget(printer.get(), this);
    preview->setObjectName(QStringLiteral("pages"));
    connect(preview, &QPrintPreviewWidget::paintRequested, this, &PrintPreviewWindow::drawSheets);
    connect(preview, &QPrintPreviewWidget::previewChanged, this, &PrintPreviewWindow::showPageNumber);

    auto* bar = new QToolBar(this);
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction* printAction = bar->addAction(commandPicture(app::commandInfo(app::CommandId::PrintDefault).picture), tr("印刷(&P)…"));
    printAction->setObjectName(QStringLiteral("print"));
    connect(printAction, &QAction::triggered, this, [this] {
        accept();
        this->print();
    });
    bar->addSeparator();
    QStyle* look = style();
    // Page turning shows its pictures only; the names are their tooltips.
    auto pictureOnly = [bar](QAction* action) {
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    };
    pictureOnly(bar->addAction(look->standardIcon(QStyle::SP_MediaSkipBackward), tr("最初のページ"), preview,
                               [this] { preview->setCurrentPage(1); }));
    pictureOnly(bar->addAction(look->standardIcon(QStyle::SP_MediaSeekBackward), tr("前のページ"), preview,
                               [this] { preview->setCurrentPage(preview->currentPage() - 1); }));
    pageNumber = new QLabel(this);
    pageNumber->setObjectName(QStringLiteral("pageNumber"));
    pageNumber->setMinimumWidth(72);
    pageNumber->setAlignment(Qt::AlignCenter);
    bar->addWidget(pageNumber);
    pictureOnly(bar->addAction(look->standardIcon(QStyle::SP_MediaSeekForward), tr("次のページ"), preview,
                               [this] { preview->setCurrentPage(preview->currentPage() + 1); }));
    pictureOnly(bar->addAction(look->standardIcon(QStyle::SP_MediaSkipForward), tr("最後のページ"), preview,
                               [this] { preview->setCurrentPage(preview->pageCount()); }));
    bar->addSeparator();
    bar->addAction(tr("ページ全体"), preview, &QPrintPreviewWidget::fitInView);
    bar->addAction(tr("幅に合わせる"), preview, &QPrintPreviewWidget::fitToWidth);
    bar->addAction(tr("拡大"), preview, [this] { preview->zoomIn(); });
    bar->addAction(tr("縮小"), preview, [this] { preview->zoomOut(); });
    bar->addSeparator();
    // The sheet options change what the pages show: seen at once, here.
    QAction* sheetOptions = bar->addAction(tr("シート設定(&E)..."), this, [this] {
        if (SheetDialog(this->settings, this->list, 0, app::TextRenderer(vrel::messageLanguage()), this).exec() ==
            QDialog::Accepted)
            preview->updatePreview();
    });
    sheetOptions->setObjectName(QStringLiteral("sheetOptions"));
    bar->addSeparator();
    QAction* close = bar->addAction(tr("閉じる"), this, &QDialog::reject);
    close->setObjectName(QStringLiteral("close"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(preview, 1);
}

PrintPreviewWindow::~PrintPreviewWindow() = default;

int PrintPreviewWindow::pageCount() const {
    return preview->pageCount();
}

void PrintPreviewWindow::drawSheets(QPrinter* target) {
    app::PrintList(list, settings, host, vrel::QtPrintDevice::forPreview(*target), app::JobKind::Preview);
}

void PrintPreviewWindow::showPageNumber() {
    pageNumber->setText(QStringLiteral("%1 / %2").arg(preview->currentPage()).arg(preview->pageCount()));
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
    app::PrintOutcome printed;
    bool printRequested = false;
    PrintPreviewWindow window(list, settings, host, [&] {
        printRequested = true;
        if (std::unique_ptr<vrel::PrintDevice> device = chooseInPrintDialog(nullptr, list, host))
            printed = app::PrintList(list, settings, host, std::move(device));
        else
            printed.stopped = true;
    });
    window.exec();
    if (printRequested && (printed.stopped || printed.cancelled)) return app::ExitNotPrinted;
    if (printed.failed > 0 || counts.failures() > 0 || counts.missing > 0) return app::ExitSomeFailed;
    return app::ExitAllPrinted;
}

}  // namespace gui
