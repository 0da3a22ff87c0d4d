#pragma once

#include <memory>

class QPrintDialog;
class QPrinter;
class QWidget;

namespace app {
class FileList;
class Host;
}  // namespace app

namespace vrel {
class PrintDevice;
}

namespace gui {

// Qt's print dialog without page ranges or a selection. The chosen printer
// as a device; null when the user cancelled, or when the chosen PDF file may
// not be written or is one of the files to print (reported to `host`).
std::unique_ptr<vrel::PrintDevice> chooseInPrintDialog(QWidget* parent, const app::FileList& list, app::Host& host);

// Hides Qt's controls that the program does not honour: page ranges, odd or
// even pages and reverse order; in the Properties, pages per sheet and the
// margins. Paper and orientation stay: the sheets are laid out on them.
void hideUnusedControls(QPrintDialog& dialog);

// After `dialog` was accepted: grey on `printer` only when the user chose it
// in the dialog, colour otherwise (whatever Qt guessed for the queue).
void settleColourChoice(const QPrintDialog& dialog, QPrinter& printer);

}  // namespace gui
