// The snapshot of the first source's volume: taken before the sources are
// read, every file of that volume read through it, removed at the end.
#include "run/backup_run_impl.h"

#include "foundation/date_format.h"
#include "foundation/destinations.h"
#include "foundation/ext_file_stream.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QFileInfo>

#include <deque>

namespace corvasta {

namespace {

// A provider that has not answered by then is given up: an unattended run
// must never wait for ever on a snapshot it can do without.
constexpr int SnapshotTimeoutMs = 120000;

}  // namespace

void TBackupRun::TakeSnapshot()
{
    const QString firstSource = task_.Sources.front().SPath;
    snapshotDrive_ = GetPathRoot(firstSource, destEnv_.Volumes());
    const QString text = SafeFormat(Tr("Creating a snapshot of %s"), snapshotDrive_);
    LogMail(lmShort, QLatin1String("  ### ") + text);
    observer_->Destination(baseDest_);
    observer_->Prompt(ssNoSrc, text, QString(), 0);
    observer_->StepStyleContinuous(true);

    std::unique_ptr<ISnapshotProvider> provider = SnapshotProviderFor(firstSource, req_.Ctx.SettingsDir);
    const bool available = provider != nullptr;
    auto job = std::make_unique<TSnapshotJob>(std::move(provider));
    job->SetLogFileName(AddPathDelimiter(log_.Environment().LogDir) + QStringLiteral("QxVss.log"));
    job->SetWriteLog(req_.Ctx.Settings.OtherSettings.VssLog);
    // Status texts come on the worker's thread; the observer hears them on
    // the run's own.
    auto statusMutex = std::make_shared<std::mutex>();
    auto statusQueue = std::make_shared<std::deque<QString>>();
    job->SetOnStatusMessage([statusMutex, statusQueue](const QString& s) {
        std::lock_guard<std::mutex> lock(*statusMutex);
        statusQueue->push_back(s);
    });
    job->Start(firstSource);
    job->WriteLineToLog(QStringLiteral("Corvasta is creating a snapshot: ") + DateTimeToStr(Now()));
    const auto forwardStatus = [&] {
        std::deque<QString> texts;
        {
            std::lock_guard<std::mutex> lock(*statusMutex);
            texts.swap(*statusQueue);
        }
        for (const QString& s : texts) observer_->Prompt(ssNoSrc, s, QString(), 0);
    };
    const bool ok = job->Wait(SnapshotTimeoutMs, [&] {
        forwardStatus();
        return Stopped();
    });
    forwardStatus();

    if (ok) {
        snapshot_ = std::move(job);
        // Runs side by side share the temporary folder: each keeps its
        // descriptor under a name of its own snapshot until it is copied.
        const QString doc = req_.Ctx.TempDir + QStringLiteral("VssBackupDoc-") +
                            ExtractFileName(snapshot_->SnapshotRoot()) + QStringLiteral(".xml");
        if (snapshot_->SaveDescriptor(doc)) snapshotDoc_ = doc;
        Log(lmShort, QLatin1String("  ### ") +
                         SafeFormat(Tr("Snapshot was created: %s"), snapshot_->SnapshotRoot()));
    } else {
        job->WriteLineToLog(QStringLiteral("\r\nSnapshot creation failed"));
        QString line = SafeFormat(Tr("Creating a snapshot of %s failed!"), snapshotDrive_);
        if (!available) line += QLatin1String(" (") + Tr("not available") + QLatin1Char(')');
        LogMail(lmShort, QLatin1String("  *** ") + line);
        // An abandoned worker removes its snapshot itself once it returns.
        job.reset();
    }
    observer_->StepStyleContinuous(false);
}

void TBackupRun::CopySnapshotDescriptor()
{
    if (snapshotDoc_.isEmpty() || task_.DestMode == dmOneZip || lastSourceIndex_ < 0) return;
    QString folder = baseDir_;
    if (task_.DestMode == dmDrives || task_.DestMode == dmZipDir) {
        const QString drive = GetPathRoot(task_.Sources[static_cast<size_t>(lastSourceIndex_)].SPath, destEnv_.Volumes());
        folder = SourceDestFolder(drive, QString());
    }
    if (!ForceDestDir(folder, QStringLiteral("B"), true)) return;
    try {
        XlCopyFile(snapshotDoc_, JoinPath(folder, QStringLiteral("VssBackupDoc.xml")));
    } catch (const ECopyError& e) {
        ErrorText(QStringLiteral("B"), e.Message(), QString());
        ++c_.ErrorCount;
    }
}

void TBackupRun::UploadSnapshotDescriptor()
{
    if (snapshotDoc_.isEmpty() || lastSourceIndex_ < 0 || Stopped() || buStatus_ == bsBroken) return;
    QString rel;
    if (task_.DestMode == dmDrives) {
        const QString drive = GetPathRoot(task_.Sources[static_cast<size_t>(lastSourceIndex_)].SPath, destEnv_.Volumes());
        rel = corvasta::SourceDestFolder(task_.DestMode, QStringLiteral("/"), task_.DriveId, drive, QString(),
                                         task_.ChangeNames);
        while (rel.startsWith(QLatin1Char('/'))) rel.remove(0, 1);
        while (rel.endsWith(QLatin1Char('/'))) rel.chop(1);
    }
    const QString name = QStringLiteral("VssBackupDoc.xml");
    QString error;
    QFile doc(snapshotDoc_);
    if (!doc.open(QIODevice::ReadOnly)) {
        error = doc.errorString();
    } else if (ftp_->EnterDir(rel, error) && ftp_->PutFile(name, doc.readAll(), error)) {
        return;
    }
    ErrorText(QStringLiteral("B"), SafeFormat(Tr("Error writing to \"%s\""), rel.isEmpty() ? name : rel + QLatin1Char('/') + name),
              error);
    ++c_.ErrorCount;
    if (ftp_->Lost()) FtpConnectionLost(error);
}

void TBackupRun::ReleaseSnapshot()
{
    if (!snapshot_) return;
    Log(lmShort, QLatin1String("  ### ") + SafeFormat(Tr("Deleting the snapshot of %s"), snapshotDrive_));
    snapshot_->Release();
    snapshot_.reset();
    if (!snapshotDoc_.isEmpty()) QFile::remove(snapshotDoc_);
}

QString TBackupRun::ReadName(const QString& path) const
{
    return snapshot_ ? snapshot_->MapPath(path) : path;
}

bool TBackupRun::MissingFromSnapshot(const QString& path) const
{
    if (!snapshot_) return false;
    const QString live = ExcludeTrailingPathDelimiter(path);
    // The folder of the snapshots is made just before the snapshot: it is
    // in it, but never part of what is backed up.
    if (live == ExtractFileDir(snapshot_->SnapshotRoot())) return true;
    const QString mapped = snapshot_->MapPath(live);
    if (mapped == live) return false;
    TPosixStat st;
    return PosixStat(mapped, false, st) != ERROR_SUCCESS;
}

}  // namespace corvasta
