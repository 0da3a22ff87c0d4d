#pragma once

#include <cstddef>
#include <memory>

namespace vrel {
class PrintDevice;
struct PrintSettings;
}  // namespace vrel

namespace app {

// As many workers as the machine has cores.
size_t defaultDecodeThreads();

class FileList;
class Host;

struct PrintOutcome {
    size_t printed = 0;
    size_t failed = 0;       // entries whose result column holds an error
    bool stopped = false;    // the printer failed: the job ended early or never began
    bool cancelled = false;  // the host asked to stop: the document was thrown away
};

enum class JobKind {
    Print,    // marks or removes what printed, writes failures into the list
    Preview,  // draws the same sheets and leaves the list as it is
};

// Prints the whole list on `device`, top to bottom. Each entry ends printed
// ("成功", or removed unless `keepAfterPrint`, once the document has been
// submitted) or failed (its error's message as result, reported to the
// host); a printer failure ends the job with one message and loses no entry.
// A printed entry whose embedded colour profile could not be used is also
// reported to the host, once, as a notice.
// Each entry is announced to the host before it is drawn; a cancel request,
// asked between entries, throws the document away and marks or removes no
// entry. The host is only ever called on the calling thread, which draws.
//
// `decodeThreads` workers prepare the next pictures while one is drawn
// (0: each is prepared when its turn comes, on the calling thread); the
// sheets, messages and results are the same whatever their number. Each
// picture in preparation holds at most its decoded image and one
// transformed copy.
PrintOutcome PrintList(FileList& list, const vrel::PrintSettings& settings, Host& host,
                       std::unique_ptr<vrel::PrintDevice> device, JobKind kind = JobKind::Print,
                       size_t decodeThreads = defaultDecodeThreads());

}  // namespace app
