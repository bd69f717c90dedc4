/*
 * Keeps strings newest first and carries each edit on to its mirrors. AddString and
 * AddStringObject meet in Insert, which changes entries_, rewrites the lines appended to the
 * attached string list and calls OnChanged last, so that the callback finds both lists up to date.
 * listSizeBefore_ marks where the attached list's own lines end; whatever lies beyond is cut off
 * and appended anew. Saving writes entry i under the key "History" + i.
 */
#include "foundation/history_list.h"

#include "foundation/ini_history.h"

#include <QFileInfo>

namespace corvasta {

namespace {

const QString HistoryKey = QStringLiteral("History");
const QString BlankEntry = QStringLiteral(" ");
const QString BlankCode = QStringLiteral("?");

}  // namespace

QStringList THistoryList::Strings() const
{
    QStringList list;
    list.reserve(entries_.size());
    for (const TStringEntry& e : entries_) list << e.Text;
    return list;
}

bool THistoryList::Same(const QString& a, const QString& b) const
{
    return a.compare(b, caseSensitive_ ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

int THistoryList::IndexOf(const QString& s) const
{
    for (qsizetype i = 0; i < entries_.size(); ++i)
        if (Same(entries_[i].Text, s)) return static_cast<int>(i);
    return -1;
}

void THistoryList::SetMaxLen(int Value)
{
    if (Value < 1 || Value > 100) return;
    maxLen_ = Value;
    TrimToMax();
}

void THistoryList::TrimToMax()
{
    while (entries_.size() > maxLen_) entries_.removeLast();
}

void THistoryList::Insert(const QString& s, void* object)
{
    if (s.isEmpty()) return;
    // The old entry goes before the new one is put in front, so adding a known text to a full list
    // of 15 drops nothing. Its object pointer goes with it: AddString on an entry that carried one
    // leaves a null pointer.
    const int found = IndexOf(s);
    if (found >= 0) entries_.removeAt(found);
    entries_.prepend(TStringEntry{s, object});
    TrimToMax();
    RefreshStrList();
    if (OnChanged) OnChanged(*this);
}

void THistoryList::AddString(const QString& s)
{
    Insert(s, nullptr);
}

void THistoryList::AddStringObject(const QString& s, void* AObject)
{
    Insert(s, AObject);
}

void THistoryList::RemString(const QString& s)
{
    // The attached list is rewritten and OnChanged called even when s was not found.
    const int found = IndexOf(s);
    if (found >= 0) entries_.removeAt(found);
    RefreshStrList();
    if (OnChanged) OnChanged(*this);
}

void THistoryList::ClearAll()
{
    if (strList_) {
        while (strList_->size() > listSizeBefore_) strList_->removeLast();
    }
    entries_.clear();
    if (OnChanged) OnChanged(*this);
}

void THistoryList::AssignList(const QStringList& AList)
{
    entries_.clear();
    for (qsizetype i = 0; i < AList.size() && i < maxLen_; ++i) entries_.append(TStringEntry{AList[i], nullptr});
}

void THistoryList::RefreshStrList()
{
    if (!strList_) return;
    while (strList_->size() > listSizeBefore_) strList_->removeLast();
    for (const TStringEntry& e : entries_) strList_->append(e.Text);
}

void THistoryList::SetStrList(QStringList* List)
{
    // The previous list must be cut back while listSizeBefore_ still holds its size. Attaching the
    // same list again relies on this too: otherwise the appended entries would count as its own
    // lines and stay there.
    if (strList_) {
        while (strList_->size() > listSizeBefore_) strList_->removeLast();
    }
    strList_ = List;
    listSizeBefore_ = List ? List->size() : 0;
    if (strList_)
        for (const TStringEntry& e : entries_) strList_->append(e.Text);
}

void THistoryList::SaveToIni(TMemIniFile& IniFile, const QString& IniSection, bool Erase) const
{
    if (Erase) IniFile.EraseSection(IniSection);
    // Once a list of five has shrunk to two, the loop after this one deletes History2 to History4.
    // Keys that are not numbered entries give -1 there and stay.
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        const QString& text = entries_[i].Text;
        IniFile.WriteString(IniSection, HistoryKey + QString::number(i), text == BlankEntry ? BlankCode : text);
    }
    // A shorter list than the one saved before: the old entries beyond it
    // would come back at the next reading.
    for (const QString& key : IniFile.ReadSection(IniSection))
        if (HistoryKeyIndex(key, HistoryKey) >= entries_.size()) IniFile.DeleteKey(IniSection, key);
}

void THistoryList::SaveToIni(const QString& IniName, const QString& IniSection, bool Erase) const
{
    const bool existed = QFileInfo::exists(IniName);
    TMemIniFile ini(IniName);
    if (!existed) ini.SetEncoding(TIniEncoding::ieUtf16LE);
    SaveToIni(ini, IniSection, Erase);
    ini.UpdateFile();
}

void THistoryList::LoadFromIni(const TMemIniFile& IniFile, const QString& IniSection)
{
    entries_.clear();
    // The maximum limits the key numbers tried, not the entries found: History0 and History2 alone
    // give two entries, at 0 and 1.
    for (int i = 0; i < maxLen_; ++i) {
        QString value = IniFile.ReadString(IniSection, HistoryKey + QString::number(i), QString());
        if (value.isEmpty()) continue;
        if (value == BlankCode) value = BlankEntry;
        entries_.append(TStringEntry{value, nullptr});
    }
}

void THistoryList::LoadFromIni(const QString& IniName, const QString& IniSection)
{
    const TMemIniFile ini(IniName);
    LoadFromIni(ini, IniSection);
}

QString HistoryMenuCaption(int Index, const QString& Text, bool ShowHotKeys)
{
    QString caption = QString::number(Index + 1, 16).toUpper() + QLatin1Char(' ') + Text;
    if (!ShowHotKeys) caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return caption;
}

int HistoryIndexFromCaption(const QString& Caption)
{
    // Only the part before the first blank is searched for "&", so one in the text does no harm:
    // "1&0 name" gives "10", which is 16 in hexadecimal, hence index 15.
    QString number = Caption.section(QLatin1Char(' '), 0, 0);
    const qsizetype amp = number.indexOf(QLatin1Char('&'));
    if (amp >= 0) number.remove(amp, 1);
    bool ok = false;
    const int n = number.toInt(&ok, 16);
    return ok && n > 0 ? n - 1 : -1;
}

}  // namespace corvasta
