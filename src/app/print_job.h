#pragma once

#include <cstddef>
#include <memory>

namespace vrel {
class PrintDevice;
struct PrintSettings;
}  // namespace vrel

namespace app {

class FileList;
class Host;

struct PrintOutcome {
    size_t printed = 0;
    size_t failed = 0;      // entries whose result column holds an error
    bool stopped = false;   // the printer failed: the job ended early or never began
    bool cancelled = false; // the host asked to stop: the document was thrown away
};

// Prints the whole list on `device`, top to bottom. Each entry ends printed
// ("成功", or removed unless `keepAfterPrint`, once the document has been
// submitted) or failed (its error's message as result, reported to the
// host); a printer failure ends the job with one message and loses no entry.
// Each entry is announced to the host before it is drawn; a cancel request,
// asked between entries, throws the document away and marks or removes no
// entry. At most one decoded image and one transformed copy are alive.
enum class JobKind {
    Print,    // marks or removes what printed, writes failures into the list
    Preview,  // draws the same sheets and leaves the list as it is
};

PrintOutcome PrintList(FileList& list, const vrel::PrintSettings& settings, Host& host,
                       std::unique_ptr<vrel::PrintDevice> device, JobKind kind = JobKind::Print);

}  // namespace app
