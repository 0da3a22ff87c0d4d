#pragma once

#include <QDialog>

#include <cstddef>

#include "app/dialog_forms.h"
#include "app/localized_text.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace app {
class FileList;
}

namespace vrel {
struct PrintSettings;
}

namespace gui {

// "シート設定": the caption, header and footer templates, the gap and the cut
// marks, with the caption that the selected row would print under it. A
// template that cannot be used is said so at once, and OK waits for it.
class SheetDialog : public QDialog {
    Q_OBJECT
public:
    SheetDialog(vrel::PrintSettings& settings, const app::FileList& list, size_t exampleRow, app::TextRenderer renderer,
                QWidget* parent = nullptr);
    void accept() override;

private:
    void showState();

    vrel::PrintSettings& settings_;
    const app::FileList& list_;
    size_t exampleRow_;
    app::TextRenderer renderer_;
    app::SheetOptionsForm form_;
    QLineEdit* edits_[3];
    QLabel* example_;
    QLabel* problem_;
    QPushButton* ok_;
};

}  // namespace gui
