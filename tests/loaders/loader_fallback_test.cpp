/*
 * Two scripted loaders stand in for the built-in decoder and the plug-ins, to check which of them
 * decodeWithFallback and readInfoWithFallback ask, where in the stream each starts, and which
 * error reaches the caller. A table of cases gives each loader's failure and the expected outcome.
 * runCase prepares both loaders and a stream, runs the operation passed to it and compares the
 * result with the table row. Decoding and info reading share the table, so both are held to the
 * same order. The built-in loader delivers 1 and the plug-ins 2, so the value that comes back
 * tells who answered.
 */
#include "loaders/loader_fallback.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/error_assert.h"
#include "vrel/error.h"
#include "vrel/stream.h"

namespace {

using vrel::Image;
using vrel::ImageError;
using vrel::ImageInfo;
using vrel::ImageLoader;
using vrel::MemoryReadStream;
using vrel::StreamError;

// A loader whose every call reads one byte (so a second reader must seek
// back), notes where it began, and then does what it was told: fail with
// the error it holds, or succeed with a 1x1 picture whose blue is `colour`.
class ScriptedLoader : public ImageLoader {
public:
    // Left empty, the loader succeeds; otherwise it is expected to throw, since both methods carry
    // on if it returns.
    std::function<void()> failure;
    uint8_t colour = 0;
    // One entry per call, so its length tells how often the loader was asked as well as where the
    // stream stood.
    std::vector<uint32_t> startedAt;
    // Copies taken during the call, because runCase expects `request` itself to be back at its
    // defaults afterwards.
    std::vector<vrel::DecodeRequest> requests;
    bool imageWasEmpty = true;

