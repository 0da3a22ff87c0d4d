/*
 * Joins strings only and never looks at the disk, so neither of the returned paths need exist.
 */
#include "app/help_location.h"

namespace app {

std::vector<std::string> helpContentsCandidates(const std::string& executableFolder, const std::string& language) {
    const std::string page = "/" + language + "/index.html";
    return {executableFolder + "/help" + page, executableFolder + "/../share/doc/velloquin/help" + page};
}

}  // namespace app
