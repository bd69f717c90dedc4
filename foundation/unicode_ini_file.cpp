#include "foundation/unicode_ini_file.h"
#include "foundation/list_count.h"

#include "foundation/cp1252.h"
#include "foundation/date_format.h"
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

namespace {

// Larger files are no settings or task files; reading them whole would only
// exhaust memory.
constexpr qint64 MaxIniFileSize = 256 * 1024 * 1024;

const QString UnicodeSection = QStringLiteral("Unicode");
const QString EncodingKey = QStringLiteral("Encoding");

[[noreturn]] void NotText(const QString& fileName)
{
    throw EIniFileError(SafeFormat(Tr("The file \"%s\" is not a text file."), fileName), ERROR_FILE_CORRUPT);
}

// Length of valid UTF-8 at the start of data, or -1 when an invalid
// sequence occurs before the end. A sequence cut off by the end of the data
// is not counted (a truncated file).
qsizetype ValidUtf8Prefix(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        int extra = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return -1;
        }
        if (i + extra >= n) {
            // Cut off by the end: valid as far as it goes when what is there fits.
            for (qsizetype k = i + 1; k < n; ++k)
                if ((p[k] & 0xC0) != 0x80) return -1;
            return i;
        }
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return -1;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return -1;
        i += extra + 1;
    }
    return n;
}

// UTF-16 text without mark: most character pairs of the beginning have a
// zero high byte and a non-zero low byte, as ini text (ASCII section and key
// names) in UTF-16 does; 8-bit text holds no zero bytes at all.
bool LooksLikeUtf16(const QByteArray& data, bool littleEndian)
{
    const qsizetype pairs = std::min<qsizetype>(data.size(), 4096) / 2;
    if (pairs == 0) return false;
    const int lo = littleEndian ? 0 : 1;
    const int hi = 1 - lo;
    if (data.at(lo) == 0 || data.at(hi) != 0) return false;
    qsizetype ascii = 0;
    for (qsizetype i = 0; i < pairs; ++i)
        if (data.at(2 * i + hi) == 0 && data.at(2 * i + lo) != 0) ++ascii;
    return ascii * 2 >= pairs;
}

QString DecodeUtf16Ini(QByteArray data, bool littleEndian, const QString& fileName)
{
    if (data.size() % 2 != 0) data.chop(1);  // cut off in the middle of a character
    QString s(data.size() / 2, Qt::Uninitialized);
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t unit = littleEndian ? static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8))
                                           : static_cast<char16_t>((p[2 * i] << 8) | p[2 * i + 1]);
        s[i] = QChar(unit);
    }
    const qsizetype originalSize = s.size();
    while (!s.isEmpty() && s.back().isNull()) s.chop(1);
    if (!s.isEmpty() && s.back().isHighSurrogate()) s.chop(1);
    if (s.isEmpty() && originalSize > 0) NotText(fileName);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isNull()) NotText(fileName);
        if (c.isHighSurrogate()) {
            if (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate()) NotText(fileName);
            ++i;
        } else if (c.isLowSurrogate()) {
            NotText(fileName);
        }
    }
    return s;
}

// 8-bit text and UTF-8: zero bytes padding the end are dropped, any other
// zero byte means the file is not text.
QString DecodeBytes(QByteArray data, bool utf8Mark, const QString& fileName)
{
    const qsizetype originalSize = data.size();
    while (!data.isEmpty() && data.back() == '\0') data.chop(1);
    if (data.isEmpty() && originalSize > 0) NotText(fileName);
    if (data.contains('\0')) NotText(fileName);
    const qsizetype valid = ValidUtf8Prefix(data);
    if (valid >= 0) return QString::fromUtf8(data.constData(), valid);
    // A marked UTF-8 file with damage inside: what is there, with
    // replacement characters for the damaged bytes.
    if (utf8Mark) return QString::fromUtf8(data);
    return FromCp1252(data);
}

