/*
 * Renders with no language passed, leaving that choice to vrel::render.
 */
#include "app/messages.h"

namespace app {

std::string messageText(MessageId id, const std::vector<std::string>& arguments) {
    return vrel::render(Message(id, arguments));
}

}  // namespace app
