#pragma once
// What the fuzz targets of the single-file copy formats share: the restore
// worker of a format must end within seconds, whatever the copy holds.
#include "engine/aes_stream.h"
#include "fuzz_support.h"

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
}

}  // namespace corvasta::fuzzing
