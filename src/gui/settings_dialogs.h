#pragma once

#include <QDialog>

#include "app/dialog_forms.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace vrel {
struct PrintSettings;
}

namespace gui {

// The four settings dialogs. Each fills its form from the settings when it
// opens and writes them back only when closed with "決定"; the controls
// carry the ids of the original dialogs as object names.

class TextDialog : public QDialog {
    Q_OBJECT
public:
    TextDialog(vrel::PrintSettings& settings, QWidget* parent = nullptr);
    void accept() override;

private:
    void readControls();
    void applyEnablingRule();

    vrel::PrintSettings& settings;
    app::CaptionForm form;
    QCheckBox* printNames;
    QLabel* sizeLabel;
    QComboBox* sizeList;
    QCheckBox* overImage;
};

class WildCardDialog : public QDialog {
    Q_OBJECT
public:
    WildCardDialog(vrel::PrintSettings& settings, QWidget* parent = nullptr);
    void accept() override;

private:
    vrel::PrintSettings& settings;
    QComboBox* patterns;
    // Says which typed character the field refused, while the dialog is open.
    QLabel* refusal;
};

class SpaceDialog : public QDialog {
    Q_OBJECT
public:
    SpaceDialog(vrel::PrintSettings& settings, QWidget* parent = nullptr);
    void accept() override;

private:
    vrel::PrintSettings& settings;
    app::MarginsForm form;
};

class AlphaDialog : public QDialog {
    Q_OBJECT
public:
    AlphaDialog(vrel::PrintSettings& settings, QWidget* parent = nullptr);
    void accept() override;

private:
    vrel::PrintSettings& settings;
    QRadioButton* buttons[3];
};

}  // namespace gui
