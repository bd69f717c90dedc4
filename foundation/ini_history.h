#pragma once
// Most-recent lists (folders, servers, filters the user typed before) kept
// in a section of an ini file as the keys <Name>0, <Name>1, ... with entry
// 0 the newest. Name is "History" when empty.
//
// With quote set, a double quote in an entry is stored as "#" and every "#"
// read back becomes a double quote (so a "#" typed by the user comes back as
// a double quote).
#include "foundation/unicode_ini_file.h"

#include <QString>
#include <QStringList>

namespace corvasta {

inline constexpr int DefaultHistoryCount = 50;

// When the section exists, strings is replaced by the non-empty values of
// the keys <Name>0 ... <Name>(maxCount - 1), in order; otherwise it is left
// as it was.
void LoadHistory(const TMemIniFile& ini, const QString& section, const QString& name, QStringList& strings,
                 bool quote, int maxCount = DefaultHistoryCount);
// The same from a file opened for the call (nothing is written).
void LoadHistoryFromFile(const QString& fileName, const QString& section, const QString& name, QStringList& strings,
                         bool quote, int maxCount = DefaultHistoryCount);

// With erase the section is removed first. The first min(maxCount, size)
// entries are written as <Name>0 ...; every numbered key beyond them is
// removed (also past a gap in the old numbering), so that entries taken out
// of the list do not come back.
void SaveHistory(TMemIniFile& ini, const QString& section, const QString& name, bool erase,
                 const QStringList& strings, bool quote, int maxCount = DefaultHistoryCount);
// The same on a file opened for the call and saved at once (in the encoding
// it was read in); raises EIniWriteError when saving fails.
void SaveHistoryToFile(const QString& fileName, const QString& section, const QString& name, bool erase,
                       const QStringList& strings, bool quote, int maxCount = DefaultHistoryCount);

// The index n of a key <Name>n (decimal digits only, any case of Name), or
// -1 for any other key.
int HistoryKeyIndex(const QString& key, const QString& name);

// Puts s at the top: an entry equal to it ignoring case moves up and takes
// its spelling; a new entry drops the last one of a full list. An empty s
// changes nothing.
void AddToHistory(QStringList& strings, const QString& s, int maxCount = DefaultHistoryCount);
// Removes the entry equal to s ignoring case.
void RemoveFromHistory(QStringList& strings, const QString& s);

}  // namespace corvasta
