#include "app/host.h"

#include <ostream>

#include "app/text_util.h"

namespace app {

void Host::fileRefused(const std::string&, const std::string& message) {
    warn(message);
}

void StreamHost::warn(const std::string& message) {
    out << foldLines(message) << '\n' << std::flush;
}

void StreamHost::fail(const std::string& message) {
    out << foldLines(message) << '\n' << std::flush;
}

bool StreamHost::confirm(const std::string& message) {
    out << foldLines(message) << '\n' << std::flush;
    return false;
}

void StreamHost::entryFailed(const std::string& path, const std::string& message) {
    out << foldLines(path) << ": " << foldLines(message) << '\n' << std::flush;
}

void StreamHost::fileRefused(const std::string& path, const std::string& message) {
    entryFailed(path, message);
}

}  // namespace app
