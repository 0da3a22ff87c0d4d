#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loaders/image_loader.h"

namespace vrel {

class ImageLoaderSPIAll;

// The thread that every call into the plug-in modules is made on. The
// module interface cannot say whether a module may be entered twice at once,
// or from another thread than the one that loaded it, so the modules are
// loaded, called and unloaded on this one thread, one call at a time, while
// the caller waits. The thread starts and the set is loaded on the first
// call that needs them; a start or a load that fails is tried again by the
// next call.
class PluginThread {
public:
    explicit PluginThread(std::vector<std::string> folders);
    // Unloads the modules on their thread, then ends it.
    ~PluginThread();
    PluginThread(const PluginThread&) = delete;
    PluginThread& operator=(const PluginThread&) = delete;

    // The process's plug-in thread, over pluginFolders().
    static PluginThread& shared();

    // Runs `work` on the thread with the plug-in set; whatever it throws
    // reaches the caller unchanged.
    void run(const std::function<void(ImageLoaderSPIAll&)>& work);

    // Whether every module found says it may be entered from several threads
    // at once: callers then use modules of their own on their own threads.
    // Asked of the set once; a set that could not be loaded says no.
    bool modulesThreadSafe();
    const std::vector<std::string>& folders() const { return folders_; }

private:
    void serve();

    const std::vector<std::string> folders_;
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    std::condition_variable callDone_;
    std::deque<std::function<void()>> calls_;
    bool ending_ = false;
    std::once_flag threadSafeAsked_;
    bool threadSafe_ = false;
    // Touched on the thread only.
    std::unique_ptr<ImageLoaderSPIAll> set_;
    std::jthread thread_;
};

// One caller's plug-in loader: its stream and request are its own, its calls
// run on a PluginThread, or, when every module may be entered from several
// threads, on the caller's thread with modules of that thread's own. Every
// thread that decodes holds one.
class ImageLoaderSPIThread : public ImageLoader {
public:
    explicit ImageLoaderSPIThread(PluginThread& thread);
    ~ImageLoaderSPIThread() override;

    void decode(Image& image) override;
    ImageInfo readInfo() override;

private:
    template <class Result, class Operation>
    Result call(Operation operation);

    PluginThread& thread_;
    // This thread's own modules, loaded by its first call that may use them.
    std::unique_ptr<ImageLoaderSPIAll> own_;
};

}  // namespace vrel
