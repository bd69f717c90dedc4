/*
 * Builds the command line of a desktop shortcut and writes it as a desktop entry file. A
 * TShortcutRequest becomes a command, the command a DesktopLink, and the link either a text to
 * compare or the file itself. SaveDesktopShortcut first has WriteDesktopShortcut try without
 * replacing, and calls it again with replacing once the user agrees. Failures travel back in a
 * TShortcutResult, whose Message turns them into text for the user.
 */
#include "task/desktop_shortcut.h"

#include "foundation/safe_format.h"
#include "foundation/shell_utils.h"
#include "foundation/system_errors.h"
#include "platform/process.h"
#include "platform/translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

namespace corvasta {

QString TaskShortcutName(const QString& taskFile)
{
    // Only the last extension goes: docs.v2.buj gives Qx-Bu-docs.v2.
    return QStringLiteral("Qx-Bu-") + QFileInfo(taskFile).completeBaseName();
}

QString TaskShortcutDescription(const QString& taskFile)
{
    return Tr("Backup: ") + QFileInfo(taskFile).completeBaseName();
}

TMultiShortcutProposal MultiShortcutProposal(const QStringList& taskFiles)
{
    TMultiShortcutProposal p;
    if (taskFiles.isEmpty()) return p;
    p.LinkName = TaskShortcutName(taskFiles.front());
    p.Description = TaskShortcutDescription(taskFiles.front());
    QStringList quoted;
    for (qsizetype i = 0; i < taskFiles.size(); ++i) {
        if (i > 0) p.Description += QStringLiteral(", ") + QFileInfo(taskFiles[i]).completeBaseName();
        QString file = taskFiles[i];
        // Quoted so that SplitCommandLine can later take the text apart again, blanks in names
        // included: a"b.buj becomes "a""b.buj".
        quoted << QLatin1Char('"') + file.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    }
    p.Tasks = quoted.join(QLatin1Char(' '));
    return p;
}

QStringList TaskShortcutTargets(const QString& taskFile, int autoTask)
{
    // Zero is a slot number as well and gives #0; only a negative number stands for the file.
    if (autoTask >= 0) return {QLatin1Char('#') + QString::number(autoTask)};
    return {taskFile};
}

QStringList MultiShortcutTargets(const QString& tasks)
{
    return SplitCommandLine(tasks);
}

QStringList ShortcutCommand(const TShortcutRequest& request)
{
    // The program has to lead, since ShortcutLink takes the first entry off as the target.
    QStringList command = QStringList{request.Program} + request.Targets;
    if (!request.Operation.isEmpty()) command << request.Operation;
    return command + SplitCommandLine(request.Options);
}

DesktopLink ShortcutLink(const TShortcutRequest& request)
{
    DesktopLink link;
    QStringList command = ShortcutCommand(request);
    link.name = request.LinkName;
    // Also removes the program from the list, so this must come before the rest is stored as
    // arguments.
    link.target = command.takeFirst();
    link.arguments = command;
    link.workDir = request.WorkDir;
    link.description = request.Description;
    // The icon the program installs under its name in the icon theme;
    // desktops show a generic one where it is missing.
    link.icon = QStringLiteral("corvasta");
    link.runAsAdmin = request.RunAsAdmin;
    return link;
}

QString ShortcutFileText(const TShortcutRequest& request)
{
    // Built from the same link that WriteDesktopShortcut writes, since it compares this text with
    // a file already there.
    return DesktopLinkText(ShortcutLink(request));
}

QString ShortcutFileName(const QString& desktopDir, const QString& linkName)
{
    QString name = linkName.trimmed();
    for (const char* suffix : {".lnk", ".desktop"})
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) {
            // One suffix is removed at most: Docs.desktop.lnk gives Docs.desktop, and the file is
            // then Docs.desktop.desktop.
            name.chop(qsizetype(qstrlen(suffix)));
            break;
        }
    // Tested after the suffix is cut, so that a bare .lnk is refused as empty.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return QString();
    for (QChar c : name)
        if (c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7f) return QString();
    return QDir(desktopDir).filePath(name + QStringLiteral(".desktop"));
}

