#pragma once
// The file system as the program's folder trees show it.
#include <QFileSystemModel>

namespace corvasta {

// Dates of change are written as the program writes every date, with its
// day and month names in the language the windows speak. The toolkit's own
// model writes them in the system's locale: "15 Dec 2026" in a German
// window on an English system.
class TFileSystemModel : public QFileSystemModel {
public:
    using QFileSystemModel::QFileSystemModel;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The column headings in the windows' language: the toolkit's own are
    // English whatever the windows speak.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

}  // namespace corvasta
