#pragma once
// Named file-type lists: a choice of file types ("only these" or "all
// except these") kept under a name, applied to other sources, kept in the
// program settings file across tasks, and exchanged as a ".but" file.
#include "foundation/unicode_ini_file.h"
#include "task/source_folder.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace corvasta {

struct TNamedTypeList {
    QString Name;
    TIncludeMode Mode = buExclude;
    QStringList Types;  // of the list that decides

    friend bool operator==(const TNamedTypeList&, const TNamedTypeList&) = default;
};

// The choice of a source as a list: its InclMode and the list that
// decides.
TNamedTypeList TypeListOf(const TExtensionList& source, const QString& name);
// Puts the list's choice on the source: its InclMode and the deciding list
// (with zeroed counters); the other list is emptied, the counts reset, and
// the source marked for a new count.
void ApplyTypeList(TExtensionList& source, const TNamedTypeList& list);

// Reading a ".but" file. A file that is not a type list, or whose list is
// damaged, is refused: Error names the file and, where there is one, the
// line (a mode other than 0 or 1, a type that cannot be an extension, a
// line that is no key). defaultMode: the mode when the file names none.
struct TTypeListRead {
    bool Ok = false;
    QString Error;
    TNamedTypeList List;
};
TTypeListRead ReadTypeListFile(const QString& fileName, TIncludeMode defaultMode = buExclude);
// Writes the file whole; the error text, empty on success.
QString WriteTypeListFile(const QString& fileName, const TNamedTypeList& list);

// The lists kept in the program settings file ([Backup] FilterCount,
// [Filter0] ...): at most MaxTypeLists, sections without a name skipped.
inline constexpr int MaxTypeLists = 100;
QList<TNamedTypeList> ReadTypeLists(const TMemIniFile& ini);
// Writes the lists into ini (the sections of lists beyond them erased).
void WriteTypeLists(TMemIniFile& ini, const QList<TNamedTypeList>& lists);
// For a settings file changed in place: the keys that writing the lists
// leaves behind (sections beyond the lists, the key of the other mode).
TIniKeyList StaleTypeListKeys(const QList<TNamedTypeList>& lists);

}  // namespace corvasta
