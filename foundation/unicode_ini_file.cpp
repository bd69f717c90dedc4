/*
 * Keeps an ini file in memory as an ordered list of sections and entries, answers typed reads from
 * it and writes the whole back as a new file. Loading runs from ReadIniBytes through Decode to
 * Parse; saving runs from GetStrings through Encode to SaveIniBytes, and changes reach the disk
 * only when UpdateFile is called. Typed reads go through ReadString and FindEntry, which record
 * the keys asked for; text that does not parse is noted as a bad value while the caller gets its
 * default. IniReadNotes turns those records into messages, so it belongs after the caller's last
 * read. TUnicodeIniFile puts a read-only and a UTF-16LE mode on the same store.
 */
#include "foundation/unicode_ini_file.h"
#include "foundation/list_count.h"

#include "foundation/cp1252.h"
#include "foundation/date_format.h"
#include "foundation/ini_file_parts.h"
#include "foundation/number_texts.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "platform/posix_file.h"
#include "platform/translation.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>

namespace corvasta {

using namespace ini_file_parts;

namespace {

// Larger files are no settings or task files; reading them whole would only
// exhaust memory.
constexpr qint64 MaxIniFileSize = 256 * 1024 * 1024;

const QString UnicodeSection = QStringLiteral("Unicode");
const QString EncodingKey = QStringLiteral("Encoding");

// What the line format can carry.
QString Sanitize(const QString& s)
{
    // A line break inside a name or value would split it when the file is parsed again, and its
    // rest could pass for another key or a section header. Each such character becomes one blank,
    // so "a\r\nb" turns into "a", two blanks and "b".
    QString out = s;
    for (QChar& c : out)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.isNull()) c = QLatin1Char(' ');
    return out;
}

// The separators are fixed instead of taken from the locale, so that what WriteDate, WriteTime and
// WriteDateTime produce matches the patterns of TryFixedDateTime on any machine. Built once, at
// the first call.
const TFormatSettings& FixedDateSettings()
{
    static const TFormatSettings s = [] {
        TFormatSettings f;
        f.DateSeparator = QLatin1Char('-');
        f.TimeSeparator = QLatin1Char(':');
        f.DecimalSeparator = QLatin1Char('.');
        return f;
    }();
    return s;
}

// "yyyy-mm-dd", optionally followed by a blank (or "T") and a time;
// "hh:nn", optionally with ":ss" and ".zzz".
bool TryFixedDateTime(const QString& text, bool wantDate, bool wantTime, TDateTime& value)
{
    // The fourth group takes whatever follows the blank or "T" unchecked; the time pattern judges
    // it further down. value is assigned only on success, so a caller can go on to another parser
    // after false.
    static const QRegularExpression date(QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](.*))?$)"));
    static const QRegularExpression time(QStringLiteral(R"(^(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?$)"));
    const QString s = Trim(text);
    TDateTime d = 0, t = 0;
    QString timeText = s;
    if (wantDate) {
        const auto m = date.match(s);
        if (!m.hasMatch()) return false;
        if (!TryEncodeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), d)) return false;
        timeText = m.captured(4);
        if (timeText.isEmpty()) {
            value = d;
            return true;
        }
        // A date-only read refuses text with a time behind the date instead of dropping the time
        // silently.
        if (!wantTime) return false;
    }
    const auto m = time.match(Trim(timeText));
    if (!m.hasMatch()) return false;
    const QString ms = m.captured(4);
    // The digits after the dot are a decimal fraction, so they are padded on the right to three
    // places: ".5" becomes "500" and means 500 ms, ".25" becomes "250", and ".05" becomes "050",
    // which is 50 ms. Missing seconds are captured as an empty string, which toInt turns into 0.
    const int msec = ms.isEmpty() ? 0 : QString(ms + QStringLiteral("00")).left(3).toInt();
    if (!TryEncodeTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), msec, t)) return false;
    // In a TDateTime before day 0 the time of day is the size of the fraction, whatever the sign.
    // 06:00 on day -1 is therefore -1.25; adding 0.25 would give -0.75, which is a different
    // moment.
    value = wantDate ? (d >= 0 ? d + t : d - t) : t;
    return true;
}

