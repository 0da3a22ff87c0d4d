#pragma once

#include <string>
#include <vector>

namespace app {

// Where the help's contents page may lie, in the order to try: beside the
// executable (a build or a portable install), then the installed
// documentation folder relative to it, so a moved install still finds it.
std::vector<std::string> helpContentsCandidates(const std::string& executableFolder, const std::string& language);

}  // namespace app
