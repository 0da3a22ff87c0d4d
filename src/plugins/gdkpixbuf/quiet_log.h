#pragma once

namespace velloquin_gdkpixbuf {

// Sends every message that GLib, GdkPixbuf and its loaders log nowhere: the
// reader has no one to talk to, and a damaged file is answered with a result
// code.
void silenceLibraryLogs();

}  // namespace velloquin_gdkpixbuf
