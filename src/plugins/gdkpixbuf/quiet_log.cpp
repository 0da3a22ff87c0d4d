#include "quiet_log.h"

#include <glib.h>

namespace velloquin_gdkpixbuf {

namespace {

void discard(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

GLogWriterOutput discardStructured(GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }

}  // namespace

void silenceLibraryLogs() {
    // The reader is a process of its own: nothing else wants these handlers.
    g_log_set_default_handler(&discard, nullptr);
    g_log_set_writer_func(&discardStructured, nullptr, nullptr);
}

}  // namespace velloquin_gdkpixbuf
