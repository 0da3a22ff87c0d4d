#pragma once

#include <QMainWindow>
#include <QUrl>

#include <functional>

class QTextBrowser;

namespace gui {

// The help pages in a window of the program's own, for a desktop where no
// browser takes them: links between the pages, back and forward, anchors.
class HelpWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit HelpWindow(const QUrl& page, QWidget* parent = nullptr);

    QTextBrowser* browser() const { return pages_; }

private:
    QTextBrowser* pages_;
};

// Starts the user's browser on `page`: each command of $BROWSER (":"-separated,
// "%s" standing for the page), then the desktop's launcher (xdg-open). False
// when none could be started; `notTaken` runs when the launcher ends saying it
// found no program for the page. Started programs get TMPDIR as the user set it.
bool openInBrowser(const QUrl& page, std::function<void()> notTaken);

}  // namespace gui
