#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "loaders/spi_loader.h"
#include "support/temp_dir.h"

namespace testsupport {

// A module handed `picture` as a file by name reads it from the offset given,
// with other bytes before it; a file that is not there fails.
inline void expectReadsNamedFileFromOffset(const std::string& module, const std::vector<uint8_t>& picture,
                                           int32_t width, int32_t height, int32_t colorDepth,
                                           const std::string& missingName) {
    vrel::ImageLoaderSPI plugin(module);
    TempDir dir;
    for (const size_t offset : {size_t{0}, size_t{16}}) {
        SCOPED_TRACE(offset);
        std::vector<uint8_t> file(offset, 0xee);
        file.insert(file.end(), picture.begin(), picture.end());
        const std::string path = dir.write("picture" + std::to_string(offset) + ".bin", file);
        SpiPictureInfo info{};
        ASSERT_EQ(plugin.GetPictureInfo(path.c_str(), static_cast<intptr_t>(offset), SPI_INPUT_FILE, &info),
                  SPI_SUCCESS);
        EXPECT_EQ(info.width, width);
        EXPECT_EQ(info.height, height);
        EXPECT_EQ(info.colorDepth, colorDepth);
    }
    SpiPictureInfo info{};
    EXPECT_NE(plugin.GetPictureInfo(dir.file(missingName).c_str(), 0, SPI_INPUT_FILE, &info), SPI_SUCCESS);
}

}  // namespace testsupport
