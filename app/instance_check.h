#pragma once
// The single-instance check of a start, before it does anything else: a
// start restarted with more rights ends here, an interactive start finds
// out whether it is the first one, and a second one hands over its task
// file (or asks for the main window) and ends.
#include "app/command_line.h"
#include "app/batch_instances.h"
#include "app/instance_manager.h"

#include <QStringList>

#include <memory>

namespace corvasta {

struct TInstanceStart {
    bool Ended = false;  // this start has done its part; ExitCode is the process's
    int ExitCode = 0;
    // The first instance, when this start stays running and none ran before.
    std::unique_ptr<TInstanceServer> Server;
    // A batch start's mark, held while it runs.
    std::unique_ptr<TBatchInstanceMark> BatchMark;
    // A logon start (auto) found the session's instance running: that
    // program runs the automatic backups, this one must not.
    bool OtherInstance = false;
};

// An interactive start that waits for work: no operation was chosen.
bool IsWaitingStart(const TCommandLineOptions& options);

// Params: the command line without the program's name; options: as parsed
// from it. StaysRunning: this start goes on waiting for work (with
// windows), and so becomes the first instance when there is none. A start
// that does not stay only hands over to a first instance that runs.
// A batch start (or one with an end action) is marked as such while it
// runs; one with an end action first closes another batch start that runs.
TInstanceStart InstanceCheck(const QStringList& params, const TCommandLineOptions& options, bool staysRunning);

// Sends what a second start was started with to the running instance:
// its first task file when that exists (every kind is handed over to be
// opened: this program has no start prompt), or, for a start without a
// task file and without other flags, the request to show the main window.
// The exit code of the second start: 0, or 1 when its task file could not
// be handed over.
int HandOverToRunningInstance(const TCommandLineOptions& options, uint8_t flags, int timeoutMs);

}  // namespace corvasta
