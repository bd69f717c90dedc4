#include "scheduler/task_store.h"

#include "foundation/settings_folder.h"
#include "scheduler/schedule_texts.h"
#include "scheduler/task_xml.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace corvasta {

namespace {

const QString XmlSuffix = QStringLiteral(".xml");
const QString StateSuffix = QStringLiteral(".state");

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

QString TTaskStore::XmlPath(const QString& name) const
{
    return folder_ + QLatin1Char('/') + EncodeName(name) + XmlSuffix;
}

QString TTaskStore::StatePath(const QString& name) const
{
    return folder_ + QLatin1Char('/') + EncodeName(name) + StateSuffix;
}

QStringList TTaskStore::Names() const
{
    QStringList names;
    const QStringList files = QDir(folder_).entryList({QStringLiteral("*.xml")}, QDir::Files);
    for (const QString& f : files) names << DecodeName(f.chopped(XmlSuffix.size()));
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

QString TTaskStore::Find(const QString& name) const
{
    for (const QString& n : Names())
        if (n.compare(name, Qt::CaseInsensitive) == 0) return n;
    return {};
}

QString TTaskStore::ReadXml(const QString& name) const
{
    QFile f(XmlPath(Find(name).isEmpty() ? name : Find(name)));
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
    // An update keeps the spelling the task was registered with.
    const QString stored = Find(name);
    return SaveText(folder_, XmlPath(stored.isEmpty() ? name : stored), TaskDefinitionToXml(task).toUtf8());
}

SysError TTaskStore::Remove(const QString& name) const
{
    const QString stored = Find(name);
    if (stored.isEmpty()) return ERROR_FILE_NOT_FOUND;
    if (!QFile::remove(XmlPath(stored))) return LastSysError();
    QFile::remove(StatePath(stored));
    return ERROR_SUCCESS;
}

TTaskRunState TTaskStore::ReadState(const QString& name) const
{
    TTaskRunState s;
    QFile f(StatePath(Find(name).isEmpty() ? name : Find(name)));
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
