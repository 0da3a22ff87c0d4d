/*
 * Checks how selectLoader turns a picture kind and the decode switches into a loader, comparing
 * dynamic types with typeid and identities by address. A known kind whose switch is on gets its
 * own decoder, and everything else goes to the plug-in loader. The loaders come back as references
 * to objects that a thread keeps getting again, so state set on one, such as its stream, is still
 * there for the next user on that thread.
 */
#include "loaders/loader_selection.h"

#include <gtest/gtest.h>

#include <thread>
#include <typeinfo>

#include "image/image.h"
#include "loaders/bmp_loader.h"
#include "loaders/gif_loader.h"
#include "loaders/jpeg_loader.h"
#include "loaders/png_loader.h"
#include "loaders/plugin_thread.h"
#include "loaders/decode_switches.h"
#include "support/error_assert.h"
#include "vrel/error.h"
#include "vrel/stream.h"

namespace {

using vrel::DecodeSwitches;
using vrel::ImageLoader;

// The values fill the struct by position, so this order has to match its members; four bools in
// the wrong order would still compile.
DecodeSwitches withFlags(bool bmp, bool png, bool jpeg, bool gif) { return {bmp, png, jpeg, gif}; }

struct SelectCase {
    const char* name;
    int32_t kind;
    // A reference is enough, since the object typeid yields lives until the program ends.
    const std::type_info& whenOn;
};

TEST(LoaderSelectionTest, KindAndFlagChooseTheLoader) {
    const SelectCase cases[] = {
        {"BMP", vrel::KindBmp, typeid(vrel::ImageLoaderBMP)},
        {"PNG", vrel::KindPng, typeid(vrel::ImageLoaderPNG)},
        {"JPEG", vrel::KindJpeg, typeid(vrel::ImageLoaderJPEG)},
        {"GIF", vrel::KindGif, typeid(vrel::ImageLoaderGIF)},
        {"other", vrel::KindOther, typeid(vrel::ImageLoaderSPIThread)},
        {"kind 9", 9, typeid(vrel::ImageLoaderSPIThread)},
        {"negative kind", -1, typeid(vrel::ImageLoaderSPIThread)},
    };
    const DecodeSwitches allOn = withFlags(true, true, true, true);
    const DecodeSwitches allOff = withFlags(false, false, false, false);
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Bound to the base class reference first; typeid on it then gives the type of the actual
        // object, because ImageLoader has virtual functions.
        ImageLoader& on = vrel::selectLoader(allOn, c.kind);
        ImageLoader& off = vrel::selectLoader(allOff, c.kind);
        EXPECT_EQ(typeid(on), c.whenOn);
        EXPECT_EQ(typeid(off), typeid(vrel::ImageLoaderSPIThread));
    }
}

TEST(LoaderSelectionTest, EachFlagSwitchesOnlyItsKind) {
    // Only the JPEG decoder is off.
    const DecodeSwitches settings = withFlags(true, true, false, true);
    EXPECT_EQ(typeid(vrel::selectLoader(settings, vrel::KindJpeg)), typeid(vrel::ImageLoaderSPIThread));
    EXPECT_EQ(typeid(vrel::selectLoader(settings, vrel::KindBmp)), typeid(vrel::ImageLoaderBMP));
    EXPECT_EQ(typeid(vrel::selectLoader(settings, vrel::KindGif)), typeid(vrel::ImageLoaderGIF));
}

TEST(LoaderSelectionTest, LoadersAreBuiltOnceAndShared) {
    // Relies on the JPEG switch being on by default. Were it off, `jpeg` would be the plug-in
    // loader and the comparison after switching it on would fail.
    DecodeSwitches settings;
    ImageLoader& jpeg = vrel::selectLoader(settings, vrel::KindJpeg);
    ImageLoader& plugins = vrel::selectLoader(settings, vrel::KindOther);
    settings.jpeg = false;
    // Switching a kind off leads to the very object that serves KindOther, not to a second plug-in
    // loader.
    EXPECT_EQ(&vrel::selectLoader(settings, vrel::KindJpeg), &plugins);
    settings.jpeg = true;
    // Switching it back on finds the earlier decoder again instead of building a new one.
    EXPECT_EQ(&vrel::selectLoader(settings, vrel::KindJpeg), &jpeg);
    EXPECT_EQ(&vrel::selectLoader(settings, vrel::KindOther), &plugins);
}

TEST(LoaderSelectionTest, DataNoModuleAcceptsIsNoPluginCanDecode) {
    ImageLoader& plugins = vrel::selectLoader(DecodeSwitches{}, vrel::KindOther);
    const char bytes[] = "not a picture of any kind, padded to be long enough for any module's check";
    vrel::MemoryReadStream stream(bytes, sizeof bytes);
    plugins.stream = &stream;
    vrel::Image image;
    EXPECT_VREL_ERROR(plugins.decode(image), vrel::ImageError, vrel::ImageError::NoPluginCanDecode,
                      "展開可能なプラグインがありません。");
    // Takes back the pointer to the local stream, because the loader outlives this test and is
    // handed out again on this thread. It also sets up the next check, where a call without a
    // stream must fail as InvalidStream.
    plugins.stream = nullptr;
    EXPECT_VREL_ERROR(plugins.readInfo(), vrel::StreamError, vrel::StreamError::InvalidStream,
                      "無効なストリームを使用しました。。");
}

}  // namespace

namespace {

// Decoders keep per-call state: a thread never shares another's.
TEST(LoaderSelectionTest, EachThreadHasLoadersOfItsOwn) {
    const DecodeSwitches settings;
    ImageLoader* mainJpeg = &vrel::selectLoader(settings, vrel::KindJpeg);
    ImageLoader* mainPlugins = &vrel::selectLoader(settings, vrel::KindOther);
    // Written by the other thread and read here only after join, so no lock is needed. By then
    // that thread has ended, so the pointers are compared but not followed.
    ImageLoader* otherJpeg = nullptr;
    ImageLoader* otherPlugins = nullptr;
    std::thread([&] {
        otherJpeg = &vrel::selectLoader(settings, vrel::KindJpeg);
        otherPlugins = &vrel::selectLoader(settings, vrel::KindOther);
        EXPECT_EQ(&vrel::selectLoader(settings, vrel::KindJpeg), otherJpeg);
    }).join();
    EXPECT_NE(otherJpeg, mainJpeg);
    EXPECT_NE(otherPlugins, mainPlugins);
    // The other thread's calls must not have replaced the loader this thread already had.
    EXPECT_EQ(&vrel::selectLoader(settings, vrel::KindJpeg), mainJpeg);
}

}  // namespace
