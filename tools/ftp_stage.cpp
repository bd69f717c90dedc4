#include "tools/ftp_stage.h"

#include "foundation/drive_info.h"
#include "foundation/program_folders.h"
#include "foundation/program_vocabulary.h"
#include "foundation/safe_format.h"
#include "foundation/path_names.h"
#include "foundation/time_limit_stop.h"
#include "platform/translation.h"
#include "tools/ftp_fetch.h"

#include "platform/posix_file.h"

#include <QDir>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvasta {

namespace {

// Why a transfer of the server's files failed as a whole, with the exit
// status that tells it.
void Failed(const TFtpOutcome& outcome, TRunControl* control, QString& error)
{
    if (control && control->Stopped()) {
        error = CanceledText();
        ExitStatus = 5;
    } else if (outcome.Lost) {
        error = outcome.Error;
        ExitStatus = 5;
    } else if (outcome.NoSpace) {
        error = outcome.Error;
        ExitStatus = 4;
    } else {
        error = Tr("Connection to FTP server failed") + QStringLiteral(": ") + outcome.Error;
        ExitStatus = 3;
    }
}

}  // namespace

std::unique_ptr<TFtpStage> TFtpStage::Fetch(const TFtpParams& ftpPar, bool withData, TRunControl* control,
                                             QString& error, const TFtpNeedsData& needsData,
                                             const TFtpFetchProgress& progress)
{
    // The folder the settings or the command line chose for temporary
    // files, which may have more room than the system's (often in memory).
    QString temp = !WorkTempDir.isEmpty() ? WorkTempDir : ProgramTempDir;
    if (temp.isEmpty()) temp = GetProgramTempDir();
    // Never a shared folder for want of a private one.
    if (temp.isEmpty()) {
        error = SafeFormat(Tr("Could not create directory: \"%s\""), QStringLiteral("ftp-XXXXXX"));
        ExitStatus = 4;
        return nullptr;
    }
    std::unique_ptr<TFtpStage> stage(new TFtpStage(IncludeTrailingPathDelimiter(temp) + QStringLiteral("ftp-XXXXXX"), ftpPar));
    if (!stage->dir_.isValid()) {
        error = SafeFormat(Tr("Could not create directory: \"%s\""), temp) + QStringLiteral(" - ") +
                stage->dir_.errorString();
        ExitStatus = 4;
        return nullptr;
    }
    QString dir = ftpPar.Directory.trimmed();
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    stage->folder_ = QDir::cleanPath(stage->dir_.path() + QLatin1Char('/') + dir);
    // A server path with ".." in it would place the copy elsewhere.
    if (!stage->folder_.startsWith(stage->dir_.path()) || !QDir().mkpath(stage->folder_)) {
        error = SafeFormat(Tr("Could not create directory: \"%s\""), stage->folder_);
        ExitStatus = 3;
        return nullptr;
    }
    TFtpOutcome outcome;
    const bool fetched = FetchFtpTree(ftpPar, stage->folder_, withData, needsData, control, outcome, progress);
    stage->tls_ = outcome.Tls;
    if (!fetched) {
        Failed(outcome, control, error);
        return nullptr;
    }
    stage->refused_ = std::move(outcome.Refused);
    for (TFtpListedFile& f : outcome.Later) {
        const QString local = QDir::cleanPath(f.Local);
        stage->later_.emplace(local, std::move(f));
    }
    return stage;
}

bool TFtpStage::FetchLater(const QStringList& paths, TRunControl* control, std::vector<TFtpRefusedFile>& refused,
                           QString& error, const std::function<void()>& drain)
{
    // Beside the data, the room the reading itself keeps free.
    constexpr int64_t kReserve = 2 << 20;
    std::vector<TFtpListedFile> files;
    int64_t room = GetDiskFreeBytes(folder_) - kReserve;
    int64_t taken = 0;
    for (const QString& path : paths) {
        const auto it = later_.find(QDir::cleanPath(path));
        if (it == later_.end()) continue;
        const int64_t size = std::max<int64_t>(0, it->second.Size);
        if (files.empty() && size > room && drain) {
            drain();
            room = GetDiskFreeBytes(folder_) - kReserve;
        }
        // The first one always: without room for it the reading says so.
        if (!files.empty() && taken + size > room) break;
        taken += size;
        files.push_back(it->second);
        fetched_.insert(later_.extract(it));
    }
    if (files.empty()) return true;
    if (!reader_) reader_ = OpenFtpFileReader(ftpPar_, control);
    TFtpOutcome outcome;
    const bool fetched = reader_->Fetch(files, outcome);
    for (TFtpRefusedFile& r : outcome.Refused) {
        fetched_.erase(QDir::cleanPath(r.Local));
        refused.push_back(std::move(r));
    }
    if (!fetched) Failed(outcome, control, error);
    return fetched;
}

void TFtpStage::Release(const QString& path)
{
    const auto it = fetched_.find(QDir::cleanPath(path));
    if (it == fetched_.end()) return;
    const TFtpListedFile& f = it->second;
    // Emptied and set to its size again: a hole, by its own name's bytes,
    // with the time it had.
    const QByteArray name = EncodeFileName(f.Local);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || ::truncate(name.constData(), 0) != 0 ||
        ::truncate(name.constData(), std::max<int64_t>(0, f.Size)) != 0)
        return;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, name.constData(), times, 0);
    later_.insert(fetched_.extract(it));
}

}  // namespace corvasta
