// The program's core library reaches the network library (Qt's, with its
// TLS, proxy and Kerberos libraries: about 2.4 MiB of a plain backup's
// resident size) only through the definitions below, which load the
// program's own network library beside it (libcorvasta-net.so: the
// single-instance socket and the protocol clients) when one of them is
// first called. A backup that never asks does not map it. Only the core
// library holds this file; the test programs link everything directly.
#include "app/instance_manager.h"
#include "platform/beside_program.h"

#include <string>

namespace corvasta {

namespace {

struct TNetLibrary {
    const TInstanceCalls* Calls = nullptr;
    QString Error;
};

// Loaded at the first call and kept.
const TNetLibrary& Library()
{
    static const TNetLibrary library = [] {
        TNetLibrary l;
        std::string error;
        const auto entry = reinterpret_cast<decltype(&CorvastaInstanceCalls)>(
            LoadBesideProgram("libcorvasta-net.so", InstanceCallsEntry, error));
        if (entry) l.Calls = entry();
        else l.Error = QString::fromLocal8Bit(error.c_str());
        return l;
    }();
    return library;
}

}  // namespace

// These stand in for the network library's own: hidden, so that the library
// binds to its definitions, never to these.
__attribute__((visibility("hidden"))) std::unique_ptr<TInstanceServer> CreateInstanceServer(QString& Error)
{
    const TNetLibrary& l = Library();
    if (!l.Calls) {
        Error = l.Error;
        return nullptr;
    }
    return l.Calls->Create(Error);
}

__attribute__((visibility("hidden"))) bool SendToRunningInstance(const THandOver& Message, int TimeoutMs)
{
    const TNetLibrary& l = Library();
    return l.Calls && l.Calls->Send(Message, TimeoutMs);
}

}  // namespace corvasta