// The errno kept from the failed step is the more exact source. Qt's coarser error category
// decides only when errno was left at 0.
SysError SaveErrorCode(int savedErrno, QFileDevice::FileError error)
{
    if (savedErrno != 0) return ErrnoToSysError(savedErrno);
    switch (error) {
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError:
    case QFileDevice::RenameError: return ERROR_ACCESS_DENIED;
    case QFileDevice::ResourceError: return ERROR_DISK_FULL;
    default: return ERROR_WRITE_FAULT;
    }
}

}  // namespace

// --- TMemIniFile ---------------------------------------------------------------

TMemIniFile::TMemIniFile(const QString& fileName) : TMemIniFile(fileName, true) {}

// With load false the file is not opened at all and the object starts empty; CreateForWrite relies
// on this to replace a file whose content cannot be read.
TMemIniFile::TMemIniFile(const QString& fileName, bool load) : fileName_(fileName)
{
    if (load) Load();
}

namespace ini_file_parts {

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The bytes of an ini file; false for a missing file. Raises EIniFileError
// for one that cannot be read.
bool ReadIniBytes(const QString& fileName, QByteArray& bytes)
{
    auto openError = [&fileName](SysError code) {
        return EIniFileError(SafeFormat(Tr("Cannot open file \"%s\". %s"), fileName, SystemErrorMessage(code)), code);
    };
    // Folders, pipes and devices are never opened: a pipe would block the
    // reader until some other program writes to it.
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile()) throw openError(ERROR_ACCESS_DENIED);

    QFile file(fileName);
    // A successful call leaves errno as it was, so it is cleared first; otherwise an older failure
    // could be taken for the reason of this one.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int e = errno;
        // Only absence counts as "no file". Any other failure, such as missing rights, must raise:
        // if it read as empty, a later UpdateFile would replace the user's settings with a nearly
        // empty file.
        if (e == ENOENT || (e == 0 && !file.exists())) return false;
        throw openError(e != 0 ? ErrnoToSysError(e) : ERROR_OPEN_FAILED);
    }
    // Checked before readAll, which would allocate the whole size at once.
    if (file.size() > MaxIniFileSize)
        throw EIniFileError(SafeFormat(Tr("The file \"%s\" is too large for a settings file."), fileName),
                            ERROR_FILE_TOO_LARGE);
    errno = 0;
    bytes = file.readAll();
    // readAll returns what it got even when it fails midway, so the error state has to be asked
    // for separately; without this a truncated file would be parsed as if complete.
    if (file.error() != QFileDevice::NoError) {
        const SysError code = errno != 0 ? LastSysError() : ERROR_READ_FAULT;
        throw EIniFileError(SafeFormat(Tr("Error reading from \"%s\""), fileName), code);
    }
    return true;
}

}  // namespace ini_file_parts

void TMemIniFile::Load()
{
    QByteArray bytes;
    if (!ReadIniBytes(fileName_, bytes)) return;  // a missing file reads as empty
    // encoding_ is handed to Decode here and to Encode in ToBytes, so the member links how a file
    // is read with how it is written back.
    Parse(Decode(bytes, encoding_, fileName_));
}

// Replaces the sections by those of text. Each line is trimmed and then is a section header, a
// "name=value" entry or plain text. Blank lines and lines starting with ";" are not stored, so
// they are absent from what UpdateFile writes.
void TMemIniFile::Parse(const QString& text)
{
    sections_.clear();
    Section* current = nullptr;
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n')) ++end;
        const QString line = Trim(text.mid(start, end - start));
        start = end + 1;
        // A CR directly followed by LF is one line end, not two. In "a\r\nb" the line ends at
        // index 1, start becomes 2 and this step moves it to 3, where "b" begins. A lone CR or LF
        // ends a line as well.
        if (end < n && text.at(end) == QLatin1Char('\r') && end + 1 < n && text.at(end + 1) == QLatin1Char('\n'))
            ++start;

        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && line.size() >= 2) {
            const QString name = Trim(line.mid(1, line.size() - 2));
            // A section that appears twice is merged into its first occurrence, spelled as it was
            // there. FindSection can therefore stop at the first match.
            current = FindSection(name);
            if (!current) current = &AddSection(name);
            continue;
        }
        // Text before the first section header belongs to no section and is dropped.
        if (!current) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The split is at the first "=", so a value may contain more of them: "k=a=b" gives the
        // name "k" and the value "a=b". A line without "=" is kept with hasValue false; key
        // lookups pass over it, but it is written back in its place.
        if (eq >= 0) current->entries.push_back({Trim(line.left(eq)), Trim(line.mid(eq + 1)), true});
        else current->entries.push_back({line, QString(), false});
    }
}

