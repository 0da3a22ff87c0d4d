#pragma once

#include <QDialog>

namespace gui {

// "バージョン情報": the program icon, its name and version, and a line about it.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace gui
