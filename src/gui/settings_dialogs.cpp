/*
 * Builds four modal dialogs that edit parts of one PrintSettings object held by reference, which
 * must outlive them. Each constructor loads a form from the settings and fills the controls; an
 * overridden accept() collects the controls' state, applies the form to the settings and then
 * closes through QDialog::accept(). Cancelling goes to reject(), which is not overridden, so the
 * settings stay as they were. Two local classes, a validator and a spin box, decide what may be
 * typed into the file pattern and margin fields.
 */
#include "gui/settings_dialogs.h"

#include <algorithm>
#include <optional>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QValidator>
#include <QVBoxLayout>

#include "gui/dialog_font.h"
#include "settings/print_settings.h"
#include "vrel/message.h"

namespace gui {

namespace {

// Turns a control id into its object name, 1002 into "1002", so that findChild() can look a
// control up by its number.
QString named(int id) { return QString::number(id); }

// "決定" (the default button, id 1) and "キャンセル" (id 2), centred under the controls.
QHBoxLayout* okCancelRow(QDialog* dialog) {
    auto* ok = new QPushButton(QDialog::tr("決定"), dialog);
    ok->setObjectName(named(1));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    auto* cancel = new QPushButton(QDialog::tr("キャンセル"), dialog);
    cancel->setObjectName(named(2));
    // Otherwise this button would become the default one, and take Enter, whenever it has the
    // focus.
    cancel->setAutoDefault(false);
    // accept() is virtual, so connecting to the base class still runs the override of the dialog
    // at hand, which is where the settings are written.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addSpacing(16);
    row->addWidget(cancel);
    row->addStretch();
    return row;
}

// Call this last: it appends the button row below whatever the layout already holds.
void finishLayout(QDialog* dialog, QVBoxLayout* layout) {
    layout->addSpacing(6);
    layout->addLayout(okCancelRow(dialog));
    // Ties the dialog to its size hint: the user cannot resize it, and it grows or shrinks by
    // itself when a label is shown or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(14, 12, 14, 12);
}

}  // namespace

TextDialog::TextDialog(vrel::PrintSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings), form_(app::CaptionForm::from(settings)) {
    prepareDialog(this);
    setWindowTitle(tr("ファイル名印刷設定"));
    printNames_ = new QCheckBox(tr("ファイル名を印刷する"), this);
    printNames_->setObjectName(named(1002));
    sizeLabel_ = new QLabel(tr("フォントサイズ"), this);
    sizeLabel_->setObjectName(named(1005));
    sizeList_ = new QComboBox(this);
    sizeList_->setObjectName(named(1004));
    // The form stores the index and not the size: index 0 reads "1", index 1 reads "2", so the
    // size shown is the index plus one.
    for (int size = 1; size <= app::CaptionForm::fontSizeItems; ++size) sizeList_->addItem(QString::number(size));
    sizeLabel_->setBuddy(sizeList_);
    overImage_ = new QCheckBox(tr("文字を画像に重ねて印刷"), this);
    overImage_->setObjectName(named(1003));

    auto* group = new QGroupBox(this);
    auto* groupLayout = new QVBoxLayout(group);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(sizeLabel_);
    sizeRow->addWidget(sizeList_);
    sizeRow->addStretch();
    groupLayout->addLayout(sizeRow);
    groupLayout->addSpacing(4);
    groupLayout->addWidget(overImage_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(printNames_);
    layout->addWidget(group);
    finishLayout(this, layout);

    // All three controls must be filled before applyEnablingRule(), because that reads them back
    // into `form_`; a control not yet set would overwrite the loaded value with its own initial
    // state.
    printNames_->setChecked(form_.printFileNames);
    overImage_->setChecked(form_.textOverImage);
    sizeList_->setCurrentIndex(form_.fontSizeItem);
    applyEnablingRule();
    // clicked is not emitted by setChecked(), so code that changes a box itself must also call
    // applyEnablingRule().
    connect(printNames_, &QCheckBox::clicked, this, [this] { applyEnablingRule(); });
    connect(overImage_, &QCheckBox::clicked, this, [this] { applyEnablingRule(); });
}

void TextDialog::readControls() {
    form_.printFileNames = printNames_->isChecked();
    form_.textOverImage = overImage_->isChecked();
    form_.fontSizeItem = sizeList_->currentIndex();
}

// Reads the controls first because the form decides from its own fields whether the details apply.
// Disabled controls keep their values, and accept() still stores them.
void TextDialog::applyEnablingRule() {
    readControls();
    const bool enabled = form_.detailsEnabled();
    sizeLabel_->setEnabled(enabled);
    sizeList_->setEnabled(enabled);
    overImage_->setEnabled(enabled);
}

void TextDialog::accept() {
    readControls();
    form_.applyTo(settings_);
    QDialog::accept();
}

namespace {

// The accepted-files field takes only what the settings file can store:
// a character its code page lacks is refused with a word (a "?" in its place
// would be a wildcard of another meaning), and so is a character that would
// not fit the stored bytes, as it is typed rather than cut at OK.
class StoredTextValidator : public QValidator {
public:
    StoredTextValidator(QLabel* refusal, QObject* parent) : QValidator(parent), refusal_(refusal) {}

    // Returning Invalid makes the line edit drop the change, so the text stays as it was before
    // the key or paste. The label with the refused character remains until a later text is
    // acceptable. Text that is merely too long is refused without touching the label.
    State validate(QString& input, int&) const override {
        const std::string text = input.toStdString();
        if (const std::optional<std::string> character = app::AcceptedFilesForm::unstorableCharacter(text)) {
            const vrel::Message said(vrel::MessageId::CharacterNotStorable, {*character});
            refusal_->setText(QString::fromStdString(vrel::render(said, vrel::messageLanguage())));
            refusal_->show();
            return Invalid;
        }
        if (!app::AcceptedFilesForm::fitsStored(text)) return Invalid;
        refusal_->hide();
        return Acceptable;
    }

private:
    QLabel* refusal_;
};

}  // namespace

WildCardDialog::WildCardDialog(vrel::PrintSettings& settings, QWidget* parent) : QDialog(parent), settings_(settings) {
    prepareDialog(this);
    setWindowTitle(tr("有効ファイル指定"));
    auto* explanation = new QLabel(tr("ディレクトリを選択した時に、\n一覧に登録するファイルを指定して下さい。"), this);
    auto* note = new QLabel(tr("（ファイル選択時には適用されません）"), this);
    patterns_ = new QComboBox(this);
    patterns_->setObjectName(named(1001));
    patterns_->setEditable(true);
    // Without this, Enter would add the typed text to the drop-down list as a new entry.
    patterns_->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& choice : app::AcceptedFilesForm::choices())
        patterns_->addItem(QString::fromStdString(choice));
    patterns_->lineEdit()->setMaxLength(app::AcceptedFilesForm::maxCharacters);
    patterns_->setEditText(QString::fromStdString(app::AcceptedFilesForm::from(settings).text));
    refusal_ = new QLabel(this);
    refusal_->setObjectName(QStringLiteral("refusal"));
    // Hidden explicitly, since a child label is otherwise shown together with its dialog and would
    // leave an empty row. The validator below needs the label to exist already.
    refusal_->hide();
    patterns_->setValidator(new StoredTextValidator(refusal_, this));
    // Wide enough for the usual list of patterns.
    patterns_->setMinimumWidth(std::max(
        explanation->sizeHint().width(),
        patterns_->fontMetrics().horizontalAdvance(QString::fromLatin1(vrel::PrintSettings::defaultAcceptedFiles)) +
            48));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(note, 0, Qt::AlignRight);
    layout->addSpacing(4);
    layout->addWidget(patterns_);
    layout->addWidget(refusal_);
    finishLayout(this, layout);
}

void WildCardDialog::accept() {
    // No form is kept while the dialog is open; it is built here from the text as it stands,
    // whether typed or picked from the list.
    app::AcceptedFilesForm{patterns_->currentText().toStdString()}.applyTo(settings_);
    QDialog::accept();
}

namespace {

// A margin field that takes what is typed, in or out of range, as long as it
// is at most two digits: a value out of range then gives way to the previous
// valid one when the field is left, instead of losing its second digit.
class MarginSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    // With a range up to 30 and two digits allowed, "12" is Acceptable, "45" is Intermediate and
    // stays in the field until it is left, and "123", "-5" and "4a" are Invalid and cannot be
    // entered. A prefix or suffix on the spin box would be part of `text` and be refused as well.
    QValidator::State validate(QString& text, int&) const override {
        // An empty field must be allowed on the way, or the last digit could not be deleted to
        // type another.
        if (text.isEmpty()) return QValidator::Intermediate;
        if (text.size() > app::MarginsForm::maxDigits) return QValidator::Invalid;
        for (const QChar c : text) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return QValidator::Invalid;
        }
        const int value = text.toInt();
        return value >= minimum() && value <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
    }
};

}  // namespace

