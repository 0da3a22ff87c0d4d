/*
 * Watches the application's raw X11 events for a WM_DELETE_WINDOW message to one window and, while
 * blocked_ says yes, queues onRequest_. The constructor fetches the two atoms the filter compares
 * with and installs the filter only when it has both. The filter returns false on every path, so
 * Qt still handles the events itself.
 */
#include "gui/blocked_close_requests.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <cstring>

namespace gui {
namespace {

// Waits for the server's answer. 0 means failure and is no valid atom; the reply is allocated by
// xcb and must be freed here.
uint32_t internAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) return 0;
    const uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

BlockedCloseRequests::BlockedCloseRequests(QWidget* window, std::function<bool()> blocked,
                                           std::function<void()> onRequest)
    : window_(window), blocked_(std::move(blocked)), onRequest_(std::move(onRequest)) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    protocolsAtom_ = internAtom(x11->connection(), "WM_PROTOCOLS");
    deleteWindowAtom_ = internAtom(x11->connection(), "WM_DELETE_WINDOW");
    if (protocolsAtom_ && deleteWindowAtom_) QCoreApplication::instance()->installNativeEventFilter(this);
}

BlockedCloseRequests::~BlockedCloseRequests() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool BlockedCloseRequests::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client, as close requests are, so it is masked
    // off before comparing.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->type != protocolsAtom_ || client->format != 32 || client->data.data32[0] != deleteWindowAtom_)
        return false;
    // Unlike winId(), internalWinId() does not create a native window where there is none yet.
    if (!window_->internalWinId() || client->window != static_cast<xcb_window_t>(window_->internalWinId()))
        return false;
    // Unblocked, Qt delivers it as a close event of its own.
    if (!blocked_()) return false;
    // With the window as context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, window_, onRequest_);
    return false;
}

}  // namespace gui