    void decode(Image& image) override {
        begin();
        // Must be noted before createRgb24, which gives the image content of its own.
        imageWasEmpty = image.header == nullptr;
        // What a decoder leaves when it stops half-way.
        image.createRgb24(2, 2);
        if (failure) failure();
        image.createRgb24(1, 1);
        image.row(0)[0] = colour;
    }
    ImageInfo readInfo() override {
        begin();
        if (failure) failure();
        // The colour travels in the bit count, so an info result can be compared in runCase just
        // like a pixel.
        return ImageInfo{1, 1, colour};
    }

private:
    void begin() {
        // The position is taken before the read below moves it. After a built-in call that began
        // at 3 the stream stands at 4, so plug-ins started without a seek back would note 4.
        startedAt.push_back(checkedStream().tell());
        requests.push_back(request);
        uint8_t byte = 0;
        stream->read(&byte, 1);
    }
};

// The arguments are captured by value because the returned function outlives this call; each run
// throws a newly built error.
template <class Error, class... Arguments>
std::function<void()> throwing(Arguments... arguments) {
    return [=] { throw Error(arguments...); };
}

// The error fields are compared only when the operation throws, so rows that deliver a picture
// leave them at their defaults.
struct FallbackCase {
    const char* name;
    std::function<void()> builtInFailure;
    std::function<void()> pluginFailure;
    bool pluginsAsked;
    // 1 stands for the built-in loader and 2 for the plug-ins; nullopt means that an error is
    // expected.
    std::optional<uint8_t> colour;  // of the picture delivered, when there is one
    int32_t errorCategory = 0;
    int32_t errorCode = 0;
    const char* message = "";
};

// Only the two unsupported codes lead on to the plug-ins. If these then answer NoPluginCanDecode,
// the first error is expected back, still with its depth of 16; another plug-in error, such as
// TooLarge, takes its place.
std::vector<FallbackCase> fallbackCases() {
    // clang-format off
    return {
        {"built-in decoder reads the file", nullptr, nullptr, false, 1},
        {"unsupported picture goes to the modules", throwing<ImageError>(ImageError::Unsupported), nullptr, true, 2},
        {"unsupported depth goes to the modules", throwing<ImageError>(ImageError::UnsupportedDepth, 16), nullptr,
         true, 2},
        {"no module accepts it: the built-in reason stands", throwing<ImageError>(ImageError::UnsupportedDepth, 16),
         throwing<ImageError>(ImageError::NoPluginCanDecode), true, std::nullopt, 4, ImageError::UnsupportedDepth,
         "非対応のイメージデータです(16bpp))"},
        {"a module's own failure is told", throwing<ImageError>(ImageError::Unsupported),
         throwing<ImageError>(ImageError::TooLarge), true, std::nullopt, 4, ImageError::TooLarge,
         "イメージが大きすぎるため展開できません。"},
        {"damaged data fails at once", throwing<ImageError>(ImageError::InvalidData), nullptr, false, std::nullopt, 4,
         ImageError::InvalidData, "イメージデータが正しくありません。"},
        {"a wrong size fails at once", throwing<ImageError>(ImageError::InvalidSize, 0, 5), nullptr, false,
         std::nullopt, 4, ImageError::InvalidSize, "イメージの大きさが正しくありません(0x5)"},
        {"a stream failure fails at once", throwing<StreamError>(StreamError::ReadFailed), nullptr, false,
         std::nullopt, 1, StreamError::ReadFailed, "ファイルの読み込みに失敗しました。\n\n"},
    };
    // clang-format on
}

// Runs one operation over a stream that starts 3 bytes into its data.
template <class Operation>
void runCase(const FallbackCase& c, Operation operation) {
    ScriptedLoader builtIn;
    ScriptedLoader plugins;
    builtIn.failure = c.builtInFailure;
    builtIn.colour = 1;
    plugins.failure = c.pluginFailure;
    plugins.colour = 2;
    // The content does not matter, since the scripted loaders ignore the byte they read; only the
    // position counts.
    const uint8_t bytes[16] = {};
    MemoryReadStream stream(bytes, sizeof bytes);
    // A start other than 0 tells a return to the caller's position apart from a plain rewind.
    stream.seek(3, vrel::SeekOrigin::Begin);

    // Stays empty when the operation throws. The comparison after the catch therefore notices both
    // a picture where an error was due and an error where a picture was due.
    std::optional<uint8_t> colour;
    try {
        colour = operation(builtIn, plugins, stream);
    } catch (const vrel::Error& error) {
        EXPECT_EQ(error.category, c.errorCategory);
        EXPECT_EQ(error.code, c.errorCode);
        EXPECT_EQ(error.message, c.message);
    }
    EXPECT_EQ(colour, c.colour);
    // Exactly one entry: the built-in loader is asked once in every case, from the caller's
    // position.
    EXPECT_EQ(builtIn.startedAt, std::vector<uint32_t>{3});
    EXPECT_EQ(plugins.startedAt, c.pluginsAsked ? std::vector<uint32_t>{3} : std::vector<uint32_t>{});
    // Stream and request are lent for one call only. These checks run after a success and after a
    // throw, so the loaders must be reset on both ways out.
    EXPECT_EQ(builtIn.stream, nullptr);
    EXPECT_EQ(plugins.stream, nullptr);
    EXPECT_EQ(builtIn.request.sufficientSize, vrel::PixelSize{});
    EXPECT_FALSE(builtIn.request.quarterTurn);
    EXPECT_EQ(plugins.request.sufficientSize, vrel::PixelSize{});
    EXPECT_FALSE(plugins.request.quarterTurn);
}

TEST(LoaderFallback, DecodeOffersTheModulesOnlyWhatTheBuiltInDecoderDoesNotSupport) {
    for (const FallbackCase& c : fallbackCases()) {
        SCOPED_TRACE(c.name);
        runCase(c, [](ScriptedLoader& builtIn, ScriptedLoader& plugins, MemoryReadStream& stream) {
            Image image;
            // The size and the quarter turn differ from the defaults, otherwise the reset checks
            // in runCase would have nothing to detect.
            vrel::decodeWithFallback(builtIn, plugins, stream, image, {{300, 200}, true, std::nullopt});
            // Reached only when a picture was delivered; an error leaves the lambda at the call
            // above.
            for (const vrel::DecodeRequest& request : builtIn.requests) {
                EXPECT_EQ(request.sufficientSize, (vrel::PixelSize{300, 200}));
                EXPECT_TRUE(request.quarterTurn);
            }
            // The modules start from an empty image, not from the half-built one.
            if (!plugins.startedAt.empty()) {
                for (const vrel::DecodeRequest& request : plugins.requests)
                    EXPECT_EQ(request.sufficientSize, (vrel::PixelSize{300, 200}));
                EXPECT_TRUE(plugins.imageWasEmpty);
            }
            // Width 1 belongs to the finished picture; the half-built one is 2 wide.
            EXPECT_EQ(image.width(), 1);
            return image.row(0)[0];
        });
    }
}

TEST(LoaderFallback, ReadInfoTakesTheSameOrder) {
    for (const FallbackCase& c : fallbackCases()) {
        SCOPED_TRACE(c.name);
        runCase(c, [](ScriptedLoader& builtIn, ScriptedLoader& plugins, MemoryReadStream& stream) {
            return static_cast<uint8_t>(vrel::readInfoWithFallback(builtIn, plugins, stream).bitCount);
        });
    }
}

TEST(LoaderFallback, ThePlugInSetAsTheChosenLoaderIsAskedOnce) {
    // The same object is passed as both loaders, so a fallback that did not notice this would ask
    // it a second time after the unsupported error.
    ScriptedLoader plugins;
    plugins.failure = throwing<ImageError>(ImageError::Unsupported);
    const uint8_t bytes[4] = {};
    MemoryReadStream stream(bytes, sizeof bytes);
    Image image;
    EXPECT_VREL_ERROR(vrel::decodeWithFallback(plugins, plugins, stream, image), ImageError, ImageError::Unsupported,
                      "非対応のイメージデータです。");
    EXPECT_VREL_ERROR(vrel::readInfoWithFallback(plugins, plugins, stream), ImageError, ImageError::Unsupported,
                      "非対応のイメージデータです。");
    // One entry for each of the two calls. The first starts at 0 and reads a byte, and the second
    // goes on at 1 because nothing seeks back when there is no second loader to try.
    EXPECT_EQ(plugins.startedAt, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(plugins.stream, nullptr);
}

TEST(LoaderFallback, OnlyUnsupportedKindsOfPictureCount) {
    EXPECT_TRUE(vrel::isUnsupportedPicture(ImageError(ImageError::Unsupported)));
    EXPECT_TRUE(vrel::isUnsupportedPicture(ImageError(ImageError::UnsupportedDepth, 4)));
    EXPECT_FALSE(vrel::isUnsupportedPicture(ImageError(ImageError::InvalidData)));
    EXPECT_FALSE(vrel::isUnsupportedPicture(ImageError(ImageError::NoPluginCanDecode)));
    EXPECT_FALSE(vrel::isUnsupportedPicture(StreamError(StreamError::IoError)));
    // The wording plays no part: a plain Error does not count, even with a message that speaks of
    // unsupported data.
    EXPECT_FALSE(vrel::isUnsupportedPicture(vrel::Error("非対応")));
}

}  // namespace
