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
    // Whether a step now would be shown: steps come faster than a window can
    // repaint (a folder registers thousands of files a second), so the window
    // is updated and its events handled at most every `stepMilliseconds`.
    bool due() const;
    // `maximum` 0: the length is not known. Does nothing unless due().
    void step(int value, int maximum, const QString& text);
    bool cancelled() const { return cancelled_; }
    // Stops the job as its dialog's Cancel does.
    void cancel() { cancelled_ = true; }
    bool active() const { return active_; }
    // Whether the dialog is shown and holds the window's input.
    bool showsDialog() const;
    void finish();

    // How long a job runs before the dialog appears.
    static constexpr int showAfterMilliseconds = 400;
    static constexpr int stepMilliseconds = 50;

private:
    QWidget* window_;
    QPointer<QProgressDialog> dialog_;
    QElapsedTimer timer_;
    qint64 lastStep_ = -1;
    bool active_ = false;
    bool cancelled_ = false;
};

}  // namespace gui
