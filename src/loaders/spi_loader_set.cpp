/*
 * Loads the plug-in modules found in a list of folders and lets the first one that accepts a
 * picture handle it. The constructor fills the module list once; decoding and reading the header
 * both go through one template that rewinds the stream, hands it to a module and moves on if that
 * module refuses. The order of the list therefore decides which module wins when several could
 * read the same file.
 */
#include "loaders/spi_loader_set.h"

#include <optional>

#include "loaders/spi_loader.h"
#include "vrel/error.h"
#include "vrel/file.h"
#include "vrel/file_enumerator.h"
#include "vrel/path.h"
#include "vrel/stream.h"

namespace vrel {

ImageLoaderSPIAll::ImageLoaderSPIAll(const std::vector<std::string>& folders) { load(folders); }

void ImageLoaderSPIAll::load(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        if (folder.empty()) {
            continue;
        }
        FileEnumerator modules(folder, "*.spi", false);
        while (modules.hasNext()) {
            const std::optional<std::string> path = modules.next();
            // An empty result ends this folder only; the outer loop goes on with the next one.
            if (!path) {
                break;
            }
            try {
                plugins.push_back(std::make_unique<ImageLoaderSPI>(*path));
            } catch (const ImageError&) {
                // Not a usable module: left out without a word.
            }
        }
    }
}

// Defined here because destroying the modules needs their complete type, which the header only
// declares. Resetting in a loop unloads them in the order they were loaded.
ImageLoaderSPIAll::~ImageLoaderSPIAll() {
    for (auto& plugin : plugins) {
        plugin.reset();
    }
}

namespace {

// Offers the stream, from where it stands now, to each module in turn until
// one accepts it.
template <typename Result, typename Operation>
Result offerToModules(std::vector<std::unique_ptr<ImageLoaderSPI>>& plugins, DataReadStream& stream,
                      const DecodeRequest& request, Operation operation) {
    // The picture need not begin at byte 0: if it starts at 100 and a module reads on to 600
    // before refusing, the next one starts at 100 again.
    const uint32_t start = stream.tell();
    for (auto& plugin : plugins) {
        stream.seek(static_cast<int32_t>(start), SeekOrigin::Begin);
        plugin->stream = &stream;
        plugin->request = request;
        try {
            return operation(*plugin);
        } catch (const ImageError& error) {
            // Only a refusal passes the file on. Any other error comes from a module that did not
            // refuse it, so it reaches the caller instead of being replaced by the general one
            // below.
            if (error.code != ImageError::PluginMismatch) {
                throw;
            }
        }
    }
    // Also reached when no module was loaded at all.
    throw ImageError(ImageError::NoPluginCanDecode);
}

}  // namespace

void ImageLoaderSPIAll::decode(Image& image) {
    DataReadStream& stream = checkedStream();
    offerToModules<void>(plugins, stream, request, [&](ImageLoaderSPI& plugin) { plugin.decode(image); });
}

ImageInfo ImageLoaderSPIAll::readInfo() {
    DataReadStream& stream = checkedStream();
    // A default request replaces whatever an earlier decode left in the module.
    return offerToModules<ImageInfo>(plugins, stream, DecodeRequest{},
                                     [](ImageLoaderSPI& plugin) { return plugin.readInfo(); });
}

std::vector<std::string> pluginFolders() {
    std::string executableFolder;
    try {
        executableFolder = executableDir().fullPath();
    } catch (const FileError&) {
        // Without /proc the program cannot tell where it lies: no modules,
        // but the built-in decoders still read their formats.
        return {};
    }
    std::vector<std::string> folders{executableFolder};
    const std::string installed = executableFolder + "/" VELLOQUIN_PLUGINS_FROM_EXECUTABLE;
    if (!installed.empty() && installed != folders.front()) {
        folders.push_back(installed);
    }
    return folders;
}

}  // namespace vrel
