#include "gui/job_progress.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProgressDialog>
#include <QPushButton>

#include "gui/dialog_font.h"

namespace gui {

JobProgress::JobProgress(QWidget* window) : window(window) {}

JobProgress::~JobProgress() {
    delete dialog;
}

void JobProgress::start() {
    active_ = true;
    cancelled_ = false;
    lastStep = -1;
    timer.start();
}

bool JobProgress::due() const {
    return active_ && (lastStep < 0 || timer.elapsed() - lastStep >= stepMilliseconds);
}

void JobProgress::step(int value, int maximum, const QString& text) {
    if (!due()) return;
    if (!dialog && timer.elapsed() >= showAfterMilliseconds) {
        dialog = new QProgressDialog(window);
        dialog->setObjectName(QStringLiteral("progress"));
        dialog->setWindowTitle(QCoreApplication::translate("JobProgress", "ヴェロキン"));
        dialog->setCancelButtonText(QCoreApplication::translate("JobProgress", "キャンセル"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        dialog->setMinimumDuration(0);
        dialog->setMinimumWidth(360);
        QObject::connect(dialog, &QProgressDialog::canceled, dialog, [this] { cancelled_ = true; });
        dialog->show();
    }
    if (dialog) {
        dialog->setMaximum(maximum);
        dialog->setValue(value);
        dialog->setLabelText(text);
    }
    // Input reaches the window only through the modal dialog, once it is shown.
    QCoreApplication::processEvents(dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    lastStep = timer.elapsed();
}

bool JobProgress::showsDialog() const {
    return active_ && dialog && dialog->isVisible() && QApplication::activeModalWidget() == dialog;
}

void JobProgress::finish() {
    active_ = false;
    if (dialog) {
        dialog->hide();
        dialog->deleteLater();
        dialog = nullptr;
    }
}

}  // namespace gui
