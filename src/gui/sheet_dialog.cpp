/*
 * Edits the caption, header and footer templates and the gap, picture resolution and cut marks of
 * a sheet. Controls write each change into `form_` at once, while `settings_` stays untouched
 * until accept() applies the form. Typing in a template also runs showState(), which checks the
 * three lines, refreshes the caption example and enables or disables the "決定" button. Settings and
 * list are held by reference and must outlive the dialog.
 */
#include "gui/sheet_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/file_list.h"
#include "gui/dialog_font.h"
#include "settings/print_settings.h"
#include "settings/sheet_options.h"
#include "settings/sheet_template.h"

namespace gui {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

SheetDialog::SheetDialog(vrel::PrintSettings& settings, const app::FileList& list, size_t exampleRow,
                         app::TextRenderer renderer, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      list_(list),
      exampleRow_(exampleRow),
      renderer_(renderer),
      form_(app::SheetOptionsForm::from(settings)) {
    prepareDialog(this);
    setWindowTitle(tr("シート設定"));
    struct Line {
        app::SheetOptionsForm::Line line;
        QString label;
        const char* name;
        vrel::TemplateUse use;
    };
    const Line lines[] = {
        {app::SheetOptionsForm::Caption, tr("見出し(&C):"), "captionTemplate", vrel::TemplateUse::Caption},
        {app::SheetOptionsForm::Header, tr("ヘッダ(&H):"), "headerTemplate", vrel::TemplateUse::PageLine},
        {app::SheetOptionsForm::Footer, tr("フッタ(&F):"), "footerTemplate", vrel::TemplateUse::PageLine},
    };
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    int row = 0;
    for (const Line& line : lines) {
        auto* edit = new QLineEdit(fromUtf8(form_.templates[line.line]), this);
        edit->setObjectName(QString::fromLatin1(line.name));
        edit->setMinimumWidth(380);
        edit->setToolTip(fromUtf8(vrel::templateFieldList(line.use)));
        // The slot outlives the local `lines` array, so it captures a copy of the index.
        const app::SheetOptionsForm::Line which = line.line;
        // textEdited comes from the user's editing and not from setText(); code that sets a
        // template itself must update `form_` and call showState().
        connect(edit, &QLineEdit::textEdited, this, [this, which](const QString& text) {
            form_.templates[which] = text.toStdString();
            showState();
        });
        edits_[which] = edit;
        auto* label = new QLabel(line.label, this);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1, 1, 2);
        ++row;
        // The caption takes two more rows, for its example and its field list. The grid thus has
        // the caption in rows 0 to 2, header in 3, footer in 4, their field list in 5, and gap,
        // resolution and cut marks in 6 to 8.
        if (line.line == app::SheetOptionsForm::Caption) {
            grid->addWidget(new QLabel(tr("例:"), this), row, 0, Qt::AlignRight);
            example_ = new QLabel(this);
            example_->setObjectName(QStringLiteral("captionExample"));
            // Keeps Qt from reading text with angle brackets as markup, which a label otherwise
            // detects by itself.
            example_->setTextFormat(Qt::PlainText);
            grid->addWidget(example_, row, 1, 1, 2);
            ++row;
            auto* fields = new QLabel(fromUtf8(vrel::templateFieldList(vrel::TemplateUse::Caption)), this);
            fields->setWordWrap(true);
            fields->setTextFormat(Qt::PlainText);
            fields->setEnabled(false);
            grid->addWidget(fields, row, 1, 1, 2);
            ++row;
        }
    }
    auto* pageFields = new QLabel(fromUtf8(vrel::templateFieldList(vrel::TemplateUse::PageLine)), this);
    pageFields->setTextFormat(Qt::PlainText);
    pageFields->setEnabled(false);
    grid->addWidget(pageFields, row++, 1, 1, 2);

    auto* gap = new QSpinBox(this);
    gap->setObjectName(QStringLiteral("gap"));
    gap->setRange(app::SheetOptionsForm::minimumGap, app::SheetOptionsForm::maximumGap);
    gap->setSuffix(QStringLiteral(" mm"));
    gap->setValue(form_.gapMm);
    // Gap, resolution and cut marks are limited by their controls and go straight into the form,
    // without a call to showState().
    connect(gap, &QSpinBox::valueChanged, this, [this](int value) { form_.gapMm = value; });
    auto* gapLabel = new QLabel(tr("画像の間隔(&G):"), this);
    gapLabel->setBuddy(gap);
    grid->addWidget(gapLabel, row, 0);
    grid->addWidget(gap, row, 1, Qt::AlignLeft);
    ++row;
    auto* resolution = new QSpinBox(this);
    resolution->setObjectName(QStringLiteral("picturePpi"));
    resolution->setRange(vrel::SheetOptions::minPicturePpi, vrel::SheetOptions::maxPicturePpi);
    // This concerns the arrows alone: from 300 they go to 360 if the range allows it, while a
    // typed 310 is kept.
    resolution->setSingleStep(60);
    resolution->setSuffix(QStringLiteral(" ppi"));
    resolution->setValue(form_.picturePpi);
    connect(resolution, &QSpinBox::valueChanged, this, [this](int value) { form_.picturePpi = value; });
    auto* resolutionLabel = new QLabel(tr("画像の解像度(&R):"), this);
    resolutionLabel->setBuddy(resolution);
    grid->addWidget(resolutionLabel, row, 0);
    grid->addWidget(resolution, row, 1, Qt::AlignLeft);
    ++row;
    auto* cutMarks = new QCheckBox(tr("トンボを印刷する(&K)"), this);
    cutMarks->setObjectName(QStringLiteral("cutMarks"));
    cutMarks->setChecked(form_.cutMarks);
    connect(cutMarks, &QCheckBox::toggled, this, [this](bool on) { form_.cutMarks = on; });
    grid->addWidget(cutMarks, row, 1, 1, 2);
    ++row;

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("templateProblem"));
    problem_->setTextFormat(Qt::PlainText);
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #b00000"));

