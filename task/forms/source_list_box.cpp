#include "task/forms/source_list_box.h"

#include <QMimeData>

namespace corvasta {

TSourceListBox::TSourceListBox(QWidget* parent) : QListWidget(parent)
{
    setDragEnabled(true);
    // Dropped folders are taken by the page around the list.
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::MoveAction);
}

QString TSourceListBox::MimeType()
{
    return QStringLiteral("application/x-corvasta-source-entry");
}

int TSourceListBox::DraggedRow(const QMimeData* data)
{
    if (!data || !data->hasFormat(MimeType())) return -1;
    bool ok = false;
    const int row = QString::fromLatin1(data->data(MimeType())).toInt(&ok);
    return ok && row >= 0 ? row : -1;
}

QStringList TSourceListBox::mimeTypes() const
{
    return {MimeType()};
}

QMimeData* TSourceListBox::mimeData(const QList<QListWidgetItem*>& items) const
{
    // One source at a time, as the remove button takes it.
    if (items.size() != 1) return nullptr;
    auto* data = new QMimeData;
    data->setData(MimeType(), QByteArray::number(row(items.front())));
    return data;
}

}  // namespace corvasta
