/*
 * Runs a decode or an info read on the built-in loader and, if that refuses the picture as
 * unsupported, once more on the plug-in set from the same stream position. The overloads taking
 * switches pick both loaders from the calling thread's set and hand them to the overloads taking
 * loaders, which pass their operation to withFallback. Each attempt lends the stream and request
 * to its loader, and that loan has ended before an error is examined.
 */
#include "loaders/loader_fallback.h"

#include "image/image.h"
#include "loaders/loader_selection.h"
#include "vrel/error.h"
#include "vrel/stream.h"

namespace vrel {

namespace {

// Lends the stream to a shared loader for one call and takes it back however
// the call ends, so the loader never keeps a pointer to a closed stream.
class Lent {
public:
    Lent(ImageLoader& loader, DataReadStream& stream, const DecodeRequest& request) : loader_(loader) {
        loader_.stream = &stream;
        loader_.request = request;
    }
    ~Lent() {
        loader_.stream = nullptr;
        loader_.request = {};
    }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;

private:
    ImageLoader& loader_;
};

template <class Result, class Operation>
Result withFallback(ImageLoader& builtIn, ImageLoader& plugins, DataReadStream& stream, const DecodeRequest& request,
                    Operation operation) {
    // Both are the same object when the kind has no built-in decoder or its switch is off. A
    // second attempt would only repeat the first, so its error goes straight out.
    if (&builtIn == &plugins) {
        Lent lent(plugins, stream, request);
        return operation(plugins, false);
    }
    const uint32_t start = stream.tell();
    try {
        Lent lent(builtIn, stream, request);
        return operation(builtIn, false);
    } catch (const ImageError& refusal) {
        if (!isUnsupportedPicture(refusal)) throw;
        // Unwinding has already ended the first loan here. The refused attempt may have moved the
        // stream, so it goes back to where that attempt began.
        stream.seek(static_cast<int32_t>(start), SeekOrigin::Begin);
        try {
            Lent lent(plugins, stream, request);
            return operation(plugins, true);
        } catch (const ImageError& error) {
            // Said of a picture the built-in decoder knows: its reason is the better one.
            if (error.code == ImageError::NoPluginCanDecode) throw refusal;
            throw;
        }
    }
}

}  // namespace

bool isUnsupportedPicture(const Error& error) {
    const auto* image = dynamic_cast<const ImageError*>(&error);
    // An error of another class makes the cast give null and so does not count as unsupported.
    return image && (image->code == ImageError::Unsupported || image->code == ImageError::UnsupportedDepth);
}

void decodeWithFallback(ImageLoader& builtIn, ImageLoader& plugins, DataReadStream& stream, Image& image,
                        const DecodeRequest& request) {
    withFallback<void>(builtIn, plugins, stream, request, [&](ImageLoader& loader, bool again) {
        if (again) {
            // Nothing of the refused attempt reaches the modules' picture.
            Image fresh;
            image.swap(fresh);
        }
        loader.decode(image);
    });
}

ImageInfo readInfoWithFallback(ImageLoader& builtIn, ImageLoader& plugins, DataReadStream& stream) {
    // The result is returned by value, so a second attempt has nothing to clear.
    return withFallback<ImageInfo>(builtIn, plugins, stream, DecodeRequest{},
                                   [](ImageLoader& loader, bool) { return loader.readInfo(); });
}

void decodeWithFallback(const DecodeSwitches& switches, int32_t kind, DataReadStream& stream, Image& image,
                        const DecodeRequest& request) {
    decodeWithFallback(selectLoader(switches, kind), selectLoader(switches, KindOther), stream, image, request);
}

ImageInfo readInfoWithFallback(const DecodeSwitches& switches, int32_t kind, DataReadStream& stream) {
    return readInfoWithFallback(selectLoader(switches, kind), selectLoader(switches, KindOther), stream);
}

}  // namespace vrel
