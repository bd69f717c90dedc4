#include "app/instance_check.h"

#include "app/start_flags.h"
#include "foundation/process_exec.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace corvasta {

namespace {

// As long as a second start waits for the first: long enough for one that is
// just setting up its socket.
constexpr int HandOverTimeoutMs = 5000;

void PrintStartError(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

}  // namespace

bool IsWaitingStart(const TCommandLineOptions& o)
{
    return !o.ForceTask && !o.RestTask && !o.VerifyTask && !o.CleanTask && !o.ProtTask && !o.StartTask && !o.DoEdit;
}

int HandOverToRunningInstance(const TCommandLineOptions& options, uint8_t flags, int timeoutMs)
{
    // The running instance has a current folder of its own: the name must
    // be whole before it travels.
    const QString task = CommandLineTasks(options.CmdTasks).value(0);
    const QString file = task.isEmpty() ? QString() : QFileInfo(QDir::current(), task).absoluteFilePath();
    const bool handsOver = !file.isEmpty() && QFileInfo(file).isFile();
    if (handsOver) {
        THandOver message;
        message.Kind = THandOver::hoCopyData;
        message.WParam = HandOverOpen;
        message.FileName = file;
        if (!SendToRunningInstance(message, timeoutMs)) {
            PrintStartError(SafeFormat(Tr("The program is already running but does not answer: \"%s\" was not handed over"),
                                  file));
            return 1;
        }
    }
    // Only a start with nothing to hand over asks for the main window: a
    // handed-over file brings its own window (or the question, which offers
    // the main window), and a main window shown besides would keep a
    // program started for one task running once that task's window closed.
    if (flags == 0 && !handsOver) SendToRunningInstance(THandOver{}, timeoutMs);
    return 0;
}

TInstanceStart InstanceCheck(const QStringList& params, const TCommandLineOptions& options, bool staysRunning)
{
    TInstanceStart start;
    const QStringList items = ExpandOptionFiles(params, CurrentCommandLineContext()).Items;
    const uint8_t flags = CollectStartFlags(items);
    // Each parameter travels whole: a task file with blanks stays one name.
    if ((flags & sfElevate) && RunElevated(QCoreApplication::applicationFilePath(), ElevationParams(items))) {
        start.Ended = true;
        return start;
    }
    if (!IsSingleInstanceStart(flags)) {
        if (flags & sfEnd) CloseRunningBatchInstance();
        if (flags & (sfBatch | sfEnd)) start.BatchMark = MarkBatchInstance();
        return start;
    }
    if (staysRunning) {
        QString error;
        std::unique_ptr<TInstanceServer> server = CreateInstanceServer(error);
        if (server && server->Start(error)) {
            start.Server = std::move(server);
            return start;
        }
        if (!error.isEmpty()) {
            // Without its socket the start still runs; other starts cannot
            // reach it.
            PrintStartError(SafeFormat(Tr("Other starts of the program cannot reach this one: %s"), error));
            return start;
        }
        // The session has one engine of automatic backups: a logon start
        // leaves them to the instance that runs, which it does not disturb
        // (nothing is handed over, the main window is not asked for).
        if (flags & sfAuto) {
            start.OtherInstance = true;
            return start;
        }
    } else if (!InstanceRunning()) {
        return start;
    }
    start.Ended = true;
    start.ExitCode = HandOverToRunningInstance(options, flags, HandOverTimeoutMs);
    return start;
}

}  // namespace corvasta
