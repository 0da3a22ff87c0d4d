#include "app/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace app {

void forEachInParallel(size_t count, size_t threads, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::exception_ptr error;
    auto run = [&] {
        for (size_t index; !failed && (index = next++) < count;) {
            try {
                work(index);
            } catch (...) {
                std::lock_guard<std::mutex> lock(errorMutex);
                if (!error) error = std::current_exception();
                failed = true;
            }
        }
    };
    // Joined when they go, whatever ends this call.
    std::vector<std::jthread> helpers;
    const size_t helperCount = std::min(threads, count) > 1 ? std::min(threads, count) - 1 : 0;
    // Under a process limit fewer helpers start, down to none: this thread does the rest.
    try {
        for (size_t i = 0; i < helperCount; ++i) helpers.emplace_back(run);
    } catch (const std::system_error&) {
    }
    run();
    helpers.clear();
    if (error) std::rethrow_exception(error);
}

}  // namespace app
