#pragma once
// What the program's network library offers the core library, which loads
// it when one of these is first called (app/net_on_demand.cpp): the
// single-instance socket, the update check, the mail transfer, FTP
// destinations of backups and the FTP transfers of restore, verify and
// clean-up, with Qt's network library and what that brings. (The windows
// module links the network library itself.)
#include "app/instance_manager.h"
#include "app/update_service.h"
#include "services/ftp_backup_target.h"
#include "services/smtp_client.h"
#include "tools/ftp_fetch.h"

namespace corvasta {

struct TNetCalls {
    decltype(&CreateInstanceServer) CreateInstance;
    decltype(&SendToRunningInstance) SendToInstance;
    decltype(&StartAutoUpdateCheck) StartUpdateCheck;
    decltype(&SendSmtpMessage) SendMail;
    decltype(&OpenFtpBackupTarget) OpenFtpTarget;
    decltype(&FetchFtpTree) FetchFtp;
    decltype(&OpenFtpFileReader) OpenFtpReader;
    decltype(&DeleteFtpFiles) DeleteFtp;
    decltype(&DeleteFtpTrees) DeleteFtpTree;
};

}  // namespace corvasta

// The network library's entry: its own definitions of those functions.
extern "C" const corvasta::TNetCalls* CorvastaNetCalls();

inline constexpr const char* NetCallsEntry = "CorvastaNetCalls";
