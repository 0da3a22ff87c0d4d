// Asks an X window to close as a window manager does: a WM_PROTOCOLS client
// message carrying WM_DELETE_WINDOW. (xdotool's windowclose destroys the
// window instead, which no user can do.)
// Usage: send_close_request WINDOW_ID
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Blocks for one round trip to the server. The 0 for only_if_exists lets the server create a name
// it does not know yet, so XCB_ATOM_NONE comes back only when the request itself fails.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    // The reply is malloc'ed by xcb and owned here; free also accepts the null of a failed
    // request.
    std::free(reply);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: send_close_request WINDOW_ID\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even when it fails, so the error state is what
    // tells.
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "send_close_request: no display\n");
        return 1;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    // Base 0 takes both decimal and 0x-prefixed ids.
    event.window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    event.type = atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server hands the event to the client that created the window.
    // Waiting for the check also gets the request out before the disconnect.
    xcb_generic_error_t* error =
        xcb_request_check(connection, xcb_send_event_checked(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                                                             reinterpret_cast<const char*>(&event)));
    const int status = error ? 1 : 0;
    if (error) std::fprintf(stderr, "send_close_request: X error %d\n", error->error_code);
    std::free(error);
    xcb_disconnect(connection);
    return status;
}
