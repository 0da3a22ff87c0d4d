#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>

#include <cstdint>
#include <functional>

class QWidget;

namespace gui {

// Qt drops the window manager's close request for a window that a modal
// dialog blocks, before any of the window's handlers sees it. While a job's
// progress dialog blocks the main window, the request must still be heard:
// this filter sees it on its way in from the X server and hands it to
// `onRequest` once the event loop is free. Elsewhere than on X11 it does
// nothing.
class BlockedCloseRequests : public QAbstractNativeEventFilter {
public:
    BlockedCloseRequests(QWidget* window, std::function<bool()> blocked, std::function<void()> onRequest);
    ~BlockedCloseRequests() override;
    BlockedCloseRequests(const BlockedCloseRequests&) = delete;
    BlockedCloseRequests& operator=(const BlockedCloseRequests&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QWidget* window_;
    std::function<bool()> blocked_;
    std::function<void()> onRequest_;
    uint32_t protocolsAtom_ = 0;
    uint32_t deleteWindowAtom_ = 0;
};

}  // namespace gui
