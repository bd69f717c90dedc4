/*
 * Carries named type lists between a source, a file of their own and numbered sections of the
 * settings. In both stored forms mode 0 means include and 1 exclude, and just the key of the
 * deciding mode is written. Reading a list file checks its raw lines first and takes the values
 * through the ini reader once they pass. Both file functions hand an Exception back as error text.
 */
#include "task/type_list_file.h"

#include "corvasta_version.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <functional>

namespace corvasta {

namespace {

const QString FilterSection = QStringLiteral("Filter");

QString ModeKey(TIncludeMode mode)
{
    return mode == buInclude ? QStringLiteral("Include") : QStringLiteral("Exclude");
}

// A type as a source keeps it: an extension without dot, upper case, or
// the name of files without extension.
bool ValidType(const QString& t)
{
    // Compared before the character test, so the marker passes whatever characters it holds.
    if (t == QLatin1String(NoExtensionText)) return true;
    if (t.isEmpty()) return false;
    // One refused character is enough: "TAR.GZ" fails on its dot.
    for (const QChar c : t)
        if (c.unicode() < 32 || QStringLiteral("./\\*?\"<>|:").contains(c)) return false;
    return true;
}

// Case is folded before the duplicate test, so "txt,TXT,doc" gives TXT and DOC, in order of first
// appearance. The marker for files without extension keeps its spelling, as ValidType compares it
// exactly.
QStringList TypesOf(const QString& text)
{
    QStringList types;
    for (const QString& t : CommaTextToList(text)) {
        const QString u = t == QLatin1String(NoExtensionText) ? t : t.toUpper();
        if (!types.contains(u)) types << u;
    }
    return types;
}

// The lines of the file as text, for naming the line of a refused value.
QStringList FileLines(const QString& fileName)
{
    QFile f(fileName);
    // Without lines FirstBadLine finds nothing to refuse and returns 0.
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    QString text;
    // The byte order mark chooses the decoding and is cut off, so that it cannot become part of
    // the first line. Text without a mark is read as UTF-8.
    if (bytes.startsWith("\xFF\xFE")) text = QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    else if (bytes.startsWith("\xFE\xFF")) text = QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    else text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    // The pair goes first: replacing single CRs before it would turn each CRLF into two breaks and
    // falsify the line numbers reported.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

// The first line (counted from 1) of the [Filter] section that fails
// check, and its text; 0 when every line passes.
int FirstBadLine(const QStringList& lines, const std::function<bool(const QString& key, const QString& value)>& check,
                 QString& shown)
{
    bool inFilter = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any other header ends the section, so lines of foreign sections are not checked.
            inFilter = line.compare(QLatin1String("[Filter]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inFilter) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without "=" fails before check is called. The value is passed on with its leading
        // blanks, so check trims where they matter.
        if (eq < 0 || !check(line.left(eq).trimmed(), line.mid(eq + 1))) {
            shown = line;
            return i + 1;
        }
    }
    return 0;
}

}  // namespace

TNamedTypeList TypeListOf(const TExtensionList& source, const QString& name)
{
    TNamedTypeList l;
    l.Name = name;
    l.Mode = source.InclMode;
    l.Types = (source.InclMode == buInclude ? source.Include : source.Exclude).Names();
    return l;
}

void ApplyTypeList(TExtensionList& source, const TNamedTypeList& list)
{
    // Built in a fresh carrier, so the entries cannot inherit counts from the source, and the list
    // that does not decide stays empty; copying both lists then empties it in the source too.
    TExtensionList carrier;
    carrier.InclMode = list.Mode;
    (list.Mode == buInclude ? carrier.Include : carrier.Exclude).SetNames(list.Types);
    source.Clear();
    source.InclMode = list.Mode;
    source.Include = carrier.Include;
    source.Exclude = carrier.Exclude;
    source.Reset();
    source.DoUpdate = true;
}

TTypeListRead ReadTypeListFile(const QString& fileName, TIncludeMode defaultMode)
{
    TTypeListRead r;
    try {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(fileName);
        if (!QFile::exists(fileName)) {
            r.Error = SafeFormat(Tr("File not found: %s"), fileName);
            return r;
        }
        // Without this test an unrelated ini file would pass as an empty list of the default mode.
        if (!ini.SectionExists(FilterSection)) {
            r.Error = SafeFormat(Tr("\"%s\" is no file type list: it has no [Filter] section."), fileName);
            return r;
        }
        QString shown;
        const int bad = FirstBadLine(FileLines(fileName),
                                     [](const QString& key, const QString& value) {
                                         // "Mode=2" has to be refused here, since the reading
                                         // below takes each number other than 0 as exclude.
                                         if (key.compare(QLatin1String("Mode"), Qt::CaseInsensitive) == 0)
                                             return value.trimmed() == QLatin1String("0") ||
                                                    value.trimmed() == QLatin1String("1");
                                         if (key.compare(QLatin1String("Include"), Qt::CaseInsensitive) == 0 ||
                                             key.compare(QLatin1String("Exclude"), Qt::CaseInsensitive) == 0) {
                                             // Both keys are checked although one is used later,
                                             // so a bad type under the other mode refuses the file
                                             // as well.
                                             const QStringList types = CommaTextToList(value);
                                             return std::all_of(types.begin(), types.end(), ValidType);
                                         }
                                         // Name and unknown keys pass with any value.
                                         return true;
                                     },
                                     shown);
        if (bad > 0) {
            r.Error = SafeFormat(Tr("The file type list \"%s\" is damaged in line %d: %s"), fileName, bad, shown);
            return r;
        }
        r.List.Name = ini.ReadString(FilterSection, QStringLiteral("Name"), QString());
        // The mode is settled before the types, because it names the key they are read from.
        r.List.Mode = ini.ReadInteger(FilterSection, QStringLiteral("Mode"), defaultMode) == 0 ? buInclude : buExclude;
        r.List.Types = TypesOf(ini.ReadString(FilterSection, ModeKey(r.List.Mode), QString()));
        // Set last: an Exception in a read above leaves Ok false, and List may then be partly
        // filled.
        r.Ok = true;
    } catch (const Exception& e) {
        r.Error = e.Message();
    }
    return r;
}

QString WriteTypeListFile(const QString& fileName, const TNamedTypeList& list)
{
    try {
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, true);
        ini.WriteProgramInfo(QStringLiteral("Program"), QString::fromLatin1(ProgramName));
        ini.WriteProgramInfo(QStringLiteral("Version"), QString::fromLatin1(VersionText));
        ini.WriteString(FilterSection, QStringLiteral("Name"), list.Name);
        ini.WriteInteger(FilterSection, QStringLiteral("Mode"), list.Mode == buInclude ? 0 : 1);
        ini.WriteString(FilterSection, ModeKey(list.Mode), ListToCommaText(list.Types));
        // Inside the try, so that an Exception raised while saving is returned as text too.
        ini.UpdateFile();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

QList<TNamedTypeList> ReadTypeLists(const TMemIniFile& ini)
{
    QList<TNamedTypeList> lists;
    // A FilterCount of 250 is cut to 100, and a negative one leaves the loop unentered.
    const int count = std::min(ini.ReadInteger(QStringLiteral("Backup"), QStringLiteral("FilterCount"), 0), MaxTypeLists);
    for (int i = 0; i < count; ++i) {
        const QString s = QStringLiteral("Filter%1").arg(i);
        TNamedTypeList l;
        l.Name = ini.ReadString(s, QStringLiteral("Name"), QString());
        // A nameless section still uses up its number: with Filter0 nameless and Filter1 named,
        // the result holds one list.
        if (l.Name.isEmpty()) continue;
        l.Mode = ini.ReadInteger(s, QStringLiteral("Mode"), 1) == 0 ? buInclude : buExclude;
        l.Types = TypesOf(ini.ReadString(s, ModeKey(l.Mode), QString()));
        lists << l;
    }
    return lists;
}

void WriteTypeLists(TMemIniFile& ini, const QList<TNamedTypeList>& lists)
{
    // Every possible section is erased first, so neither lists beyond the new end nor the key of a
    // list's former mode survive.
    for (int i = 0; i < MaxTypeLists; ++i) ini.EraseSection(QStringLiteral("Filter%1").arg(i));
    const int count = std::min(static_cast<int>(lists.size()), MaxTypeLists);
    for (int i = 0; i < count; ++i) {
        const QString s = QStringLiteral("Filter%1").arg(i);
        ini.WriteString(s, QStringLiteral("Name"), lists[i].Name);
        ini.WriteInteger(s, QStringLiteral("Mode"), lists[i].Mode == buInclude ? 0 : 1);
        ini.WriteString(s, ModeKey(lists[i].Mode), ListToCommaText(lists[i].Types));
    }
    // The cut count is stored, not the size of lists: 120 lists give 100, matching the sections
    // written.
    ini.WriteInteger(QStringLiteral("Backup"), QStringLiteral("FilterCount"), count);
}

TIniKeyList StaleTypeListKeys(const QList<TNamedTypeList>& lists)
{
    TIniKeyList keys;
    const int count = std::min(static_cast<int>(lists.size()), MaxTypeLists);
    for (int i = 0; i < MaxTypeLists; ++i) {
        const QString s = QStringLiteral("Filter%1").arg(i);
        if (i < count) {
            // A section in use keeps Name, Mode and its deciding key; for an include list the
            // stale key is "Exclude".
            keys.emplace_back(s, ModeKey(lists[i].Mode == buInclude ? buExclude : buInclude));
            continue;
        }
        // An unused section has all four keys named. With two lists the result is 2 + 98 * 4 = 394
        // keys.
        for (const char* k : {"Name", "Mode", "Include", "Exclude"}) keys.emplace_back(s, QString::fromLatin1(k));
    }
    return keys;
}

}  // namespace corvasta
