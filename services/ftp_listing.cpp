/*
 * Turns single lines of a server's folder listing into TFtpListItem values, for the MLSD form and
 * for the Unix and DOS forms of LIST. Each parser resets the item, fills in what the line tells
 * and answers Entry, Skip for lines to pass over, or Unknown for lines not in its form. Names go
 * through IsAcceptableListedName before a line counts as an entry. Times are kept in pairs: MLSD
 * gives UTC and the local time is derived from it, while LIST times are taken as local and the UTC
 * time is derived.
 */
#include "services/ftp_listing.h"

#include "foundation/date_format.h"
#include "foundation/file_times.h"

#include <QRegularExpression>
#include <QStringList>

namespace corvasta {

// Tests for whole names and single characters, so "..." and names with blanks pass while ".." and
// "a/b" do not.
bool IsAcceptableListedName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0)) return false;
    return true;
}

TDateTime UtcToLocalDateTime(TDateTime utc)
{
    FILETIME local = 0;
    const FILETIME ft = DateTimeToFileTime(utc);
    // A time that cannot be converted comes back unshifted, so the caller still has a value.
    if (ft == 0 || !FileTimeToLocalFileTime(ft, local)) return utc;
    return FileTimeToDateTime(local);
}

TDateTime LocalToUtcDateTime(TDateTime local)
{
    FILETIME utc = 0;
    const FILETIME ft = DateTimeToFileTime(local);
    if (ft == 0 || !LocalFileTimeToFileTime(ft, utc)) return local;
    return FileTimeToDateTime(utc);
}

bool ParseFtpTimeValue(const QString& text, TDateTime& value)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4})(\\d\\d)(\\d\\d)(\\d\\d)(\\d\\d)(\\d\\d)(?:\\.(\\d{1,9}))?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return false;
    int msec = 0;
    // The fraction is filled up with zeros and cut to three digits: ".5" becomes "500" and gives
    // 500 ms, ".123456" gives 123 ms.
    if (m.capturedLength(7) > 0) msec = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    return TryEncodeDateTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
                             m.captured(5).toInt(), m.captured(6).toInt(), msec, value);
}

TListLine ParseMlsdLine(const QString& line, TFtpListItem& item)
{
    // Reset first, so the item holds nothing of an earlier line, whatever the result.
    item = TFtpListItem();
    // Facts end at the first "; " (the name may hold ";" and blanks).
    const qsizetype sep = line.indexOf(QLatin1String("; "));
    if (sep < 0) {
        // No facts at all: " name".
        if (!line.startsWith(QLatin1Char(' '))) return TListLine::Unknown;
        // With no facts to go by, Kind stays at its default File and Size at 0.
        item.Name = line.mid(1);
        return IsAcceptableListedName(item.Name) ? TListLine::Entry : TListLine::Skip;
    }
    // Skips the "; " itself: "type=file;size=3; a; b.txt" gives the name "a; b.txt".
    item.Name = line.mid(sep + 2);
    QString type;
    for (const QString& fact : line.left(sep).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = fact.indexOf(QLatin1Char('='));
        // A part without "=" or without a key shows that the line is not in this form, so it is
        // not guessed at.
        if (eq <= 0) return TListLine::Unknown;
        const QString key = fact.left(eq).toLower();
        const QString val = fact.mid(eq + 1);
        if (key == QLatin1String("type")) {
            type = val.toLower();
        } else if (key == QLatin1String("size")) {
            bool ok = false;
            item.Size = val.toLongLong(&ok);
            // A bad size makes the whole line Unknown, whereas a bad mode or time only leaves its
            // field at the default.
            if (!ok || item.Size < 0) return TListLine::Unknown;
        } else if (key == QLatin1String("unix.mode")) {
            bool ok = false;
            // Octal digits; pyftpdlib writes them as Python does, after "0o".
            const QString digits = val.startsWith(QLatin1String("0o"), Qt::CaseInsensitive) ? val.mid(2) : val;
            const int mode = digits.toInt(&ok, 8);
            if (ok && mode >= 0 && mode <= 07777) item.Mode = mode;
        } else if (key == QLatin1String("modify")) {
            TDateTime t = 0;
            if (ParseFtpTimeValue(val, t)) {
                item.ModifiedUtc = t;
                item.Modified = UtcToLocalDateTime(t);
            }
        }
    }
    // Entries for the folder itself and its parent are told by type, because their names need not
    // be "." and "..".
    if (type == QLatin1String("cdir") || type == QLatin1String("pdir")) return TListLine::Skip;
    // type was made lower case, and its value may hold "=" itself: "OS.unix=slink:/target" still
    // matches by its beginning. A line without a type fact ends as Other.
    if (type == QLatin1String("dir"))
        item.Kind = TFtpEntryKind::Folder;
    else if (type == QLatin1String("file"))
        item.Kind = TFtpEntryKind::File;
    else if (type.startsWith(QLatin1String("os.unix=slink")) || type.startsWith(QLatin1String("os.unix=symlink")))
        item.Kind = TFtpEntryKind::Link;
    else
        item.Kind = TFtpEntryKind::Other;
    return IsAcceptableListedName(item.Name) ? TListLine::Entry : TListLine::Skip;
}

