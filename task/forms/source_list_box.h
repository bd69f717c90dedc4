#pragma once
// The source list of the editor's folder page. An entry dragged from it
// carries its row under a type of its own, so that only the folder tree
// beside the page takes it (to remove the source), never a file manager or
// another list of the program.
#include <QListWidget>
#include <QString>

class QMimeData;

namespace corvasta {

class TSourceListBox : public QListWidget {
public:
    explicit TSourceListBox(QWidget* parent = nullptr);

    // The type of a dragged source entry, and its row (-1 when the data is
    // not one).
    static QString MimeType();
    static int DraggedRow(const QMimeData* data);

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
};

}  // namespace corvasta