QString Decode(const QByteArray& bytes, TIniEncoding& encoding, const QString& fileName)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = TIniEncoding::ieUtf8;
        return DecodeBytes(bytes.mid(3), true, fileName);
    }
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = TIniEncoding::ieUtf16LE;
        return DecodeUtf16Ini(bytes.mid(2), true, fileName);
    }
    if (bytes.startsWith("\xFE\xFF")) {
        encoding = TIniEncoding::ieUtf16BE;
        return DecodeUtf16Ini(bytes.mid(2), false, fileName);
    }
    if (LooksLikeUtf16(bytes, true)) {
        encoding = TIniEncoding::ieUtf16LE;
        return DecodeUtf16Ini(bytes, true, fileName);
    }
    if (LooksLikeUtf16(bytes, false)) {
        encoding = TIniEncoding::ieUtf16BE;
        return DecodeUtf16Ini(bytes, false, fileName);
    }
    encoding = TIniEncoding::ieAnsi;
    return DecodeBytes(bytes, false, fileName);
}

QByteArray Encode(const QString& text, TIniEncoding encoding)
{
    switch (encoding) {
    case TIniEncoding::ieUtf16LE:
    case TIniEncoding::ieUtf16BE: {
        const bool le = encoding == TIniEncoding::ieUtf16LE;
        QByteArray out;
        out.reserve(2 + text.size() * 2);
        out.append(le ? "\xFF\xFE" : "\xFE\xFF", 2);
        for (const QChar c : text) {
            const char lo = static_cast<char>(c.unicode() & 0xFF);
            const char hi = static_cast<char>(c.unicode() >> 8);
            out.append(le ? lo : hi);
            out.append(le ? hi : lo);
        }
        return out;
    }
    case TIniEncoding::ieUtf8: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    default: return text.toUtf8();
    }
}

// What the line format can carry.
QString Sanitize(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.isNull()) c = QLatin1Char(' ');
    return out;
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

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
        if (!wantTime) return false;
    }
    const auto m = time.match(Trim(timeText));
    if (!m.hasMatch()) return false;
    const QString ms = m.captured(4);
    const int msec = ms.isEmpty() ? 0 : QString(ms + QStringLiteral("00")).left(3).toInt();
    if (!TryEncodeTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), msec, t)) return false;
    value = wantDate ? (d >= 0 ? d + t : d - t) : t;
    return true;
}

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

TMemIniFile::TMemIniFile(const QString& fileName, bool load) : fileName_(fileName)
{
    if (load) Load();
}

namespace {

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
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int e = errno;
        if (e == ENOENT || (e == 0 && !file.exists())) return false;
        throw openError(e != 0 ? ErrnoToSysError(e) : ERROR_OPEN_FAILED);
    }
    if (file.size() > MaxIniFileSize)
        throw EIniFileError(SafeFormat(Tr("The file \"%s\" is too large for a settings file."), fileName),
                            ERROR_FILE_TOO_LARGE);
    errno = 0;
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        const SysError code = errno != 0 ? LastSysError() : ERROR_READ_FAULT;
        throw EIniFileError(SafeFormat(Tr("Error reading from \"%s\""), fileName), code);
    }
    return true;
}

}  // namespace

void TMemIniFile::Load()
{
    QByteArray bytes;
    if (!ReadIniBytes(fileName_, bytes)) return;  // a missing file reads as empty
    Parse(Decode(bytes, encoding_, fileName_));
}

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
        if (end < n && text.at(end) == QLatin1Char('\r') && end + 1 < n && text.at(end + 1) == QLatin1Char('\n'))
            ++start;

        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && line.size() >= 2) {
            const QString name = Trim(line.mid(1, line.size() - 2));
            current = FindSection(name);
            if (!current) current = &AddSection(name);
            continue;
        }
        if (!current) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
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

TMemIniFile::Section& TMemIniFile::AddSection(const QString& name)
{
    sections_.push_back({name, {}});
    return sections_.back();
}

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

