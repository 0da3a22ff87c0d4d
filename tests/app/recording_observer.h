/*
 * Turns each file-list callback into one line of text and appends it to a single public vector, so
 * a test can compare the whole sequence of notifications, order included, with a list of strings.
 */
#pragma once

#include <string>
#include <vector>

#include "app/file_list_observer.h"

namespace apptest {

// Writes down every notification as "insert 0-0", "inserted 0-0", "changed 2"…
class RecordingObserver : public app::FileListObserver {
public:
    void rowsAboutToBeInserted(size_t first, size_t last) override { add("insert", first, last); }
    void rowsInserted(size_t first, size_t last) override { add("inserted", first, last); }
    void rowsAboutToBeRemoved(size_t first, size_t last) override { add("remove", first, last); }
    void rowsRemoved(size_t first, size_t last) override { add("removed", first, last); }
    void rowChanged(size_t row) override { events.push_back("changed " + std::to_string(row)); }
    void aboutToReset() override { events.push_back("reset"); }
    void reset() override { events.push_back("was reset"); }

    std::vector<std::string> events;

private:
    // Both ends are written even when they are equal, so inserting one row at 3 gives "insert
    // 3-3".
    void add(const char* what, size_t first, size_t last) {
        events.push_back(std::string(what) + " " + std::to_string(first) + "-" + std::to_string(last));
    }
};

}  // namespace apptest
