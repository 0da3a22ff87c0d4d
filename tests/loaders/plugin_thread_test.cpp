/*
 * Exercises PluginThread, whose run hands a callable the set of plug-in modules, and
 * ImageLoaderSPIThread, the loader that works through it. Work given to run is carried out on one
 * thread, one call at a time, and run returns or throws only when that work is done. The tests
 * rely on this when their callables write to local variables. Most use an empty module list, since
 * the threading can be checked without modules.
 */
#include "loaders/plugin_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "image/image.h"
#include "loaders/spi_loader_set.h"
#include "support/error_assert.h"
#include "support/temp_dir.h"
#include "vrel/error.h"
#include "vrel/stream.h"

namespace {

// Modules may not be reentrant, nor callable from another thread than the
// one that loaded them: callers on many threads meet on one, one at a time.
TEST(PluginThreadTest, CallsFromManyThreadsRunOnOneThreadOneAtATime) {
    vrel::PluginThread pluginThread({});
    // Counts the calls in progress; mostInside keeps the highest count seen, which stays 1 as long
    // as no two calls overlap.
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::vector<std::thread::id> seen;  // written on the plug-in thread only
    std::vector<std::thread> callers;
    for (int caller = 0; caller < 4; ++caller) {
        callers.emplace_back([&] {
            for (int call = 0; call < 25; ++call) {
                pluginThread.run([&](vrel::ImageLoaderSPIAll&) {
                    const int now = ++inside;
                    mostInside = std::max(mostInside.load(), now);
                    seen.push_back(std::this_thread::get_id());
                    // Gives the other callers a chance to run while this call is still counted, so
                    // that an overlap would show.
                    std::this_thread::yield();
                    --inside;
                });
            }
        });
    }
    // All callers must have ended before the results are read, and before the locals they hold by
    // reference go away.
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(mostInside.load(), 1);
    // 4 callers with 25 calls each; none may be lost.
    ASSERT_EQ(seen.size(), 100u);
    EXPECT_EQ(std::set<std::thread::id>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_NE(seen.front(), std::this_thread::get_id());
}

TEST(PluginThreadTest, WhatACallThrowsReachesTheCaller) {
    vrel::PluginThread pluginThread({});
    EXPECT_VREL_ERROR(
        pluginThread.run([](vrel::ImageLoaderSPIAll&) { throw vrel::ImageError(vrel::ImageError::Unsupported); }),
        vrel::ImageError, vrel::ImageError::Unsupported, "非対応のイメージデータです。");
    // The thread goes on serving.
    bool ran = false;
    // `ran` turns true only if the callable ran and found the set without modules, as the empty
    // list asks for.
    pluginThread.run([&](vrel::ImageLoaderSPIAll& set) { ran = set.plugins.empty(); });
    EXPECT_TRUE(ran);
}

// Each caller's loader lends its own stream to the set for its call only.
TEST(PluginThreadTest, LoadersOfSeveralThreadsKeepTheirOwnStreams) {
    vrel::PluginThread pluginThread({});
    const char bytes[] = "not a picture of any kind, padded to be long enough for any module's check";
    std::vector<std::thread> callers;
    std::atomic<int> refused{0};
    for (int caller = 0; caller < 3; ++caller) {
        callers.emplace_back([&] {
            // Loader and stream belong to this caller alone; only the PluginThread behind them is
            // shared.
            vrel::ImageLoaderSPIThread loader(pluginThread);
            vrel::MemoryReadStream stream(bytes, sizeof bytes);
            loader.stream = &stream;
            for (int call = 0; call < 10; ++call) {
                vrel::Image image;
                try {
                    loader.decode(image);
                } catch (const vrel::ImageError& error) {
                    // Other image errors are swallowed here but leave the count short of 30, so
                    // the check after the join still reveals them.
                    if (error.code == vrel::ImageError::NoPluginCanDecode) ++refused;
                }
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(refused.load(), 30);
    // The set is looked at from inside run, on the thread that uses it. A stream left behind would
    // point to a caller's local that is gone.
    pluginThread.run([](vrel::ImageLoaderSPIAll& set) { EXPECT_EQ(set.stream, nullptr); });
    vrel::ImageLoaderSPIThread withoutStream(pluginThread);
    EXPECT_VREL_ERROR(withoutStream.readInfo(), vrel::StreamError, vrel::StreamError::InvalidStream,
                      "無効なストリームを使用しました。。");
}

// Modules that say they may be entered from several threads are: each
// caller decodes with modules of its own, on its own thread, at once.
TEST(PluginThreadTest, ThreadSafeModulesAreCalledOnTheCallersThreads) {
    EXPECT_FALSE(vrel::PluginThread({}).modulesThreadSafe()) << "no modules, nothing to call";
    vrel::PluginThread shipped({VELLOQUIN_BIN_DIR});
    bool found = false;
    shipped.run([&](vrel::ImageLoaderSPIAll& set) { found = !set.plugins.empty(); });
    // Has to come before the thread-safety check, because a set without modules reports false
    // there.
    if (!found) GTEST_SKIP() << "the shipped modules are not built here";
    EXPECT_TRUE(shipped.modulesThreadSafe());
    // Loaded once, before the threads start; they only read it, each through streams of its own.
    const std::vector<unsigned char> tiff = testsupport::readFile(VELLOQUIN_TEST_DATA "/../../samples/stripes.tif");
    std::vector<std::thread> callers;
    std::atomic<int> read{0};
    for (int caller = 0; caller < 3; ++caller) {
        callers.emplace_back([&] {
            vrel::ImageLoaderSPIThread loader(shipped);
            for (int call = 0; call < 5; ++call) {
                vrel::MemoryReadStream stream(tiff.data(), static_cast<uint32_t>(tiff.size()));
                // Set again in every round, because the stream of the round before has been
                // destroyed while the loader lives on.
                loader.stream = &stream;
                if (loader.readInfo().width > 0) ++read;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    // 3 callers with 5 reads each, every one of which must report a width above 0.
    EXPECT_EQ(read.load(), 15);
}

}  // namespace
