/*
 * Turns a budget overrun into an exception; exactly memoryBudget bytes still pass.
 */
#include "loaders/memory_budget.h"

#include "vrel/error.h"

namespace vrel {

void checkMemoryBudget(uint64_t bytes) {
    if (!withinMemoryBudget(bytes)) throw ImageError(ImageError::TooLarge);
}

}  // namespace vrel
