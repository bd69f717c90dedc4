#pragma once
// The vocabulary every worker of the file engine shares: what it is doing,
// how it reports progress, and the one integer it ends with.
#include <cstdint>
#include <functional>

#include <QString>

namespace corvasta {

enum TFileAction {
    acNone,
    acCopy,
    acCompress,
    acUnCompress,
    acEncrypt,
    acDecrypt,
    acVerify,
    acZipVerify,
    acAddVerify,
    acFtpWrite,
    acFtpRead,
    acScan,
    acZipCopy,
    acSegmentCopy,
    acPrepare,
};

// ACount < 0 announces a stage whose total is -ACount bytes (-1: unknown);
// ACount >= 0 reports the bytes done in the stage announced last.
// ASpeedLimit: these bytes move to or from the backup medium.
using TFileProgressEvent = std::function<void(TFileAction AAction, int64_t ACount, bool ASpeedLimit)>;
using TGetNumStrProc = std::function<void(int32_t Value, const QString& s)>;
using TStatusEvent = std::function<bool()>;   // true = cancel now
using TTimeOutEvent = std::function<bool()>;  // true = give up waiting
using TConfirmEvent = std::function<bool()>;  // true = give up

// Engine error code: number | severity | action; 0 is success.
using EngineError = int32_t;

enum : int32_t {
    errNumberMask = 0x00FF,
    errSeverityMask = 0x0F00,
    errActionMask = 0xF000,

    errError = 0x100,
    errWarning = 0x200,
    errSecondFile = 0x300,  // error concerning the copy being read back or compared

    errActCopy = 0x1000,
    errActGzip = 0x2000,
    errActGunzip = 0x3000,
    errActZip = 0x4000,
    errActEncrypt = 0x5000,
    errActDecrypt = 0x6000,
    errActUnzip = 0x7000,
};

enum : int32_t {
    errCreate = 1,
    errOpen = 2,
    errClose = 3,
    errRead = 4,
    errWrite = 5,
    errAttr = 6,
    errDiskFull = 7,
    errHeader = 8,
    errCorrupt = 9,
    errEncrypt = 10,
    errDecrypt = 11,
    errVerify = 12,
    errPathTooLong = 13,
    errNotFound = 14,
    errTimestamp = 15,
    errSummary = 16,
    errTimeout = 17,
    errStream = 18,
    errPermissions = 19,
    errExists = 20,
    errSize = 21,
    errVerifyOpen = 22,
    errCreateDir = 23,
    errFtpRead = 24,
    errFtpWrite = 25,
    errFtpConnect = 26,
    errFtpClosed = 27,
    errFtpData = 28,
    errFtpTimeout = 29,
    errContent = 30,
    errNewSegment = 31,
    errZipSignature = 32,
    errExtract = 33,
    errFormat = 34,
    errRenameTemp = 35,
    errNextSegment = 36,
    errAltStreams = 37,
    errDelete = 38,
    errRename = 39,
    errUserBreak = 128,
};

// A code counts as an error when bit 0x100 is set; any other non-zero
// number is a warning.
inline bool IsEngineError(EngineError code) { return (code & errError) != 0; }
inline bool IsEngineWarning(EngineError code) { return code != 0 && !IsEngineError(code); }
inline bool IsUserBreak(EngineError code) { return (code & errNumberMask) == errUserBreak; }

}  // namespace corvasta
