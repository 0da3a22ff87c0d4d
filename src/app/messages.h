#pragma once

#include <string>
#include <vector>

#include "vrel/message.h"

namespace app {

// The program's messages are the catalogue's (vrel/message.h): the shell
// passes them on as data and renders them where they are shown.
using vrel::Message;
using vrel::MessageId;

// The text of `id` in the program's own language.
std::string messageText(MessageId id, const std::vector<std::string>& arguments = {});

}  // namespace app
