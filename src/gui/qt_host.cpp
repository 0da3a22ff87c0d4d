/*
 * Passes warnings, failures and refused files to the stream host first, so that their text is out
 * before a modal box blocks the caller until it is closed.
 */
#include "gui/qt_host.h"

#include <QMessageBox>
#include <QString>

#include <iostream>

#include "app/messages.h"

namespace gui {

QtHost::QtHost(bool showBoxes, app::TextRenderer renderer)
    : app::StreamHost(std::cerr, std::move(renderer)), showBoxes_(showBoxes) {}

QString QtHost::shown(const app::Message& message) const { return QString::fromStdString(render(message)); }

void QtHost::warn(const app::Message& message) {
    app::StreamHost::warn(message);
    if (showBoxes_) QMessageBox::warning(nullptr, shown(app::Message(app::MessageId::ErrorTitle)), shown(message));
}

void QtHost::fail(const app::Message& message) {
    app::StreamHost::fail(message);
    if (showBoxes_) QMessageBox::critical(nullptr, shown(app::Message(app::MessageId::ErrorTitle)), shown(message));
}

// With boxes on, the question goes to the box alone and not to the stream. Closing the box or
// pressing Esc counts as Cancel and gives false.
bool QtHost::confirm(const app::Message& message) {
    if (!showBoxes_) return app::StreamHost::confirm(message);
    return QMessageBox::question(nullptr, shown(app::Message(app::MessageId::ConfirmTitle)), shown(message),
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// The box shows the message without `path`, which goes to the stream host alone.
void QtHost::fileRefused(const std::string& path, const app::Message& message) {
    app::StreamHost::fileRefused(path, message);
    if (showBoxes_) QMessageBox::warning(nullptr, shown(app::Message(app::MessageId::ErrorTitle)), shown(message));
}

}  // namespace gui
