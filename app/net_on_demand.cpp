// The program's core library reaches Qt's network library (with its TLS,
// proxy and Kerberos libraries: about 2.4 MiB of a plain backup's resident
// size) only through the definitions below, which load the program's own
// network library beside it (libcorvasta-net.so: the single-instance
// socket, the update check and the protocol clients) when one of them is
// first called. A backup that never asks does not map it. Only the core
// library holds this file; the test programs link everything directly.
#include "app/net_calls.h"
#include "platform/beside_program.h"

#include <string>

// The definitions stay inside the core library, so that the network
// library binds to its own.
#pragma GCC visibility push(hidden)

namespace corvasta {

namespace {

struct TNetLibrary {
    const TNetCalls* Calls = nullptr;
    QString Error;
};

// Loaded at the first call and kept.
const TNetLibrary& Library()
{
    static const TNetLibrary library = [] {
        TNetLibrary l;
        std::string error;
        const auto entry = reinterpret_cast<decltype(&CorvastaNetCalls)>(
            LoadBesideProgram("libcorvasta-net.so", NetCallsEntry, error));
        if (entry) l.Calls = entry();
        else l.Error = QString::fromLocal8Bit(error.c_str());
        return l;
    }();
    return library;
}

}  // namespace

std::unique_ptr<TInstanceServer> CreateInstanceServer(QString& Error)
{
    const TNetLibrary& l = Library();
    if (!l.Calls) {
        Error = l.Error;
        return nullptr;
    }
    return l.Calls->CreateInstance(Error);
}

bool SendToRunningInstance(const THandOver& Message, int TimeoutMs)
{
    const TNetLibrary& l = Library();
    return l.Calls && l.Calls->SendToInstance(Message, TimeoutMs);
}

std::unique_ptr<TAutoUpdateCheck> StartAutoUpdateCheck(const TCommandLineOptions& options)
{
    const TNetLibrary& l = Library();
    return l.Calls ? l.Calls->StartUpdateCheck(options) : nullptr;
}

bool TSendrix::Send()
{
    const TNetLibrary& l = Library();
    if (!l.Calls) {
        errors_ = {TSendError{seUnknown, l.Error, QString()}};
        return false;
    }
    return l.Calls->SendMail(*this);
}

std::unique_ptr<IFtpBackupTarget> OpenFtpBackupTarget(const TFtpParams& ftpPar, const TFtpOpenOptions& options,
                                                      QString& error)
{
    const TNetLibrary& l = Library();
    if (!l.Calls) {
        error = l.Error;
        return nullptr;
    }
    return l.Calls->OpenFtpTarget(ftpPar, options, error);
}

bool FetchFtpTree(const TFtpParams& ftpPar, const QString& localDir, bool withData, const TFtpNeedsData& needsData,
                  TRunControl* control, TFtpOutcome& outcome, const TFtpFetchProgress& progress)
{
    const TNetLibrary& l = Library();
    if (!l.Calls) {
        outcome.Error = l.Error;
        return false;
    }
    return l.Calls->FetchFtp(ftpPar, localDir, withData, needsData, control, outcome, progress);
}

std::unique_ptr<IFtpFileReader> OpenFtpFileReader(const TFtpParams& ftpPar, TRunControl* control)
{
    const TNetLibrary& l = Library();
    if (!l.Calls) {
        // Nothing can be read: each fetch says why.
        class TNoReader final : public IFtpFileReader {
        public:
            explicit TNoReader(QString reason) : reason_(std::move(reason)) {}
            bool Fetch(const std::vector<TFtpListedFile>&, TFtpOutcome& outcome, const TFtpFetchProgress&) override
            {
                outcome.Error = reason_;
                return false;
            }

        private:
            QString reason_;
        };
        return std::make_unique<TNoReader>(l.Error);
    }
    return l.Calls->OpenFtpReader(ftpPar, control);
}

bool DeleteFtpFiles(const TFtpParams& ftpPar, const QStringList& relPaths, bool folders, QStringList& deleted,
                    QStringList& failed, TFtpOutcome& outcome)
{
    const TNetLibrary& l = Library();
    if (!l.Calls) {
        outcome.Error = l.Error;
        return false;
    }
    return l.Calls->DeleteFtp(ftpPar, relPaths, folders, deleted, failed, outcome);
}

bool DeleteFtpTrees(const TFtpParams& ftpPar, const QStringList& relPaths, bool deleteSelf, TRunControl* control,
                    QStringList& deleted, QStringList& failed, int& files, TFtpOutcome& outcome)
{
    const TNetLibrary& l = Library();
    if (!l.Calls) {
        outcome.Error = l.Error;
        return false;
    }
    return l.Calls->DeleteFtpTree(ftpPar, relPaths, deleteSelf, control, deleted, failed, files, outcome);
}

}  // namespace corvasta

#pragma GCC visibility pop
