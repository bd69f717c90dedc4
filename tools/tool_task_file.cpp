/*
 * Frames the reading and writing of a task file and supplies the helpers for the sections that the
 * tools share. The caller hands in a callback; the frame opens the file, runs the callback, then
 * collects the notes or saves, and turns an Exception into a result with a message. The Read and
 * Write helpers work in pairs on the same sections and keys, so a key changed in one has to change
 * in the other. Modes stored as numbers are checked for their range before they become enum
 * values.
 */
#include "tools/tool_task_file.h"

#include "corvasta_version.h"
#include "foundation/date_format.h"
#include "foundation/destinations.h"
#include "foundation/safe_format.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"
#include "task/sec_copy_settings.h"
#include "task/task_file.h"

#include <QFileInfo>

#include <cmath>

namespace corvasta {

namespace {

const QString UserSection = QStringLiteral("User");

}  // namespace

TToolFileResult ReadToolTaskFile(const QString& fileName, const std::function<void(const TUnicodeIniFile&)>& read)
{
    TToolFileResult result;
    // A folder of that name fails this test too and is reported as not found.
    if (!QFileInfo(fileName).isFile()) {
        result.Error = SafeFormat(Tr("File\r\n\"%s\"\r\nnot found!"), fileName);
        return result;
    }
    try {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(fileName);
        read(ini);
        // Has to follow the callback, because the notes tell which keys it left unread and which
        // values it could not read.
        result.Warnings = IniReadNotes(ini);
        result.Ok = true;
    } catch (const Exception& e) {
        result.Error = e.Message();
    }
    return result;
}

TToolFileResult WriteToolTaskFile(const QString& fileName, const std::function<void(TUnicodeIniFile&)>& write)
{
    TToolFileResult result;
    try {
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, false);
        ini.EraseSection(QStringLiteral("Global"));
        ini.WriteProgramInfo(QStringLiteral("Program"), QString::fromLatin1(ProgramName));
        ini.WriteProgramInfo(QStringLiteral("Version"), QString::fromLatin1(VersionText));
        write(ini);
        // An exception from the callback skips this call and leaves Ok false, with the message
        // built below.
        ini.UpdateFile();
        result.Ok = true;
    } catch (const Exception& e) {
        result.Error = SafeFormat(Tr("Error saving task \"%s\"!"), fileName) + QStringLiteral("\n") + e.Message();
    }
    return result;
}

void StartNewToolTask(TDateTime& date, QString& driveIdent, TSecSettings& bakSec, TSecSettings& syncSec,
                      const TQxSettings& settings)
{
    date = TodayDate();
    driveIdent = DefaultDriveId();
    bakSec.Selection = {ssDirs, ssFiles};
    syncSec.Selection = {ssDirs, ssFiles};
    SetDefaultBakSec(bakSec, settings.SecCopySettings);
    SetDefaultSyncSec(syncSec, settings.SecCopySettings);
}

TDateTime TodayDate()
{
    // The whole part of the value is the day and the fraction the time of day, so 45000.75 becomes
    // 45000.
    return std::floor(Now());
}

TDateTime ReadToolDate(const TMemIniFile& ini, const QString& section)
{
    TDateTime date = 0;
    const QString text = ini.ReadString(section, QStringLiteral("Date"), QString());
    // The order decides for a text that both readers accept: the user's form wins. A time of day
    // stored with the date is cut off.
    if (TryStrToDate(text, date) || TryReadStoredDate(text, date)) return std::floor(date);
    return TodayDate();
}

QString StoredDate(TDateTime day)
{
    const QString shortForm = DateToStr(day);
    TDateTime back = 0;
    // Reading back must give the same day, not merely succeed: a short form with a two-digit year
    // could come back in another century, and such a day is stored in the long form.
    if (TryStrToDate(shortForm, back) && std::floor(back) == std::floor(day)) return shortForm;
    return FormatDateTime(QStringLiteral("yyyy-mm-dd"), day);
}

QString WithDriveMark(const QString& id)
{
    return id.contains(QLatin1Char('?')) ? id : id + QLatin1Char('?');
}

bool IsZipName(const QString& name)
{
    return name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive);
}

QString WithZipExt(const QString& name)
{
    // The test ignores case, so "a.ZIP" stays as it is, while "a.7z" becomes "a.7z.zip".
    return IsZipName(name) ? name : name + QStringLiteral(".zip");
}

