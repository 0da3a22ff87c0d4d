#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "loaders/image_loader.h"
#include "loaders/spi_loader.h"
#include "loaders/spi_loader_set.h"

namespace testsupport {

// The modules of the folders, loaded when the first file is offered, as the
// plug-in thread loads them: a test can see whether any was loaded at all.
class LazyModuleSet : public vrel::ImageLoader {
public:
    explicit LazyModuleSet(std::vector<std::string> folders) : folders_(std::move(folders)) {}

    void decode(vrel::Image& image) override { lent().decode(image); }
    vrel::ImageInfo readInfo() override { return lent().readInfo(); }

    // The modules loaded so far: none before the first file.
    const std::vector<std::unique_ptr<vrel::ImageLoaderSPI>>& plugins() const { return set_ ? set_->plugins : none_; }

private:
    vrel::ImageLoaderSPIAll& lent() {
        checkedStream();
        if (!set_) set_ = std::make_unique<vrel::ImageLoaderSPIAll>(folders_);
        set_->stream = stream;
        set_->request = request;
        return *set_;
    }

    std::vector<std::string> folders_;
    std::unique_ptr<vrel::ImageLoaderSPIAll> set_;
    const std::vector<std::unique_ptr<vrel::ImageLoaderSPI>> none_;
};

}  // namespace testsupport
