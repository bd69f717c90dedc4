// Security copies of replaced files on an FTP server: the old copy is
// renamed, in its folder or in a subfolder of it, to one suffixed name or
// to the newest of a numbered history, before the new upload takes its
// name. Names are built as for a local destination, so that restore and
// clean-up read both alike; only the file date cannot be had on a server.
#include "run/backup_run_impl.h"

#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "run/log_indent.h"
#include "run/security_copies.h"
#include "task/sec_copy_settings.h"

#include <cmath>

namespace corvasta {

namespace {

// The day before which security copies count as aged.
TDateTime AgeCutoff(const TSecSettings& sec, TDateTime now)
{
    return std::floor(now) - 7.0 * sec.AgeInWeeks;
}

// The listed single security copies of dName (with type extension ext)
// written before cutoff, by name.
QStringList AgedSingleCopies(const QHash<QString, TFtpTargetEntry>& listing, const TSecSettings& sec,
                             const TQxSecCopySettings& defaults, const QString& dName, const QString& ext,
                             TDateTime cutoff)
{
    // Copies in their own folder without a suffix have the file's name.
    const QString mask = sec.DirMode != sdNone && sec.FileSuffix.isEmpty()
                             ? QString()
                             : QLatin1Char('.') + BakSuffixToMask(EffectiveBakSuffix(sec, defaults));
    QStringList aged;
    for (auto it = listing.constBegin(); it != listing.constEnd(); ++it)
        if (it->Modified > 1.0 && it->Modified < cutoff && IsBakCopyOf(it.key(), dName, mask, {ext})) aged << it.key();
    aged.sort();
    return aged;
}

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
        // The old copy stays where it is: in the file's own folder its
        // copy name may be the file's name itself.
        if (entered < 0) {
            ErrorText(QStringLiteral("B"), SafeFormat(Tr("Could not create directory: \"%s\""), sub), error);
            ++c_.ErrorCount;
            if (ftp_->Lost()) FtpConnectionLost(error);
            return QString();
        }
        if (entered > 0) Log(lmVerbose, kLogIndent + SafeFormat(Tr("Creating subdirectory: \"%s\""), sub));
        prefix = sub + QLatin1Char('/');
    }
    QHash<QString, TFtpTargetEntry> there;
    if (!ftp_->ListFiles(there, error)) there.clear();
    const auto deleteCopy = [&](const QString& name) {
        if (ftp_->DeleteFile(name, error)) {
            Log(lmVerbose, kLogIndent + SafeFormat(Tr("File was deleted: \"%s\""), prefix + name));
            there.remove(name);
            return true;
        }
        ErrorText(QStringLiteral("B"), SafeFormat(Tr("Error deleting file: \"%s\""), prefix + name), error);
        ++c_.ErrorCount;
        return false;
    };

