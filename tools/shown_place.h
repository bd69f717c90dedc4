#pragma once
// A backup on a server is restored, verified or cleaned up from a local copy
// of its folder. The person knows the server's address, not that copy: what
// the run shows and logs names the address in its place.
#include "run/run_interfaces.h"

#include <QString>

#include <memory>

namespace corvasta {

class TFileTransferList;

struct TShownPlace {
    QString Staged;  // the local copy of the server's folder
    QString Shown;   // the server's address for that folder; empty: a local backup

    bool Active() const { return !Staged.isEmpty() && !Shown.isEmpty(); }
    // A path in the copy as the same place on the server; any other path
    // as it is.
    QString Path(const QString& path) const;
    // A text with every path in the copy named as on the server.
    QString Text(const QString& text) const;
};

// The server's folder a run on its copy works in, as the verbose log names
// it: the base folder (serverFolder, a path on the server) with a trailing
// "/", and a folder rel below it ("" or "." for the base itself).
QString ServerBaseText(const QString& serverFolder);
QString ServerFolderText(const QString& serverFolder, const QString& rel);

// The list's root entries that lie in the copy take the server's address
// as their text, as the confirmation list shows them.
void ShowListRootsAt(TFileTransferList& list, const TShownPlace& place);

// The observer a run reports to: inner itself, or for a run on a copy of
// a server's folder one that tells inner every path and text as on the
// server.
class TShownObserver {
public:
    TShownObserver(TRunObserver* inner, const TShownPlace& place);
    ~TShownObserver();
    TShownObserver(const TShownObserver&) = delete;
    TShownObserver& operator=(const TShownObserver&) = delete;

    TRunObserver* Get() const { return renaming_ ? renaming_.get() : inner_; }

private:
    TRunObserver* inner_;
    std::unique_ptr<TRunObserver> renaming_;
};

}  // namespace corvasta
