#pragma once
// The verification of a backup in a local or network folder against the
// files it was made from: separated copies (plain, gzip, single-file zip,
// encrypted), zip archives per folder and one zip archive, from the check
// of the backup location to the outcome in the log and the exit status;
// the unattended start of a verify task file; and the run of the task
// files the command line gives. A run without a fixed password and nobody
// to ask reports encrypted copies as errors.
#include "run/log_service.h"
#include "run/run_interfaces.h"
#include "tools/tool_progress.h"
#include "tools/verify_task.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace corvasta {

struct TVerifyServices {
    TLogService* Log = nullptr;        // required
    TRunControl* Control = nullptr;    // pause and cancel from outside; may be empty
    IRunMailReport* Mail = nullptr;    // empty: no mail report
    std::function<TDateTime()> Now;    // empty: the clock
    // Entries for the system log; empty: the program's event log.
    std::function<void(uint32_t eventId, const QStringList& strings)> ReportEvent;
    // A backup on a server, verified on a local copy: how the log names it,
    // and what it says of the connection (its encryption) after the run's
    // first line.
    QString ShownSource;
    std::function<void(TLogService& log, IRunMailReport& mail)> LogSourceConnection;
    // Files of that backup the server would not give, each named by its
    // server path with the server's reply: each one is a failed file of
    // the run, which verifies the others.
    QStringList Unread;
    // The copies of that backup are stand-ins whose data this brings as the
    // walk reaches them (see TVerifyWalk::TFeed), and lets go of after.
    std::function<bool(const QStringList& copies, std::vector<std::pair<QString, QString>>& refused,
                       QString& error, const std::function<void()>& drain)>
        FetchData;
    std::function<void(const QString& copy)> ReleaseData;
    // The end line of each task's run (its heading, status and counts), for
    // a start without windows; empty: none.
    std::function<void(const QString& endLine)> RunEnd;
    // What a person at a terminal learns besides the end line, for a start
    // without windows: what the task file holds that the run goes on
    // without, and why a run failed where its log does not say it in the
    // same words. Empty: the log alone, and the failure on standard error.
    std::function<void(const QString& text)> Console;
    // Who is asked for the password of encrypted copies when the task holds
    // none (a window's run, see TPasswordLoop): an empty answer skips the
    // copy, a cancel ends the run. Empty: such copies fail.
    TRunInteraction* Interaction = nullptr;
    // The caption of the window that asks; empty: the kind of run.
    QString Title;
    // Told how far the run has come (a count of the files first, then each
    // file compared); may be empty.
    TRunObserver* Observer = nullptr;
    // The closing display of a run that reached its end, shown before the
    // mail report goes; empty: none.
    std::function<void(const TToolEnd& end)> ShowEnd;
};

// "12 files verified".
QString VerifiedText(uint32_t n);
// "1 file not found - 2 errors"; empty when both are 0.
QString VerifyCountText(int notFound, int errors);

// AStatus: 0; 1 the backup location (folder or archive) cannot be reached;
// 2 the selected reference folder does not exist. In both failure cases
// nothing is logged and the result is brError. Sets the program's exit
// status for what went wrong during the run.
TBuResult RunLocalVerify(const TVerifyTask& task, const QString& taskFile, TInteraction interaction,
                         const TVerifyServices& services, int& AStatus);

// Runs a verify task as it stands (a window's, or one read from a file):
// its refusals, the server copy of an FTP backup, the run. The log is open
// already. A run that could not start or find its folders leaves the
// reason in msg and the exit status set; the caller tells it. missing (when
// given): 1 the backup location, 2 the reference folder was not found.
TBuResult RunVerifyTask(const TVerifyTask& task, const QString& taskFile, TInteraction interaction,
                        const TVerifyServices& services, QString& msg, int* missing = nullptr);

// Runs a verify task file unattended: the task's log, the run, and for a
// run that could not start the reason in the log, the mail report and the
// exit status.
TBuResult StartVerify(const QString& taskFile, int endAction, TInteraction interaction,
                      const TVerifyServices& services);

// Task files of the command line, run one after another until one fails to
// run; each made a full name with "vfj". A missing file goes to the system
// log. The result of the last task run.
TBuResult RunVerifyTasks(const QStringList& taskList, int endAction, TInteraction interaction,
                         const TVerifyServices& services);

}  // namespace corvasta
