// Drives the engine's reading side over whole trees, for bench/run-peers,
// because the program itself has no restore or verify run to time yet.
//
//   bench_restore_driver --verify SOURCE COPY [--password TEXT]
//       compares every file under SOURCE with its copy at the same place
//       under COPY (plain, or with the password the encrypted ".enc" copy),
//       one compare worker at a time as a run drives its workers; exit 1 on
//       the first difference or missing copy
//   bench_restore_driver --extract ARCHIVE DEST [--password TEXT]
//       extracts every entry of a zip archive under DEST (AES entries with
//       the password), several entries under way at once inside the reader
//   bench_restore_driver --stored-password TEXT
//       prints the form a task file stores the password in
// A run prints the files and bytes it handled on stderr.
#include "engine/aes_stream.h"
#include "engine/restore_threads.h"
#include "engine/zip_read.h"
#include "services/connection_params.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <cstdio>
#include <deque>
#include <optional>
#include <vector>
#include <memory>

using namespace corvasta;

namespace {

// The copy buffer a backup run hands its workers.
constexpr int CopyBufferSize = 1 << 20;

// Compares in flight at once: as many as a backup run keeps copies in
// flight, and one when the compares share a password object.
constexpr size_t ComparesInFlight = 4;

int Verify(const QString& source, const QString& copy, const QString& password)
{
    std::shared_ptr<TEncryption> key;
    if (!password.isEmpty()) key = std::make_shared<TEncryption>(PasswordBytes(password), 0, CopyBufferSize);
    const QString suffix = key ? QStringLiteral(".enc") : QString();
    const size_t limit = key ? 1 : ComparesInFlight;
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    int64_t files = 0;
    int64_t bytes = 0;
    struct InFlight {
        std::unique_ptr<TCompareThread> worker;
        QString copied;
    };
    std::deque<InFlight> inFlight;
    // The oldest compare's result; a difference ends the run as a verify
    // run reports its first one (the later compares are cancelled).
    const auto finishOldest = [&]() -> bool {
        InFlight& oldest = inFlight.front();
        oldest.worker->WaitUntilDone();
        if (oldest.worker->ErrorCode() != 0) {
            std::fprintf(stderr, "%s: error 0x%x %s\n", qPrintable(oldest.copied),
                         static_cast<unsigned>(oldest.worker->ErrorCode()), qPrintable(oldest.worker->SysErrorMsg()));
            return false;
        }
        ++files;
        bytes += oldest.worker->UncompressedTotal();
        inFlight.pop_front();
        return true;
    };
    while (it.hasNext()) {
        const QString ref = it.next();
        const QString copied = copy + ref.mid(source.size()) + suffix;
        if (inFlight.size() >= limit && !finishOldest()) return 1;
        inFlight.push_back({std::make_unique<TCompareThread>(copied, ref, key, false, false, CopyBufferSize), copied});
        inFlight.back().worker->Start();
    }
    while (!inFlight.empty())
        if (!finishOldest()) return 1;
    std::fprintf(stderr, "%lld files, %lld bytes compared\n", static_cast<long long>(files),
                 static_cast<long long>(bytes));
    return 0;
}

int Extract(const QString& archive, const QString& dest, const QString& password)
{
    TZipRead zip(archive, password.isEmpty() ? QByteArray() : PasswordBytes(password), password.isEmpty() ? 0 : 3,
                 CopyBufferSize);
    zip.ReadDirectory();
    QDir root(dest);
    // Folders first, each once; then the files, several under way at once
    // inside the reader, their results in the archive's order.
    std::vector<TZipRead::TExtractItem> items;
    QSet<QString> folders;
    for (int i = 0; i < zip.Count(); ++i) {
        const QString target = root.filePath(zip.Filename(i));
        const QString folder = zip.Entry(i).IsDir ? target : QFileInfo(target).path();
        if (!folders.contains(folder)) {
            root.mkpath(folder);
            folders.insert(folder);
        }
        if (!zip.Entry(i).IsDir) items.push_back({i, target});
    }
    int files = 0;
    std::optional<EZipError> failure;
    zip.ExtractFiles(items, false, [&](size_t, const EZipError* error) {
        if (error) {
            failure = *error;
            return false;
        }
        ++files;
        return true;
    });
    if (failure) throw *failure;
    std::fprintf(stderr, "%d files extracted\n", files);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool withPassword = args.size() == 5 && args[3] == QLatin1String("--password");
    const QString password = withPassword ? args[4] : QString();
    try {
        if (args.size() == 3 || withPassword) {
            if (args[0] == QLatin1String("--verify")) return Verify(args[1], args[2], password);
            if (args[0] == QLatin1String("--extract")) return Extract(args[1], args[2], password);
        }
        if (args.size() == 2 && args[0] == QLatin1String("--stored-password")) {
            std::printf("%s\n", qPrintable(TSecretMemo().ProtectPassword(args[1])));
            return 0;
        }
    } catch (const EZipError& e) {
        std::fprintf(stderr, "%s: %s\n", e.what(), qPrintable(e.SysErrorMsg));
        return 1;
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    std::fprintf(stderr, "usage: see the head of bench/restore_driver.cpp\n");
    return 2;
}