SpaceDialog::SpaceDialog(vrel::PrintSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings), form_(app::MarginsForm::from(settings)) {
    prepareDialog(this);
    setWindowTitle(tr("余白設定"));
    struct Field {
        app::MarginsForm::Margin margin;
        QString label;
        int editId;
        int spinId;
        int row, column;
    };
    // Row and column place the fields in a cross: top and bottom in the middle column, left and
    // right on either side. The fields are created in this order, which also makes it the Tab
    // order.
    const Field fields[] = {
        {app::MarginsForm::Top, tr("上（&T）："), 1010, 1011, 0, 1},
        {app::MarginsForm::Left, tr("左（&L）："), 1006, 1007, 1, 0},
        {app::MarginsForm::Right, tr("右（&R）："), 1008, 1009, 1, 2},
        {app::MarginsForm::Bottom, tr("下（&B）："), 1012, 1013, 2, 1},
    };
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    for (const Field& field : fields) {
        auto* spin = new MarginSpinBox(this);
        spin->setObjectName(named(field.spinId));
        spin->setRange(app::MarginsForm::minimum, app::MarginsForm::maximum);
        // A value counts once it is typed whole: "4" on the way to "45" is none.
        spin->setKeyboardTracking(false);
        // Works together with the Intermediate result of validate(): "45" typed over 20 goes back
        // to 20 and not to the nearest limit.
        spin->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
        spin->setAlignment(Qt::AlignRight);
        spin->setGroupSeparatorShown(false);
        // Set before valueChanged is connected, so that loading a value does not count as typing
        // in the form.
        spin->setValue(form_.values[field.margin]);
        if (auto* edit = spin->findChild<QLineEdit*>()) {
            edit->setObjectName(named(field.editId));
            edit->setMaxLength(app::MarginsForm::maxDigits);
        }
        // Copied because the slot runs long after `field` and the `fields` array are gone.
        const app::MarginsForm::Margin margin = field.margin;
        connect(spin, &QSpinBox::valueChanged, this,
                [this, margin](int value) { form_.type(margin, std::to_string(value)); });
        // The four fields are alike, whatever else widens their column.
        spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* label = new QLabel(field.label, this);
        label->setBuddy(spin);
        auto* cell = new QVBoxLayout;
        cell->setSpacing(2);
        cell->addWidget(label);
        cell->addWidget(spin, 0, Qt::AlignLeft);
        grid->addLayout(cell, field.row, field.column);
    }
    auto* maximum = new QLabel(tr("最大30mm"), this);
    grid->addWidget(maximum, 3, 2, Qt::AlignRight);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    finishLayout(this, layout);
}

