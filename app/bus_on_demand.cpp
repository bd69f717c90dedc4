// The program's core library reaches logind (the system bus) through the
// definitions below, which load the bus library beside the program
// (libcorvasta-bus.so: logind and the functions that ask it, with Qt's bus
// library and what that brings) when one of them is first called: a run
// that never asks does not map them (about 1.2 MiB of a plain backup's
// resident size). The windows module links the bus library itself. Only the
// core library holds this file; the test programs link everything directly.
//
// Without the bus library every function answers as it does without a bus:
// nothing is available.
#include "foundation/date_format.h"
#include "foundation/system_services.h"
#include "platform/beside_program.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <string>

// The definitions stay inside the core library: its callers bind to them
// when it is linked, while the windows module and the bus library itself
// bind to the bus library's own.
#pragma GCC visibility push(hidden)
#include "foundation/logon_sessions.h"

namespace corvasta {

namespace {

// The bus library beside the program's own file, loaded at the first call
// and kept; null when it cannot be loaded.
const TLogonSessionCalls* Calls()
{
    static const TLogonSessionCalls* const calls = []() -> const TLogonSessionCalls* {
        std::string error;
        const auto entry = reinterpret_cast<decltype(&CorvastaLogonSessionCalls)>(
            LoadBesideProgram("libcorvasta-bus.so", LogonSessionCallsEntry, error));
        return entry ? entry() : nullptr;
    }();
    return calls;
}

// Whether a system bus may be listening. Every backup run asks it to keep
// the system awake, and many machines that run backups unattended have
// none: loading the bus library only to learn that would cost every such
// run its size.
bool SystemBusMayBeThere()
{
    const QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address.isEmpty())
        return QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")) ||
               QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket"));
    // Only a socket file can be seen missing; other transports are tried.
    for (const QByteArray& entry : address.split(';')) {
        if (!entry.startsWith("unix:")) return true;
        bool named = false;
        for (const QByteArray& pair : entry.mid(5).split(',')) {
            if (!pair.startsWith("path=")) continue;
            named = true;
            if (QFileInfo::exists(QFile::decodeName(pair.mid(5)))) return true;
        }
        if (!named) return true;
    }
    return false;
}

// Set once a shutdown block has been asked for: until then there is none to
// remove, and the bus library need not be loaded to say so.
std::atomic<bool> blockAsked{false};

}  // namespace

bool CreateShutdownBlockReason(quintptr Wnd, const QString& Reason)
{
    blockAsked = true;
    const auto* calls = Calls();
    return calls && calls->CreateShutdownBlock(Wnd, Reason);
}

bool DestroyShutdownBlockReason(quintptr Wnd)
{
    if (!blockAsked) return false;
    const auto* calls = Calls();
    return calls && calls->DestroyShutdownBlock(Wnd);
}

bool SuspendComputer(bool Hibernate, bool ForceCritical, bool DisableWakeEvent)
{
    const auto* calls = Calls();
    return calls && calls->Suspend(Hibernate, ForceCritical, DisableWakeEvent);
}

quint64 InhibitSystem(const QString& What, const QString& Why, const QString& Mode)
{
    if (!SystemBusMayBeThere()) return 0;
    const auto* calls = Calls();
    return calls ? calls->Inhibit(What, Why, Mode) : 0;
}

void ReleaseInhibitor(quint64 Key)
{
    if (Key == 0) return;
    if (const auto* calls = Calls()) calls->Release(Key);
}

std::unique_ptr<QObject> WatchPowerSignals(std::function<void(bool)> Sleep, std::function<void(bool)> Shutdown)
{
    if (!SystemBusMayBeThere()) return nullptr;
    const auto* calls = Calls();
    return calls ? calls->WatchPower(std::move(Sleep), std::move(Shutdown)) : nullptr;
}

TDateTime GetLogonTime()
{
    const auto* calls = Calls();
    return calls ? calls->LogonTime() : Now();
}

int GetActiveSessionCount()
{
    const auto* calls = Calls();
    return calls ? calls->ActiveSessionCount() : -1;
}

bool OwnSessionClosing()
{
    if (!SystemBusMayBeThere()) return false;
    const auto* calls = Calls();
    return calls && calls->SessionClosing();
}

TSessionReply RequestSessionAction(TSessionRequest Request, QString& Error)
{
    if (const auto* calls = Calls()) return calls->SessionAction(Request, Error);
    Error = QStringLiteral("libcorvasta-bus.so");
    return TSessionReply::NotAvailable;
}

}  // namespace corvasta

#pragma GCC visibility pop
