/*
 * Turns a packed copy error code into one translated line for the user, and system error codes
 * into text of their own. A copy code carries three parts, separated by masks: a severity, an
 * error number and the action under way. Each part is looked up in its own table, and
 * GetCopyErrorMsg joins the results with up to two file names. The tables hand back plain literals
 * or null, and translation happens only when the line is put together.
 */
#include "engine/copy_error_msg.h"

#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "platform/translation.h"

namespace corvasta {

namespace {

// Null means the number has no text here. GetCopyErrorMsg then prints the raw code instead, so a
// new error number needs a case in this switch to be readable.
const char* NumberText(int number)
{
    switch (number) {
    case errCreate: return N_("Could not create file");
    case errOpen: return N_("Could not open file");
    case errClose: return N_("Could not close file");
    case errRead: return N_("Could not read from file");
    case errWrite: return N_("Could not write to file");
    case errAttr: return N_("Attributes could not be set");
    case errDiskFull: return N_("Low disk space");
    case errHeader: return N_("Illegal file header");
    case errCorrupt: return N_("Corrupt file");
    case errEncrypt: return N_("Encryption failed");
    case errDecrypt: return N_("Decryption failed");
    case errVerify: return N_("Verification failed");
    case errPathTooLong: return N_("Path too long");
    case errNotFound: return N_("File not found");
    case errTimestamp: return N_("Timestamp could not be set");
    case errSummary: return N_("Error copying document summary");
    case errTimeout: return N_("Timeout error on copying file");
    case errStream: return N_("Undefined stream");
    case errPermissions: return N_("Permissions could not be copied");
    case errExists: return N_("File already exists");
    case errSize: return N_("Size mismatch");
    case errVerifyOpen: return N_("Could not open destination file for verification");
    case errCreateDir: return N_("Could not create directory");
    case errFtpRead: return N_("Could not read from FTP");
    case errFtpWrite: return N_("Could not write to FTP");
    case errFtpConnect: return N_("Could not connect to FTP server");
    case errFtpClosed: return N_("FTP connection was closed by server");
    case errFtpData: return N_("Could not open FTP data connection");
    case errFtpTimeout: return N_("Timeout error on copying file via FTP");
    case errContent: return N_("Different content");
    case errNewSegment: return N_("Error creating new zip segment");
    case errZipSignature: return N_("Illegal zip signature");
    case errExtract: return N_("Could not extract file");
    case errFormat: return N_("Unsupported file format");
    case errRenameTemp: return N_("Could not rename temporary file");
    case errNextSegment: return N_("Error reading next zip segment");
    case errAltStreams: return N_("Error copying extended attributes");
    case errDelete: return N_("Error deleting file");
    // The zip writer's archive rename reports this number; it needs a text
    // of its own so the log does not call it an unknown code.
    case errRename: return N_("Could not rename file");
    case errUserBreak: return N_("Terminated by user");
    default: return nullptr;
    }
}

const char* SeverityText(int severity)
{
    switch (severity) {
    case errError: return N_("Error - ");
    case errWarning: return N_("Warning - ");
    case errSecondFile: return N_("Error(2) - ");
    default: return nullptr;
    }
}

const char* ActionText(int action)
{
    switch (action) {
    case errActCopy: return N_("Copy");
    case errActGzip: return N_("gzip");
    case errActGunzip: return N_("gunzip");
    case errActZip: return N_("Zip");
    case errActEncrypt: return N_("Encrypt");
    case errActDecrypt: return N_("Decrypt");
    case errActUnzip: return N_("Unzip");
    default: return nullptr;
    }
}

// The system's text for code 0 without the trailing full stop, blanks and
// line breaks.
QString SuccessText()
{
    // A missing system text becomes an empty string, which the loop's isEmpty() test catches
    // before back() is called. A text such as "Done. " followed by a line break comes out as
    // "Done", ready for a name or action to be appended.
    QString text = SysErrorText(ERROR_SUCCESS).value_or(QString());
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == QLatin1Char('.'))) text.chop(1);
    return text;
}

}  // namespace

// For example, errWarning, errRead and errActGzip combined, with the name a.txt, give in
// untranslated form: Warning - Could not read from file: "a.txt" (-> gzip).
QString GetCopyErrorMsg(EngineError Code, const QString& Name, const QString& Name2)
{
    QString message = Tr(SeverityText(Code & errSeverityMask));
    const int number = Code & errNumberMask;
    if (number == 0) {
        // Assigns rather than appends, so a severity prefix is dropped when the error number is 0.
        // The action is still added below.
        message = SuccessText();
    } else if (const char* text = NumberText(number)) {
        message += Tr(text);
    } else {
        // Prints the whole code, severity and action bits included, as eight hex digits.
        message += SafeFormat(Tr("Unknown error code ($%.8x)"), static_cast<uint32_t>(Code));
    }
    const QString action = Tr(ActionText(Code & errActionMask));

    // Without a first name the message is returned as it stands, never used as a pattern, and
    // Name2 is ignored.
    if (Name.isEmpty()) return action.isEmpty() ? message : message + QStringLiteral(" (-> ") + action + QLatin1Char(')');

    // The message becomes part of the pattern: the names are inserted as data,
    // a "%" inside a message text is read as a directive.
    QString pattern = message + QStringLiteral(": \"%s\"");
    // The arguments must be added in the same order as their %s directives: name, second name,
    // action.
    std::vector<FormatArg> args{FormatArg(Name)};
    if (!Name2.isEmpty()) {
        pattern += QStringLiteral(" (%s)");
        args.emplace_back(Name2);
    }
    if (!action.isEmpty()) {
        pattern += QStringLiteral(" (-> %s)");
        args.emplace_back(action);
    }
    return SafeFormatList(pattern, args);
}

QString FormatSysError(SysError code)
{
    return SafeFormat(Tr("System error: %s"), SystemErrorMessage(code));
}

// The code is read when this runs, so call it before any other system call can replace the last
// error.
QString FormatLastSysError()
{
    return FormatSysError(LastSysError());
}

}  // namespace corvasta
