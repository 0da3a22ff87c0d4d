#include "loaders/plugin_thread.h"

#include <exception>
#include <future>

#include "loaders/spi_loader_set.h"

namespace vrel {

PluginThread::PluginThread(std::vector<std::string> folders)
    : folders_(std::move(folders)), thread_([this] { serve(); }) {}

PluginThread::~PluginThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    wakeUp_.notify_one();
    thread_.join();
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
    std::promise<void> done;
    std::future<void> result = done.get_future();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.emplace_back([&] {
            try {
                if (!set_) set_ = std::make_unique<ImageLoaderSPIAll>(folders_);
                work(*set_);
                done.set_value();
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        });
    }
    wakeUp_.notify_one();
    result.get();
}

namespace {

// Lends the caller's stream and size to the set for one call on its thread.
template <class Result, class Operation>
Result onThread(PluginThread& thread, DataReadStream* stream, PixelSize sufficientSize, Operation operation) {
    Result result{};
    thread.run([&](ImageLoaderSPIAll& set) {
        set.stream = stream;
        set.sufficientSize = sufficientSize;
        try {
            result = operation(set);
        } catch (...) {
            set.stream = nullptr;
            set.sufficientSize = {};
            throw;
        }
        set.stream = nullptr;
        set.sufficientSize = {};
    });
    return result;
}

}  // namespace

void ImageLoaderSPIThread::decode(Image& image) {
    onThread<bool>(thread_, stream, sufficientSize, [&](ImageLoaderSPIAll& set) {
        set.decode(image);
        return true;
    });
}

ImageInfo ImageLoaderSPIThread::readInfo() {
    return onThread<ImageInfo>(thread_, stream, sufficientSize, [](ImageLoaderSPIAll& set) { return set.readInfo(); });
}

}  // namespace vrel
