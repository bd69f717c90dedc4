#pragma once
// Folder listings of FTP servers: MLSD facts and the LIST forms of Unix and
// DOS servers, one line at a time. Names a server must not hand out ("",
// ".", "..", anything with "/", CR, LF or NUL) are not entries: a listing
// never leads the client out of the folder it listed.
#include "foundation/time_types.h"

#include <QString>

#include <cstdint>

namespace corvasta {

enum class TFtpEntryKind : uint8_t { File, Folder, Link, Other };

struct TFtpListItem {
    QString Name;
    int64_t Size = 0;
    TFtpEntryKind Kind = TFtpEntryKind::File;
    TDateTime Modified = 0;     // local time; 0 when the listing has none
    TDateTime ModifiedUtc = 0;  // the same in UTC
    // The permission bits the server lists (07777), -1 when it lists none.
    int Mode = -1;
};

enum class TListLine : uint8_t { Entry, Skip, Unknown };

// One line of an MLSD listing ("type=file;size=3;modify=20240101120000; name").
TListLine ParseMlsdLine(const QString& line, TFtpListItem& item);
// One line of a LIST listing in Unix or DOS form. Times without a year are
// of the last twelve months as seen from Now (local TDateTime).
TListLine ParseListLine(const QString& line, TFtpListItem& item, TDateTime now);

// "YYYYMMDDHHMMSS[.sss]" as TDateTime; false when the text is no such time.
bool ParseFtpTimeValue(const QString& text, TDateTime& value);
// The other form of a time (UTC to local and back).
TDateTime UtcToLocalDateTime(TDateTime utc);
TDateTime LocalToUtcDateTime(TDateTime local);

bool IsAcceptableListedName(const QString& name);

}  // namespace corvasta
