/*
 * Keeps scan candidates in lines_ and lets old ones go without renumbering the rest. Indices count
 * from the last emptying: index i lives at lines_[i - base_], and lines kept from a release sit in
 * kept_ under their old index. At resolves both for access by index. destIndex_ maps a destination
 * to a line holding it, so code that adds, drops or moves lines must keep it in step, either for
 * the one line or through Reindex.
 */
#include "tools/file_transfer_list.h"

#include <algorithm>

#include <utility>

namespace corvasta {

namespace {

QString LastNamePart(const QString& dest)
{
    // lastIndexOf gives -1 when there is no separator, so mid(0) then returns the whole text. For
    // "a/b:c" the colon at 3 wins over the slash at 1 and "c" is left.
    const int slash = std::max(dest.lastIndexOf(QLatin1Char('/')), dest.lastIndexOf(QLatin1Char(':')));
    return dest.mid(slash + 1);
}

}  // namespace

TFileTransferInfo::TFileTransferInfo(TFileType AType, const QString& ASource, const QString& ADest, TDateTime ATmSt,
                                     int32_t AAttr, int32_t AIndex, int64_t AUSize, int64_t AFSize, bool AComp,
                                     bool AZip, bool AEnc, bool ASel)
    : FType(AType == ftZipFile ? ftFile : AType),
      IsSelected(ASel),
      Compressed(AComp),
      ZipCompressed(AZip),
      Encrypted(AEnc),
      FromZip(AType == ftZipFile),
      FName(LastNamePart(ADest)),
      FSource(ASource),
      FDest(ADest),
      FTimeStamp(ATmSt),
      DirIndex(AIndex),
      FAttr(AAttr),
      USize(AUSize),
      FSize(AFSize)
{
}

bool IsFileEntry(TFileType AType)
{
    return AType == ftFile || AType == ftLink;
}

bool IsDirEntry(TFileType AType, bool EmptyDirs)
{
    return AType == ftDir || (EmptyDirs && AType == ftEmpty);
}

const QString& TFileTransferList::Text(int Index) const
{
    static const QString none;
    const Line* line = At(Index);
    return line ? line->Text : none;
}

void TFileTransferList::SetText(int Index, const QString& AName)
{
    if (Line* line = At(Index)) line->Text = AName;
}

int TFileTransferList::AddItem(const QString& AName, const TFileTransferInfo& AInfo)
{
    TFileTransferInfo info = AInfo;
    if (info.FType == ftZipFile) {
        info.FType = ftFile;
        info.FromZip = true;
    }
    info.FName = LastNamePart(info.FDest);
    lines_.push_back({AName, info});
    const int index = Count() - 1;
    // The first line with a destination keeps the index entry; a later duplicate is listed but not
    // indexed.
    if (!info.FDest.isEmpty() && !destIndex_.contains(info.FDest)) destIndex_.insert(info.FDest, index);
    return index;
}

int TFileTransferList::AddItem(const QString& AName, TFileType AType, const QString& ASource, const QString& ADest,
                               TDateTime ATmSt, int32_t AAttr)
{
    return AddItem(AName, TFileTransferInfo(AType, ASource, ADest, ATmSt, AAttr));
}

int TFileTransferList::AddAndSelectItem(const QString& AName, TFileType AType, const QString& ASource,
                                        const QString& ADest, TDateTime ATmSt, int32_t AAttr, bool AComp)
{
    return AddItem(AName, TFileTransferInfo(AType, ASource, ADest, ATmSt, AAttr, 0, 0, 0, AComp, false, false, true));
}

int TFileTransferList::AddError(const QString& AMsg)
{
    return AddItem(AMsg, TFileTransferInfo(ftError, QString(), QString(), 0, 0));
}

void TFileTransferList::UpdateItem(int FIndex, const TFileTransferInfo& ANewer)
{
    TFileTransferInfo* e = Entry(FIndex);
    // Equal times leave the entry alone too. FDest is not touched below, so destIndex_ stays
    // right.
    if (!e || !(ANewer.FTimeStamp > e->FTimeStamp)) return;
    e->FSource = ANewer.FSource;
    e->FTimeStamp = ANewer.FTimeStamp;
    e->UnixTime = ANewer.UnixTime;
    e->FAttr = ANewer.FAttr;
    e->DirIndex = ANewer.DirIndex;
    e->USize = ANewer.USize;
    e->FSize = ANewer.FSize;
    e->Compressed = ANewer.Compressed;
    e->ZipCompressed = ANewer.ZipCompressed;
    e->Encrypted = ANewer.Encrypted;
}

void TFileTransferList::SetError(int FIndex, const QString& AMsg)
{
    Line* line = At(FIndex);
    if (!line) return;
    line->Info.FType = ftError;
    line->Text = AMsg;
}

void TFileTransferList::UpdateIndex(int FIndex, int32_t AIndex)
{
    if (TFileTransferInfo* e = Entry(FIndex)) e->DirIndex = AIndex;
}

int TFileTransferList::IndexOfDestFile(const QString& FileName) const
{
    return destIndex_.value(FileName, -1);
}

int TFileTransferList::IndexOfSourceFile(const QString& FileName, int MaxCount) const
{
    // MaxCount counts from index 0, let-go lines included: with base_ at 100 and 200 lines in all,
    // a MaxCount of 150 searches 100 to 149 and one of 80 searches nothing. Lines in kept_ are not
    // looked at.
    const int n = MaxCount < 0 ? Count() : std::min(MaxCount, Count());
    for (int i = base_; i < n; ++i)
        if (lines_[static_cast<size_t>(i - base_)].Info.FSource == FileName) return i;
    return -1;
}

// TDateTime counts days, hence 86400000 ms to one. The half added before the cast rounds to the
// nearest ms on either side of zero. Comparing whole numbers gives a consistent order, which a
// tolerance would not.
void TFileTransferList::SortByDate()
{
    // Equal to the millisecond counts as equal.
    const auto ms = [](TDateTime t) { return static_cast<int64_t>(t * 86400000.0 + (t >= 0 ? 0.5 : -0.5)); };
    std::stable_sort(lines_.begin(), lines_.end(),
                     [&](const Line& a, const Line& b) { return ms(a.Info.FTimeStamp) < ms(b.Info.FTimeStamp); });
    Reindex();
}

void TFileTransferList::SortBySize()
{
    std::stable_sort(lines_.begin(), lines_.end(),
                     [](const Line& a, const Line& b) { return a.Info.FSize > b.Info.FSize; });
    Reindex();
}

void TFileTransferList::RemoveEntry(int Index)
{
    if (Index < base_ || Index >= Count()) return;
    if (Index == Count() - 1) {
        // A scan takes back the folder line it just added, once per folder:
        // the others keep their places, and the index only loses this one.
        const auto found = destIndex_.constFind(lines_.back().Info.FDest);
        // With a duplicate destination the entry belongs to an earlier line and must stay.
        if (found != destIndex_.constEnd() && found.value() == Index) destIndex_.erase(found);
        lines_.pop_back();
        return;
    }
    lines_.erase(lines_.begin() + (Index - base_));
    Reindex();
}

int TFileTransferList::RemoveEntries(const std::function<bool(const TFileTransferInfo&)>& Which)
{
    // Which is called while lines are being shifted, so it must judge by the entry it is given and
    // not look into the list.
    const auto from = std::remove_if(lines_.begin(), lines_.end(), [&](const Line& l) { return Which(l.Info); });
    const int removed = static_cast<int>(lines_.end() - from);
    if (removed == 0) return 0;
    lines_.erase(from, lines_.end());
    Reindex();
    return removed;
}

void TFileTransferList::Clear()
{
    lines_.clear();
    destIndex_.clear();
    kept_.clear();
    base_ = 0;
}

void TFileTransferList::ReleaseBefore(int Index, const std::function<bool(const TFileTransferInfo&)>& Keep)
{
    Index = std::min(Index, Count());
    if (Index <= base_) return;
    const auto end = lines_.begin() + (Index - base_);
    int at = base_;
    for (auto it = lines_.begin(); it != end; ++it, ++at) {
        if (Keep(it->Info)) {
            // Appended in rising index order, which the binary search in At needs; a destIndex_
            // entry stays valid as the index does not change.
            kept_.emplace_back(at, std::move(*it));
            continue;
        }
        const auto found = destIndex_.constFind(it->Info.FDest);
        if (found != destIndex_.constEnd() && found.value() == at) destIndex_.erase(found);
    }
    lines_.erase(lines_.begin(), end);
    base_ = Index;
}

TFileTransferList::Line* TFileTransferList::At(int Index)
{
    // as_const picks the const overload; without it this would call itself without end. The cast
    // is allowed because this object is not const here.
    return const_cast<Line*>(std::as_const(*this).At(Index));
}

const TFileTransferList::Line* TFileTransferList::At(int Index) const
{
    if (Index >= base_ && Index < Count()) return &lines_[static_cast<size_t>(Index - base_)];
    if (Index < 0 || Index >= base_) return nullptr;
    const auto found = std::lower_bound(kept_.begin(), kept_.end(), Index,
                                        [](const std::pair<int, Line>& k, int i) { return k.first < i; });
    return found != kept_.end() && found->first == Index ? &found->second : nullptr;
}

std::vector<TFileTransferList::Line> TFileTransferList::TakeLines()
{
    std::vector<Line> taken;
    taken.swap(lines_);
    destIndex_.clear();
    kept_.clear();
    base_ = 0;
    return taken;
}

void TFileTransferList::AppendLines(std::vector<Line>&& lines)
{
    for (Line& line : lines) {
        const QString& dest = line.Info.FDest;
        // Done before the push: Count() is then the index the line will get, and dest refers to
        // text the move below takes away.
        if (!dest.isEmpty() && !destIndex_.contains(dest)) destIndex_.insert(dest, Count());
        lines_.push_back(std::move(line));
    }
    lines.clear();
}

const TFileTransferInfo& TFileTransferList::GetFileTransferInfo(int Index) const
{
    const Line* line = At(Index);
    return line ? line->Info : noItem_;
}

// The pointer can go stale when lines are added or removed. FDest must not be changed through it,
// as destIndex_ would not follow.
TFileTransferInfo* TFileTransferList::Entry(int Index)
{
    Line* line = At(Index);
    return line ? &line->Info : nullptr;
}

void TFileTransferList::SetFileType(int Index, TFileType ft)
{
    if (TFileTransferInfo* e = Entry(Index)) e->FType = ft;
}

void TFileTransferList::SetSelected(int Index, bool sel)
{
    if (TFileTransferInfo* e = Entry(Index)) e->IsSelected = sel;
}

// kept_ comes first because its indices are below base_, so the lowest index holding a destination
// wins. Empty destinations, such as AddError gives, are left out.
void TFileTransferList::Reindex()
{
    destIndex_.clear();
    for (const auto& [i, line] : kept_)
        if (!line.Info.FDest.isEmpty() && !destIndex_.contains(line.Info.FDest)) destIndex_.insert(line.Info.FDest, i);
    for (int i = base_; i < Count(); ++i) {
        const QString& d = lines_[static_cast<size_t>(i - base_)].Info.FDest;
        if (!d.isEmpty() && !destIndex_.contains(d)) destIndex_.insert(d, i);
    }
}

}  // namespace corvasta
