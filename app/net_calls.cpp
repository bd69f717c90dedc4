/*
 * Hands out one static table through which callers reach this library's network functions.
 */
#include "app/net_calls.h"

const corvasta::TNetCalls* CorvastaNetCalls()
{
    using namespace corvasta;
    // Filled by position, so the order must match TNetCalls.
    static const TNetCalls calls{CreateInstanceServer, SendToRunningInstance, StartAutoUpdateCheck, SendSmtpMessage,
                                 OpenFtpBackupTarget,  FetchFtpTree,          OpenFtpFileReader,
                                 DeleteFtpFiles,
                                 DeleteFtpTrees};
    return &calls;
}
