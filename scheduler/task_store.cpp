#include "scheduler/task_store.h"

#include "foundation/settings_folder.h"
#include "scheduler/schedule_texts.h"
#include "scheduler/task_xml.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace corvasta {

namespace {

const QString XmlSuffix = QStringLiteral(".xml");
const QString StateSuffix = QStringLiteral(".state");
// Beside an entry whose file name is shortened: the task's whole name.
const QString NameSuffix = QStringLiteral(".name");

// The longest entry name: a file name holds 255 bytes, of which ".state"
// and the ".XXXXXX" an atomic save adds to its temporary where the file
// system cannot write it unnamed are not ours.
constexpr qsizetype MaxEntryBytes = 255 - 6 - 7;
// Marks a shortened entry name; the encoding escapes it in any task name.
constexpr char ShortenedMark = '~';
constexpr qsizetype HashChars = 16;

// The encoded beginning of name that still fits with the mark and a hash
// of the whole name, cut between characters, then the mark and the hash.
QString ShortenedEntryName(const QString& name)
{
    QString out;
    for (qsizetype i = 0; i < name.size();) {
        const qsizetype len = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QString piece = TTaskStore::EncodeName(name.mid(i, len));
        if (out.size() + piece.size() > MaxEntryBytes - 1 - HashChars) break;
        out += piece;
        i += len;
    }
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(HashChars);
    return out + QLatin1Char(ShortenedMark) + QString::fromLatin1(hash);
}

SysError SaveText(const QString& folder, const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(folder)) return LastSysError(true);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return LastSysError();
    if (f.write(bytes) != bytes.size()) {
        const SysError e = LastSysError();
        f.cancelWriting();
        return e ? e : ERROR_WRITE_FAULT;
    }
    if (!f.commit()) {
        const SysError e = LastSysError();
        return e ? e : ERROR_WRITE_FAULT;
    }
    return ERROR_SUCCESS;
}

}  // namespace

TTaskStore::TTaskStore(QString folder) : folder_(std::move(folder))
{
    if (folder_.endsWith(QLatin1Char('/')) && folder_.size() > 1) folder_.chop(1);
}

QString TTaskStore::DefaultFolder()
{
    QString appData, documents, programFiles;
    GetProgramFolders(appData, documents, programFiles);
    return appData + QStringLiteral("scheduler");
}

QString TTaskStore::EncodeName(const QString& name)
{
    // Percent-encoding keeps names readable and can never produce "/", "."
    // or ".." (a dot is always escaped).
    QByteArray out;
    for (const char c : name.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_' || u == ' ')
            out += c;
        else
            out += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
    }
    return QString::fromLatin1(out);
}

QString TTaskStore::DecodeName(const QString& fileName)
{
    return QUrl::fromPercentEncoding(fileName.toLatin1());
}

QString TTaskStore::EntryName(const QString& name)
{
    const QString encoded = EncodeName(name);
    return encoded.size() <= MaxEntryBytes ? encoded : ShortenedEntryName(name);
}

QList<TTaskStore::TEntry> TTaskStore::Entries() const
{
    QList<TEntry> entries;
    const QStringList files = QDir(folder_).entryList({QLatin1Char('*') + XmlSuffix}, QDir::Files);
    for (const QString& f : files) {
        TEntry e{{}, f.chopped(XmlSuffix.size())};
        if (e.File.contains(QLatin1Char(ShortenedMark))) {
            QFile n(folder_ + QLatin1Char('/') + e.File + NameSuffix);
            if (n.open(QIODevice::ReadOnly)) e.Name = QString::fromUtf8(n.readAll());
        }
        // An entry whose whole name was lost still shows, to be removed.
        if (e.Name.isEmpty()) e.Name = DecodeName(e.File);
        entries << e;
    }
    return entries;
}

std::optional<TTaskStore::TEntry> TTaskStore::Lookup(const QString& name) const
{
    for (const TEntry& e : Entries())
        if (e.Name.compare(name, Qt::CaseInsensitive) == 0) return e;
    return std::nullopt;
}

