#pragma once

#include <QAbstractTableModel>

#include "app/file_list_observer.h"
#include "app/localized_text.h"

namespace app {
class FileList;
}

namespace gui {

// The list view's rows: the FileList itself, followed row by row through its
// notifications, so the view never reads a row that is already gone.
class FileListModel : public QAbstractTableModel, private app::FileListObserver {
    Q_OBJECT

public:
    // `renderer` shows the core's texts (results, "不明") in the user's language.
    FileListModel(app::FileList& list, const app::TextRenderer& renderer, QObject* parent = nullptr);
    ~FileListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void rowsAboutToBeInserted(size_t first, size_t last) override;
    void rowsInserted(size_t first, size_t last) override;
    void rowsAboutToBeRemoved(size_t first, size_t last) override;
    void rowsRemoved(size_t first, size_t last) override;
    void rowChanged(size_t row) override;
    void aboutToReset() override;
    void reset() override;

    app::FileList& list_;
    const app::TextRenderer& renderer_;
};

}  // namespace gui
