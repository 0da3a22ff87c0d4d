#include "app/decode_ahead.h"

#include <sched.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/picture_preparation.h"

namespace app {

namespace {

// Ends the preparation of a picture that nobody will take.
struct Abandoned {};

}  // namespace

// The cores this process may run on (a CPU set or `taskset` may allow
// fewer than the machine has).
size_t defaultDecodeThreads() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<size_t>(CPU_COUNT(&allowed));
    return std::max(1u, std::thread::hardware_concurrency());
}

DecodeAhead::DecodeAhead(std::vector<Entry> entries, const vrel::PrintSettings& settings, const DecodePlan& plan,
                         size_t threads, uint64_t budget)
    : entries_(std::move(entries)),
      settings_(settings),
      plan_(plan),
      budget_(budget),
      // Two entries a worker: one that finishes early starts the next
      // instead of waiting for a slower one's picture to be taken.
      window_(2 * threads),
      slots_(std::make_unique<Slot[]>(entries_.size())) {
    threads = std::min(threads, entries_.size());
    // Under a process limit fewer workers start, down to none: the job then
    // prepares each picture itself when it takes it.
    try {
        for (size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
    }
}

DecodeAhead::~DecodeAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Woken, the workers end; each joins as it goes.
    workers_.clear();
}

void DecodeAhead::work() {
    for (;;) {
        size_t index = 0;
        int64_t cell = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || (next_ < entries_.size() && next_ < head_ + window_); });
            if (stopping_) return;
            index = next_++;
            slots_[index].state = Slot::State::Preparing;
            cell = entries_[index].cell.value_or(static_cast<int64_t>(index) + cellLead_);
        }
        vrel::Image image;
        std::exception_ptr error;
        try {
            const Entry& entry = entries_[index];
            preparePicture(
                entry.path, entry.kind, settings_, plan_, colours_, image,
                [this, index](uint64_t bytes) { reserve(index, bytes); }, cell);
        } catch (const Abandoned&) {
            return;
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Slot& slot = slots_[index];
            // A file that failed before its header was read holds nothing.
            if (!slot.settled) settle(index, 0);
            slot.state = Slot::State::Ready;
            slot.image.swap(image);
            // Handed over whole: the job, which rethrows it, holds the last reference.
            slot.error = std::move(error);
        }
        changed_.notify_all();
    }
}

void DecodeAhead::reserve(size_t index, uint64_t bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopping_ || settledUpTo_ == index; });
    if (stopping_) throw Abandoned{};
    const uint64_t share = std::min(bytes, budget_);
    changed_.wait(lock, [&] { return stopping_ || inUse_ + share <= budget_; });
    if (stopping_) throw Abandoned{};
    settle(index, share);
    lock.unlock();
    changed_.notify_all();
}

// Called with the lock held.
void DecodeAhead::settle(size_t index, uint64_t bytes) {
    Slot& slot = slots_[index];
    slot.settled = true;
    slot.reserved = bytes;
    inUse_ += bytes;
    mostInUse_ = std::max(mostInUse_, inUse_);
    while (settledUpTo_ < entries_.size() && slots_[settledUpTo_].settled) ++settledUpTo_;
}

void DecodeAhead::take(size_t index, int64_t cell, vrel::Image& image) {
    const Entry& entry = entries_.at(index);
    if (workers_.empty()) {
        preparePicture(entry.path, entry.kind, settings_, plan_, colours_, image, {}, cell);
        return;
    }
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The pictures before this one were taken, so each is ready: they
        // are released, and their shares return.
        for (; releasedUpTo_ < index; ++releasedUpTo_) {
            Slot& slot = slots_[releasedUpTo_];
            inUse_ -= std::exchange(slot.reserved, 0);
            vrel::Image unused;
            slot.image.swap(unused);
            slot.error = nullptr;
        }
        head_ = std::max(head_, index + 1);
        cellLead_ = cell - static_cast<int64_t>(index);
        changed_.notify_all();
        changed_.wait(lock, [&] { return slots_[index].state == Slot::State::Ready; });
        image.swap(slots_[index].image);
        error = std::exchange(slots_[index].error, nullptr);
    }
    if (error) std::rethrow_exception(error);
    if (!plan_.suits(image, cell)) {
        vrel::Image again;
        preparePicture(entry.path, entry.kind, settings_, plan_, colours_, again, {}, cell);
        image.swap(again);
    }
}

uint64_t DecodeAhead::mostReserved() {
    std::lock_guard<std::mutex> lock(mutex_);
    return mostInUse_;
}

}  // namespace app