    // The listing is about to change: what ageing read of it is gone.
    ftpAgedRel_.clear();
    const TDateTime cutoff = AgeCutoff(sec, Now());
    QString copy;
    bool free = true;
    if (sec.MaxHist < 2 || !suffix.contains(QLatin1Char('#'))) {
        if (sec.AgeInWeeks > 0)
            for (const QString& aged : AgedSingleCopies(there, sec, defaults, dName, ext, cutoff))
                if (!(prefix.isEmpty() && IsSourceCopyName(JoinPath(folderNamesDir_, aged)))) deleteCopy(aged);
        copy = AddNameSuffix(dName, suffix) + ext;
        // Never the old copy itself.
        if (prefix.isEmpty() && copy == eName) return QString();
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
            // An aged copy goes instead of moving on; the newest MinHist stay
            // whatever their age.
            const auto listed = there.constFind(prev);
            const bool aged = listed != there.constEnd() && sec.AgeInWeeks > 0 && sec.MinHist < n &&
                              listed->Modified > 1.0 && listed->Modified <= cutoff &&
                              !(prefix.isEmpty() && IsSourceCopyName(JoinPath(folderNamesDir_, prev)));
            if (n <= sec.MaxHist && aged) {
                step.Delete = prev;
            } else if (n <= sec.MaxHist && there.contains(prev)) {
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
                Log(lmVerbose, kLogIndent + SafeFormat(Tr("%s was renamed: \"%s\" to \"%s\""), Tr("File"), prefix + step.From,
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
    Log(lmVerbose, kLogIndent + SafeFormat(Tr("%s was renamed: \"%s\" to \"%s\""), Tr("File"), eName, copy));
    return copy;
}

void TBackupRun::RemoveAgedFtpCopies(const QString& dName, const QString& ext, const QString& destRel,
                                     QHash<QString, TFtpTargetEntry>& server)
{
    const TSecSettings& sec = task_.BakSec;
    // Dated folders age as a whole; their names change every day.
    if (sec.AgeInWeeks < 1 || sec.DirMode == sdRootDate) return;
    const TQxSecCopySettings& defaults = req_.Ctx.Settings.SecCopySettings;
    const QString sub = sec.DirMode == sdNone ? QString() : sec.DirPrefix + sec.DirSuffix;
    // Without the subfolder's name no copy was ever kept, and the names
    // looked for here would be the copies themselves.
    if (sec.DirMode != sdNone && sub.isEmpty()) return;
    QString error;
    // The copies in a subfolder are listed once per folder, without making
    // the subfolder where there is none.
    QHash<QString, TFtpTargetEntry>* listing = &server;
    if (!sub.isEmpty()) {
        const QString rel = destRel.isEmpty() ? sub : destRel + QLatin1Char('/') + sub;
        if (ftpAgedRel_ != rel) {
            QStringList dirs;
            if (!ftp_->ListDirAt(rel, dirs, ftpAgedFiles_, error)) ftpAgedFiles_.clear();
            ftpAgedRel_ = rel;
            if (!ftp_->EnterDir(destRel, error)) {
                ftpAgedRel_.clear();
                if (ftp_->Lost()) FtpConnectionLost(error);
                return;
            }
        }
        listing = &ftpAgedFiles_;
    }
    const TDateTime cutoff = AgeCutoff(sec, Now());
    QStringList aged;
    const QString suffix = QLatin1Char('.') + EffectiveBakSuffix(sec, defaults);
    if (sec.MaxHist < 2 || !suffix.contains(QLatin1Char('#'))) {
        aged = AgedSingleCopies(*listing, sec, defaults, dName, ext, cutoff);
    } else {
        const int width = sec.MaxHist < 10 ? 1 : 2;
        // The newest MinHist copies are kept whatever their age.
        for (int n = sec.MaxHist; n > sec.MinHist && n >= 2; --n) {
            QString name = NumberedCopyName(dName, suffix, n, width, ext);
            if (n <= 9 && !listing->contains(name)) name = NumberedCopyName(dName, suffix, n, 1, ext);
            const auto it = listing->constFind(name);
            if (it != listing->constEnd() && it->Modified > 1.0 && it->Modified <= cutoff) aged << name;
        }
    }
    if (sub.isEmpty())
        aged.removeIf([this](const QString& name) { return IsSourceCopyName(JoinPath(folderNamesDir_, name)); });
    if (aged.isEmpty()) return;
    if (!sub.isEmpty() && ftp_->EnterSubDir(sub, error) < 0) {
        ErrorText(QStringLiteral("B"), SafeFormat(Tr("Could not create directory: \"%s\""), sub), error);
        ++c_.ErrorCount;
        if (ftp_->Lost()) FtpConnectionLost(error);
        return;
    }
    const QString prefix = sub.isEmpty() ? QString() : sub + QLatin1Char('/');
    for (const QString& name : aged) {
        if (ftp_->DeleteFile(name, error)) {
            Log(lmVerbose, kLogIndent + SafeFormat(Tr("File was deleted: \"%s\""), prefix + name));
            listing->remove(name);
        } else {
            ErrorText(QStringLiteral("B"), SafeFormat(Tr("Error deleting file: \"%s\""), prefix + name), error);
            ++c_.ErrorCount;
        }
    }
    if (!sub.isEmpty() && !ftp_->LeaveSubDir(error)) {
        ErrorText(QStringLiteral("B"), SafeFormat(Tr("Could not create directory: \"%s\""), prefix), error);
        ++c_.ErrorCount;
    }
    if (ftp_->Lost()) FtpConnectionLost(error);
}

}  // namespace corvasta
