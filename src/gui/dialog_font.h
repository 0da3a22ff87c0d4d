#pragma once

#include <QFont>

class QWidget;

namespace gui {

// "ＭＳ Ｐゴシック" at 9 points, or the installed Japanese proportional gothic.
QFont dialogFont();
// Gives a dialog that font and the usual modal frame: caption and close box only.
void prepareDialog(QWidget* dialog);

}  // namespace gui
