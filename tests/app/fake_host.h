#pragma once

#include <string>
#include <vector>

#include "app/host.h"

namespace apptest {

// Records what the logic asks of its host (Base: app::Host or one built on it),
// its messages in the program's own language.
template <class Base>
class FakeHostOf : public Base {
public:
    void warn(const app::Message& message) override { warnings.push_back(vrel::render(message)); }
    void fail(const app::Message& message) override { failures.push_back(vrel::render(message)); }
    bool confirm(const app::Message& message) override {
        confirmations.push_back(vrel::render(message));
        return answer;
    }
    void entryFailed(const std::string& path, const app::Message& message) override {
        failedEntries.push_back(path + ": " + vrel::render(message));
    }
    void entryNotice(const std::string& path, const app::Message& message) override {
        notices.push_back(path + ": " + vrel::render(message));
    }
    void pathMissing(const std::string& path) override { missingPaths.push_back(path); }
    void setStatusText(const app::Message& text) override { statusText = vrel::render(text); }
    void printing(size_t index, size_t count, const std::string& name) override {
        printed.push_back(std::to_string(index) + "/" + std::to_string(count) + " " + name);
    }
    void registering(const std::string& path) override { registered.push_back(path); }
    bool cancelRequested() override {
        return cancelAfter >= 0 && static_cast<int>(printed.size() + registered.size()) > cancelAfter;
    }
    void repaint() override { ++repaints; }
    void setWaitCursor(bool on) override { waitCursorChanges.push_back(on); }

    std::vector<std::string> warnings;
    std::vector<std::string> failures;
    std::vector<std::string> confirmations;
    std::vector<std::string> failedEntries;
    std::vector<std::string> notices;
    std::vector<std::string> missingPaths;
    // "index/count name" of every entry the print job announced.
    std::vector<std::string> printed;
    // Every file a folder walk announced.
    std::vector<std::string> registered;
    // Cancel once this many entries or files have been announced; negative: never.
    int cancelAfter = -1;
    std::string statusText;
    int repaints = 0;
    std::vector<bool> waitCursorChanges;
    bool answer = true;
};

using FakeHost = FakeHostOf<app::Host>;

}  // namespace apptest
