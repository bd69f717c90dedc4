/*
 * Shows the address of a backup in place of the local folder where its copy is staged. TShownPlace
 * does the mapping, Path for a single path and Text for running text. The observer wrapper applies
 * it to the messages of a run before passing them on, and ShowListRootsAt applies it to the root
 * lines of a list. With a place that is not active, paths, texts and lists stay as they are.
 */
#include "tools/shown_place.h"

#include "foundation/path_names.h"
#include "tools/file_transfer_list.h"

namespace corvasta {

namespace {

// The size test keeps the root: "/a//" becomes "/a", but "/" stays "/".
QString WithoutEndSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

// Passes each call on to the inner observer, mapping the arguments that may name the staged
// folder. It holds a reference to that observer, which has to outlive it, but a copy of the place.
class TPlaceRenamingObserver : public TRunObserver {
public:
    TPlaceRenamingObserver(TRunObserver& inner, const TShownPlace& place) : inner_(inner), place_(place) {}

    void Begin(const QString& heading, int waitValue, bool swappedStatus) override
    {
        inner_.Begin(place_.Text(heading), waitValue, swappedStatus);
    }
    void Destination(const QString& text) override { inner_.Destination(place_.Text(text)); }
    void Prompt(TSourceSelection kind, const QString& hint, const QString& path, int64_t size) override
    {
        inner_.Prompt(kind, place_.Text(hint), place_.Path(path), size);
    }
    void Action(TFileAction action) override { inner_.Action(action); }
    void StepProgress(int percent) override { inner_.StepProgress(percent); }
    void TotalProgress(int percent) override { inner_.TotalProgress(percent); }
    void TempTotalProgress(int percent) override { inner_.TempTotalProgress(percent); }
    void TotalAmount(const QString& text) override { inner_.TotalAmount(text); }
    void StatusLine(int index, const QString& text) override { inner_.StatusLine(index, place_.Text(text)); }
    void Speed(const QString& text) override { inner_.Speed(text); }
    void Elapsed(int64_t ms) override { inner_.Elapsed(ms); }
    void StepStyleContinuous(bool continuous) override { inner_.StepStyleContinuous(continuous); }
    void LockStatus(int status) override { inner_.LockStatus(status); }
    void PauseEnabled(bool enabled) override { inner_.PauseEnabled(enabled); }
    void SourceAvailability(int index, bool available) override { inner_.SourceAvailability(index, available); }
    void TrayProgress(const QString& name, int percent) override { inner_.TrayProgress(place_.Text(name), percent); }
    void CopyStarting(const QString& sourceFile, const QString& destFile) override
    {
        // Only the source can lie in the staged copy, so the destination goes on unchanged.
        inner_.CopyStarting(place_.Path(sourceFile), destFile);
    }

private:
    TRunObserver& inner_;
    const TShownPlace place_;
};

}  // namespace

QString ServerBaseText(const QString& serverFolder)
{
    // Gives exactly one added slash where one is lacking: "backup" becomes "/backup/", and an
    // empty folder becomes "/".
    QString base = serverFolder.startsWith(QLatin1Char('/')) ? serverFolder : QLatin1Char('/') + serverFolder;
    return base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
}

QString ServerFolderText(const QString& serverFolder, const QString& rel)
{
    const QString base = ServerBaseText(serverFolder);
    // An empty rel and "." both mean the folder itself, given without its end slash. For "backup"
    // that is "/backup", and with "a.txt" it is "/backup/a.txt".
    return rel.isEmpty() || rel == QStringLiteral(".") ? WithoutEndSlash(base) : base + rel;
}

QString TShownPlace::Path(const QString& path) const
{
    if (!Active()) return path;
    const QString staged = WithoutEndSlash(Staged);
    // The slash in the test keeps out folders that merely begin alike: with /tmp/s staged,
    // /tmp/s2/a is returned unchanged.
    if (path != staged && !path.startsWith(staged + QLatin1Char('/'))) return path;
    // An address that ends in "/" (the server's root) takes the rest
    // without doubling it.
    const QString rest = path.mid(staged.size());
    // For /tmp/s/a with /tmp/s staged, the rest is "/a": Shown "/srv" gives "/srv/a", and Shown
    // "/" gives "/a".
    return Shown.endsWith(QLatin1Char('/')) && rest.startsWith(QLatin1Char('/')) ? Shown + rest.mid(1) : Shown + rest;
}

QString TShownPlace::Text(const QString& text) const
{
    // The copy lies in a folder of its own: nothing else begins like it.
    if (!Active()) return text;
    // QString::replace changes the string it is called on, so it works on a copy.
    return QString(text).replace(WithoutEndSlash(Staged), WithoutEndSlash(Shown));
}

TShownObserver::TShownObserver(TRunObserver* inner, const TShownPlace& place) : inner_(inner)
{
    // Without an inner observer or an active place no wrapper is made, and renaming_ stays null.
    if (inner && place.Active()) renaming_ = std::make_unique<TPlaceRenamingObserver>(*inner, place);
}

TShownObserver::~TShownObserver() = default;

void ShowListRootsAt(TFileTransferList& list, const TShownPlace& place)
{
    if (!place.Active()) return;
    for (int i = 0; i < list.Count(); ++i) {
        const TFileTransferInfo& e = list.GetFileTransferInfo(i);
        if (e.FType != ftRoot && e.FType != ftSubRoot) continue;
        // Path returns a root outside the staged folder unchanged, so the comparison below leaves
        // the text of such lines alone.
        const QString shown = place.Path(e.FSource);
        // Named as the scan names a local folder's root.
        if (shown != e.FSource) list.SetText(i, ShortenPath(shown, 50));
    }
}

}  // namespace corvasta