    ok_ = new QPushButton(QDialog::tr("決定"), this);
    ok_->setObjectName(QStringLiteral("1"));
    ok_->setDefault(true);
    auto* cancel = new QPushButton(QDialog::tr("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addSpacing(16);
    buttons->addWidget(cancel);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(problem_);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(14, 12, 14, 12);
    // Must stay at the end: showState() uses the three edits, the example, the problem label and
    // the button, which all have to exist by now. It also reports a stored template that is
    // already faulty.
    showState();
}

// Colours each faulty line but shows one message, that of the first in the order caption, header,
// footer. With header and footer both wrong, both turn pink and the header's message appears.
void SheetDialog::showState() {
    QString refusal;
    for (const auto line :
         {app::SheetOptionsForm::Caption, app::SheetOptionsForm::Header, app::SheetOptionsForm::Footer}) {
        const std::optional<vrel::Message> why = form_.problem(line);
        edits_[line]->setStyleSheet(why ? QStringLiteral("background: #ffe0e0") : QString());
        if (why && refusal.isEmpty()) refusal = fromUtf8(renderer_.render(*why));
    }
    problem_->setText(refusal);
    // Hiding the empty label frees its row, and the fixed-size layout shrinks the dialog to match.
    problem_->setVisible(!refusal.isEmpty());
    ok_->setEnabled(refusal.isEmpty());
    // The example uses the edited form together with the settings as they were before the dialog.
    // There are three results: no value means there is no file to show, a string is the finished
    // caption, and anything else leaves the example blank.
    const auto caption = form_.captionExample(list_, exampleRow_, settings_);
    if (!caption) {
        example_->setText(tr("（リストにファイルがありません）"));
    } else if (const std::string* text = std::get_if<std::string>(&*caption)) {
        example_->setText(fromUtf8(*text));
    } else {
        example_->setText(QString());
    }
}

void SheetDialog::accept() {
    // A disabled button does not stop a direct call to accept(), so the form is checked again.
    // Returning early keeps the dialog open and the settings unchanged.
    if (!form_.acceptable()) return;
    form_.applyTo(settings_);
    QDialog::accept();
}

}  // namespace gui
