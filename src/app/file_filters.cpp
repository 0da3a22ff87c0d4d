#include "app/file_filters.h"

namespace app {

const std::vector<FileFilter>& addFilesFilters() {
    static const std::vector<FileFilter> filters{
        {"画像ファイル", "*.BMP;*.PNG;*.JPG;*.JPEG;*.GIF"},
        {"BMP画像(*.bmp)", "*.BMP"},
        {"PNG画像(*.png)", "*.PNG"},
        {"JPEG画像(*.jpg)", "*.JPG;*.JPEG"},
        {"GIF画像(*.gif)", "*.GIF"},
        {"全てのファイル(*.*)", "*"},
        // Read by the shipped plug-in modules.
        {"HEIC画像(*.heic;*.heif)", "*.HEIC;*.HEIF"},
        {"AVIF画像(*.avif)", "*.AVIF"},
        {"WebP画像(*.webp)", "*.WEBP"},
        {"SVG画像(*.svg)", "*.SVG"},
        {"TIFF画像(*.tif;*.tiff)", "*.TIF;*.TIFF"},
        {"全ての画像ファイル", readableFilePatterns},
    };
    return filters;
}

}  // namespace app
