#pragma once
// Document property sets (title, author, keywords ... kept beside a file's
// data). File systems of this system keep no such sets, so a file's summary
// is always empty: reading gives an empty summary with success, writing an
// empty summary succeeds and changes nothing, and the copy engine's option
// to copy them does no harm. Results are COM-style status codes (0 = done).
#include "platform/sys_errors.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <cstdint>

namespace corvasta {

// E_NOTIMPL: a summary with sets cannot be written here.
inline constexpr SysError E_NOTIMPL_STATUS = 0x80004001;

struct TFileProperty {
    uint32_t PropId = 0;
    QVariant PropVariant;
};
using TFilePropertyArray = QList<TFileProperty>;

struct TFilePropertySet {
    QUuid FormatId;
    TFilePropertyArray PropArray;
};
using TFileSummary = QList<TFilePropertySet>;

SysError ReadFileSummary(const QString& fileName, TFileSummary& summary);
SysError WriteFileSummary(const QString& fileName, const TFileSummary& summary);
SysError CopyFileSummary(const QString& source, const QString& dest);

}  // namespace corvasta
