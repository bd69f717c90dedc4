#include "foundation/folder_link_guard.h"

#include "foundation/safe_format.h"
#include "platform/folder_links.h"
#include "platform/translation.h"

namespace corvasta {

namespace {

QString WithoutTrailingDelimiters(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

}  // namespace

void TFolderLinkGuard::SetRoot(const QString& root)
{
    SetRoots(root.isEmpty() ? QStringList() : QStringList{root});
}

void TFolderLinkGuard::SetRoots(const QStringList& roots)
{
    roots_.clear();
    for (const QString& r : roots) {
        TRoot root{WithoutTrailingDelimiters(r), nullptr, std::nullopt};
        // Held from now on where it is already there: what is written later
        // goes into this folder, or nowhere.
        OpenFolder(root.Path, root.Handle);
        roots_.push_back(std::move(root));
    }
    passed_.clear();
    heldDir_.clear();
    held_.reset();
    gone_ = false;
}

bool TFolderLinkGuard::NameLink(const QString& linkAt, QString& message)
{
    if (!named_.contains(linkAt)) {
        named_.insert(linkAt);
        message = SafeFormat(Tr("Symbolic link in place of a folder, left alone: \"%s\""), linkAt);
    }
    return false;
}

bool TFolderLinkGuard::Passes(const QString& dir, QString& message)
{
    message.clear();
    if (roots_.empty() || dir == passed_) return true;
    QStringList rel;
    const TRoot* root = RootOf(dir, rel);
    if (!root) return true;
    QString linkAt;
    const SysError err = CheckFolderBelow(root->Path, dir, linkAt);
    if (linkAt.isEmpty()) {
        if (err == ERROR_SUCCESS) passed_ = dir;
        return true;
    }
    return NameLink(linkAt, message);
}

TFolderLinkGuard::TRoot* TFolderLinkGuard::RootOf(const QString& dir, QStringList& rel)
{
    const QString folder = WithoutTrailingDelimiters(dir);
    TRoot* best = nullptr;
    for (TRoot& r : roots_) {
        const QString prefix = r.Path == QLatin1String("/") ? r.Path : r.Path + QLatin1Char('/');
        if (folder != r.Path && !folder.startsWith(prefix)) continue;
        if (best && best->Path.size() >= r.Path.size()) continue;
        best = &r;
    }
    rel.clear();
    if (!best || folder == best->Path) return best;
    const QString prefix = best->Path == QLatin1String("/") ? best->Path : best->Path + QLatin1Char('/');
    for (const QString& part : folder.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part != QLatin1String(".")) rel << part;
    return best;
}

QStringList TFolderLinkGuard::LevelsBelowRoot(const QString& dir)
{
    QStringList rel;
    RootOf(dir, rel);
    return rel;
}

TFolderHandlePtr TFolderLinkGuard::Hold(const QString& dir, bool make, QString& message, SysError& err,
                                        const TFolderModeOf& modeOf, bool* made)
{
    message.clear();
    err = ERROR_SUCCESS;
    if (made) *made = false;
    QStringList rel;
    TRoot* root = RootOf(dir, rel);
    if (!root) return nullptr;
    if (!root->Handle) {
        // A root that is not there yet is the user's own path: made as
        // named, then held.
        if (make) PosixMakeDirs(root->Path);
        err = OpenFolder(root->Path, root->Handle);
        if (err != ERROR_SUCCESS) return nullptr;
    }
    // A volume unmounted (even lazily) leaves its mount point empty on the
    // disk below: nothing is made or written there, nor into the volume
    // that is no longer where the user looks. The folder held last, asked
    // for file after file, is looked at again only after a pause: the copies
    // already under way write into it anyway, whatever a look for each one
    // says, and those looks were a large part of a small file's cost.
    constexpr auto RecheckAfter = std::chrono::milliseconds(20);
    const auto now = std::chrono::steady_clock::now();
    const bool again = held_ && dir == heldDir_;
    if (gone_ || ((!again || now - heldSeen_ >= RecheckAfter) && !StillThere(*root))) {
        if (!gone_) goneRoot_ = root->Path;
        gone_ = true;
        err = ERROR_NOT_READY;
        return nullptr;
    }
    if (again) {
        if (now - heldSeen_ >= RecheckAfter) heldSeen_ = now;
        return held_;
    }
    QString linkAt;
    TFolderHandlePtr handle;
    err = OpenFolderBelow(*root->Handle, root->Path, rel, make, modeOf, handle, linkAt, made);
    if (err != ERROR_SUCCESS) {
        if (!linkAt.isEmpty()) NameLink(linkAt, message);
        return nullptr;
    }
    heldDir_ = dir;
    held_ = handle;
    heldSeen_ = now;
    return handle;
}

bool TFolderLinkGuard::StillThere(TRoot& root)
{
    if (!root.Identity) {
        TPosixStat held;
        if (root.Handle->Stat(held) != ERROR_SUCCESS) return false;
        root.Identity = held;
    }
    TPosixStat now;
    return PosixStat(root.Path, true, now) == ERROR_SUCCESS && now.SameFileAs(*root.Identity);
}

}  // namespace corvasta
