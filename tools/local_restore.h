#pragma once
// A restore from a backup in a local or network folder, from the check of
// source and destination to the outcome in the log and the exit status;
// the unattended start of a restore task file; and the run of a list of
// task files as the command line gives them. Nothing here asks anybody:
// a window drives the same run with its own observer and control.
#include "run/log_service.h"
#include "run/run_interfaces.h"
#include "tools/file_transfer_list.h"
#include "tools/ftp_fetch.h"
#include "tools/tool_progress.h"
#include "tools/restore_task.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace corvasta {

// What a restore asks the user to confirm before it acts: the candidates
// to restore, or the files at the destination a synchronisation would
// delete. The texts are ready to show.
struct TRestoreConfirmation {
    bool Sync = false;       // the files to delete, not the ones to restore
    bool SingleZip = false;  // the candidates come from one zip archive
    QString Source;          // the folder the list's files lie in
    QString Dest;            // where they go (for Sync: what they are compared with)
    QString Mode;            // note lines; empty ones are left out
    QString Age;
    QString Filter;
    bool ShowEmpty = false;  // empty folders are restored
    int Count = 0;
    QString CryptPwd;        // a password the scan already knows, for viewing copies
    int KeyMode = 0;
};

struct TRestoreServices {
    TLogService* Log = nullptr;        // required
    TRunControl* Control = nullptr;    // cancel from outside; may be empty
    TRunObserver* Observer = nullptr;  // may be empty
    IRunMailReport* Mail = nullptr;    // empty: no mail report
    // Who is asked for the password of encrypted copies; empty: only the
    // task's fixed password opens them.
    TRunInteraction* Interaction = nullptr;
    // The caption of the window that asks.
    QString Title;
    // The confirmation of the list before anything is restored or deleted
    // (a run whose user may be asked); false: the user declined. Only the
    // selected entries of the list are acted on. Empty: no confirmation.
    std::function<bool(TFileTransferList& list, const TRestoreConfirmation& call)> Confirm;
    std::function<TDateTime()> Now;    // empty: the clock
    // Entries for the system log; empty: the program's event log.
    std::function<void(uint32_t eventId, const QStringList& strings)> ReportEvent;
    // A backup on a server, run on a local copy of it: how the log names
    // it (empty: the folder itself) and, for a clean-up, what deletes the
    // selected files or empty folders (paths relative to the folder) on the
    // server instead of in the copy.
    // Both return false when the connection to the server was lost, with
    // lost set to what tells it and its cause (the entries in neither list
    // were not tried).
    QString ShownSource;
    // The server's folder (its path on the server) the copy is of; empty
    // for a local backup. The verbose log names the server's folders the
    // run works in.
    QString ServerFolder;
    // The end line of each task's run (its heading, status and counts), for
    // a start without windows; empty: none.
    std::function<void(const QString& endLine)> RunEnd;
    // The closing display of a run that reached its end, shown before the
    // mail report goes (a window's: it waits there until it is closed);
    // empty: none.
    std::function<void(const TToolEnd& end)> ShowEnd;
    // What a person at a terminal learns besides the end line, for a start
    // without windows: what the task file holds that the run goes on
    // without, and why a run failed where its log does not say it in the
    // same words. Empty: the log alone, and the failure on standard error.
    std::function<void(const QString& text)> Console;
    std::function<bool(const QStringList& relPaths, bool folders, QStringList& deleted, QStringList& failed,
                       QString& lost)>
        RemoteDelete;
    // The same for root folders, each with its whole tree (deleteSelf
    // false: emptied and kept); files counts the files deleted.
    std::function<bool(const QStringList& relPaths, bool deleteSelf, QStringList& deleted, QStringList& failed,
                       uint32_t& files, QString& lost)>
        RemoteDeleteTrees;
    // What the log and the mail report say of the server connection the
    // copy came from (its encryption), after the run's first line.
    std::function<void(TLogService& log, IRunMailReport& mail)> LogSourceConnection;
    // A copy of a server's folder whose files are listed without their
    // data: the files the server would not give while it was listed (each
    // a failed file of the run), what brings the data of files the
    // confirmed list keeps (their paths in the copy; nothing when the first
    // one's came already) as the pass reaches them, and what lets go of a
    // file's data once it is restored. Each one the server will not give
    // is added to refused and is a failed file; the others are restored.
    // False with the reason when nothing more could be read (the
    // connection lost, a cancel, no room for the data): the run ends there.
    QStringList Unread;
    // drain: lets go of the data the run holds, when there is no room for
    // the first path's.
    std::function<bool(const QStringList& paths, std::vector<TFtpRefusedFile>& refused, QString& error,
                       const std::function<void()>& drain)>
        FetchData;
    std::function<void(const QString& path)> ReleaseData;
};


// AStatus: 0; 1 the source is missing or cannot be reached; 2 no
// destination folder although one must be chosen. Sets the program's exit
// status for what went wrong during the run.
TBuResult RunLocalRestore(const TRestoreTask& task, const QString& taskFile, TInteraction interaction,
                          const TRestoreServices& services, int& AStatus);

// Runs a restore task file unattended: the task's log, the run, and for a
// run that could not start the reason in the log, the mail report and the
// exit status.
TBuResult StartRestore(const QString& taskFile, int endAction, TInteraction interaction,
                       const TRestoreServices& services);

// The same for a task already read (Read: what reading its file said; a
// task never saved reads as Ok), as a window starts it.
TBuResult RunRestoreTask(const TRestoreTask& task, const QString& taskFile, TInteraction interaction,
                         const TRestoreServices& services, const TRestoreFileResult& read = {true, {}, {}});

// Task files of the command line, run one after another until one fails to run; each made a full name with "rsj".
// A missing file goes to the system log. The result of the last task run.
TBuResult RunRestoreTasks(const QStringList& taskList, int endAction, TInteraction interaction,
                          const TRestoreServices& services);

}  // namespace corvasta
