#pragma once

#include <iosfwd>
#include <string>

namespace app {

// What the application logic asks of its surroundings: the window implements
// it with message boxes and its list view; headless runs write to stderr.
class Host {
public:
    virtual ~Host() = default;

    // A failure: "エラー [ヴェロキン]" with the warning icon.
    virtual void warn(const std::string& message) = 0;
    // A failure with the error icon and no owner window (no window could be made).
    virtual void fail(const std::string& message) = 0;
    // "確認 [ヴェロキン]" with OK and Cancel; true for OK.
    virtual bool confirm(const std::string& message) = 0;
    // A list entry that could not be printed; its result column holds the message.
    virtual void entryFailed(const std::string& path, const std::string& message) = 0;
    // A file that could not be registered: a failure message box by default.
    virtual void fileRefused(const std::string& path, const std::string& message);

    virtual void setStatusText(const std::string&) {}
    // Shows the list's current state at once while a print job runs.
    virtual void repaint() {}
    virtual void setWaitCursor(bool) {}
};

// Headless: every message becomes one line on a stream (stderr in the program).
class StreamHost : public Host {
public:
    explicit StreamHost(std::ostream& out) : out(out) {}

    void warn(const std::string& message) override;
    void fail(const std::string& message) override;
    // Nobody can answer: the safe choice, Cancel.
    bool confirm(const std::string& message) override;
    // Both "PATH: MESSAGE".
    void entryFailed(const std::string& path, const std::string& message) override;
    void fileRefused(const std::string& path, const std::string& message) override;

private:
    std::ostream& out;
};

}  // namespace app
