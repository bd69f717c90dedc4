#pragma once
// One interactive instance per user: the first holds a lock in a folder
// private to the user and listens on a local socket beside it; a second
// start sends it what it was started with and ends. The lock is the
// kernel's (it goes with the process), so an instance that was killed
// never keeps the next start from becoming the first one.
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace corvasta {

// What a second start asks of the first one.
struct THandOver {
    enum TKind : uint32_t {
        hoCopyData = 0x004A,        // a task file (WParam: 0 open it, 1 show the main window)
        hoShowMainWindow = 0x0BC3,  // no data
    };
    TKind Kind = hoShowMainWindow;
    qint64 WParam = 0;
    QString FileName;  // full name, any length
};

inline constexpr qint64 HandOverOpen = 0;
inline constexpr qint64 HandOverShow = 1;

// The user's private folder of the lock and the socket (mode 0700, in the
// session's runtime folder); empty when it cannot be made private.
QString InstanceFolder();

// The local server's full name: the folder and "Corvasta-" with the user's id.
QString InstanceServerName();

// The lock file the first instance holds, in the same folder.
QString InstanceLockFileName();

// The first instance: holds the lock for its whole life and answers second
// starts on a thread of its own, so that a run in progress never keeps
// them waiting. What they hand over reaches the receiver on the thread that
// started the server, whenever its event loop is free.
class TInstanceServer {
public:
    virtual ~TInstanceServer() = default;

    // Takes the lock and listens. False when another instance holds the
    // lock (Error empty) or when the folder, lock or socket cannot be set
    // up (Error says why).
    virtual bool Start(QString& Error) = 0;

    // Messages that came before the receiver was set are handed to it now.
    virtual void SetReceiver(std::function<void(const THandOver&)> receiver) = 0;

    // A message the receiver took but leaves to the next receiver: it is
    // handed to that one when it is set (a program that gives its part up
    // to windows in the same process).
    virtual void PutBack(const THandOver& message) = 0;
};

// A server not started yet; null when the network library the local socket
// needs cannot be loaded (Error then says why).
std::unique_ptr<TInstanceServer> CreateInstanceServer(QString& Error);

// Whether a first instance holds the lock now.
bool InstanceRunning();

// Sends a message to the first instance and waits for its receipt; false
// when none answered within TimeoutMs (one may be setting up its socket
// still, so connecting is tried again until then).
bool SendToRunningInstance(const THandOver& Message, int TimeoutMs);

}  // namespace corvasta
