#include "vrel/termination.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "vrel/private_temporary_folder.h"
#include "vrel/temporary_file.h"

namespace vrel {

namespace {

// Every signal whose default action ends the process, but for the faults
// below and SIGKILL; the real-time ones follow, their numbers known only at
// run time.
// clang-format off
constexpr int endingSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
                                 SIGUSR2, SIGXCPU,   SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP, SIGSTKFLT,
                                 SIGPWR,  SIGIO};
// clang-format on

template <class Each>
void forEachEndingSignal(Each each) {
    for (int signalNumber : endingSignals) each(signalNumber);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) each(signalNumber);
}

// The address sanitizer reports faults itself; its report is worth more
// than a removed temporary.
#if defined(__SANITIZE_ADDRESS__)
constexpr int faultSignals[] = {SIGABRT};
#else
constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE};
#endif

std::atomic<int> wakeDescriptor{-1};
std::atomic<bool> endAsked{false};

bool mayBeDeferred(int signalNumber) {
    return signalNumber == SIGINT || signalNumber == SIGTERM || signalNumber == SIGHUP;
}

extern "C" void onTerminatingSignal(int signalNumber) {
    const int descriptor = wakeDescriptor.load();
    if (descriptor >= 0 && mayBeDeferred(signalNumber) && !endAsked.exchange(true)) {
        const int savedErrno = errno;
        const auto byte = static_cast<unsigned char>(signalNumber);
        if (::write(descriptor, &byte, 1) == 1) {
            errno = savedErrno;
            return;
        }
    }
    endWithSignal(signalNumber);
}

extern "C" void removeTemporariesAtExit() { removeTemporaries(); }

void install(int signalNumber, const struct sigaction& action) {
    struct sigaction previous {};
    if (::sigaction(signalNumber, nullptr, &previous) != 0) return;
    if (previous.sa_handler == SIG_IGN) return;
    ::sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void removeTemporaries() noexcept {
    removeTemporaryFiles();
    removePrivateTemporaryFolder();
}

void endWithSignal(int signalNumber) noexcept {
    removeTemporaries();
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
    // Inside its own handler the signal is blocked: let it through now.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + signalNumber);
}

void installTerminationHandlers() {
    struct sigaction action {};
    action.sa_handler = &onTerminatingSignal;
    // A signal the window takes in its own time must not fail a read or write under way.
    action.sa_flags = SA_RESTART;
    // One ending at a time: the other signals wait until the first has ended the process.
    sigemptyset(&action.sa_mask);
    forEachEndingSignal([&](int signalNumber) { sigaddset(&action.sa_mask, signalNumber); });
    forEachEndingSignal([&](int signalNumber) { install(signalNumber, action); });
    for (int signalNumber : faultSignals) install(signalNumber, action);
    ::signal(SIGXFSZ, SIG_IGN);
    ::atexit(&removeTemporariesAtExit);
}

void deferTerminationTo(int descriptor) {
    endAsked.store(false);
    wakeDescriptor.store(descriptor);
}

}  // namespace vrel
