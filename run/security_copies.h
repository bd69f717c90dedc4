#pragma once
// Security copies of replaced files in a local destination: before a new
// copy takes the place of an old one, the old one is kept under a suffixed
// name, in its own folder or in a security folder, either as one copy or as
// a numbered history ("report.bak-1.txt" newest, "report.bak-2.txt" ...);
// copies older than the task's age limit are removed, the newest MinHist
// copies of a history never by age.
//
// Names and places are part of the destination layout that restore, verify
// and clean-up read later; the helpers here are the one place that builds
// and recognises them.
#include "foundation/program_vocabulary.h"
#include "foundation/time_types.h"
#include "platform/sys_errors.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace corvasta {

// --- Names and places ------------------------------------------------------------

// The file suffix a task's backup copies are really named with: an empty
// suffix of copies kept in their own folder is the program's backup suffix.
QString EffectiveBakSuffix(const TSecSettings& sec, const TQxSecCopySettings& defaults);

// The folder that receives the security copies of the files of dDir. destRoot
// is the destination folder of the source being walked, baseDir the run's
// destination base folder, today the run's date (for the dated folders of
// sdRootDate, named DirPrefix + DirSuffix + "-yyyy-mm-dd").
QString BakSecurityFolder(const TSecSettings& sec, const QString& dDir, const QString& destRoot,
                          const QString& baseDir, TDateTime today);

// Every existing security folder of dDir: for sdRootDate the dated folders
// of any date, for the other modes the one folder when it exists; none for
// sdNone.
QStringList ExistingBakSecurityFolders(const TSecSettings& sec, const QString& dDir, const QString& destRoot,
                                       const QString& baseDir);

// The name of history copy n: the suffix with each "#" replaced by n written
// with at least width digits, inserted before the extension of fname, then
// the type extension (".gz", ".zip" ... or empty).
QString NumberedCopyName(const QString& fname, const QString& suffix, int n, int width, const QString& typeExt);

// Whether name (type extension already removed) has the form of a security
// copy of a file: a segment "." + suffix mask inserted before the file's
// extension, the placeholders matching their digits and "#" a history
// number. Returns the names of the files it may be a copy of (several when
// the name allows several readings), or none.
QStringList BakCopyOriginals(const QString& name, const QString& fileSuffix);

// Whether name is a security copy of fname (both without folder): fname with
// a segment matching the suffix mask inserted before its extension, followed
// by one of the given type extensions. An empty suffix mask matches fname
// itself.
bool IsBakCopyOf(const QString& name, const QString& fname, const QString& suffixMask,
                 const QStringList& typeExts);

// --- The work of a run ------------------------------------------------------------

// What the copies need from the run around them.
struct TSecCopyEnv {
    TSecSettings Sec;                 // the task's backup security settings
    TQxSecCopySettings Defaults;      // the program's prefixes and suffixes
    QString BaseDir;                  // destination base folder of the run
    bool CopyNoAttributes = false;
    std::function<TDateTime()> Now;   // local time
    std::function<int()> LogMode;     // current log level, 0 to 3
    std::function<void(int level, const QString& line)> Log;
    // Error lines of group "B" with a system error or a detail text.
    std::function<void(int level, const QString& text, SysError code)> Error;
    std::function<void(int level, const QString& text, const QString& detail)> ErrorText;
    // Moves a file without replacing another, trying again a few times and
    // logging the outcome; attr >= 0 is put on the moved file. 0 moved, > 0
    // not moved (a system error), < 0 moved but the attributes not set.
    std::function<int(const QString& from, const QString& to, int attr)> Rename;
    // Creates a folder of the destination (logged); false when it cannot.
    std::function<bool(const QString& dir)> ForceDir;
    // A rename that failed (error) or whose attributes were not set (warning).
    std::function<void(bool error)> Count;
    // A name that must never be deleted or replaced: the copy of a source
    // file that merely looks like a security copy.
    std::function<bool(const QString& path)> Reserved;
};

class TSecurityCopies {
public:
    explicit TSecurityCopies(TSecCopyEnv env);

    // Before a new copy replaces eName (dName: the name without its type
    // extension, dDir its folder, destRoot the source's destination folder,
    // lastWrite the old copy's write time, UTC): keeps eName as a security
    // copy. True when eName was moved away; false when it stays where it is
    // (its security folder or copy name could not be had).
    bool KeepReplaced(const QString& dName, const QString& eName, const QString& dDir, const QString& destRoot,
                      FILETIME lastWrite);

    // For a file found up to date: removes its security copies that passed
    // the age limit (never the newest MinHist of a history; not for dated
    // root folders, which age as a whole).
    void RemoveAged(const QString& dName, const QString& eName, const QString& dDir, const QString& destRoot);

    // The dated security folders (sdRootDate) older than the age limit that
    // lie in the folder holding the dated folders of destFolder; each such
    // folder is aged once per run.
    void DeleteOldSecurityFolders(const QString& destFolder);

    // Deletes one security copy; a missing file counts as deleted.
    bool DeleteSecurityCopy(const QString& name);

private:
    bool History() const;
    TDateTime Today() const;
    TDateTime Cutoff() const;
    QString SuffixMask() const;
    int Width() const { return env_.Sec.MaxHist < 10 ? 1 : 2; }
    QStringList Forms(const QString& folder, const QString& fname, const QString& suffix, int n,
                      const QString& ext) const;
    QString ExistingForm(const QString& folder, const QString& fname, const QString& suffix, int n,
                         const QString& ext) const;
    void DeleteAgedCopies(const QString& folder, const QString& fname, const QString& ext, TDateTime cutoff);
    int RenameCounted(const QString& from, const QString& to);
    // The files of one folder with their write times, indexed by the file
    // each may be a security copy of (kept while the run works there).
    void List(const QString& folder);
    QStringList CopyKeys(const QString& name) const;
    void Forget(const QString& path);
    void Learn(const QString& path, TDateTime time);

    TSecCopyEnv env_;
    QRegularExpression segment_;
    QString listedDir_;
    bool listingValid_ = false;
    QHash<QString, TDateTime> times_;
    QMultiHash<QString, QString> byOriginal_;
    QSet<QString> agedRoots_;
};

// The date-time of a file's last write in local time; 0 when it cannot be
// read.
TDateTime LocalWriteTime(const QString& path);

}  // namespace corvasta
