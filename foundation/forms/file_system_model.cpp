/*
 * Replaces the toolkit's texts for dates and column headings with the program's own and passes
 * every other request to the base model.
 */
#include "foundation/forms/file_system_model.h"

#include "foundation/date_format.h"
#include "platform/translation.h"

namespace corvasta {

QVariant TFileSystemModel::data(const QModelIndex& index, int role) const
{
    // The toolkit's fourth column is the date of the last change.
    if (index.isValid() && index.column() == 3 && role == Qt::DisplayRole)
        return DateTimeToStr(DateTimeFromQDateTime(lastModified(index)));
    // Other roles of the date column also come from here.
    return QFileSystemModel::data(index, role);
}

QVariant TFileSystemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The headings are translated at each request, so none is stored that a language switch could
    // leave outdated.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        switch (section) {
        case 0: return Tr("Name");
        case 1: return Tr("Size");
        case 2: return Tr("Type");
        case 3: return Tr("Modified");
        default: break;
        }
    }
    return QFileSystemModel::headerData(section, orientation, role);
}

}  // namespace corvasta
