#pragma once
// The names and key forms the task file's reader, writer and updates share.
// Not for other users of the task file.
#include "foundation/string_utils.h"

#include <QString>

namespace corvasta::task_file_parts {

inline const QString GlobalSection = QStringLiteral("Global");
inline const QString FtpSection = QStringLiteral("Ftp");
inline const QString MailSection = QStringLiteral("Mail");
inline const QString UserSection = QStringLiteral("User");
inline const QString DirFilterSection = QStringLiteral("DirFilter");

inline QString DirSectionName(int n)
{
    return QStringLiteral("Dir%1").arg(n, 3, 10, QLatin1Char('0'));
}

inline QString NumberedKey(const char* prefix, int n)
{
    return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

// Texts stored without encryption carry a double quote as "#".
inline QString EncodeQuotes(const QString& s)
{
    return ReplaceChar(s, QLatin1Char('"'), QLatin1Char('#'));
}
inline QString DecodeQuotes(const QString& s)
{
    return ReplaceChar(s, QLatin1Char('#'), QLatin1Char('"'));
}

// Masks and subfolder names: in double quotes when they hold a blank.
inline QString QuoteBlank(const QString& s)
{
    return s.contains(QLatin1Char(' ')) ? QuotedStr(s) : s;
}
inline QString UnquoteValue(const QString& s)
{
    return s.startsWith(QLatin1Char('"')) ? DequotedStr(s) : s;
}

}  // namespace corvasta::task_file_parts