TMemIniFile::Section* TMemIniFile::FindSection(const QString& name)
{
    for (Section& s : sections_)
        if (SameName(s.name, name)) return &s;
    return nullptr;
}

const TMemIniFile::Section* TMemIniFile::FindSection(const QString& name) const
{
    for (const Section& s : sections_)
        if (SameName(s.name, name)) return &s;
    return nullptr;
}

// Appends without looking for an existing section of that name; callers ask FindSection first,
// which keeps the names unique. They also drop any section pointer they held before this call,
// since growing the list may move its elements.
TMemIniFile::Section& TMemIniFile::AddSection(const QString& name)
{
    sections_.push_back({name, {}});
    return sections_.back();
}

// The key is recorded as read before the search, so asking for an absent key also marks its
// section as touched for UnreadKeys. The record joins the lowercased names with a line feed, which
// cannot occur in a parsed name. When a section holds the same key twice, the first entry wins.
const TMemIniFile::Entry* TMemIniFile::FindEntry(const QString& section, const QString& ident) const
{
    readKeys_.insert(section.toLower() + QLatin1Char('\n') + ident.toLower());
    const Section* s = FindSection(section);
    if (!s) return nullptr;
    for (const Entry& e : s->entries)
        if (e.hasValue && SameName(e.name, ident)) return &e;
    return nullptr;
}

QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const
{
    const Entry* e = FindEntry(section, ident);
    return e ? e->value : def;
}

// Changes the first entry of that name in place, keeping its position and spelling, or appends a
// new one. It searches the entries itself instead of calling FindEntry, so writing a key does not
// count as reading it. Nothing is saved until UpdateFile.
void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    const QString sectionName = Sanitize(section);
    const QString name = Sanitize(ident);
    Section* s = FindSection(sectionName);
    if (!s) s = &AddSection(sectionName);
    for (Entry& e : s->entries) {
        if (e.hasValue && SameName(e.name, name)) {
            e.value = Sanitize(value);
            return;
        }
    }
    s->entries.push_back({name, Sanitize(value), true});
}

// One note per key, however often it is read; the first bad text stays. The method is const
// because the const readers call it, so it changes only bookkeeping and no entry.
void TMemIniFile::NoteBadValue(const QString& section, const QString& ident, const QString& value) const
{
    for (const TIniBadValue& b : badValues_)
        if (SameName(b.Section, section) && SameName(b.Key, ident)) return;
    // Named as the file spells them.
    const Section* s = FindSection(section);
    const Entry* e = FindEntry(section, ident);
    badValues_.push_back({s ? s->name : section, e ? e->name : ident, value});
}

// The parser reports failure only by returning the default, so a result equal to def is ambiguous.
// A second parse with def ^ 1, which always differs from def, settles it. With def 0, "0" gives 0
// both times and is a valid number, while text that does not parse gives 0 and then 1 and is
// noted. Missing or blank text yields the default without a note.
template <class T, class ParseFn>
T TMemIniFile::ReadNumber(const QString& section, const QString& ident, T def, ParseFn parse) const
{
    const QString text = ReadString(section, ident, QString());
    const T v = parse(text, def);
    // The default for two different defaults: the text is no number.
    if (v == def && !Trim(text).isEmpty() && parse(text, static_cast<T>(def ^ 1)) == static_cast<T>(def ^ 1))
        NoteBadValue(section, ident, text);
    return v;
}

int32_t TMemIniFile::ReadInteger(const QString& section, const QString& ident, int32_t def) const
{
    return ReadNumber<int32_t>(section, ident, def,
                               [](const QString& text, int32_t d) { return StrToIntDef(text, d); });
}

void TMemIniFile::WriteInteger(const QString& section, const QString& ident, int32_t value)
{
    WriteString(section, ident, QString::number(value));
}

int64_t TMemIniFile::ReadInt64(const QString& section, const QString& ident, int64_t def) const
{
    return ReadNumber<int64_t>(section, ident, def,
                               [](const QString& text, int64_t d) { return StrToInt64Def(text, d); });
}

void TMemIniFile::WriteInt64(const QString& section, const QString& ident, int64_t value)
{
    WriteString(section, ident, QString::number(value));
}

