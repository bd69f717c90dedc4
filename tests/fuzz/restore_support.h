#pragma once
// What the fuzz targets of the single-file copy formats share: the restore
// worker of a format must end within seconds, whatever the copy holds, and
// a copy it refuses leaves no restored file: it is never read as data.
#include "engine/aes_stream.h"
#include "fuzz_support.h"

#include <QFileInfo>
#include <QString>

#include <chrono>
#include <memory>

namespace corvasta::fuzzing {

// Restores copy into restored with the worker Thread, password "pw".
template <class Thread>
void CheckRestoreEnds(const QString& copy, const QString& restored, int block)
{
    auto password = std::make_shared<TEncryption>(PasswordBytes(QStringLiteral("pw")), 3, block);
    Thread restore(copy, restored, password, block);
    restore.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    FUZZ_CHECK(restore.WaitUntilDone([&] { return std::chrono::steady_clock::now() > deadline; }, 1));
    if (IsEngineError(restore.ErrorCode())) FUZZ_CHECK(!QFileInfo::exists(restored));
}

}  // namespace corvasta::fuzzing
