/*
 * Lays out a small dialog once, in its constructor: the icon at the left, the texts beside it and
 * an OK button below that ends it through accept(). The widgets are children of the dialog, which
 * frees them.
 */
#include "gui/about_dialog.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/dialog_font.h"
#include "gui/pictures.h"

namespace gui {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    prepareDialog(this);
    setWindowTitle(tr("バージョン情報"));
    auto* icon = new QLabel(this);
    // The size is in logical pixels; passing the screen's ratio keeps the icon sharp on a scaled
    // display.
    icon->setPixmap(programIcon().pixmap(QSize(48, 48), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);
    auto* name = new QLabel(tr("ヴェロキン バージョン %1").arg(QStringLiteral(VELLOQUIN_VERSION)), this);
    name->setObjectName(QStringLiteral("version"));
    auto* line = new QLabel(tr("画像ファイルを一枚の用紙に何枚でもまとめて印刷します。"), this);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(name);
    texts->addWidget(line);
    texts->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(12);
    top->addLayout(texts);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(ok, 0, Qt::AlignRight);
    // Holds the dialog at the size its contents ask for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(14, 12, 14, 12);
}

}  // namespace gui
