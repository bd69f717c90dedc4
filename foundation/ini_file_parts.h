#pragma once
// What the ini file's reading and writing share with the update of a file in
// place: its bytes, their encodings and the replacement of the file. Not for
// other users of ini files.
#include "foundation/unicode_ini_file.h"

#include <QByteArray>
#include <QString>

namespace corvasta::ini_file_parts {

// Length of valid UTF-8 at the start of data, or -1 when an invalid
// sequence occurs before the end.
qsizetype ValidUtf8Prefix(const QByteArray& data);

// The text of an ini file's bytes and the encoding they were in; raises
// EIniFileError when they are not text.
QString Decode(const QByteArray& bytes, TIniEncoding& encoding, const QString& fileName);
QByteArray Encode(const QString& text, TIniEncoding encoding);

bool SameName(const QString& a, const QString& b);

// The bytes of an ini file; false for a missing file. Raises EIniFileError
// for one that cannot be read.
bool ReadIniBytes(const QString& fileName, QByteArray& bytes);

// Whether the lines hold a stored password (the file is then its owner's
// alone).
bool HoldsStoredPassword(const QString& text);

// Replaces the file atomically with data; raises EIniWriteError.
void SaveIniBytes(const QString& fileName, const QByteArray& data, bool secret);

}  // namespace corvasta::ini_file_parts
