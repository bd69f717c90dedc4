#pragma once
// While a backup runs, the folders it reads and the folder it writes to are
// off limits to every delete of the process that works on the destination:
// clearing a folder for a new backup, synchronisation, ageing of security
// copies and the removal of emptied folders. A task whose destination holds
// one of its sources is refused before it starts; this is the second line,
// so that no path to a delete, present or future, can take a source with it.
//
// Paths are compared after symbolic links are resolved, as a link to a
// source folder deletes what it points to as well as the folder would.
#include <QString>
#include <QStringList>

namespace corvasta {

// Protects the folders for as long as it lives. Scopes may nest (a run
// started while another one is in progress); each lifts only its own.
class TDeletionGuardScope {
public:
    explicit TDeletionGuardScope(const QStringList& sources);
    ~TDeletionGuardScope();
    TDeletionGuardScope(const TDeletionGuardScope&) = delete;
    TDeletionGuardScope& operator=(const TDeletionGuardScope&) = delete;

    // The destination folder, known once it has been prepared: it may be
    // emptied, but not removed, nor anything above it.
    void SetDestination(const QString& dir);

private:
    int id_;
};

// Whether deleting path (with contentsOnly: emptying the folder and keeping
// it) would take a protected source, or remove the destination folder.
bool DeletionForbidden(const QString& path, bool contentsOnly);

}  // namespace corvasta
