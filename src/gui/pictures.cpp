#include "gui/pictures.h"

#include "app/commands.h"

// The pictures are compiled into this static library; a resource there is
// registered only when asked for.
static void registerPictures() { Q_INIT_RESOURCE(pictures); }

namespace gui {

namespace {

QIcon picture(const char* name) {
    static const bool registered = (registerPictures(), true);
    (void)registered;
    return QIcon(QStringLiteral(":/pictures/") + QLatin1String(name));
}

}  // namespace

QIcon commandPicture(const char* file) { return picture(file); }

QIcon layoutPicture(int32_t layoutIndex) {
    return picture((std::string("layout-") + app::layoutName(layoutIndex) + ".svg").c_str());
}

QIcon previewPicture() { return picture("preview.svg"); }

QIcon programIcon() { return picture("velloquin.svg"); }

}  // namespace gui
