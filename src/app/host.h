#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "app/localized_text.h"
#include "app/messages.h"

namespace app {

// What the application logic asks of its surroundings: the window implements
// it with message boxes, its list view and a progress dialog; headless runs
// write to stderr.
class Host {
public:
    virtual ~Host() = default;

    // A failure: "エラー [ヴェロキン]" with the warning icon.
    virtual void warn(const Message& message) = 0;
    // A failure with the error icon and no owner window (no window could be made).
    virtual void fail(const Message& message) = 0;
    // "確認 [ヴェロキン]" with OK and Cancel; true for OK.
    virtual bool confirm(const Message& message) = 0;
    // A list entry that could not be printed; its result column holds the message.
    virtual void entryFailed(const std::string& path, const Message& message) = 0;
    // A list entry that printed, with something the user may want to know
    // (an embedded colour profile that could not be used). Only a headless
    // run says so; the window shows the entry printed.
    virtual void entryNotice(const std::string&, const Message&) {}
    // A file or folder that could not be registered: a failure message box by default.
    virtual void fileRefused(const std::string& path, const Message& message);
    // A path named on the command line that names nothing. Only a headless
    // run says so; the window skips it silently.
    virtual void pathMissing(const std::string&) {}

    virtual void setStatusText(const Message&) {}
    // Shows the list's current state at once while a print job runs.
    virtual void repaint() {}
    virtual void setWaitCursor(bool) {}

    // The print job is about to draw entry `index` (from 0) of `count`.
    virtual void printing(size_t, size_t, const std::string&) {}
    // A folder walk is about to register `path`.
    virtual void registering(const std::string&) {}
    // Asked between entries (and between files of a folder): true stops the work.
    virtual bool cancelRequested() { return false; }
};

// `message` with its arguments and detail escaped as --list escapes names: a
// hostile file name cannot reach a terminal raw.
Message escapedForTerminal(const Message& message);

// Headless: every message becomes one line on a stream (stderr in the program).
class StreamHost : public Host {
public:
    // Messages are rendered in the user's language by `renderer`.
    explicit StreamHost(std::ostream& out, TextRenderer renderer = {}) : out_(out), renderer_(std::move(renderer)) {}

    void warn(const Message& message) override;
    void fail(const Message& message) override;
    // Nobody can answer: the safe choice, Cancel.
    bool confirm(const Message& message) override;
    // All four "PATH: MESSAGE".
    void entryFailed(const std::string& path, const Message& message) override;
    void entryNotice(const std::string& path, const Message& message) override;
    void fileRefused(const std::string& path, const Message& message) override;
    void pathMissing(const std::string& path) override;

protected:
    // Paths and other texts from outside reach the terminal escaped.
    std::string render(const Message& message) const { return renderer_.render(escapedForTerminal(message)); }

private:
    std::ostream& out_;
    TextRenderer renderer_;
};

}  // namespace app
