#include "loaders/plugin_thread.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "loaders/spi_loader.h"
#include "loaders/spi_loader_set.h"
#include "vrel/error.h"

namespace vrel {

PluginThread::PluginThread(std::vector<std::string> folders) : folders_(std::move(folders)) {}

PluginThread::~PluginThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    wakeUp_.notify_one();
    // Joined as it goes; its set is unloaded on it.
    thread_ = std::jthread();
}

PluginThread& PluginThread::shared() {
    static PluginThread thread(pluginFolders());
    return thread;
}

void PluginThread::serve() {
    for (;;) {
        std::function<void()> call;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wakeUp_.wait(lock, [this] { return ending_ || !calls_.empty(); });
            if (calls_.empty()) break;
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        call();
    }
    set_.reset();
}

void PluginThread::run(const std::function<void(ImageLoaderSPIAll&)>& work) {
    // The call's outcome, handed back under mutex_.
    bool finished = false;
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Started by the first call, and again by a later one when a process
        // limit let none start: until then a module's picture fails alone.
        if (!thread_.joinable()) {
            try {
                thread_ = std::jthread([this] { serve(); });
            } catch (const std::system_error& failure) {
                throw Error(Message(MessageId::Generic, {}, failure.what()));
            }
        }
        calls_.emplace_back([&] {
            std::exception_ptr thrown;
            try {
                if (!set_) set_ = std::make_unique<ImageLoaderSPIAll>(folders_);
                work(*set_);
            } catch (...) {
                thrown = std::current_exception();
            }
            {
                // Moved, not copied: the caller, which rethrows it, holds its
                // last reference and frees it.
                std::lock_guard<std::mutex> lock(mutex_);
                error = std::move(thrown);
                finished = true;
            }
            callDone_.notify_all();
        });
    }
    wakeUp_.notify_one();
    std::unique_lock<std::mutex> lock(mutex_);
    callDone_.wait(lock, [&] { return finished; });
    if (error) {
        std::exception_ptr raised = std::move(error);
        lock.unlock();
        std::rethrow_exception(raised);
    }
}

namespace {

// Lends the caller's stream and request to the set for one operation, and
// takes them back however it ends.
template <class Operation>
auto lentTo(ImageLoaderSPIAll& set, DataReadStream* stream, const DecodeRequest& request, Operation operation) {
    struct Lent {
        ImageLoaderSPIAll& set;
        ~Lent() {
            set.stream = nullptr;
            set.request = {};
        }
    } lent{set};
    set.stream = stream;
    set.request = request;
    return operation(set);
}

// The same, for one call on the plug-in thread.
template <class Result, class Operation>
Result onThread(PluginThread& thread, DataReadStream* stream, const DecodeRequest& request, Operation operation) {
    Result result{};
    thread.run([&](ImageLoaderSPIAll& set) { result = lentTo(set, stream, request, operation); });
    return result;
}

}  // namespace

bool PluginThread::modulesThreadSafe() {
    std::call_once(threadSafeAsked_, [this] {
        try {
            run([this](ImageLoaderSPIAll& set) {
                threadSafe_ =
                    !set.plugins.empty() && std::all_of(set.plugins.begin(), set.plugins.end(),
                                                        [](const auto& module) { return module->threadSafe; });
            });
        } catch (const Error&) {
            threadSafe_ = false;
        }
    });
    return threadSafe_;
}

ImageLoaderSPIThread::ImageLoaderSPIThread(PluginThread& thread) : thread_(thread) {}

ImageLoaderSPIThread::~ImageLoaderSPIThread() = default;

template <class Result, class Operation>
Result ImageLoaderSPIThread::call(Operation operation) {
    if (!thread_.modulesThreadSafe()) return onThread<Result>(thread_, stream, request, operation);
    if (!own_) own_ = std::make_unique<ImageLoaderSPIAll>(thread_.folders());
    return lentTo(*own_, stream, request, operation);
}

void ImageLoaderSPIThread::decode(Image& image) {
    call<bool>([&](ImageLoaderSPIAll& set) {
        set.decode(image);
        return true;
    });
}

ImageInfo ImageLoaderSPIThread::readInfo() {
    return call<ImageInfo>([](ImageLoaderSPIAll& set) { return set.readInfo(); });
}

}  // namespace vrel