void SpaceDialog::accept() {
    // A field still being typed in is taken as if it were left.
    for (QSpinBox* spin : findChildren<QSpinBox*>()) spin->interpretText();
    form_.applyTo(settings_);
    QDialog::accept();
}

AlphaDialog::AlphaDialog(vrel::PrintSettings& settings, QWidget* parent) : QDialog(parent), settings_(settings) {
    prepareDialog(this);
    setWindowTitle(tr("α値印刷設定"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("32bit RGBA画像を印刷する時のα値の扱いを指定して下さい。"), this));
    // The position in this array is the mode stored in the form, and the object names follow it as
    // 1014, 1015 and 1016. Reordering the texts would change what a stored choice means.
    const QString texts[] = {tr("α値を無視(&N)"), tr("白い背景に合成(&W)"), tr("黒い背景に合成(&B)")};
    for (int mode = 0; mode < 3; ++mode) {
        buttons_[mode] = new QRadioButton(texts[mode], this);
        buttons_[mode]->setObjectName(named(1014 + mode));
        layout->addWidget(buttons_[mode]);
        layout->itemAt(layout->count() - 1)->setAlignment(Qt::AlignLeft);
    }
    for (QRadioButton* button : buttons_) button->setContentsMargins(16, 0, 0, 0);
    const app::AlphaForm form = app::AlphaForm::from(settings);
    // noChoice is not an index into `buttons_`; all three buttons then stay unchecked.
    if (form.selected != app::AlphaForm::noChoice) buttons_[form.selected]->setChecked(true);
    finishLayout(this, layout);
}

void AlphaDialog::accept() {
    app::AlphaForm form;
    // The buttons share one parent and exclude each other, so the first checked one is the choice.
    // If none is checked, `form` keeps its initial `selected`.
    for (int mode = 0; mode < 3; ++mode) {
        if (buttons_[mode]->isChecked()) {
            form.selected = mode;
            break;
        }
    }
    form.applyTo(settings_);
    QDialog::accept();
}

}  // namespace gui
