#pragma once

#include <string>

#include "loaders/image_loader.h"
#include "spi_interface.h"

namespace vrel {

// One plug-in module. Construction loads it and checks its entry points
// (ImageError PluginNotFound or PluginInvalid with the path); destruction
// unloads it. A module that refuses a file gives ImageError PluginMismatch.
class ImageLoaderSPI : public ImageLoader {
public:
    explicit ImageLoaderSPI(const std::string& path);

    // The file patterns the module says it reads (its info texts 2, 4, …),
    // ";"-separated, as it wrote them.
    std::string filePatterns() const;
    ~ImageLoaderSPI() override;
    ImageLoaderSPI(const ImageLoaderSPI&) = delete;
    ImageLoaderSPI& operator=(const ImageLoaderSPI&) = delete;

    void decode(Image& image) override;
    ImageInfo readInfo() override;

    void* module = nullptr;
    SpiGetPluginInfoFunction GetPluginInfo = nullptr;
    // The module said it may be entered from several threads at once.
    bool threadSafe = false;
    SpiIsSupportedFunction IsSupported = nullptr;
    SpiGetPictureInfoFunction GetPictureInfo = nullptr;
    SpiGetPictureFunction GetPicture = nullptr;
    // Optional: GetPicture at no less than a given size.
    SpiGetPictureSizedFunction GetPictureSized = nullptr;
};

// Whether modules are asked for pictures at the size the sheet needs
// (GetPictureSized) or always whole; VELLOQUIN_MODULES_WHOLE_PICTURES=1 asks
// for them whole, which measurements compare against.
bool sizedModuleCallsWanted();

}  // namespace vrel
