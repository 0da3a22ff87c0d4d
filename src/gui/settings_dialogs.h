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

    vrel::PrintSettings& settings_;
    app::CaptionForm form_;
    QCheckBox* printNames_;
    QLabel* sizeLabel_;
    QComboBox* sizeList_;
    QCheckBox* overImage_;
};

class WildCardDialog : public QDialog {
    Q_OBJECT
public:
    WildCardDialog(vrel::PrintSettings& settings, QWidget* parent = nullptr);
    void accept() override;

private:
    vrel::PrintSettings& settings_;
    QComboBox* patterns_;
    // Says which typed character the field refused, while the dialog is open.
    QLabel* refusal_;
};

class SpaceDialog : public QDialog {
    Q_OBJECT
public:
    SpaceDialog(vrel::PrintSettings& settings, QWidget* parent = nullptr);
    void accept() override;

private:
    vrel::PrintSettings& settings_;
    app::MarginsForm form_;
};

class AlphaDialog : public QDialog {
    Q_OBJECT
public:
    AlphaDialog(vrel::PrintSettings& settings, QWidget* parent = nullptr);
    void accept() override;

private:
    vrel::PrintSettings& settings_;
    QRadioButton* buttons_[3];
};

}  // namespace gui
