#pragma once

namespace vrel {

// Puts the folder of the program's JPEG writer plug-in ahead of Qt's own
// plug-ins, so that Qt's PDF engine compresses photos through it. Qt keeps
// the first plug-in it found for a format, so this comes before Qt first
// looks for image plug-ins: before the application object, and again when
// a print device is made. Without the plug-in file Qt's writer serves, at
// its own speed.
void preferOwnJpegWriter();

}  // namespace vrel