namespace {

// Gives 1 to 12 by the first three letters, in any case, and 0 for an unknown month, which leaves
// the item without a time.
int MonthOf(const QString& name)
{
    static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int i = 0; i < 12; ++i)
        if (name.left(3).toLower() == QLatin1String(months[i])) return i + 1;
    return 0;
}

// The bits of a Unix listing's "rwxr-s--T": s/t with the execute bit,
// S/T without it; any other mark is no bit.
int ModeOfPermissions(const QString& perms)
{
    // Position i stands for bit 8 - i, and the third place of each triple may carry a special bit
    // too. "rwxr-s--T" gives 0750 from the plain bits plus 02000 and 01000, so 03750. perms must
    // have nine characters, which the pattern in ParseListLine ensures.
    static const char granted[3] = {'r', 'w', 'x'};
    static const int specials[3] = {04000, 02000, 01000};
    int mode = 0;
    for (int i = 0; i < 9; ++i) {
        const char c = perms[i].toLatin1();
        const int bit = 1 << (8 - i);
        if (c == granted[i % 3] || (i % 3 == 2 && (c == 's' || c == 't'))) mode |= bit;
        if (i % 3 == 2 && (c == 's' || c == 'S' || c == 't' || c == 'T')) mode |= specials[i / 3];
    }
    return mode;
}

void SetLocal(TFtpListItem& item, TDateTime local)
{
    item.Modified = local;
    item.ModifiedUtc = LocalToUtcDateTime(local);
}

}  // namespace

