/*
 * Gives dialogs a common font and frame. prepareDialog belongs before the dialog is shown, because
 * setWindowFlags hides a visible widget.
 */
#include "gui/dialog_font.h"

#include <QDialog>
#include <QStringList>
#include <QWidget>

namespace gui {

QFont dialogFont() {
    QFont font;
    // Tried in this order; the first two are the Japanese and Latin names of one font.
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("IPAexGothic"), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
                      QStringLiteral("sans-serif")});
    font.setPointSize(9);
    return font;
}

void prepareDialog(QWidget* dialog) {
    dialog->setFont(dialogFont());
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint);
}

}  // namespace gui
