#include "foundation/forms/file_system_model.h"

#include "foundation/date_format.h"

namespace corvasta {

QVariant TFileSystemModel::data(const QModelIndex& index, int role) const
{
    // The toolkit's fourth column is the date of the last change.
    if (index.isValid() && index.column() == 3 && role == Qt::DisplayRole)
        return DateTimeToStr(DateTimeFromQDateTime(lastModified(index)));
    return QFileSystemModel::data(index, role);
}

}  // namespace corvasta
