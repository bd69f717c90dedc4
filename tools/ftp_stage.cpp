#include "tools/ftp_stage.h"

#include "foundation/program_vocabulary.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "tools/ftp_fetch.h"

#include <QDir>

namespace corvasta {

std::unique_ptr<TFtpStage> TFtpStage::Fetch(const TFtpParams& ftpPar, bool withData, TRunControl* control,
                                             QString& error, const TFtpNeedsData& needsData)
{
    auto stage = std::make_unique<TFtpStage>();
    if (!stage->dir_.isValid()) {
        error = stage->dir_.errorString();
        ExitStatus = 3;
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
    if (!FetchFtpTree(ftpPar, stage->folder_, withData, needsData, control, error)) {
        const bool canceled = control && control->Stopped();
        if (canceled) error = Tr("Canceled by user");
        else error = Tr("Connection to FTP server failed") + QStringLiteral(": ") + error;
        ExitStatus = canceled ? 5 : 3;
        return nullptr;
    }
    return stage;
}

}  // namespace corvasta
