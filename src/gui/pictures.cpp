#include "gui/pictures.h"

#include "app/commands.h"

// The pictures are compiled into this static library; a resource there is
// registered only when asked for.
static void registerPictures() {
    Q_INIT_RESOURCE(pictures);
}

namespace gui {

namespace {

QIcon picture(const char* name) {
    static const bool registered = (registerPictures(), true);
    (void)registered;
    return QIcon(QStringLiteral(":/pictures/") + QLatin1String(name));
}

}  // namespace

QIcon commandPicture(app::CommandId id) {
    switch (id) {
    case app::CommandId::AddFiles: return picture("add.svg");
    case app::CommandId::DeleteFiles: return picture("delete.svg");
    case app::CommandId::ClearList: return picture("clear.svg");
    case app::CommandId::PrintDefault: return picture("print.svg");
    case app::CommandId::TrimImages: return picture("trim.svg");
    case app::CommandId::FileNames: return picture("captions.svg");
    case app::CommandId::RotateImages: return picture("rotate.svg");
    case app::CommandId::PrintPreview: return picture("preview.svg");
    default: return {};
    }
}

QIcon layoutPicture(int32_t layoutIndex) {
    return picture((std::string("layout-") + app::layoutName(layoutIndex) + ".svg").c_str());
}

QIcon previewPicture() {
    return picture("preview.svg");
}

QIcon programIcon() {
    return picture("velloquin.svg");
}

}  // namespace gui
