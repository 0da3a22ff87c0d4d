#pragma once

#include <string>
#include <vector>

#include "app/host.h"

namespace apptest {

// Records what the logic asks of its host.
class FakeHost : public app::Host {
public:
    void warn(const std::string& message) override { warnings.push_back(message); }
    void fail(const std::string& message) override { failures.push_back(message); }
    bool confirm(const std::string& message) override {
        confirmations.push_back(message);
        return answer;
    }
    void entryFailed(const std::string& path, const std::string& message) override {
        failedEntries.push_back(path + ": " + message);
    }
    void setStatusText(const std::string& text) override { statusText = text; }
    void repaint() override { ++repaints; }
    void setWaitCursor(bool on) override { waitCursorChanges.push_back(on); }

    std::vector<std::string> warnings;
    std::vector<std::string> failures;
    std::vector<std::string> confirmations;
    std::vector<std::string> failedEntries;
    std::string statusText;
    int repaints = 0;
    std::vector<bool> waitCursorChanges;
    bool answer = true;
};

}  // namespace apptest
