#pragma once
// What the task files of the tools (restore, verify, clean-up) have in
// common: the frame of reading and writing one, the [User], [Ftp] and [Mail]
// sections, the stored date, and the names and paths taken over from a
// backup task.
#include "foundation/program_vocabulary.h"
#include "foundation/text_filter.h"
#include "foundation/time_types.h"
#include "services/connection_params.h"

#include <QString>

#include <functional>

namespace corvasta {

class TMemIniFile;
class TUnicodeIniFile;

struct TToolFileResult {
    bool Ok = false;
    QString Error;
    // Keys of the sections read that nobody reads, values that could not
    // be read: the task runs on without them (and with the defaults).
    QStringList Warnings;
};

// A missing file, or one that cannot be read, gives Ok false with the
// message; what `read` throws is reported the same way.
TToolFileResult ReadToolTaskFile(const QString& fileName, const std::function<void(const TUnicodeIniFile&)>& read);
// Writes the program's header, then what `write` puts in, keeping the
// sections of the file that are not the task's; replaced atomically, so a
// failed write leaves the old file.
TToolFileResult WriteToolTaskFile(const QString& fileName, const std::function<void(TUnicodeIniFile&)>& write);

// Today's date, without the time of day.
TDateTime TodayDate();
// The day stored under "Date": the user's short form first, then the forms
// other files of the program store; today where none can be read.
TDateTime ReadToolDate(const TMemIniFile& ini, const QString& section);
// The user's short date, unless that form (a month name, say) cannot be
// read back: then the ISO form, which every reader of the program takes.
QString StoredDate(TDateTime day);

// What a new restore or verify task starts from: today, this machine's
// drive identifier, and the settings' security copies with both folders
// and files chosen.
void StartNewToolTask(TDateTime& date, QString& driveIdent, TSecSettings& bakSec, TSecSettings& syncSec,
                      const TQxSettings& settings);

// The drive identifier with its "?" for the drive letter.
QString WithDriveMark(const QString& id);
bool IsZipName(const QString& name);
QString WithZipExt(const QString& name);
// A path cut before its first folder level that holds a placeholder: the
// levels below it are only known when a backup expands them.
QString CutAtPlaceholder(const QString& path);

// Why a task on a server (ftp) cannot log in with what its [Ftp] section
// holds, named with the key: a tool's run has nobody to ask for a password.
// Empty when it may connect.
QString ToolFtpLoginProblem(bool ftp, const TFtpParams& ftpPar);

// "FtpBackup" and "SendMail" of the task's section with the [Ftp] and
// [Mail] sections. A mail mode needs a server and recipients.
void ReadToolConnections(const TMemIniFile& ini, const QString& section, bool& ftp, TFtpParams& ftpPar,
                         TMailMode& mailMode, TMailData& mailData, TSecretMemo& secrets);
void WriteToolConnections(TMemIniFile& ini, const QString& section, bool ftp, const TFtpParams& ftpPar,
                          TMailMode mailMode, const TMailData& mailData, const TSecretMemo& secrets);

// The [User] section: the account the task runs under. A password
// without a user name is dropped.
void ReadToolUser(const TMemIniFile& ini, TUserAccount& account, TSecretMemo& secrets);
void WriteToolUser(TMemIniFile& ini, const TUserAccount& account, const TSecretMemo& secrets);

// "Regular", "FilterMode" and "Filter"; a mode out of range is off.
void ReadToolFilter(const TMemIniFile& ini, const QString& section, bool& regular, TFilterMode& mode,
                    QString& filter);
void WriteToolFilter(TMemIniFile& ini, const QString& section, bool regular, TFilterMode mode,
                     const QString& filter);

}  // namespace corvasta
