#pragma once

#include <cstddef>
#include <functional>

namespace app {

// Calls work(index) once for every index below `count`, on up to `threads`
// threads (the calling thread among them), in no particular order. Each
// thread decodes with loaders of its own. What a call throws first is
// rethrown here, once every thread has stopped.
void forEachInParallel(size_t count, size_t threads, const std::function<void(size_t)>& work);

}  // namespace app
