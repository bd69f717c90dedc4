#include "tools/ftp_stage.h"

#include "foundation/program_vocabulary.h"
#include "platform/translation.h"
#include "tools/ftp_fetch.h"

namespace corvasta {

std::unique_ptr<TFtpStage> TFtpStage::Fetch(const TFtpParams& ftpPar, bool withData, TRunControl* control,
                                             QString& error)
{
    auto stage = std::make_unique<TFtpStage>();
    if (!stage->dir_.isValid()) {
        error = stage->dir_.errorString();
        ExitStatus = 3;
        return nullptr;
    }
    if (!FetchFtpTree(ftpPar, stage->Path(), withData, control, error)) {
        const bool canceled = control && control->Stopped();
        if (canceled) error = Tr("Canceled by user");
        else error = Tr("Connection to FTP server failed") + QStringLiteral(": ") + error;
        ExitStatus = canceled ? 5 : 3;
        return nullptr;
    }
    return stage;
}

}  // namespace corvasta
