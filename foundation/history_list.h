#pragma once
// A most-recently-used list of strings (recent task files, servers, folders)
// with a maximum length, kept in an ini section as "History0" (newest),
// "History1", ..., and optionally mirrored as extra lines of another string
// list. The windows build their numbered menu items from it (see
// HistoryMenuCaption) whenever it tells them of a change.
//
// Entries compare without regard to case unless CaseSensitive is set (lists
// of file names set it: names differing in case are different files). Each
// entry may carry an object pointer, which the list does not own.
//
// Section format: an entry consisting of one blank is stored as "?" and
// read back as one blank; missing and empty values are skipped on reading,
// so the entries found keep their order.
#include "foundation/unicode_ini_file.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace corvasta {

// A line of a string list with the object it may carry (not owned).
struct TStringEntry {
    QString Text;
    void* Object = nullptr;
    friend bool operator==(const TStringEntry&, const TStringEntry&) = default;
};
using TStringEntries = QList<TStringEntry>;

class THistoryList {
public:
    static constexpr int DefaultMaxLen = 15;

    THistoryList() = default;
    THistoryList(const THistoryList&) = delete;
    THistoryList& operator=(const THistoryList&) = delete;

    int Count() const { return static_cast<int>(entries_.size()); }
    const QString& operator[](int i) const { return entries_[i].Text; }
    void* Object(int i) const { return entries_[i].Object; }
    QStringList Strings() const;
    const TStringEntries& Entries() const { return entries_; }
    // -1 when s is not in the list.
    int IndexOf(const QString& s) const;

    // Most entries kept; only 1 to 100 are accepted. A shorter maximum drops
    // the oldest entries.
    int MaxLen() const { return maxLen_; }
    void SetMaxLen(int Value);

    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool Value) { caseSensitive_ = Value; }

    // s moves (or comes) to the top, taking its spelling when it was there
    // in another case; a full list drops its oldest entry. An empty s is
    // ignored.
    void AddString(const QString& s);
    void AddStringObject(const QString& s, void* AObject);
    void RemString(const QString& s);
    void ClearAll();
    // The texts of the first MaxLen lines of AList.
    void AssignList(const QStringList& AList);

    // Erase removes the section first. Numbered keys of a longer earlier list
    // are removed in any case, so that entries taken out of the list do not
    // come back at the next reading.
    void SaveToIni(TMemIniFile& IniFile, const QString& IniSection, bool Erase) const;
    // The file is read, written and saved at once; it keeps the encoding it
    // has, and a new file is UTF-16LE. Raises EIniFileError / EIniWriteError.
    void SaveToIni(const QString& IniName, const QString& IniSection, bool Erase) const;
    // Clears the list, then appends the entries of the section.
    void LoadFromIni(const TMemIniFile& IniFile, const QString& IniSection);
    // A missing file reads as empty. Raises EIniFileError for a file that
    // cannot be read.
    void LoadFromIni(const QString& IniName, const QString& IniSection);

    // A second list that receives the entries after its own lines (the
    // lines it has when it is attached). Setting another list (or none)
    // removes the lines appended to the previous one. The list must outlive
    // its attachment.
    void SetStrList(QStringList* List);
    QStringList* StrList() const { return strList_; }

    // Called after AddString, AddStringObject, RemString and ClearAll, where
    // the windows rebuild their menu items. Loading, AssignList and a new
    // maximum change the entries only; the mirrors follow at the next call.
    std::function<void(const THistoryList&)> OnChanged;

private:
    bool Same(const QString& a, const QString& b) const;
    void Insert(const QString& s, void* object);
    void RefreshStrList();
    void TrimToMax();

    TStringEntries entries_;
    int maxLen_ = DefaultMaxLen;
    bool caseSensitive_ = false;
    QStringList* strList_ = nullptr;
    qsizetype listSizeBefore_ = 0;
};

// The caption of the generated menu item of entry Index: the number
// Index + 1 in upper-case hexadecimal (1 ... F, 10, 11, ...), a blank and
// the text; without hot keys every "&" is doubled so that it shows as such.
QString HistoryMenuCaption(int Index, const QString& Text, bool ShowHotKeys);

// The entry index a clicked caption stands for: the hexadecimal number
// before its first blank, without the first "&" (which the platform may have
// inserted as an accelerator), minus 1; -1 when there is none.
int HistoryIndexFromCaption(const QString& Caption);

}  // namespace corvasta
