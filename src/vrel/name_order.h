#pragma once

#include <string_view>

namespace vrel {

// The order in which a folder's files are registered: as a file manager
// shows them, letters without regard to case and runs of digits by their
// value ("IMG_9" before "IMG_10"), whatever order the file system keeps.
// Names that compare equal so are ordered by their bytes, so the order is
// total. Names are bytes; only ASCII letters are folded.
bool listsBefore(std::string_view left, std::string_view right);

}  // namespace vrel
