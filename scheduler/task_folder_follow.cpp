/*
 * Replaces renamed paths in the stored task definitions and in the service units, so that both
 * still find their files after a folder has moved. The rename function gets one path at a time and
 * answers with the new path, or with an empty text to leave it alone. The store is handled first,
 * then the units, and both add to the same result: the files rewritten and the problems met. A
 * file that cannot be written is reported and the others still get their turn.
 */
#include "scheduler/task_folder_follow.h"

#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "platform/translation.h"
#include "scheduler/systemd_runner.h"
#include "scheduler/systemd_units.h"
#include "scheduler/task_store.h"
#include "scheduler/task_definition.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace corvasta {

namespace {

// A program or folder of an action, quoted as it was.
QString RenamedActionPath(const QString& path, const TPathRename& rename)
{
    // The rename function sees the bare path; the surrounding quotes are put back afterwards if
    // the old text began with one.
    const QString renamed = rename(TTaskDefinition::UnquotedPath(path));
    if (renamed.isEmpty()) return path;
    return path.startsWith(QLatin1Char('"')) ? QuotedStr(renamed, QLatin1Char('"')) : renamed;
}

void FollowInStore(const QString& storeFolder, const TPathRename& rename, TTakeOverResult& result)
{
    const TTaskStore store(storeFolder);
    for (const QString& name : store.Names()) {
        TTaskDefinitionData task;
        QString error;
        // A definition that cannot be read is not the program's to mend here.
        if (!store.Read(name, task, error)) continue;
        bool changed = false;
        for (TActionData& a : task.Actions) {
            // The copy lets the three texts be compared afterwards, so that a task without a
            // renamed path is not written again.
            const TActionData before = a;
            a.Path = RenamedActionPath(a.Path, rename);
            a.WorkingDirectory = RenamedActionPath(a.WorkingDirectory, rename);
            a.Arguments = ArgumentsWithPathsRenamed(a.Arguments, rename);
            changed = changed || a.Path != before.Path || a.WorkingDirectory != before.WorkingDirectory ||
                      a.Arguments != before.Arguments;
        }
        if (!changed) continue;
        if (const SysError e = store.Write(name, task)) {
            result.Problems << SafeFormat(Tr("Error writing to \"%s\""), store.XmlPath(name)) + QStringLiteral(": ") +
                                   SystemErrorMessage(e);
            continue;
        }
        result.Rewritten << store.XmlPath(name);
    }
}

void FollowInUnits(const QString& unitFolder, const TPathRename& rename, TCommandRunner& commands,
                   TTakeOverResult& result)
{
    bool changed = false;
    // The base name for an empty task name serves as the common beginning of the program's unit
    // names, which keeps other services out of the listing.
    const QString prefix = TaskUnitBaseName(QString());
    const QFileInfoList units =
        QDir(unitFolder).entryInfoList({prefix + QStringLiteral("*.service")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& unit : units) {
        // A link may lead to a file outside the unit folder, so its target is not rewritten from
        // here.
        if (unit.isSymLink()) continue;
        QFile in(unit.filePath());
        if (!in.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(in.readAll());
        const QString renamed = UnitWithPathsRenamed(text, rename);
        if (renamed == text) continue;
        // QSaveFile puts the new text in place only at commit, so a failed write leaves the old
        // unit whole.
        QSaveFile out(unit.filePath());
        if (!out.open(QIODevice::WriteOnly) || out.write(renamed.toUtf8()) < 0 || !out.commit()) {
            result.Problems << SafeFormat(Tr("Error writing to \"%s\""), unit.filePath()) + QStringLiteral(": ") +
                                   out.errorString();
            continue;
        }
        result.Rewritten << unit.filePath();
        changed = true;
    }
    if (!changed) return;
    // Without a reload a running manager starts the units as it read them.
    const TCommandResult r = commands.Run(QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("daemon-reload")});
    // The units are already rewritten at this point, so a failed reload is only added to the
    // problems and nothing is undone.
    if (!r.Started || r.ExitCode != 0)
        result.Problems << SafeFormat(Tr("The user's service manager was not told of the rewritten units (%s); it "
                                         "reads them at its next start."),
                                      r.Output.trimmed().isEmpty() ? QStringLiteral("systemctl --user daemon-reload")
                                                                   : r.Output.trimmed());
}

}  // namespace

// Walks the text word by word and copies everything it does not rename exactly, runs of blanks
// included. With /old renamed to /new, the text -b "/old/a b"  /old/c becomes -b "/new/a b"
// /new/c, with both blanks before the last word kept.
QString ArgumentsWithPathsRenamed(const QString& arguments, const TPathRename& rename)
{
    QString out;
    bool changed = false;
    qsizetype i = 0;
    while (i < arguments.size()) {
        if (arguments[i] == QLatin1Char(' ')) {
            out += arguments[i++];
            continue;
        }
        const qsizetype start = i;
        bool quoted = false;
        for (; i < arguments.size(); ++i) {
            // A blank inside quotes does not end the word. If a quote is never closed, the word
            // runs to the end of the text.
            if (arguments[i] == QLatin1Char('"')) quoted = !quoted;
            else if (arguments[i] == QLatin1Char(' ') && !quoted) break;
        }
        const QString word = arguments.mid(start, i - start);
        // The token is read from a copy, because word is still needed as it was written when there
        // is no new path.
        QString rest = word;
        const QString renamed = rename(TrimRight(ReadNextQuotedToken(rest, QLatin1Char(' '), QLatin1Char('"'))));
        if (renamed.isEmpty()) {
            out += word;
            continue;
        }
        changed = true;
        // A comma calls for quotes as well as a blank does, since commas separate the entries of a
        // task list: /new/a,b without quotes would read as two.
        out += word.startsWith(QLatin1Char('"')) || renamed.contains(QLatin1Char(' ')) ||
                       renamed.contains(QLatin1Char(',')) || renamed.contains(QLatin1Char('"'))
                   ? QuotedStr(renamed, QLatin1Char('"'))
                   : renamed;
    }
    return changed ? out : arguments;
}

void FollowTaskFolderInSchedules(const QString& storeFolder, const QString& unitFolder, const TPathRename& rename,
                                 TCommandRunner& commands, TTakeOverResult& result)
{
    FollowInStore(storeFolder, rename, result);
    FollowInUnits(unitFolder, rename, commands, result);
}

void InstallScheduledTaskFollower()
{
    // The folders and the command runner are obtained when the follower runs, not when it is
    // installed, and the lambda captures nothing that could go out of scope.
    InstallTaskFolderFollower([](const TPathRename& rename, TTakeOverResult& result) {
        TProcessCommandRunner commands;
        FollowTaskFolderInSchedules(TTaskStore::DefaultFolder(), TSystemdRunner::DefaultUnitFolder(), rename,
                                           commands, result);
    });
}

}  // namespace corvasta
