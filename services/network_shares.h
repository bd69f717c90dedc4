#pragma once
// Network shares on this system are mounted folders. A share text
// ("smb://server/share/rest" or "//server/share/rest") is mounted through
// GVfs with the task's account when it is not mounted yet, and its files
// are reached through the folder GVfs shows the mount under. The account's
// password goes to the mount tool through its standard input, never on a
// command line. Only a mount this service made with an account is undone:
// a share somebody else mounted stays as it was.
//
// A path that is already a mounted folder needs no connection; it is usable
// when its volume is really mounted.
//
// DisconnectShareEx ends the latest mount this service made with an
// account; called until it gives -1, it ends them all.
#include "foundation/destinations.h"
#include "platform/sys_errors.h"

#include <QString>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace corvasta {

// The logon dialog ("Connect to") for a connection that failed: 1 Logon
// (User and Pwd then hold what was entered), 2 Cancel, 5 Skip.
using TLogonPrompt =
    std::function<int(const QString& Title, const QString& Hint, bool ShowSkip, QString& User, QString& Pwd)>;

// The logon dialog of a program that shows its windows, for every share
// service made without a prompt of its own; none (the start without a
// display) asks nobody. The prompt is called without any lock of the
// service held.
void InstallLogonPrompt(TLogonPrompt Prompt);
TLogonPrompt InstalledLogonPrompt();

class TGioShareService : public IShareService {
public:
    // Without a prompt (here or installed) an interactive connection is not
    // asked again.
    explicit TGioShareService(TLogonPrompt Prompt = {});

    int ConnectToShare(const QString& Path, const QString& UserName, bool NoWriteTest, bool Interactive) override;
    int ConnectToShareEx(const QString& Path, const QString& UserName, const QString& User, const QString& Password,
                         bool NoWriteTest, bool Interactive) override;
    bool CanReconnectPath(const QString& Path) override;
    void SetDefaultAccount(const QString& User, const QString& Password) override;
    QString LocalPath(const QString& Path) override;
    QString GetConnectedShare() override;
    bool GetConnectedUser(QString& User) override;
    int DisconnectShareEx(QString& Share, QString& User) override;

private:
    int Mount(const QString& Uri, const QString& User, const QString& Password);
    QString MountedFolder(const QString& Uri);

    std::mutex lock_;
    TLogonPrompt prompt_;
    QString defaultUser_, defaultPassword_;
    // The share of the last connection, whoever mounted it.
    QString connectedShare_;
    // What this service mounted with an account, the latest last: each is
    // unmounted once, by DisconnectShareEx, however many connections to
    // other shares came after it.
    struct OwnMount {
        QString share, uri, user;
    };
    std::vector<OwnMount> own_;
    // Share ("//server/share") and the folder its files lie in.
    std::map<QString, QString> folders_;
};

// The share location a path names: "smb://server/share/" for
// "//server/share/rest" and "smb://server/share/rest"; empty for other
// paths. Rest gets the part below the share, without leading "/".
QString ShareUri(const QString& Path, QString* Rest = nullptr);

// Whether a file can be created in Dir: the folder is made when missing
// (and stays: the run writes there next; a folder another run made
// meanwhile is taken when it is a real one), a probe file "test-NNN.tmp" is
// created there and deleted. The probe is only ever a new file: a file of
// that name that exists (another run's probe too) is left alone and another
// number tried. ERROR_SUCCESS when the probe was made and removed; else the
// error of the step that failed, ERROR_DIRECTORY where a part of the path
// is something other than a folder.
SysError TestWriteAccess(const QString& Dir);

}  // namespace corvasta
