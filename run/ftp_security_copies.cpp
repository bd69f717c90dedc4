// Security copies of replaced files on an FTP server: the old copy is
// renamed, in its folder or in a subfolder of it, to one suffixed name or
// to the newest of a numbered history, before the new upload takes its
// name. Names are built as for a local destination, so that restore and
// clean-up read both alike; only the file date cannot be had on a server.
#include "run/backup_run_impl.h"

#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "run/security_copies.h"
#include "task/sec_copy_settings.h"

namespace corvasta {

namespace {

const QString kV = QStringLiteral("      ");

}  // namespace

QString TBackupRun::KeepFtpSecurityCopy(const QString& dName, const QString& eName, const QString& ext)
{
    const TSecSettings& sec = task_.BakSec;
    const TQxSecCopySettings& defaults = req_.Ctx.Settings.SecCopySettings;
    const QString suffix = sec.DirMode != sdNone && sec.FileSuffix.isEmpty()
                               ? QString()
                               : QLatin1Char('.') + ExpandBakSuffix(sec.FileSuffix, Now(), defaults);
    QString error;
    QString prefix;
    if (sec.DirMode != sdNone) {
        const QString sub = sec.DirPrefix + sec.DirSuffix;
        const int entered = sub.isEmpty() ? -1 : ftp_->EnterSubDir(sub, error);
        if (entered < 0) {
            ErrorText(QStringLiteral("B"), SafeFormat(Tr("Could not create directory: \"%s\""), sub), error);
            ++c_.ErrorCount;
        } else {
            if (entered > 0) Log(lmVerbose, kV + SafeFormat(Tr("Creating subdirectory: \"%s\""), sub));
            prefix = sub + QLatin1Char('/');
        }
    }
    QHash<QString, TFtpTargetEntry> there;
    if (!ftp_->ListFiles(there, error)) there.clear();
    const auto deleteCopy = [&](const QString& name) {
        if (ftp_->DeleteFile(name, error)) {
            Log(lmVerbose, kV + SafeFormat(Tr("File was deleted: \"%s\""), prefix + name));
            there.remove(name);
            return true;
        }
        ErrorText(QStringLiteral("B"), SafeFormat(Tr("Error deleting file: \"%s\""), prefix + name), error);
        ++c_.ErrorCount;
        return false;
    };

    QString copy;
    bool free = true;
    if (sec.MaxHist < 2 || !suffix.contains(QLatin1Char('#'))) {
        copy = AddNameSuffix(dName, suffix) + ext;
        if (there.contains(copy)) free = deleteCopy(copy);
    } else {
        const int width = sec.MaxHist < 10 ? 1 : 2;
        const auto numbered = [&](int n, int w) { return NumberedCopyName(dName, suffix, n, w, ext); };
        // What to do with each number is decided on the folder as it was,
        // then done from the oldest down.
        struct TStep {
            QString Delete;
            QString From, To;
        };
        std::vector<TStep> steps;
        for (int n = 99; n >= 2; --n) {
            const QString cur = numbered(n, width);
            QString prev = numbered(n - 1, n >= 11 ? 2 : 1);
            if (n < 11 && !there.contains(prev)) prev = numbered(n - 1, 2);
            TStep step;
            if (n <= sec.MaxHist && there.contains(prev)) {
                if (n == sec.MaxHist && there.contains(cur)) step.Delete = cur;
                step.From = prev;
                step.To = cur;
            } else if (there.contains(cur)) {
                step.Delete = cur;
            }
            if (!step.Delete.isEmpty() || !step.From.isEmpty()) steps.push_back(step);
        }
        for (const TStep& step : steps) {
            if (!step.Delete.isEmpty() && !deleteCopy(step.Delete)) continue;
            if (step.From.isEmpty()) continue;
            if (ftp_->RenameFile(step.From, step.To, error)) {
                Log(lmVerbose, kV + SafeFormat(Tr("%s was renamed: \"%s\" to \"%s\""), Tr("File"), prefix + step.From,
                                               prefix + step.To));
                there.remove(step.From);
                there.insert(step.To, TFtpTargetEntry{});
            } else {
                ErrorText(QStringLiteral("B"),
                          SafeFormat(Tr("Error renaming %s: \"%s\" to \"%s\""), Tr("File"), prefix + step.From,
                                     prefix + step.To),
                          error);
                ++c_.ErrorCount;
            }
        }
        copy = numbered(1, width);
        if (there.contains(copy)) free = deleteCopy(copy);
    }
    if (!prefix.isEmpty() && !ftp_->LeaveSubDir(error)) {
        ErrorText(QStringLiteral("B"), SafeFormat(Tr("Could not create directory: \"%s\""), prefix), error);
        ++c_.ErrorCount;
        return QString();
    }
    // An occupied copy name that could not be cleared keeps the old copy.
    if (!free) return QString();
    copy = prefix + copy;
    if (!ftp_->RenameFile(eName, copy, error)) {
        ErrorText(QStringLiteral("B"), SafeFormat(Tr("Error renaming %s: \"%s\" to \"%s\""), Tr("File"), eName, copy),
                  error);
        ++c_.ErrorCount;
        return QString();
    }
    Log(lmVerbose, kV + SafeFormat(Tr("%s was renamed: \"%s\" to \"%s\""), Tr("File"), eName, copy));
    return copy;
}

}  // namespace corvasta
