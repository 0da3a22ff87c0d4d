/*
 * Selects from a thread-local loader set, so no lock is needed and the references end with their
 * thread.
 */
#include "loaders/loader_selection.h"

#include "loaders/loader_set.h"

namespace vrel {

LoaderSet& threadLoaders() {
    thread_local LoaderSet loaders;
    return loaders;
}

ImageLoader& selectLoader(const DecodeSwitches& switches, int32_t kind) {
    return threadLoaders().select(switches, kind);
}

}  // namespace vrel