QString TTaskStore::FileBase(const QString& name) const
{
    // An entry keeps the file it has, whatever naming wrote it.
    const std::optional<TEntry> e = Lookup(name);
    return folder_ + QLatin1Char('/') + (e ? e->File : EntryName(name));
}

QString TTaskStore::XmlPath(const QString& name) const
{
    return FileBase(name) + XmlSuffix;
}

QString TTaskStore::StatePath(const QString& name) const
{
    return FileBase(name) + StateSuffix;
}

QStringList TTaskStore::Names() const
{
    QStringList names;
    for (const TEntry& e : Entries()) names << e.Name;
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

QString TTaskStore::Find(const QString& name) const
{
    const std::optional<TEntry> e = Lookup(name);
    return e ? e->Name : QString();
}

QString TTaskStore::ReadXml(const QString& name) const
{
    QFile f(XmlPath(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

bool TTaskStore::Read(const QString& name, TTaskDefinitionData& task, QString& error) const
{
    const QString xml = ReadXml(name);
    if (xml.isEmpty()) {
        error = QStringLiteral("cannot read ") + XmlPath(name);
        return false;
    }
    return TaskDefinitionFromXml(xml, task, error);
}

SysError TTaskStore::Write(const QString& name, const TTaskDefinitionData& task) const
{
    // An update keeps the spelling and the file the task was registered with.
    if (const std::optional<TEntry> e = Lookup(name))
        return SaveText(folder_, folder_ + QLatin1Char('/') + e->File + XmlSuffix, TaskDefinitionToXml(task).toUtf8());
    const QString entry = EntryName(name);
    const QString base = folder_ + QLatin1Char('/') + entry;
    // The whole name goes first: a definition is never there without it.
    const bool shortened = entry.contains(QLatin1Char(ShortenedMark));
    if (shortened)
        if (const SysError e = SaveText(folder_, base + NameSuffix, name.toUtf8())) return e;
    const SysError e = SaveText(folder_, base + XmlSuffix, TaskDefinitionToXml(task).toUtf8());
    if (e && shortened) QFile::remove(base + NameSuffix);
    return e;
}

SysError TTaskStore::Remove(const QString& name) const
{
    const std::optional<TEntry> e = Lookup(name);
    if (!e) return ERROR_FILE_NOT_FOUND;
    const QString base = folder_ + QLatin1Char('/') + e->File;
    if (!QFile::remove(base + XmlSuffix)) return LastSysError();
    QFile::remove(base + StateSuffix);
    QFile::remove(base + NameSuffix);
    return ERROR_SUCCESS;
}

TTaskRunState TTaskStore::ReadState(const QString& name) const
{
    TTaskRunState s;
    QFile f(StatePath(name));
    if (!f.open(QIODevice::ReadOnly)) return s;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const QString value = line.section(QLatin1Char('='), 1);
        try {
            if (key == QLatin1String("LastRunTime")) s.LastRunTime = XmlTimeToDateTime(value);
        } catch (const std::exception&) {
            s.LastRunTime = 0;  // a damaged line reads as never run
        }
        if (key == QLatin1String("LastResult")) s.LastResult = value.toInt();
        else if (key == QLatin1String("MissedRuns")) s.MissedRuns = value.toInt();
        else if (key == QLatin1String("RunRequested")) s.RunRequested = value == QLatin1String("1");
        else if (key == QLatin1String("Refused")) s.Refused = value;
    }
    return s;
}

SysError TTaskStore::WriteState(const QString& name, const TTaskRunState& state) const
{
    const QString stored = Find(name);
    if (stored.isEmpty()) return ERROR_FILE_NOT_FOUND;
    QString text = QStringLiteral("LastRunTime=%1\nLastResult=%2\nMissedRuns=%3\nRunRequested=%4\n")
                       .arg(DateTimeToXmlTime(state.LastRunTime, false))
                       .arg(state.LastResult)
                       .arg(state.MissedRuns)
                       .arg(state.RunRequested ? 1 : 0);
    // One line, whatever the cause's text held.
    if (!state.Refused.isEmpty()) text += QStringLiteral("Refused=") + state.Refused.simplified() + QLatin1Char('\n');
    return SaveText(folder_, StatePath(stored), text.toUtf8());
}

}  // namespace corvasta
