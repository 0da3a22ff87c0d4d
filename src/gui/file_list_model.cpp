/*
 * Shows an app::FileList as a Qt table without a copy of its own: data() reads the entry when the
 * view asks for it. The model observes the list from constructor to destructor, so the list and
 * the renderer must outlive it. The list's notifications become Qt's begin and end calls, which
 * have to enclose the actual change in pairs.
 */
#include "gui/file_list_model.h"

#include <QCoreApplication>
#include <QFile>

#include "app/file_list.h"
#include "app/window_geometry.h"

namespace gui {

namespace {

// Names and paths are bytes in the file system's encoding and go through decodeName; the other
// texts are read as UTF-8.
QString columnText(const app::FileEntry& entry, int column, const app::TextRenderer& renderer) {
    switch (column) {
    case 0: return QFile::decodeName(entry.name.c_str());
    case 1: return QString::fromStdString(renderer.render(entry.kindMessage));
    case 2: return QString::fromStdString(entry.sizeText);
    case 3: return QString::fromStdString(renderer.render(entry.imageSizeMessage));
    case 4: return QString::fromStdString(renderer.render(entry.resultMessage));
    case 5: return QFile::decodeName(entry.path.c_str());
    default: return {};
    }
}

Qt::Alignment alignment(int column) {
    return (app::columnSpec(column).alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

}  // namespace

FileListModel::FileListModel(app::FileList& list, const app::TextRenderer& renderer, QObject* parent)
    : QAbstractTableModel(parent), list_(list), renderer_(renderer) {
    list.addObserver(this);
}

FileListModel::~FileListModel() { list_.removeObserver(this); }

int FileListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(list_.count());
}

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : app::columnCount; }

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= list_.count()) return {};
    const app::FileEntry& entry = list_.at(static_cast<size_t>(index.row()));
    switch (role) {
    case Qt::DisplayRole: {
        // A message of several lines reads as one line in its cell; the tooltip keeps its lines.
        QString text = columnText(entry, index.column(), renderer_);
        // Double breaks go first: "A\n\nB" becomes "A B", where replacing single breaks first
        // would leave two spaces.
        text.replace(QLatin1String("\n\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text;
    }
    case Qt::ToolTipRole: {
        const QString text = columnText(entry, index.column(), renderer_);
        // An invalid value tells the view to show no tooltip for an empty cell.
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case Qt::TextAlignmentRole: return QVariant::fromValue(alignment(index.column()));
    default: return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= app::columnCount) return {};
    // The Japanese heading is itself the key for the translation, looked up in this context on
    // each call.
    if (role == Qt::DisplayRole) return QCoreApplication::translate("FileListModel", app::columnSpec(section).heading);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(alignment(section));
    return {};
}

void FileListModel::rowsAboutToBeInserted(size_t first, size_t last) {
    // Qt counts the last row as included and the numbers pass unchanged: first 2 and last 4
    // announce three rows.
    beginInsertRows(QModelIndex(), static_cast<int>(first), static_cast<int>(last));
}

void FileListModel::rowsInserted(size_t, size_t) { endInsertRows(); }

void FileListModel::rowsAboutToBeRemoved(size_t first, size_t last) {
    beginRemoveRows(QModelIndex(), static_cast<int>(first), static_cast<int>(last));
}

void FileListModel::rowsRemoved(size_t, size_t) { endRemoveRows(); }

void FileListModel::rowChanged(size_t row) {
    // Announces the whole row, since the notification does not say which column's text changed.
    emit dataChanged(index(static_cast<int>(row), 0), index(static_cast<int>(row), app::columnCount - 1));
}

void FileListModel::aboutToReset() { beginResetModel(); }

void FileListModel::reset() { endResetModel(); }

}  // namespace gui
