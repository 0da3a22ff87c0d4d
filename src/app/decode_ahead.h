#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/decode_plan.h"
#include "app/print_job.h"
#include "image/colour_conversion.h"
#include "image/image.h"
#include "loaders/memory_budget.h"
#include "settings/print_settings.h"

namespace app {

// The pictures of a print job, prepared ahead of the printer on worker
// threads: with k workers, entries up to n+2k are read, decoded, flattened,
// converted to sRGB and turned while the printer draws entry n. Each worker
// decodes with loaders of its own; all share one colour converter. The job
// takes the pictures strictly in list order, and each is prepared exactly as
// preparing them one by one would do it, so the sheets and every error are
// the same as a sequential run's.
//
// The pictures in flight share one memory budget. Each reserves what its
// header says it may take before it is decoded, in list order: a picture
// that would overdraw the budget waits until those before it have been
// drawn, and one that the budget cannot hold beside any other (or whose
// header cannot be read) is decoded alone. Reservations in list order cannot
// deadlock: what a picture waits for is held only by pictures before it,
// which the job draws without waiting for it.
class DecodeAhead {
public:
    struct Entry {
        std::string path;
        int32_t kind = 0;
        // The cell of the run it is drawn in, where that is known ahead;
        // otherwise it is expected to follow the one taken before it.
        std::optional<int64_t> cell;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // `threads` 0: every picture is prepared by take(), on the calling thread.
    // The pictures in flight (decoded ahead, waiting, or being drawn) share
    // `budget`: by default the one a single picture may take.
    DecodeAhead(std::vector<Entry> entries, const vrel::PrintSettings& settings, const DecodePlan& plan, size_t threads,
                uint64_t budget = vrel::memoryBudget);
    // Lets the workers finish the pictures they are preparing and ends them;
    // pictures not taken are thrown away.
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // The picture of entry `index`, fitted to cell `cell` of the run, moved
    // into `image` once it is ready; throws what preparing it threw. Every
    // entry is taken, once, in increasing order (the list cannot change while
    // its job runs), and the picture taken before must have been released by
    // then: its share of the budget returns now. A worker fits a picture to
    // the cell it expects; one expected in a cell of another size (after a
    // failure moved the cells on) is prepared again, here.
    void take(size_t index, int64_t cell, vrel::Image& image);

    // The most that the pictures in flight have reserved together so far.
    uint64_t mostReserved();

private:
    struct Slot {
        enum class State { Waiting, Preparing, Ready };
        State state = State::Waiting;
        vrel::Image image;
        std::exception_ptr error;
        // Its share of the budget is decided: reserved, or none at all.
        bool settled = false;
        uint64_t reserved = 0;
    };

    void work();
    // Waits until the pictures before `index` have reserved their share,
    // then until `bytes` fit beside what they hold.
    void reserve(size_t index, uint64_t bytes);
    void settle(size_t index, uint64_t bytes);

    const std::vector<Entry> entries_;
    const vrel::PrintSettings settings_;
    const DecodePlan plan_;
    // One for the whole job: a profile's transform is built once for all its pictures.
    vrel::ColourConverter colours_;
    const uint64_t budget_;
    size_t window_ = 0;
    std::unique_ptr<Slot[]> slots_;

    std::mutex mutex_;
    std::condition_variable changed_;
    size_t next_ = 0;          // the next entry a worker starts
    size_t head_ = 0;          // the entry the job takes next
    size_t settledUpTo_ = 0;   // every entry before it has settled its share
    size_t releasedUpTo_ = 0;  // every share before it has returned
    int64_t cellLead_ = 0;     // the cell taken last less its entry
    uint64_t inUse_ = 0;
    uint64_t mostInUse_ = 0;
    bool stopping_ = false;
    // Joined when they go: no path leaves a started thread running.
    std::vector<std::jthread> workers_;
};

}  // namespace app