void TMemIniFile::NoteBadValue(const QString& section, const QString& ident, const QString& value) const
{
    for (const TIniBadValue& b : badValues_)
        if (SameName(b.Section, section) && SameName(b.Key, ident)) return;
    // Named as the file spells them.
    const Section* s = FindSection(section);
    const Entry* e = FindEntry(section, ident);
    badValues_.push_back({s ? s->name : section, e ? e->name : ident, value});
}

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

void TMemIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    // The shortest text that reads back as the same value.
    WriteString(section, ident, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

TDateTime TMemIniFile::ReadDate(const QString& section, const QString& ident, TDateTime def) const
{
    const QString s = ReadString(section, ident, QString());
    TDateTime v = 0;
    if (TryFixedDateTime(s, true, false, v) || TryStrToDate(s, v)) return v;
    if (!Trim(s).isEmpty()) NoteBadValue(section, ident, s);
    return def;
}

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

QStringList TMemIniFile::ReadSection(const QString& section) const
{
    readSections_.insert(section.toLower());
    QStringList keys;
    if (const Section* s = FindSection(section))
        for (const Entry& e : s->entries)
            if (e.hasValue) keys << e.name;
    return keys;
}

QStringList TMemIniFile::ReadSectionValues(const QString& section) const
{
    readSections_.insert(section.toLower());
    QStringList lines;
    if (const Section* s = FindSection(section))
        for (const Entry& e : s->entries) lines << (e.hasValue ? e.name + QLatin1Char('=') + e.value : e.name);
    return lines;
}

TIniKeyList TMemIniFile::UnreadKeys() const
{
    QSet<QString> touched = readSections_;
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

bool TMemIniFile::ValueExists(const QString& section, const QString& ident) const
{
    return FindEntry(section, ident) != nullptr;
}

void TMemIniFile::EraseSection(const QString& section)
{
    std::erase_if(sections_, [&section](const Section& s) { return SameName(s.name, section); });
}

void TMemIniFile::DeleteKey(const QString& section, const QString& ident)
{
    if (Section* s = FindSection(section)) {
        const auto it = std::find_if(s->entries.begin(), s->entries.end(),
                                     [&ident](const Entry& e) { return e.hasValue && SameName(e.name, ident); });
        if (it != s->entries.end()) s->entries.erase(it);
    }
}

void TMemIniFile::Clear()
{
    sections_.clear();
}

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

namespace {

// Whether the lines hold a stored password: a key that the program keeps
// one under, with a value. Its stored form is reversible by anyone who has
// the program, so such a file is for its owner's eyes only.
bool HoldsStoredPassword(const QString& text)
{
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
    uint32_t mode = 0600;
    if (PosixStat(fileName, true, old) == ERROR_SUCCESS) {
        if ((now.Uid != old.Uid || now.Gid != old.Gid) && PosixChownFd(fd, old.Uid, old.Gid) != ERROR_SUCCESS)
            PosixChownFd(fd, now.Uid, old.Gid);
        mode = old.Mode & 07777;
        if (secret) mode &= ~static_cast<uint32_t>(077);
    }
    PosixChmodFd(fd, mode);
}

}  // namespace

namespace {

// Replaces the file atomically with data (see the header).
void SaveIniBytes(const QString& fileName, const QByteArray& data, bool secret)
{
    QSaveFile file(fileName);
    int savedErrno = 0;
    // errno is read right after each step, before anything else can change it.
    auto failed = [&](bool ok) {
        if (!ok && savedErrno == 0) savedErrno = errno;
        return !ok;
    };
    errno = 0;
    bool error = fileName.isEmpty() || failed(file.open(QIODevice::WriteOnly));
    if (!error) {
        KeepOwnerAndMode(file.handle(), fileName, secret);
        errno = 0;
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

}  // namespace

void TMemIniFile::UpdateFile()
{
    if (readOnly_) return;
    SaveIniBytes(fileName_, ToBytes(), HoldsStoredPassword(GetStrings().join(QLatin1Char('\n'))));
}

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

// --- Writing into the file as it stands --------------------------------------------

namespace {

struct TIniLine {
    QString text;
    QString end;  // the line's own end: "\r\n", "\n", "\r" or none (the last line)
};

std::vector<TIniLine> SplitLines(const QString& text)
{
    std::vector<TIniLine> lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n')) ++end;
        TIniLine line{text.mid(start, end - start), QString()};
        if (end < n) {
            const bool crlf = text.at(end) == QLatin1Char('\r') && end + 1 < n && text.at(end + 1) == QLatin1Char('\n');
            line.end = crlf ? QStringLiteral("\r\n") : QString(text.at(end));
            end += crlf ? 2 : 1;
        }
        lines.push_back(line);
        start = end;
    }
    return lines;
}

// The section a header line opens, or a null string.
QString HeaderName(const QString& line)
{
    const QString t = Trim(line);
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) return Trim(t.mid(1, t.size() - 2));
    return QString();
}

// The key of a "name=value" line, or a null string.
QString KeyOfLine(const QString& line)
{
    const QString t = Trim(line);
    if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) return QString();
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    return eq > 0 ? Trim(t.left(eq)) : QString();
}

QByteArray EncodeKeepingForm(const QString& text, TIniEncoding encoding, bool mark, bool cp1252)
{
    QByteArray bytes = Encode(text, encoding);
    if (encoding == TIniEncoding::ieAnsi && cp1252) {
        bytes.clear();
        for (const QChar c : text) {
            uint8_t b = '?';
            CharToCp1252(c.unicode(), b);
            bytes.append(static_cast<char>(b));
        }
    }
    const int markSize = encoding == TIniEncoding::ieUtf8 ? 3 : encoding == TIniEncoding::ieAnsi ? 0 : 2;
    if (!mark && markSize > 0) bytes.remove(0, markSize);
    return bytes;
}

}  // namespace

void UpdateIniFileInPlace(const QString& fileName, const TMemIniFile& changes, const TIniKeyList& removals)
{
    QByteArray bytes;
    ReadIniBytes(fileName, bytes);
    TIniEncoding encoding = TIniEncoding::ieAnsi;
    const QString text = Decode(bytes, encoding, fileName);
    const bool mark = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    const bool cp1252 = encoding == TIniEncoding::ieAnsi && ValidUtf8Prefix(bytes) != bytes.size();
    std::vector<TIniLine> lines = SplitLines(text);
    // New lines end as the file's lines do.
    QString eol;
    for (const TIniLine& l : lines)
        if (!l.end.isEmpty()) {
            eol = l.end;
            break;
        }
    if (eol.isEmpty()) eol = encoding == TIniEncoding::ieAnsi || encoding == TIniEncoding::ieUtf8 ? QStringLiteral("\n")
                                                                                                   : QStringLiteral("\r\n");

    const auto removed = [&removals](const QString& section, const QString& key) {
        for (const auto& r : removals)
            if (SameName(r.first, section) && SameName(r.second, key)) return true;
        return false;
    };
    std::vector<TIniLine> out;
    out.reserve(lines.size());
    QString section;
    QStringList done;  // "section\nkey" of the changes written
    // Where each section's first block ends: after its last key line.
    std::vector<std::pair<QString, size_t>> blockEnds;
    bool firstBlock = false;
    for (const TIniLine& line : lines) {
        const QString header = HeaderName(line.text);
        if (!header.isNull()) {
            section = header;
            firstBlock = std::none_of(blockEnds.begin(), blockEnds.end(),
                                      [&header](const auto& b) { return SameName(b.first, header); });
            out.push_back(line);
            if (firstBlock) blockEnds.emplace_back(header, out.size());
            continue;
        }
        const QString key = section.isNull() ? QString() : KeyOfLine(line.text);
        if (key.isNull()) {
            out.push_back(line);
            continue;
        }
        if (removed(section, key)) continue;
        const QString id = section.toLower() + QLatin1Char('\n') + key.toLower();
        TIniLine kept = line;
        if (changes.ValueExists(section, key) && !done.contains(id)) {
            // The key's own spelling and the blanks around "=" stay.
            const qsizetype eq = line.text.indexOf(QLatin1Char('='));
            qsizetype valueStart = eq + 1;
            while (valueStart < line.text.size() && line.text.at(valueStart) == QLatin1Char(' ')) ++valueStart;
            kept.text = line.text.left(valueStart) + changes.ReadString(section, key, QString());
            done << id;
        }
        out.push_back(kept);
        if (firstBlock) blockEnds.back().second = out.size();
    }

    // Keys the file does not hold yet: at the end of their section's first
    // block, or in a section of their own at the end of the file.
    std::vector<std::pair<size_t, TIniLine>> inserts;
    std::vector<TIniLine> appended;
    for (const QString& sec : changes.ReadSections()) {
        std::vector<TIniLine> missing;
        for (const QString& key : changes.ReadSection(sec)) {
            if (done.contains(sec.toLower() + QLatin1Char('\n') + key.toLower())) continue;
            missing.push_back({key + QLatin1Char('=') + changes.ReadString(sec, key, QString()), eol});
        }
        if (missing.empty()) continue;
        const auto block = std::find_if(blockEnds.begin(), blockEnds.end(),
                                        [&sec](const auto& b) { return SameName(b.first, sec); });
        if (block != blockEnds.end()) {
            for (const TIniLine& l : missing) inserts.emplace_back(block->second, l);
        } else {
            if (!out.empty() || !appended.empty()) appended.push_back({QString(), eol});
            appended.push_back({QLatin1Char('[') + sec + QLatin1Char(']'), eol});
            appended.insert(appended.end(), missing.begin(), missing.end());
        }
    }
    // From the back, so that the positions before stay valid.
    std::stable_sort(inserts.begin(), inserts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto it = inserts.begin(); it != inserts.end();) {
        auto last = it;
        while (last != inserts.end() && last->first == it->first) ++last;
        std::vector<TIniLine> group;
        for (auto g = it; g != last; ++g) group.push_back(g->second);
        const size_t at = it->first;
        // A last line without its end gets one before anything follows it.
        if (at > 0 && out[at - 1].end.isEmpty()) out[at - 1].end = eol;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), group.begin(), group.end());
        it = last;
    }
    if (!appended.empty()) {
        if (!out.empty() && out.back().end.isEmpty()) out.back().end = eol;
        out.insert(out.end(), appended.begin(), appended.end());
    }

    QString result;
    for (const TIniLine& l : out) result += l.text + l.end;
    SaveIniBytes(fileName, EncodeKeepingForm(result, encoding, mark, cp1252), HoldsStoredPassword(result));
}

