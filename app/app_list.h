#pragma once
// The user's list of utility programs, each with the description the menu
// shows: kept in an ini section ("Count" and "App00" = "description|path"),
// and edited by the rules below, which the editor window only calls.
#include <QString>

#include <vector>

namespace corvasta {

class TMemIniFile;

struct TAppDesc {
    QString Caption;
    QString AppPath;
    bool operator==(const TAppDesc&) const = default;
};

class TAppList {
public:
    int Count() const { return static_cast<int>(apps_.size()); }
    const TAppDesc& operator[](int i) const { return apps_.at(static_cast<size_t>(i)); }
    bool operator==(const TAppList&) const = default;

    // Appends and returns the new entry's index.
    int AddApp(const QString& Desc, const QString& AppPath);
    QString GetCaption(int i) const { return (*this)[i].Caption; }
    QString GetApp(int i) const { return (*this)[i].AppPath; }
    void PutCaption(int i, const QString& Caption) { apps_.at(static_cast<size_t>(i)).Caption = Caption; }
    void PutApp(int i, const QString& AppPath) { apps_.at(static_cast<size_t>(i)).AppPath = AppPath; }
    void Delete(int i) { apps_.erase(apps_.begin() + i); }
    void Exchange(int i, int j) { std::swap(apps_.at(static_cast<size_t>(i)), apps_.at(static_cast<size_t>(j))); }
    void Clear() { apps_.clear(); }

    // Appends the section's entries that have a description and whose
    // program exists; the rest are dropped.
    void LoadFromIni(const TMemIniFile& Ini, const QString& Section);
    // False (and nothing loaded) when the file does not exist.
    bool LoadFromIni(const QString& FileName, const QString& Section);
    // "Count" and one key per entry; keys of a longer former list stay
    // beyond Count.
    void SaveToIni(TMemIniFile& Ini, const QString& Section) const;
    // Writes the section and saves the file at once.
    void SaveToIni(const QString& FileName, const QString& Section) const;

private:
    std::vector<TAppDesc> apps_;
};

// The ini key and the menu item name of entry Index: "App00", "miApp00".
QString AppKey(int Index);
QString AppMenuName(int Index);
// The entry index of a menu item's name, or -1.
int AppIndexOfMenuName(const QString& Name);

// The entry selected after entry Removed is gone from a list now Count long:
// the one now in its place, else the new last one, else none (-1).
int SelectionAfterRemove(int Removed, int Count);
// Moves entry Index by Delta (-1 up, +1 down) when there is a neighbour;
// returns the entry's index afterwards.
int MoveApp(TAppList& List, int Index, int Delta);
// Where the program choice starts: the selected entry's folder, else Fallback.
QString AppChoiceFolder(const TAppList& List, int Selected, const QString& Fallback);
// The description proposed for a chosen program: its name without extension.
QString ProposedAppCaption(const QString& AppPath);

}  // namespace corvasta