QString DesktopFolder()
{
    // The folder the user-dirs name, also before it exists: a home without
    // one gets it with the first shortcut.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

bool RunAsAvailable()
{
    return !FindProgram(QStringLiteral("pkexec")).isEmpty();
}

namespace {

bool OnGnome()
{
    // The variable can hold a list such as ubuntu:GNOME, so it is searched rather than compared.
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
}

// Empty, or why the file could not be marked.
QString MarkTrusted(const QString& file)
{
    SpawnRequest request;
    request.arguments = QStringList{QStringLiteral("gio"), QStringLiteral("set"), QStringLiteral("-t"),
                                    QStringLiteral("string"), file, QStringLiteral("metadata::trusted"),
                                    QStringLiteral("true")};
    // Both streams are captured so that gio's own words can explain a failure.
    request.standardOutput = ChildOutput::Capture;
    request.standardError = ChildOutput::Capture;
    SysError error = ERROR_SUCCESS;
    const std::unique_ptr<ChildProcess> child = ChildProcess::Start(request, error);
    if (!child) return SystemErrorMessage(error);
    // A gio that does not finish in time is killed, so that a written shortcut does not wait on it
    // for good.
    if (child->Wait(10000) != ChildProcess::WaitResult::Exited) {
        child->Kill();
        return QStringLiteral("gio: ") + SystemErrorMessage(ERROR_TIMEOUT);
    }
    if (child->ExitCode() == 0) return QString();
    const QString output = QString::fromLocal8Bit(child->TakeOutput()).trimmed();
    // A silent failure is told by its exit code, such as "gio: 1".
    return output.isEmpty() ? QStringLiteral("gio: %1").arg(child->ExitCode()) : output;
}

}  // namespace

QString TShortcutResult::Message() const
{
    // What FileName holds depends on the outcome: the rejected name for soBadName, the folder for
    // soNoDesktop, the shortcut's file for soFailed.
    switch (Outcome) {
    case TShortcutOutcome::soBadName:
        return SafeFormat(Tr("\"%s\" is no valid name of a desktop shortcut!"), FileName);
    case TShortcutOutcome::soNoDesktop:
        return Tr("Error creating desktop shortcut!") + QStringLiteral("\n") +
               SafeFormat(Tr("The desktop folder \"%s\" could not be created: %s"), FileName,
                          SystemErrorMessage(Error));
    case TShortcutOutcome::soFailed:
        return Tr("Error creating desktop shortcut!") + QStringLiteral("\n") + FileName + QStringLiteral(": ") +
               SystemErrorMessage(Error);
    default: return QString();
    }
}

TShortcutResult WriteDesktopShortcut(const QString& desktopDir, const TShortcutRequest& request, bool replace)
{
    TShortcutResult result;
    if (desktopDir.isEmpty() || !QFileInfo(desktopDir).isDir()) {
        result.Outcome = TShortcutOutcome::soNoDesktop;
        result.FileName = desktopDir;
        result.Error = ERROR_PATH_NOT_FOUND;
        if (desktopDir.isEmpty()) return result;
        // Cleared so that an older error is not reported; if the attempt sets none,
        // ERROR_PATH_NOT_FOUND from above stays.
        errno = 0;
        if (!QDir().mkpath(desktopDir) || !QFileInfo(desktopDir).isDir()) {
            if (errno != 0) result.Error = LastSysError(true);
            return result;
        }
        // The folder exists now. Outcome still says soNoDesktop, but each way out below sets it
        // anew.
        result.Error = ERROR_SUCCESS;
    }
    result.FileName = ShortcutFileName(desktopDir, request.LinkName);
    if (result.FileName.isEmpty()) {
        result.Outcome = TShortcutOutcome::soBadName;
        result.FileName = request.LinkName;
        return result;
    }
    const QFileInfo existing(result.FileName);
    // exists() follows links and is false for a dangling one, so isSymLink is asked as well.
    if (existing.exists() || existing.isSymLink()) {
        QFile file(result.FileName);
        // A link does not count as the same, even if the file it points to holds this text.
        const bool same = existing.isFile() && !existing.isSymLink() && file.open(QIODevice::ReadOnly) &&
                          file.readAll() == ShortcutFileText(request).toUtf8();
        // An identical file counts as written without a question; it is neither rewritten nor
        // marked again.
        if (same) {
            result.Outcome = TShortcutOutcome::soWritten;
            return result;
        }
        if (!replace) {
            result.Outcome = TShortcutOutcome::soExists;
            return result;
        }
    }
    // A link in its place is replaced itself, never the file it points to.
    if (existing.isSymLink() && !QFile::remove(result.FileName)) {
        result.Outcome = TShortcutOutcome::soFailed;
        result.Error = ERROR_ACCESS_DENIED;
        return result;
    }
    result.Error = WriteDesktopLink(result.FileName, ShortcutLink(request));
    result.Outcome = result.Error == ERROR_SUCCESS ? TShortcutOutcome::soWritten : TShortcutOutcome::soFailed;
    // Marking needs the finished file and can only add a warning; the outcome stays soWritten.
    if (result.Outcome == TShortcutOutcome::soWritten && OnGnome()) {
        const QString why = MarkTrusted(result.FileName);
        if (!why.isEmpty())
            result.Warning = Tr("The desktop may ask before it starts the shortcut: it could not be marked as trusted.") +
                             QStringLiteral("\n") + why;
    }
    return result;
}

QString ReplaceShortcutQuestion(const QString& linkName)
{
    return SafeFormat(Tr("Replace existing desktop shortcut \"%s\"?"), linkName);
}

TShortcutResult SaveDesktopShortcut(const QString& desktopDir, const TShortcutRequest& request,
                                    const std::function<bool(const QString& question)>& askReplace)
{
    // The first try does not replace, so the question comes only when something different has the
    // name. The second call goes through all the steps again, folder and name included.
    TShortcutResult result = WriteDesktopShortcut(desktopDir, request, false);
    if (result.Outcome == TShortcutOutcome::soExists && askReplace(ReplaceShortcutQuestion(request.LinkName)))
        result = WriteDesktopShortcut(desktopDir, request, true);
    return result;
}

}  // namespace corvasta
