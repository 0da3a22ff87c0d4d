#include "app/host.h"

#include <ostream>

#include "app/text_util.h"
#include "vrel/error.h"

namespace app {

Message escapedForTerminal(const Message& message) {
    Message escaped = message;
    for (std::string& argument : escaped.arguments) argument = escapeListField(argument);
    escaped.detail = escapeListField(escaped.detail);
    return escaped;
}

void Host::fileRefused(const std::string&, const Message& message) { warn(message); }

void StreamHost::warn(const Message& message) { out_ << foldLines(render(message)) << '\n' << std::flush; }

void StreamHost::fail(const Message& message) { out_ << foldLines(render(message)) << '\n' << std::flush; }

bool StreamHost::confirm(const Message& message) {
    out_ << foldLines(render(message)) << '\n' << std::flush;
    return false;
}

void StreamHost::entryFailed(const std::string& path, const Message& message) {
    // A text made to have a path below it ends in blank lines; here the path comes first.
    std::string line = foldLines(render(message));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out_ << escapeListField(path) << ": " << line << '\n' << std::flush;
}

void StreamHost::entryNotice(const std::string& path, const Message& message) { entryFailed(path, message); }

void StreamHost::fileRefused(const std::string& path, const Message& message) { entryFailed(path, message); }

void StreamHost::pathMissing(const std::string& path) {
    // The stream error's text ends in blank lines for a path that follows it;
    // here the path comes first.
    std::string message = render(vrel::StreamError(vrel::StreamError::NotFound).text);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    out_ << escapeListField(path) << ": " << foldLines(message) << '\n' << std::flush;
}

}  // namespace app
