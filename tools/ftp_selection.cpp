#include "tools/ftp_selection.h"

#include "run/time_stamp_file.h"
#include "tools/backup_walk_parts.h"
#include "tools/restore_rules.h"

#include <memory>

namespace corvasta {

namespace {

struct TSelection {
    TRestoreSecRules Sec;
    bool GzHeaders = false;   // ".gz" and ".gze" names, times and sizes come from the header and trailer
    bool ZipHeaders = false;  // a ".zip" copy's from its directory, at its end
    bool EncHeaders = false;  // an ".enc" copy's time from its header

    TFtpNeed Needs(const QFileInfo& fi) const
    {
        const QString name = fi.fileName();
        if (IsLinkFile(name) || name.compare(QLatin1String(TimeStampFileName), Qt::CaseInsensitive) == 0)
            return TFtpNeed::All;
        if (Sec.Active && !Sec.FFilter.MatchesFilter(name)) return TFtpNeed::Later;
        const QString ext = fi.suffix().toLower();
        if (GzHeaders && (ext == QLatin1String("gz") || ext == QLatin1String("gze"))) return TFtpNeed::Ends;
        if (ZipHeaders && ext == QLatin1String("zip")) return TFtpNeed::Directory;
        if (EncHeaders && ext == QLatin1String("enc")) return TFtpNeed::Start;
        return TFtpNeed::Later;
    }
};

TFtpNeedsData Of(std::shared_ptr<const TSelection> s)
{
    return [s](const QFileInfo& fi) { return s->Needs(fi); };
}

}  // namespace

TFtpNeedsData RestoreFetchSelection(const TRestoreTask& task)
{
    auto s = std::make_shared<TSelection>();
    s->Sec = BuildRestoreSecRules(task.SecurityCopies, task.BakSec, task.SyncSec);
    s->GzHeaders = task.GzUnpack;
    s->ZipHeaders = task.ZipUnpack;
    s->EncHeaders = true;
    return Of(s);
}

TFtpNeedsData VerifyFetchSelection(const TVerifyTask& task)
{
    auto s = std::make_shared<TSelection>();
    s->GzHeaders = s->ZipHeaders = task.UnCompress;
    // A verify names an ".enc" copy by its listed name and time.
    return Of(s);
}

}  // namespace corvasta