// --- TUnicodeIniFile -------------------------------------------------------------

TUnicodeIniFile TUnicodeIniFile::CreateForRead(const QString& fileName)
{
    TUnicodeIniFile ini(fileName, true);
    ini.readOnly_ = true;
    return ini;
}

TUnicodeIniFile TUnicodeIniFile::CreateForWrite(const QString& fileName, bool clearEntries)
{
    // With clearEntries the old content is of no use, so a damaged file
    // does not stand in the way of writing it anew.
    TUnicodeIniFile ini(fileName, !clearEntries);
    ini.encoding_ = TIniEncoding::ieUtf16LE;
    if (clearEntries || !ini.ValueExists(UnicodeSection, EncodingKey))
        ini.WriteString(UnicodeSection, EncodingKey, QStringLiteral("UTF-16LE"));
    return ini;
}

void TUnicodeIniFile::WriteProgramInfo(const QString& ident, const QString& value)
{
    WriteString(UnicodeSection, ident, value);
}

void TUnicodeIniFile::EraseSectionValues(const QString& section)
{
    if (Section* s = FindSection(section)) s->entries.clear();
}

// --- One-shot helpers ---------------------------------------------------------

QString ReadIniString(const QString& fileName, const QString& section, const QString& key, const QString& def)
{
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
