/*
 * Keeps the window alive during a job on the GUI thread by handling events from inside step(). A
 * job calls start(), then step() while it looks at cancelled(), and at last finish(). Cancelling
 * only sets a flag; the job has to stop by itself.
 */
#include "gui/job_progress.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProgressDialog>
#include <QPushButton>

#include "gui/dialog_font.h"

namespace gui {

JobProgress::JobProgress(QWidget* window) : window_(window) {}

// The QPointer is null if the parent window has already deleted the dialog, so it is not freed
// twice.
JobProgress::~JobProgress() { delete dialog_; }

void JobProgress::start() {
    active_ = true;
    cancelled_ = false;
    // -1 makes the first step due at once.
    lastStep_ = -1;
    timer_.start();
}

bool JobProgress::due() const { return active_ && (lastStep_ < 0 || timer_.elapsed() - lastStep_ >= stepMilliseconds); }

void JobProgress::step(int value, int maximum, const QString& text) {
    if (!due()) return;
    if (!dialog_ && timer_.elapsed() >= showAfterMilliseconds) {
        dialog_ = new QProgressDialog(window_);
        dialog_->setObjectName(QStringLiteral("progress"));
        dialog_->setWindowTitle(QCoreApplication::translate("JobProgress", "ヴェロキン"));
        dialog_->setCancelButtonText(QCoreApplication::translate("JobProgress", "キャンセル"));
        dialog_->setWindowModality(Qt::WindowModal);
        // Otherwise the dialog would reset and hide itself on reaching its maximum, before
        // finish().
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setMinimumDuration(0);
        dialog_->setMinimumWidth(360);
        QObject::connect(dialog_, &QProgressDialog::canceled, dialog_, [this] { cancelled_ = true; });
        dialog_->show();
    }
    if (dialog_) {
        dialog_->setMaximum(maximum);
        dialog_->setValue(value);
        dialog_->setLabelText(text);
    }
    // Input reaches the window only through the modal dialog, once it is shown.
    QCoreApplication::processEvents(dialog_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    // Taken after the events are handled, so the time they took does not count towards the next
    // interval.
    lastStep_ = timer_.elapsed();
}

bool JobProgress::showsDialog() const {
    return active_ && dialog_ && dialog_->isVisible() && QApplication::activeModalWidget() == dialog_;
}

void JobProgress::finish() {
    active_ = false;
    if (dialog_) {
        dialog_->hide();
        dialog_->deleteLater();
        dialog_ = nullptr;
    }
}

}  // namespace gui
