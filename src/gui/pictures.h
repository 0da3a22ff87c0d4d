#pragma once

#include <QIcon>

namespace app {
enum class CommandId : int32_t;
}

namespace gui {

// The toolbar picture of a command, or a null icon when it has none.
QIcon commandPicture(app::CommandId id);
// The layout button's picture for a layout index 0 … 6.
QIcon layoutPicture(int32_t layoutIndex);
QIcon previewPicture();
QIcon programIcon();

}  // namespace gui