QString CutAtPlaceholder(const QString& path)
{
    const int pct = path.indexOf(QLatin1Char('%'));
    if (pct < 0) return path;
    // Searches backwards from the percent sign, so the level that holds it is dropped whole:
    // "/data/set%a/x" gives "/data/". Without a slash before the sign no fixed folder is left and
    // the result is empty.
    const int slash = path.lastIndexOf(QLatin1Char('/'), pct);
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString ToolFtpLoginProblem(bool ftp, const TFtpParams& ftpPar)
{
    // The section is checked for a server task only, so an incomplete login left in a local task
    // does not stop it.
    const QString problem = ftp ? FtpPasswordProblem(ftpPar, QStringLiteral("Ftp"), false) : QString();
    return problem.isEmpty() ? QString() : Tr("Invalid task configuration") + QStringLiteral(": ") + problem;
}

void ReadToolConnections(const TMemIniFile& ini, const QString& section, bool& ftp, TFtpParams& ftpPar,
                         TMailMode& mailMode, TMailData& mailData, TSecretMemo& secrets)
{
    ftp = ini.ReadBool(section, QStringLiteral("FtpBackup"), false);
    // Read whatever ftp says, and written the same way, so a task switched to a local backup keeps
    // its server settings when it is saved.
    ReadFtpParams(ini, QStringLiteral("Ftp"), ftpPar, &secrets);
    ReadMailData(ini, QStringLiteral("Mail"), mailData, &secrets);
    const int mail = ini.ReadInteger(section, QStringLiteral("SendMail"), mmNone);
    // Needs mailData filled by the read above. When the server or the recipients are missing the
    // mode falls to mmNone, but mailData keeps what was read.
    mailMode = !mailData.SMTP.isEmpty() && !mailData.Recipients.isEmpty() && mail >= mmNone && mail <= mmError
                   ? static_cast<TMailMode>(mail)
                   : mmNone;
}

void WriteToolConnections(TMemIniFile& ini, const QString& section, bool ftp, const TFtpParams& ftpPar,
                          TMailMode mailMode, const TMailData& mailData, const TSecretMemo& secrets)
{
    ini.WriteBool(section, QStringLiteral("FtpBackup"), ftp);
    WriteFtpParams(ini, QStringLiteral("Ftp"), ftpPar, &secrets);
    ini.WriteInteger(section, QStringLiteral("SendMail"), mailMode);
    WriteMailData(ini, QStringLiteral("Mail"), mailData, &secrets);
}

void ReadToolUser(const TMemIniFile& ini, TUserAccount& account, TSecretMemo& secrets)
{
    account.Username = ini.ReadString(UserSection, QStringLiteral("Username"), QString());
    const QString stored = ini.ReadString(UserSection, QStringLiteral("Password"), QString());
    // Without a user name the stored text is not even passed to the memo.
    account.Password = account.Username.isEmpty() ? QString() : secrets.RevealPassword(stored);
}

void WriteToolUser(TMemIniFile& ini, const TUserAccount& account, const TSecretMemo& secrets)
{
    ini.WriteString(UserSection, QStringLiteral("Username"), account.Username);
    ini.WriteString(UserSection, QStringLiteral("Password"), secrets.ProtectPassword(account.Password));
}

void ReadToolFilter(const TMemIniFile& ini, const QString& section, bool& regular, TFilterMode& mode,
                    QString& filter)
{
    regular = ini.ReadBool(section, QStringLiteral("Regular"), false);
    const int stored = ini.ReadInteger(section, QStringLiteral("FilterMode"), fmOff);
    mode = stored >= fmOff && stored <= fmExclude ? static_cast<TFilterMode>(stored) : fmOff;
    // The default depends on regular, which must be read first: "." matches any character as a
    // regular expression, "*" any name as a wildcard.
    filter = ini.ReadString(section, QStringLiteral("Filter"), regular ? QStringLiteral(".") : QStringLiteral("*"));
}

void WriteToolFilter(TMemIniFile& ini, const QString& section, bool regular, TFilterMode mode,
                     const QString& filter)
{
    ini.WriteBool(section, QStringLiteral("Regular"), regular);
    ini.WriteInteger(section, QStringLiteral("FilterMode"), mode);
    ini.WriteString(section, QStringLiteral("Filter"), filter);
}

}  // namespace corvasta