// Tries the Unix form first, then the DOS form. An item filled before a Skip result is not an
// entry.
TListLine ParseListLine(const QString& line, TFtpListItem& item, TDateTime now)
{
    item = TFtpListItem();
    if (line.startsWith(QLatin1String("total "))) return TListLine::Skip;
    // Unix: perms links owner group size month day (year|hh:mm) name
    static const QRegularExpression unixRe(QStringLiteral(
        "^([-dlcbps])([-rwxsStTl+.@]{9})\\S*\\s+\\d+\\s+(?:\\S+\\s+){1,2}?(\\d+)\\s+([A-Za-z]{3})\\s+(\\d{1,2})\\s+(\\d{4}|\\d{1,2}:\\d\\d)\\s(.*)$"));
    // The pattern lets the group column be absent and takes just one blank before the name, so a
    // name that begins with blanks keeps them.
    auto m = unixRe.match(line);
    if (m.hasMatch()) {
        const QChar kind = m.captured(1)[0];
        item.Kind = kind == QLatin1Char('d')   ? TFtpEntryKind::Folder
                    : kind == QLatin1Char('l') ? TFtpEntryKind::Link
                    : kind == QLatin1Char('-') ? TFtpEntryKind::File
                                               : TFtpEntryKind::Other;
        item.Size = m.captured(3).toLongLong();
        item.Mode = ModeOfPermissions(m.captured(2));
        const int month = MonthOf(m.captured(4));
        const int day = m.captured(5).toInt();
        const QString yt = m.captured(6);
        QString name = m.captured(7);
        if (item.Kind == TFtpEntryKind::Link) {
            const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
            // A link is listed as "name -> target"; only the part before the first arrow is its
            // name.
            if (arrow >= 0) name = name.left(arrow);
        }
        item.Name = name;
        TDateTime t = 0;
        if (yt.contains(QLatin1Char(':'))) {
            int y = 0, mo = 0, d = 0;
            DecodeDate(now, y, mo, d);
            const int hh = yt.section(QLatin1Char(':'), 0, 0).toInt();
            const int mm = yt.section(QLatin1Char(':'), 1, 1).toInt();
            // A time without a year is put in this year unless that lies more than a day ahead: on
            // 10 January 2024, "Dec 20 14:30" becomes 20 December 2023. The day of grace keeps a
            // new file in this year when the server's clock or zone runs ahead.
            if (TryEncodeDateTime(y, month, day, hh, mm, 0, 0, t) && t > now + 1.0)
                TryEncodeDateTime(y - 1, month, day, hh, mm, 0, 0, t);
        } else {
            TryEncodeDateTime(yt.toInt(), month, day, 0, 0, 0, 0, t);
        }
        // When the month is unknown or the date impossible, both times stay 0, which means none.
        if (month > 0 && t > 0) SetLocal(item, t);
        return IsAcceptableListedName(item.Name) ? TListLine::Entry : TListLine::Skip;
    }
    // DOS / IIS: "01-15-20  03:04PM  <DIR>  name" or "01-15-2020  15:04  1234 name"
    static const QRegularExpression dosRe(QStringLiteral(
        "^(\\d\\d)-(\\d\\d)-(\\d\\d(?:\\d\\d)?)\\s+(\\d\\d):(\\d\\d)\\s*([AaPp][Mm])?\\s+(<DIR>|\\d+)\\s+(.+)$"));
    m = dosRe.match(line);
    if (m.hasMatch()) {
        int year = m.captured(3).toInt();
        // Two digits below 70 belong to this century: "69" is 2069 and "70" is 1970.
        if (m.capturedLength(3) == 2) year += year < 70 ? 2000 : 1900;
        int hour = m.captured(4).toInt();
        const QString ampm = m.captured(6).toUpper();
        // 12 PM stays 12, 03 PM becomes 15 and 12 AM becomes 0; without a mark the hour is already
        // on the 24-hour clock.
        if (ampm == QLatin1String("PM") && hour < 12) hour += 12;
        if (ampm == QLatin1String("AM") && hour == 12) hour = 0;
        TDateTime t = 0;
        // The first field is the month and the second the day.
        if (TryEncodeDateTime(year, m.captured(1).toInt(), m.captured(2).toInt(), hour, m.captured(5).toInt(), 0, 0, t))
            SetLocal(item, t);
        if (m.captured(7) == QLatin1String("<DIR>")) {
            item.Kind = TFtpEntryKind::Folder;
        } else {
            item.Kind = TFtpEntryKind::File;
            item.Size = m.captured(7).toLongLong();
        }
        item.Name = m.captured(8);
        return IsAcceptableListedName(item.Name) ? TListLine::Entry : TListLine::Skip;
    }
    // Unknown tells the caller that a line with text matched neither form.
    return line.trimmed().isEmpty() ? TListLine::Skip : TListLine::Unknown;
}

}  // namespace corvasta