// Any integer other than 0 is true. Text that is no integer is noted and gives the default; a
// missing or blank value gives the default without a note.
bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool def) const
{
    int64_t v = 0;
    const QString text = ReadString(section, ident, QString());
    if (TryStrToInt64(text, v)) return v != 0;
    if (!Trim(text).isEmpty()) NoteBadValue(section, ident, text);
    return def;
}

void TMemIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TMemIniFile::ReadFloat(const QString& section, const QString& ident, double def) const
{
    QString s = Trim(ReadString(section, ident, QString()));
    // Files written where the locale's separator is a comma hold "1,5".
    if (s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('.'))) s.replace(QLatin1Char(','), QLatin1Char('.'));
    double v = 0;
    if (TryTextToFloat(s, v, QLatin1Char('.'))) return v;
    if (!s.isEmpty()) NoteBadValue(section, ident, s);
    return def;
}

// QString::number writes "." in every locale, which is the separator ReadFloat parses with.
void TMemIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    // The shortest text that reads back as the same value.
    WriteString(section, ident, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

// The fixed form is tried first because it means the same everywhere; TryStrToDate then gets a
// chance at text in another form. ReadTime and ReadDateTime follow the same order.
TDateTime TMemIniFile::ReadDate(const QString& section, const QString& ident, TDateTime def) const
{
    const QString s = ReadString(section, ident, QString());
    TDateTime v = 0;
    if (TryFixedDateTime(s, true, false, v) || TryStrToDate(s, v)) return v;
    if (!Trim(s).isEmpty()) NoteBadValue(section, ident, s);
    return def;
}

// Stores the day alone; a time of day in value is not written.
void TMemIniFile::WriteDate(const QString& section, const QString& ident, TDateTime value)
{
    WriteString(section, ident, FormatDateTime(QStringLiteral("yyyy-mm-dd"), value, FixedDateSettings()));
}

TDateTime TMemIniFile::ReadTime(const QString& section, const QString& ident, TDateTime def) const
{
    const QString s = ReadString(section, ident, QString());
    TDateTime v = 0;
    if (TryFixedDateTime(s, false, true, v) || TryStrToTime(s, v)) return v;
    if (!Trim(s).isEmpty()) NoteBadValue(section, ident, s);
    return def;
}

// Milliseconds are written only when there are some, which keeps usual times short: "12:30:05",
// but "12:30:05.250" with 250 ms. TryFixedDateTime accepts both forms.
void TMemIniFile::WriteTime(const QString& section, const QString& ident, TDateTime value)
{
    TDateTimeParts p;
    DecodeDateTime(value, p);
    const QString format = p.MSec != 0 ? QStringLiteral("hh:nn:ss.zzz") : QStringLiteral("hh:nn:ss");
    WriteString(section, ident, FormatDateTime(format, value, FixedDateSettings()));
}

TDateTime TMemIniFile::ReadDateTime(const QString& section, const QString& ident, TDateTime def) const
{
    const QString s = ReadString(section, ident, QString());
    TDateTime v = 0;
    if (TryFixedDateTime(s, true, true, v) || TryStrToDateTime(s, v)) return v;
    if (!Trim(s).isEmpty()) NoteBadValue(section, ident, s);
    return def;
}

// Date and time are joined by one blank, which the date pattern of TryFixedDateTime accepts as the
// separator, and the milliseconds are left out when zero.
void TMemIniFile::WriteDateTime(const QString& section, const QString& ident, TDateTime value)
{
    TDateTimeParts p;
    DecodeDateTime(value, p);
    const QString format =
        p.MSec != 0 ? QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz") : QStringLiteral("yyyy-mm-dd hh:nn:ss");
    WriteString(section, ident, FormatDateTime(format, value, FixedDateSettings()));
}

QStringList TMemIniFile::ReadSections() const
{
    QStringList names;
    for (const Section& s : sections_) names << s.name;
    return names;
}

// Listing a section marks all of it as read, since the caller now has every key name. UnreadKeys
// then reports nothing from it.
QStringList TMemIniFile::ReadSection(const QString& section) const
{
    readSections_.insert(section.toLower());
    QStringList keys;
    if (const Section* s = FindSection(section))
        for (const Entry& e : s->entries)
            if (e.hasValue) keys << e.name;
    return keys;
}

// Unlike ReadSection this also returns the lines without "=", just as they stood in the file. It
// marks the section as read in the same way.
QStringList TMemIniFile::ReadSectionValues(const QString& section) const
{
    readSections_.insert(section.toLower());
    QStringList lines;
    if (const Section* s = FindSection(section))
        for (const Entry& e : s->entries) lines << (e.hasValue ? e.name + QLatin1Char('=') + e.value : e.name);
    return lines;
}

// Reports keys that nobody asked for, but only in sections from which at least one key was
// requested. A section left alone altogether may belong to another reader, and one that was listed
// whole has no unread keys.
TIniKeyList TMemIniFile::UnreadKeys() const
{
    QSet<QString> touched = readSections_;
    // The section is the part of the record before the line feed that FindEntry put between the
    // names.
    for (const QString& id : readKeys_) touched.insert(id.left(id.indexOf(QLatin1Char('\n'))));
    TIniKeyList unread;
    for (const Section& s : sections_) {
        const QString section = s.name.toLower();
        if (!touched.contains(section) || readSections_.contains(section)) continue;
        for (const Entry& e : s.entries)
            if (e.hasValue && !readKeys_.contains(section + QLatin1Char('\n') + e.name.toLower()))
                unread.emplace_back(s.name, e.name);
    }
    return unread;
}

// Counts the "name=value" entries, repeated names included, and not the plain text lines. It
// leaves no trace in the read records, so a size check does not hide unread keys.
int TMemIniFile::KeyCount(const QString& section) const
{
    const Section* s = FindSection(section);
    return s ? static_cast<int>(std::count_if(s->entries.begin(), s->entries.end(),
                                              [](const Entry& e) { return e.hasValue; }))
             : 0;
}

bool TMemIniFile::SectionExists(const QString& section) const
{
    return FindSection(section) != nullptr;
}

// Goes through FindEntry, so a mere test for existence also counts as reading the key.
bool TMemIniFile::ValueExists(const QString& section, const QString& ident) const
{
    return FindEntry(section, ident) != nullptr;
}

void TMemIniFile::EraseSection(const QString& section)
{
    std::erase_if(sections_, [&section](const Section& s) { return SameName(s.name, section); });
}

// Removes the first matching entry only. The section stays even when this was its last entry.
void TMemIniFile::DeleteKey(const QString& section, const QString& ident)
{
    if (Section* s = FindSection(section)) {
        const auto it = std::find_if(s->entries.begin(), s->entries.end(),
                                     [&ident](const Entry& e) { return e.hasValue && SameName(e.name, ident); });
        if (it != s->entries.end()) s->entries.erase(it);
    }
}

// Drops the content but keeps the file name, the encoding and the records of read keys and bad
// values.
void TMemIniFile::Clear()
{
    sections_.clear();
}

// Gives the file's lines in stored order, with a blank line after each section. Parse skips those
// blank lines, so they do not pile up over repeated saves.
QStringList TMemIniFile::GetStrings() const
{
    QStringList lines;
    for (const Section& s : sections_) {
        lines << QLatin1Char('[') + s.name + QLatin1Char(']');
        for (const Entry& e : s.entries) lines << (e.hasValue ? e.name + QLatin1Char('=') + e.value : e.name);
        lines << QString();
    }
    return lines;
}

QByteArray TMemIniFile::ToBytes() const
{
    QString text;
    for (const QString& line : GetStrings()) text += line + QStringLiteral("\r\n");
    return Encode(text, encoding_);
}

namespace ini_file_parts {

// Whether the lines hold a stored password: a key that the program keeps
// one under, with a value. Its stored form is reversible by anyone who has
// the program, so such a file is for its owner's eyes only.
bool HoldsStoredPassword(const QString& text)
{
    // Takes text in the form GetStrings yields. Only a key with a name and a non-blank value
    // counts: "Password=" alone does not make the file secret, and neither does the word inside a
    // comment or section header.
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('['))) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || line.mid(eq + 1).trimmed().isEmpty()) continue;
        const QStringView key = line.left(eq).trimmed();
        if (key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("TaskPwd"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

}  // namespace ini_file_parts

namespace {

// The replacement is a new file, which would belong to whoever runs the
// program: a task of another user updated by a run as root would become
// unreadable for that user. The old file's owner and group go to the new
// one before it takes the name. Best effort: a user who may replace the
// file but not give it away still writes it.
// Who may read it: a file made new is its owner's alone (task, settings and
// connection files can hold stored passwords); one that exists keeps the
// mode its user gave it, stricter or looser, except that a file holding a
// stored password is never left readable or writable by others. Set before
// any byte is written, so that no one can open the file meanwhile.
void KeepOwnerAndMode(int fd, const QString& fileName, bool secret)
{
    TPosixStat old, now;
    if (fd < 0 || PosixStatFd(fd, now) != ERROR_SUCCESS) return;
    // The mode for a file that does not exist yet; the branch below replaces it with the old
    // file's mode.
    uint32_t mode = 0600;
    if (PosixStat(fileName, true, old) == ERROR_SUCCESS) {
        // Changing the owner usually needs root, while an owner may hand a file to a group he
        // belongs to. When the full change fails, the group alone is therefore tried with the
        // present owner.
        if ((now.Uid != old.Uid || now.Gid != old.Gid) && PosixChownFd(fd, old.Uid, old.Gid) != ERROR_SUCCESS)
            PosixChownFd(fd, now.Uid, old.Gid);
        mode = old.Mode & 07777;
        // Clears all group and other bits and leaves the owner's alone: 0664 becomes 0600. Without
        // a password 0664 stays as it is.
        if (secret) mode &= ~static_cast<uint32_t>(077);
    }
    // Comes after the owner change because chown can clear the set-user-ID and set-group-ID bits,
    // which the old mode may include.
    PosixChmodFd(fd, mode);
}

}  // namespace

namespace ini_file_parts {

// Replaces the file atomically with data (see the header).
void SaveIniBytes(const QString& fileName, const QByteArray& data, bool secret)
{
    // QSaveFile writes to a temporary file and renames it over the target in commit(), so a
    // failure before that leaves the old file as it was.
    QSaveFile file(fileName);
    int savedErrno = 0;
    // errno is read right after each step, before anything else can change it.
    auto failed = [&](bool ok) {
        // Keeps the errno of the first failing step. The steps stop at the first error, and an
        // empty name skips open altogether, so it has no errno.
        if (!ok && savedErrno == 0) savedErrno = errno;
        return !ok;
    };
    errno = 0;
    bool error = fileName.isEmpty() || failed(file.open(QIODevice::WriteOnly));
    if (!error) {
        // Has to stand between open and write: it needs the handle, and the data must not be in
        // the file before its mode is set.
        KeepOwnerAndMode(file.handle(), fileName, secret);
        errno = 0;
        // A short write is a failure too, not just a result of -1.
        error = failed(file.write(data) == data.size());
    }
    if (!error) {
        // commit() flushes too but does not check the outcome: a write that
        // fails only here would still replace the file with a short one.
        errno = 0;
        error = failed(file.flush());
    }
    if (!error) {
        errno = 0;
        error = failed(file.commit());
    }
    if (error) {
        const SysError code = fileName.isEmpty() ? ERROR_INVALID_NAME : SaveErrorCode(savedErrno, file.error());
        if (file.isOpen()) file.cancelWriting();  // the temporary file goes with the object
        throw EIniWriteError(SafeFormat(Tr("Error writing to \"%s\""), fileName), code);
    }
}

}  // namespace ini_file_parts

// A read-only object returns silently, without an error. The password check runs on the lines
// before encoding, because in the encoded bytes, UTF-16 for example, the key names would not be
// found as plain text.
void TMemIniFile::UpdateFile()
{
    if (readOnly_) return;
    SaveIniBytes(fileName_, ToBytes(), HoldsStoredPassword(GetStrings().join(QLatin1Char('\n'))));
}

// Call it after all reads, since a key not read yet would be reported as unknown. known holds
// section and key pairs that are legitimate although this run did not read them. Bad values in
// toldSections are left out, but unknown keys there are still reported.
QStringList IniReadNotes(const TMemIniFile& ini, const TIniKeyList& known, const QStringList& toldSections)
{
    QStringList notes;
    for (const auto& unread : ini.UnreadKeys()) {
        // Named, not bound: clang 14 takes no structured binding into a lambda.
        const QString& section = unread.first;
        const QString& key = unread.second;
        const bool isKnown = std::any_of(known.begin(), known.end(), [&](const auto& k) {
            return SameName(k.first, section) && SameName(k.second, key);
        });
        if (!isKnown)
            notes << SafeFormat(Tr("Unknown key \"%s\" in section [%s]: it is ignored"), key, section);
    }
    for (const TIniBadValue& b : ini.BadValues())
        if (!toldSections.contains(b.Section, Qt::CaseInsensitive))
            notes << SafeFormat(Tr("Invalid value \"%s\" of \"%s\" in section [%s]: the default is used"), b.Value,
                                b.Key, b.Section);
    return notes;
}

// Limits a stored entry count to what the section can hold, so a damaged number cannot drive a
// caller's loop far beyond the data. With 3 entries held, a count of 2 is returned as it is, 500
// gives 3 and -1 gives 0; the last two also fill damage. An empty damage means the count was
// accepted.
int ReadListCount(const TMemIniFile& ini, const QString& section, const QString& ident, QString& damage)
{
    damage.clear();
    const int32_t count = ini.ReadInteger(section, ident, 0);
    const int held = ini.KeyCount(section);
    if (count >= 0 && count <= held) return count;
    damage = SafeFormat(Tr("\"%s\": the value %d of \"%s\" in section [%s] is damaged; the %d entries the section "
                           "holds are read"),
                        ini.FileName(), count, ident, section, count < 0 ? 0 : held);
    return count < 0 ? 0 : held;
}

// --- TUnicodeIniFile -------------------------------------------------------------

TUnicodeIniFile TUnicodeIniFile::CreateForRead(const QString& fileName)
{
    TUnicodeIniFile ini(fileName, true);
    // Turns UpdateFile into a no-op for this object; the writers still change the copy in memory.
    ini.readOnly_ = true;
    return ini;
}

// Prepares an object whose next UpdateFile writes UTF-16LE, whatever encoding the file had before.
// With clearEntries the old file is neither opened nor checked and stays untouched until
// UpdateFile replaces it.
TUnicodeIniFile TUnicodeIniFile::CreateForWrite(const QString& fileName, bool clearEntries)
{
    // With clearEntries the old content is of no use, so a damaged file
    // does not stand in the way of writing it anew.
    TUnicodeIniFile ini(fileName, !clearEntries);
    // Set after the constructor has loaded the file, so that it overrides the encoding used for
    // reading.
    ini.encoding_ = TIniEncoding::ieUtf16LE;
    if (clearEntries || !ini.ValueExists(UnicodeSection, EncodingKey))
        ini.WriteString(UnicodeSection, EncodingKey, QStringLiteral("UTF-16LE"));
    return ini;
}

void TUnicodeIniFile::WriteProgramInfo(const QString& ident, const QString& value)
{
    WriteString(UnicodeSection, ident, value);
}

// Empties the section but keeps it in the list, so new entries appear at its old place in the
// file. EraseSection followed by a write would move it to the end.
void TUnicodeIniFile::EraseSectionValues(const QString& section)
{
    if (Section* s = FindSection(section)) s->entries.clear();
}

// --- One-shot helpers ---------------------------------------------------------

QString ReadIniString(const QString& fileName, const QString& section, const QString& key, const QString& def)
{
    // Each call reads and parses the whole file for one value, and the notes about bad values
    // vanish with the temporary object. A missing file gives def; an unreadable one raises
    // EIniFileError.
    return TMemIniFile(fileName).ReadString(section, key, def);
}

int32_t ReadIniInteger(const QString& fileName, const QString& section, const QString& key, int32_t def)
{
    return TMemIniFile(fileName).ReadInteger(section, key, def);
}

bool ReadIniBool(const QString& fileName, const QString& section, const QString& key, bool def)
{
    return TMemIniFile(fileName).ReadBool(section, key, def);
}

// Loads first so that the other keys survive the rewrite. If the file exists but cannot be read,
// the constructor raises and nothing is written. Several values are better set on one TMemIniFile,
// as each call here rewrites the whole file.
void WriteIniString(const QString& fileName, const QString& section, const QString& key, const QString& value)
{
    TMemIniFile ini(fileName);
    ini.WriteString(section, key, value);
    ini.UpdateFile();
}

void WriteIniInteger(const QString& fileName, const QString& section, const QString& key, int32_t value)
{
    TMemIniFile ini(fileName);
    ini.WriteInteger(section, key, value);
    ini.UpdateFile();
}

}  // namespace corvasta
