#pragma once

#include <memory>
#include <string>
#include <vector>

#include "loaders/image_loader.h"

namespace vrel {

class ImageLoaderSPI;

// Every plug-in module found in the given folders ("*.spi", not recursive),
// in folder order. A file is offered to each module in turn.
class ImageLoaderSPIAll : public ImageLoader {
public:
    explicit ImageLoaderSPIAll(const std::vector<std::string>& folders);
    ~ImageLoaderSPIAll() override;

    void decode(Image& image) override;
    ImageInfo readInfo() override;

    std::vector<std::unique_ptr<ImageLoaderSPI>> plugins;

private:
    void load(const std::vector<std::string>& folders);
};

// Where modules are looked up: beside the executable, then the installed
// plug-in folder; never the current folder.
std::vector<std::string> pluginFolders();

}  // namespace vrel
