#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPrinter;
class QPrintPreviewWidget;

namespace app {
class FileList;
class Host;
}  // namespace app

namespace vrel {
struct PrintSettings;
}

namespace gui {

// The sheets exactly as printing would make them: the same job on a preview's
// printer, with the current layout, margins, captions and transparency. The
// list is left as it is; "印刷" prints the same pages through `print`.
class PrintPreviewWindow : public QDialog {
    Q_OBJECT
public:
    PrintPreviewWindow(app::FileList& list, vrel::PrintSettings& settings, app::Host& host, std::function<void()> print,
                       QWidget* parent = nullptr);
    ~PrintPreviewWindow() override;

    QPrintPreviewWidget* pages() const { return preview_; }
    int pageCount() const;

private:
    void drawSheets(QPrinter* printer);
    void showPageNumber();

    app::FileList& list_;
    vrel::PrintSettings& settings_;
    app::Host& host_;
    std::function<void()> print_;
    std::unique_ptr<QPrinter> printer_;
    QPrintPreviewWidget* preview_ = nullptr;
    QLabel* pageNumber_ = nullptr;
};

// --preview: registers `paths` (a path that names nothing is reported), shows
// the preview alone and ends when it closes; prints only if the user prints
// from it. Nothing is saved. The exit status of a run without the window.
int runPreviewAlone(const std::vector<std::string>& paths, const vrel::PrintSettings& settings, app::Host& host);

}  // namespace gui
