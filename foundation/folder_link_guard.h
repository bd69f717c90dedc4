#pragma once
// Writes below a run's destination never pass through a symbolic link
// planted inside it (platform/folder_links.h), nor through one swapped in
// after the check (platform/folder_handles.h); this is how a run meets the
// folders it writes to, one after the other.
#include "platform/folder_handles.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace corvasta {

// The folders one run writes to below its destination, checked as they
// come: the folder passed last is not looked at again, and each link met is
// named once. Without a root every folder passes.
class TFolderLinkGuard {
public:
    void SetRoot(const QString& root);
    // Several roots (the places of origin of a restore): each folder is
    // judged below the innermost root that holds it.
    void SetRoots(const QStringList& roots);
    // False for a folder behind a link; message then names the link the
    // first time it is met, else stays empty. Other errors pass: making
    // the folder or the file reports them.
    bool Passes(const QString& dir, QString& message);
    // The folder dir held open for the writes into it, made first (with its
    // missing levels) with make. Null when it cannot be held: err says why,
    // ERROR_CANT_RESOLVE_FILENAME for a link on the way (message names it
    // the first time), ERROR_NOT_READY when the root is no longer the folder
    // held since the run began (its volume went away). Null with
    // ERROR_SUCCESS for a folder below no root: it is written by its path.
    TFolderHandlePtr Hold(const QString& dir, bool make, QString& message, SysError& err,
                          const TFolderModeOf& modeOf = {}, bool* made = nullptr);
    // The names of the folders between the root holding dir and dir, first
    // to last; empty for a root or a folder below none.
    QStringList LevelsBelowRoot(const QString& dir);
    // Whether any root is set: folders below one are held, not written by
    // their paths.
    bool Active() const { return !roots_.empty(); }
    // A root that went away since it was first held.
    bool Gone() const { return gone_; }
    // The root that went away.
    const QString& GoneRoot() const { return goneRoot_; }

private:
    struct TRoot {
        QString Path;
        TFolderHandlePtr Handle;
        // What the handle holds: the same folder for as long as it is held.
        std::optional<TPosixStat> Identity;
    };
    // The innermost root holding dir, or null; rel gets the levels below it.
    TRoot* RootOf(const QString& dir, QStringList& rel);
    bool NameLink(const QString& linkAt, QString& message);
    // Whether root's path still leads to the folder held.
    static bool StillThere(TRoot& root);

    std::vector<TRoot> roots_;
    QString passed_;
    QSet<QString> named_;
    QString heldDir_;
    TFolderHandlePtr held_;
    std::chrono::steady_clock::time_point heldSeen_;  // when the root was last found in place for held_
    bool gone_ = false;
    QString goneRoot_;
};

}  // namespace corvasta
