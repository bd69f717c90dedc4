#include "tools/ftp_selection.h"

#include "run/time_stamp_file.h"
#include "tools/backup_walk_parts.h"
#include "tools/restore_rules.h"

#include <QDateTime>

#include <memory>

namespace corvasta {

namespace {

struct TSelection {
    TTextFilter Filter{true, true};
    TAgeSelection Age;
    bool AgeUsable = false;
    TRestoreSecRules Sec;
    bool GzHeaders = false;   // ".gz" and ".gze" names come from the header
    bool ZipHeaders = false;  // so do ".zip" ones
    bool EncHeaders = false;  // ".enc" copies: name and time from the header
    // Only what names the files of the list: the data of the files the
    // person keeps ticked comes after the list.
    bool HeadersOnly = false;

    bool NeedsData(const QFileInfo& fi) const
    {
        const QString name = fi.fileName();
        if (IsLinkFile(name) || name.compare(QLatin1String(TimeStampFileName), Qt::CaseInsensitive) == 0) return true;
        if (Sec.Active && !Sec.FFilter.MatchesFilter(name)) return false;
        const QString ext = fi.suffix().toLower();
        if ((GzHeaders && (ext == QLatin1String("gz") || ext == QLatin1String("gze"))) ||
            (ZipHeaders && ext == QLatin1String("zip")) || (EncHeaders && ext == QLatin1String("enc")))
            return true;
        if (HeadersOnly || !Filter.MatchesFilter(name)) return false;
        return !AgeUsable || MatchesAgeWindow(Age.Compare, fi.lastModified().toSecsSinceEpoch(), Age.Limit);
    }
};

void SetFilter(TSelection& s, bool regular, TFilterMode mode, const QString& filter)
{
    s.Filter.SetRegular(regular);
    s.Filter.SetMode(mode);
    try {
        s.Filter.SetFilter(filter);
    } catch (const Exception&) {
        // The run's scan keeps the match-all text as well.
    }
}

// The run counts its age window from its own start, which may fall on the
// next day when the download crosses midnight. A window that moves with
// the day only prunes here when it can only narrow with time (files since
// a day): a file it leaves out now stays out then.
void SetAge(TSelection& s, int mode, int count, TDateTime date, TDateTime today)
{
    s.Age = GetAgeSelection(mode, count, date, today);
    const TAgeSelection later = GetAgeSelection(mode, count, date, today + 1);
    s.AgeUsable = s.Age.Compare != acAll &&
                  ((later.Limit == s.Age.Limit && later.Compare == s.Age.Compare) || s.Age.Compare == acSince);
}

TFtpNeedsData Of(std::shared_ptr<const TSelection> s)
{
    return [s](const QFileInfo& fi) { return s->NeedsData(fi); };
}

}  // namespace

TFtpNeedsData RestoreFetchSelection(const TRestoreTask& task, TDateTime today)
{
    auto s = std::make_shared<TSelection>();
    SetFilter(*s, task.FilterRegular, task.FilterMode, task.Filter);
    SetAge(*s, task.AgeMode, task.TimeCount, task.Date, today);
    s->Sec = BuildRestoreSecRules(task.SecurityCopies, task.BakSec, task.SyncSec);
    s->GzHeaders = task.GzUnpack;
    s->ZipHeaders = task.ZipUnpack;
    s->EncHeaders = true;
    s->HeadersOnly = true;
    return Of(s);
}

TFtpNeedsData VerifyFetchSelection(const TVerifyTask& task, TDateTime today)
{
    auto s = std::make_shared<TSelection>();
    SetFilter(*s, task.FilterRegular, task.FilterMode, task.Filter);
    SetAge(*s, task.AgeMode >= 0 && task.AgeMode <= 10 ? task.AgeMode : 0, task.TimeCount, task.Date, today);
    s->GzHeaders = s->ZipHeaders = task.UnCompress;
    // A verify names an ".enc" copy's reference without its suffix; the
    // listed name still carries it, so the filter cannot judge it here.
    s->EncHeaders = true;
    return Of(s);
}

}  // namespace corvasta
