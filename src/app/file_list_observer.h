#pragma once

#include <cstddef>

namespace app {

// Told of every change of a FileList, in order, with row numbers that are
// right at the moment of the call: a view can follow the list row by row
// without ever reading a row that is already gone.
class FileListObserver {
public:
    virtual ~FileListObserver() = default;

    // Rows first … last (inclusive) are about to appear / have appeared.
    virtual void rowsAboutToBeInserted(size_t first, size_t last) = 0;
    virtual void rowsInserted(size_t first, size_t last) = 0;
    // Rows first … last are about to go / are gone.
    virtual void rowsAboutToBeRemoved(size_t first, size_t last) = 0;
    virtual void rowsRemoved(size_t first, size_t last) = 0;
    // A text of the row changed.
    virtual void rowChanged(size_t row) = 0;
    // The whole list is about to be replaced / has been replaced.
    virtual void aboutToReset() = 0;
    virtual void reset() = 0;
};

}  // namespace app
