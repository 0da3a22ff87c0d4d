#pragma once

#include <QIcon>

#include <cstdint>

namespace gui {

// A command's toolbar picture, by the file name its command names.
QIcon commandPicture(const char* file);
// The layout button's picture for a layout index 0 … 6.
QIcon layoutPicture(int32_t layoutIndex);
QIcon previewPicture();
QIcon programIcon();

}  // namespace gui
