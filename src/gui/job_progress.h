#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

namespace gui {

// Progress of a long job (printing, registering a large folder) run on the
// GUI thread: the window keeps painting between steps, and once the job
// takes longer than a moment a window-modal dialog shows how far it is and
// offers Cancel.
class JobProgress {
public:
    explicit JobProgress(QWidget* window);
    ~JobProgress();
    JobProgress(const JobProgress&) = delete;
    JobProgress& operator=(const JobProgress&) = delete;

    void start();
    // `maximum` 0: the length is not known.
    void step(int value, int maximum, const QString& text);
    bool cancelled() const { return cancelled_; }
    bool active() const { return active_; }
    void finish();

    // How long a job runs before the dialog appears.
    static constexpr int showAfterMilliseconds = 400;

private:
    QWidget* window;
    QPointer<QProgressDialog> dialog;
    QElapsedTimer timer;
    bool active_ = false;
    bool cancelled_ = false;
};

}  // namespace gui
