/*
 * Keeps a destination file that is about to be replaced by renaming it to a security copy, and
 * deletes such copies once they are too old. KeepReplaced chooses the folder with
 * BakSecurityFolder, makes room under the copy's name and then moves the file through
 * RenameCounted; RemoveAged and DeleteOldSecurityFolders only delete. Without a numbered history,
 * aged copies are found through an index of one folder, which List fills and DeleteSecurityCopy
 * and RenameCounted keep current, so changes to copies should go through those two. The free
 * functions build names and folders and also read them back, so a change to one direction must be
 * matched in the other.
 */
#include "run/security_copies.h"

#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/file_times.h"
#include "foundation/links_and_folders.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/posix_file.h"
#include "platform/translation.h"
#include "run/log_indent.h"
#include "run/log_service.h"
#include "task/sec_copy_settings.h"

#include <QRegularExpression>

#include <cmath>

namespace corvasta {

namespace {

// The path of dir below root, without delimiters at either end; empty when
// dir is root or does not lie in it.
QString RelBelow(const QString& root, const QString& dir)
{
    if (root.isEmpty() || SameDir(root, dir) || !IsInDir(root, dir)) return QString();
    return ExcludeTrailingPathDelimiter(MakeRelativePath(root, ExcludeTrailingPathDelimiter(dir)));
}

// The first folder of a relative path and the rest.
void SplitFirst(const QString& rel, QString& first, QString& rest)
{
    // "docs/a/x" gives first "docs" and rest "a/x". Without a slash the whole text is first and
    // rest is empty; an empty path leaves both empty.
    const qsizetype slash = rel.indexOf(QLatin1Char('/'));
    first = slash < 0 ? rel : rel.left(slash);
    rest = slash < 0 ? QString() : rel.mid(slash + 1);
}

// A suffix mask as a regular expression: "?" one character, "*" any run,
// "#" a history number (or the "#" itself), letters in any case.
QString MaskPattern(const QString& mask)
{
    // The case-insensitive group covers the suffix alone, so a file name placed around it by
    // IsBakCopyOf is still compared exactly. "#" also matches itself because a copy made without a
    // history keeps the "#" in its name.
    QString p;
    for (const QChar c : mask) {
        if (c == QLatin1Char('?')) p += QStringLiteral("[^/]");
        else if (c == QLatin1Char('*')) p += QStringLiteral("[^/]*");
        else if (c == QLatin1Char('#')) p += QStringLiteral("(?:#|[0-9]{1,2})");
        else p += QRegularExpression::escape(QString(c));
    }
    return QStringLiteral("(?i:") + p + QLatin1Char(')');
}

QString ExtWithDot(const QString& name)
{
    const QString e = ExtractExt(name);
    return e.isEmpty() ? QString() : QLatin1Char('.') + e;
}

// The type extension of a copy: what eName adds to dName.
QString TypeExtOf(const QString& dName, const QString& eName)
{
    // "a.txt" and "a.txt.gz" give ".gz". Equal names, or an eName that does not start with dName,
    // give an empty extension.
    if (eName.size() > dName.size() && eName.startsWith(dName)) return eName.mid(dName.size());
    return QString();
}

// The whole-text expression of a suffix mask.
QRegularExpression SegmentPattern(const QString& mask)
{
    // Anchoring makes the mask cover the whole segment; otherwise ".bak" would also be found
    // inside ".bakery".
    return QRegularExpression(QRegularExpression::anchoredPattern(MaskPattern(mask)));
}

// The names a file name may be the security copy of, for a suffix mask: a
// segment matching it was inserted before the original's extension.
QStringList OriginalsOf(const QString& name, const QRegularExpression& segment)
{
    QStringList result;
    if (name.isEmpty()) return result;
    // The suffix ends where the file's own extension begins, or at the end.
    const qsizetype lastDot = name.lastIndexOf(QLatin1Char('.'));
    // Two ends are tried because the file may or may not have an extension. With the mask ".bak",
    // "report.bak" matches up to the end of the name and gives "report", while "report.bak.txt"
    // matches up to the last dot and gives "report.txt".
    QList<qsizetype> ends{name.size()};
    if (lastDot > 0) ends << lastDot;
    for (const qsizetype q : ends) {
        for (qsizetype p = name.indexOf(QLatin1Char('.')); p >= 0 && p < q; p = name.indexOf(QLatin1Char('.'), p + 1)) {
            const QString s = name.mid(p, q - p);
            if (!segment.match(s).hasMatch()) continue;
            const QString original = name.left(p) + name.mid(q);
            // Rebuilding the name from the candidate rejects readings that AddNameSuffix would not
            // have produced. A name that is nothing but the suffix has no original and is dropped
            // as well.
            if (original.isEmpty() || AddNameSuffix(original, s) != name) continue;
            // One original can be reached through both ends: "a.bak.bak" gives "a.bak" whichever
            // ".bak" is taken out.
            if (!result.contains(original)) result << original;
        }
    }
    return result;
}

QString DateFolderSuffix(TDateTime day)
{
    // The result is 11 characters long. ExistingBakSecurityFolders and DeleteOldSecurityFolders
    // rely on that length and on the leading "-" to recognise dated folders.
    return QLatin1Char('-') + FormatDateTime(QStringLiteral("yyyy-mm-dd"), day);
}

}  // namespace

// --- Names and places ------------------------------------------------------------

QString EffectiveBakSuffix(const TSecSettings& sec, const TQxSecCopySettings& defaults)
{
    // An empty suffix is usable only where a security folder separates the copy from the original;
    // in the same folder both would have the same name.
    if (sec.FileSuffix.isEmpty() && sec.DirMode == sdNone) return defaults.BakSuffix;
    return sec.FileSuffix;
}

QString BakSecurityFolder(const TSecSettings& sec, const QString& dDir, const QString& destRoot,
                          const QString& baseDir, TDateTime today)
{
    const QString name = sec.DirPrefix + sec.DirSuffix;
    const QString dir = ExcludeTrailingPathDelimiter(dDir);
    // With the name "bak", base /b, destRoot /b/docs/a and dDir /b/docs/a/x, the results are:
    // sdSubDir /b/docs/a/x/bak, sdSepDir /b/docs/a/bak/x, sdRootDir /b/bak/docs/a/x, sdRootDrive
    // /b/docs/bak/a/x and sdRootDate /b/docs/bak-yyyy-mm-dd/a/x. Only the part below the insertion
    // point is repeated inside the security folder.
    switch (sec.DirMode) {
    case sdSubDir: return JoinPath(dir, name);
    case sdSepDir: return JoinPath(JoinPath(ExcludeTrailingPathDelimiter(destRoot), name), RelBelow(destRoot, dir));
    case sdRootDir: return JoinPath(JoinPath(ExcludeTrailingPathDelimiter(baseDir), name), RelBelow(baseDir, dir));
    case sdRootDate:
    case sdRootDrive: {
        QString first, rest;
        SplitFirst(RelBelow(baseDir, dir), first, rest);
        const QString folder = sec.DirMode == sdRootDate ? name + DateFolderSuffix(today) : name;
        return JoinPath(JoinPath(JoinPath(ExcludeTrailingPathDelimiter(baseDir), first), folder), rest);
    }
    default: return dir;
    }
}

QStringList ExistingBakSecurityFolders(const TSecSettings& sec, const QString& dDir, const QString& destRoot,
                                       const QString& baseDir)
{
    QStringList result;
    if (sec.DirMode == sdNone) return result;
    if (sec.DirMode != sdRootDate) {
        // The day can be 0 because only sdRootDate puts it into the path, and that mode does not
        // reach this line.
        const QString folder = BakSecurityFolder(sec, dDir, destRoot, baseDir, 0);
        if (XlDirectoryExists(folder, false)) result << folder;
        return result;
    }
    // Dated folders of every day: BaseDir/first/name-yyyy-mm-dd/rest.
    QString first, rest;
    SplitFirst(RelBelow(baseDir, ExcludeTrailingPathDelimiter(dDir)), first, rest);
    const QString parent = JoinPath(ExcludeTrailingPathDelimiter(baseDir), first);
    const QString name = sec.DirPrefix + sec.DirSuffix;
    TPosixDir d;
    if (d.Open(parent, true) != ERROR_SUCCESS) return result;
    TPosixDirEntry e;
    SysError err = ERROR_SUCCESS;
    while (d.Next(e, err)) {
        // A dated folder is exactly name plus the 11 characters of "-yyyy-mm-dd". For a name of 3
        // characters the dash has index 3 and the date starts at the fifth character, hence size +
        // 2 in the call below.
        if (!e.NameValid || e.Name.size() != name.size() + 11 || !e.Name.startsWith(name)) continue;
        TDateTime date = 0;
        if (e.Name[name.size()] != QLatin1Char('-') || !TryGetBakDate(e.Name, static_cast<int>(name.size()) + 2, date))
            continue;
        const QString folder = JoinPath(JoinPath(parent, e.Name), rest);
        if (XlDirectoryExists(folder, false)) result << folder;
    }
    // The paths differ only in their yyyy-mm-dd part, so text order is also date order, oldest
    // first.
    result.sort();
    return result;
}

QString NumberedCopyName(const QString& fname, const QString& suffix, int n, int width, const QString& typeExt)
{
    QString s = suffix;
    // The width is a minimum: 3 with width 2 becomes "03", and 12 with width 1 stays "12". A
    // suffix without "#" comes out the same for every n.
    s.replace(QLatin1Char('#'), QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')));
    return AddNameSuffix(fname, s) + typeExt;
}

QStringList BakCopyOriginals(const QString& name, const QString& fileSuffix)
{
    // With an empty suffix a copy has the original's own name, so the name alone cannot tell the
    // two apart.
    if (fileSuffix.isEmpty()) return QStringList();
    return OriginalsOf(name, SegmentPattern(QLatin1Char('.') + BakSuffixToMask(fileSuffix)));
}

bool IsBakCopyOf(const QString& name, const QString& fname, const QString& suffixMask, const QStringList& typeExts)
{
    QStringList exts;
    // An empty string among typeExts becomes an empty alternative, which lets a copy without a
    // type extension match beside ".gz" and the like.
    for (const QString& e : typeExts) exts << QRegularExpression::escape(e);
    const QString tail = QStringLiteral("(?:") + exts.join(QLatin1Char('|')) + QLatin1Char(')');
    QString pattern;
    // The mask must bring its own leading dot here, unlike in BakCopyOriginals, which adds it. For
    // "report.txt" and ".bak" the pattern accepts "report", ".bak", ".txt" and then one of the
    // type extensions.
    if (suffixMask.isEmpty())
        pattern = QRegularExpression::escape(fname) + tail;
    else
        pattern = QRegularExpression::escape(DeleteExt(fname)) + MaskPattern(suffixMask) +
                  QRegularExpression::escape(ExtWithDot(fname)) + tail;
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(name).hasMatch();
}

TDateTime LocalWriteTime(const QString& path)
{
    TPosixStat st;
    // The 0 returned on failure is no usable time: callers test for a value above 0 before
    // comparing ages, so an unreadable or missing file is not taken for a very old one.
    if (PosixStat(path, false, st) != ERROR_SUCCESS) return 0;
    TDateTime dt = 0;
    if (!FileTimeToLocalDateTime(UnixNsToFileTime(st.WriteTimeNs), dt)) return 0;
    return dt;
}

// --- The work of a run ------------------------------------------------------------

TSecurityCopies::TSecurityCopies(TSecCopyEnv env) : env_(std::move(env))
{
    // Now gets a default, and Count, LogMode and Reserved are tested before use. Log, Error,
    // ErrorText, Rename and ForceDir are called directly and must be set.
    if (!env_.Now) env_.Now = [] { return corvasta::Now(); };
    // Compiled once, since the suffix settings do not change during the object's life. SuffixMask
    // reads env_, so this has to follow its initialisation.
    segment_ = SegmentPattern(SuffixMask());
}

bool TSecurityCopies::History() const
{
    // Numbers need a place in the name: without "#" every number would be
    // the same file.
    return env_.Sec.MaxHist >= 2 && EffectiveBakSuffix(env_.Sec, env_.Defaults).contains(QLatin1Char('#'));
}

TDateTime TSecurityCopies::Today() const
{
    // Dropping the time of day gives every run of one day the same age limit.
    return std::floor(env_.Now());
}

TDateTime TSecurityCopies::Cutoff() const
{
    // Date-times count in days, so an AgeInWeeks of 2 puts the cutoff at midnight 14 days before
    // today.
    return Today() - 7.0 * env_.Sec.AgeInWeeks;
}

QString TSecurityCopies::SuffixMask() const
{
    // An empty mask means that copies in the security folder keep the original's name; CopyKeys
    // then treats each name as its own original.
    if (env_.Sec.DirMode != sdNone && env_.Sec.FileSuffix.isEmpty()) return QString();
    return QLatin1Char('.') + BakSuffixToMask(EffectiveBakSuffix(env_.Sec, env_.Defaults));
}

QStringList TSecurityCopies::Forms(const QString& folder, const QString& fname, const QString& suffix, int n,
                                   const QString& ext) const
{
    QStringList forms;
    // Numbers up to 9 can be on disk as "3" or "03", because the width in use depends on MaxHist
    // and that setting may have changed between runs. From 10 on both widths give the same name,
    // so one form is enough.
    if (n <= 9) forms << JoinPath(folder, NumberedCopyName(fname, suffix, n, 1, ext));
    forms << JoinPath(folder, NumberedCopyName(fname, suffix, n, 2, ext));
    return forms;
}

QString TSecurityCopies::ExistingForm(const QString& folder, const QString& fname, const QString& suffix, int n,
                                      const QString& ext) const
{
    for (const QString& f : Forms(folder, fname, suffix, n, ext))
        if (XlFileExists(f, false)) return f;
    return QString();
}

bool TSecurityCopies::DeleteSecurityCopy(const QString& name)
{
    // Reporting success for a missing file lets callers clear a name without first checking
    // whether it is taken.
    if (!XlFileExists(name, false)) return true;
    // A source file may itself be called something like "report.bak.txt"; its copy in the
    // destination must not be removed as if it were a security copy.
    if (env_.Reserved && env_.Reserved(name)) {
        env_.ErrorText(lmLong, SafeFormat(Tr("Error deleting file: \"%s\""), name),
                       Tr("The name belongs to the copy of a source file"));
        return false;
    }
    TPosixStat st;
    // Anything that is not a regular file, such as a symbolic link, is unlinked by its own name.
    const bool regular = PosixStat(name, false, st) == ERROR_SUCCESS && st.IsRegular();
    const SysError err = regular ? XlDeleteFile(name, true) : PosixUnlink(name);
    if (err != ERROR_SUCCESS) {
        env_.Error(lmLong, SafeFormat(Tr("Error deleting file: \"%s\""), name), err);
        return false;
    }
    // The index must drop the name, or a later age check would still list a file that is gone.
    Forget(name);
    env_.Log(lmVerbose, kLogIndent + SafeFormat(Tr("File was deleted: \"%s\""), name));
    return true;
}

int TSecurityCopies::RenameCounted(const QString& from, const QString& to)
{
    // Time and attributes are read before the move, while the old path still exists. The move
    // leaves the write time as it was, so Learn can use this value without reading the file again.
    const TDateTime time = LocalWriteTime(from);
    const int attr = env_.CopyNoAttributes ? -1 : XlFileGetAttr(from, false);
    const int r = env_.Rename(from, to, attr);
    if (r > 0) {
        if (env_.Count) env_.Count(true);
        return r;
    }
    // A negative result means the file did move and only its attributes are missing, so the index
    // is updated just as for a full success.
    if (r < 0 && env_.Count) env_.Count(false);
    Forget(from);
    Learn(to, time);
    return r;
}

QStringList TSecurityCopies::CopyKeys(const QString& name) const
{
    static const QStringList typeExts{QString(), QStringLiteral(".gz"), QStringLiteral(".gze"),
                                      QStringLiteral(".zip"), QStringLiteral(".enc")};
    QStringList keys;
    const bool plain = SuffixMask().isEmpty();
    for (const QString& te : typeExts) {
        // The size test keeps a file called just ".gz" from being read as an empty name with a
        // type extension.
        if (!te.isEmpty() && (!name.endsWith(te) || name.size() == te.size())) continue;
        const QString base = name.left(name.size() - te.size());
        const QStringList originals = plain ? QStringList{base} : OriginalsOf(base, segment_);
        // The type extension goes back on, so "a.bak.txt.gz" is filed under "a.txt.gz". This is
        // the fname + ext that DeleteAgedCopies looks up, and it keeps compressed and plain copies
        // apart.
        for (const QString& o : originals) keys << o + te;
    }
    return keys;
}

void TSecurityCopies::List(const QString& folder)
{
    const QString dir = ExcludeTrailingPathDelimiter(folder);
    // One folder is held at a time, so files handled folder by folder cost a single directory
    // read; a call for another folder discards the index.
    if (listingValid_ && listedDir_ == dir) return;
    times_.clear();
    byOriginal_.clear();
    listedDir_ = dir;
    // Set before reading because Learn ignores everything while the listing is not valid. A folder
    // that cannot be opened therefore counts as listed and empty.
    listingValid_ = true;
    TPosixDir d;
    if (d.Open(dir, true) != ERROR_SUCCESS) return;
    TPosixDirEntry e;
    SysError err = ERROR_SUCCESS;
    while (d.Next(e, err)) {
        if (!e.NameValid) continue;
        TPosixStat st;
        // Links and other special entries stay out of the index and so are not deleted by age
        // through it.
        if (d.StatAt(e.RawName, false, st) != ERROR_SUCCESS || !st.IsRegular()) continue;
        TDateTime dt = 0;
        if (!FileTimeToLocalDateTime(UnixNsToFileTime(st.WriteTimeNs), dt)) continue;
        Learn(JoinPath(dir, e.Name), dt);
    }
}

void TSecurityCopies::Forget(const QString& path)
{
    if (!listingValid_ || ExtractFileDir(path) != listedDir_) return;
    const QString name = ExtractFileName(path);
    if (times_.remove(name) == 0) return;
    // The keys are computed again from the name, so CopyKeys must give the same result as when the
    // name was added, or stale entries would remain.
    for (const QString& key : CopyKeys(name)) byOriginal_.remove(key, name);
}

void TSecurityCopies::Learn(const QString& path, TDateTime time)
{
    if (!listingValid_ || ExtractFileDir(path) != listedDir_) return;
    // The multi-hash accepts repeated pairs, so an older entry of the same name has to go before
    // the new one is added.
    Forget(path);
    const QString name = ExtractFileName(path);
    times_.insert(name, time);
    for (const QString& key : CopyKeys(name)) byOriginal_.insert(key, name);
}

void TSecurityCopies::DeleteAgedCopies(const QString& folder, const QString& fname, const QString& ext,
                                       TDateTime cutoff)
{
    List(folder);
    QStringList aged;
    // The names are collected first, since each deletion changes the index through Forget. A copy
    // written exactly at the cutoff stays.
    for (const QString& name : byOriginal_.values(fname + ext))
        if (times_.value(name) < cutoff) aged << name;
    aged.sort();
    for (const QString& name : aged) DeleteSecurityCopy(JoinPath(folder, name));
}

bool TSecurityCopies::KeepReplaced(const QString& dName, const QString& eName, const QString& dDir,
                                   const QString& destRoot, FILETIME lastWrite)
{
    const TSecSettings& sec = env_.Sec;
    const QString ext = TypeExtOf(dName, eName);
    const QString fname = ExtractFileName(dName);
    // The file date in the name is the one the user sees: local time.
    FILETIME localWrite = lastWrite;
    FileTimeToLocalFileTime(lastWrite, localWrite);
    const bool plainName = sec.DirMode != sdNone && sec.FileSuffix.isEmpty();
    const QString suffix =
        plainName ? QString()
                  : QLatin1Char('.') + ExpandBakSuffixForFile(sec.FileSuffix, localWrite, env_.Now(), env_.Defaults);
    QString folder = ExcludeTrailingPathDelimiter(dDir);
    if (sec.DirMode != sdNone) {
        folder = BakSecurityFolder(sec, dDir, destRoot, env_.BaseDir, Today());
        // Giving up here leaves the old file and all of its earlier copies untouched.
        if (!env_.ForceDir(folder)) return false;
    }

    QString copyName;
    if (!History()) {
        // A suffix that contains date parts gives a new name each time, so copies pile up without
        // a number to limit them; age is what removes them here.
        if (sec.AgeInWeeks > 0) DeleteAgedCopies(folder, fname, ext, Cutoff());
        copyName = JoinPath(folder, AddNameSuffix(fname, suffix) + ext);
    } else {
        // Every shifted copy is written with the current width, so the names adapt when MaxHist
        // passes 9: "bak-1" moves on to "bak-02".
        const int w = Width();
        const TDateTime cutoff = Cutoff();
        // The shift runs from the highest number down, so each target has been vacated before it
        // is needed. With MaxHist 3, copy 2 becomes 3, copy 1 becomes 2, and number 1 is free for
        // the file being replaced. Gaps in the numbering are skipped.
        for (int n = sec.MaxHist; n >= 2; --n) {
            const QString prev = ExistingForm(folder, fname, suffix, n - 1, ext);
            if (prev.isEmpty()) continue;
            const TDateTime written = LocalWriteTime(prev);
            // Here n is the number the copy would get. With MinHist 2, an aged copy 2 is deleted
            // instead of becoming 3, while copy 1 still moves to 2 whatever its age.
            if (sec.AgeInWeeks > 0 && sec.MinHist < n && written > 0 && written <= cutoff) {
                DeleteSecurityCopy(prev);
                continue;
            }
            // Rename does not replace files, so both spellings of number n must be gone first. The
            // deletion stands before "&& free" so that the second form is tried even when the
            // first could not be removed.
            bool free = true;
            for (const QString& form : Forms(folder, fname, suffix, n, ext))
                if (form != prev) free = DeleteSecurityCopy(form) && free;
            if (free) RenameCounted(prev, JoinPath(folder, NumberedCopyName(fname, suffix, n, w, ext)));
        }
        // Numbers beyond the limit (a limit lowered since) go.
        for (int n = sec.MaxHist + 1; n <= 99; ++n)
            for (const QString& form : Forms(folder, fname, suffix, n, ext)) DeleteSecurityCopy(form);
        copyName = JoinPath(folder, NumberedCopyName(fname, suffix, 1, w, ext));
    }

    // With no file at eName there is nothing to keep, and the caller may go on.
    if (!XlFileExists(eName, false)) return true;
    // DeleteSecurityCopy checks reserved names only for files that exist. This test also protects
    // a reserved name whose file has not been written yet.
    if (env_.Reserved && env_.Reserved(copyName)) {
        env_.ErrorText(lmLong, SafeFormat(Tr("Error renaming %s: \"%s\" to \"%s\""), Tr("File"), eName, copyName),
                       Tr("The name belongs to the copy of a source file"));
        return false;
    }
    if (!DeleteSecurityCopy(copyName)) return false;
    const int r = RenameCounted(eName, copyName);
    // Only a positive result means the file is still in place; missing attributes do not stop the
    // replacement.
    if (r > 0) return false;
    if (env_.LogMode && env_.LogMode() == lmLong)
        env_.Log(lmLong, kLogIndent + SafeFormat(Tr("%s was renamed: \"%s\" to \"%s\""), Tr("File"), ExtractFileName(eName),
                                         ExtractFileName(copyName)));
    return true;
}

void TSecurityCopies::RemoveAged(const QString& dName, const QString& eName, const QString& dDir,
                                 const QString& destRoot)
{
    const TSecSettings& sec = env_.Sec;
    // Dated folders age as a whole; their names change every day.
    if (sec.AgeInWeeks < 1 || sec.DirMode == sdRootDate) return;
    const QString ext = TypeExtOf(dName, eName);
    const QString fname = ExtractFileName(dName);
    const QString folder = sec.DirMode == sdNone ? ExcludeTrailingPathDelimiter(dDir)
                                                 : BakSecurityFolder(sec, dDir, destRoot, env_.BaseDir, Today());
    const TDateTime cutoff = Cutoff();
    if (!History()) {
        if (XlDirectoryExists(folder, false)) DeleteAgedCopies(folder, fname, ext, cutoff);
        return;
    }
    // History suffixes hold no placeholders: their names need no expansion.
    const QString suffix = QLatin1Char('.') + EffectiveBakSuffix(sec, env_.Defaults);
    // With MaxHist 5 and MinHist 2 the loop below checks copies 5, 4 and 3. Number 1 is left alone
    // even when MinHist is 0.
    const int w = Width();
    // The newest MinHist copies are kept whatever their age.
    for (int n = sec.MaxHist; n > sec.MinHist && n >= 2; --n) {
        QString name = JoinPath(folder, NumberedCopyName(fname, suffix, n, w, ext));
        // Falls back to the one-digit spelling, which a history made with a smaller MaxHist may
        // have left behind.
        if (n <= 9 && !XlFileExists(name, false)) name = JoinPath(folder, NumberedCopyName(fname, suffix, n, 1, ext));
        const TDateTime written = LocalWriteTime(name);
        // A missing number gives the time 0 and is passed over.
        if (written > 0 && written <= cutoff) DeleteSecurityCopy(name);
    }
}

void TSecurityCopies::DeleteOldSecurityFolders(const QString& destFolder)
{
    const TSecSettings& sec = env_.Sec;
    if (sec.DirMode != sdRootDate || sec.AgeInWeeks <= 0) return;
    QString first, rest;
    SplitFirst(RelBelow(env_.BaseDir, ExcludeTrailingPathDelimiter(destFolder)), first, rest);
    const QString root = JoinPath(ExcludeTrailingPathDelimiter(env_.BaseDir), first);
    if (agedRoots_.contains(root)) return;
    // Marked before the work starts, so a folder that cannot be opened or emptied is not tried
    // again for the next destination folder below it.
    agedRoots_.insert(root);

    env_.Log(lmShort, QLatin1String("    ") +
                          SafeFormat(Tr("Delete directories with security backups older than %u weeks"),
                                     sec.AgeInWeeks));
    const TDateTime limit = Today() - 7.0 * sec.AgeInWeeks;
    const QString name = sec.DirPrefix + sec.DirSuffix;
    // Matches are gathered first and deleted after the scan, so the directory does not change
    // while it is being read.
    QStringList old;
    TPosixDir d;
    if (d.Open(root, true) == ERROR_SUCCESS) {
        TPosixDirEntry e;
        SysError err = ERROR_SUCCESS;
        while (d.Next(e, err)) {
            if (!e.NameValid || e.Name.size() != name.size() + 11 ||
                e.Name.left(name.size()).compare(name, Qt::CaseInsensitive) != 0 ||
                e.Name[name.size()] != QLatin1Char('-'))
                continue;
            TDateTime date = 0;
            // A folder dated exactly at the limit is kept. The age comes from the date in the
            // name, not from the folder's write time.
            if (!TryGetBakDate(e.Name, static_cast<int>(name.size()) + 2, date) || date >= limit) continue;
            TPosixStat st;
            // A link is never taken for a folder to empty.
            if (d.StatAt(e.RawName, false, st) != ERROR_SUCCESS || !st.IsDirectory() || st.MountRoot) continue;
            old << e.Name;
        }
    }
    old.sort();
    int deleted = 0;
    for (const QString& n : old) {
        const QString path = JoinPath(root, n);
        const TTreeDeletion done = DeleteDirectory(path, true);
        // A failure is reported for that folder alone, and the remaining ones are still tried.
        if (done.Done()) {
            ++deleted;
            env_.Log(lmLong, QLatin1String("  ->  ") + SafeFormat(Tr("Directory was deleted: \"%s\""), path));
        } else {
            env_.ErrorText(lmShort, SafeFormat(Tr("Error deleting directory: \"%s\""), path), done.FirstFailure);
        }
    }
    // At lmShort the total stands in for the lmLong line written for each folder. When every
    // deletion failed, the error lines are all that is logged.
    if (old.isEmpty())
        env_.Log(lmShort, QLatin1String("  ->  ") + Tr("No matching directories found"));
    else if (deleted > 0 && env_.LogMode && env_.LogMode() == lmShort)
        env_.Log(lmShort, QLatin1String("  ->  ") + FormatCountText(Tr("No directory deleted"),
                                                                     Tr("1 directory deleted"),
                                                                     Tr("%u directories deleted"), deleted, true));
}

}  // namespace corvasta
