#pragma once
// The length of a list kept in an ini file under a count key.
#include "foundation/unicode_ini_file.h"

#include <QString>

namespace corvasta {

// The length of a list whose count key announces its entries, each entry a
// key of the same section: no count beyond the keys the section holds can
// be true. A count past that bound, or below 0, is damage: Damage then
// names the file, the key and its value, and the entries the section holds
// are what is read (none for a negative count). Damage stays empty for a
// sound count.
int ReadListCount(const TMemIniFile& ini, const QString& section, const QString& ident, QString& damage);

}  // namespace corvasta
