#pragma once
// How file names are stored in the single-byte codes of the backup copies,
// and the suffix tests that tell the kinds of copies apart.
//
// "ANSI" is Windows-1252 here (foundation/cp1252.h), whatever the locale:
// gzip copies store a name in it (OS byte 0) and zip entries without the
// UTF-8 flag store it in the OEM code, which is the DOS code page 437 for
// the characters it shares with Windows-1252. Two fixed tables of 128 bytes
// translate the bytes 0x80-0xFF between the two codes; they are not inverse
// to each other in every cell and are used exactly as they stand, because
// archives already written depend on them.
#include <QByteArray>
#include <QString>

#include <cstdint>

namespace corvasta {

// ANSI byte 0x80 + i to its OEM byte; 0x20 marks a character without OEM form.
extern const uint8_t AnsiToOemTable[128];
// OEM byte 0x80 + i to its ANSI byte; 0xD7 marks a character without ANSI form.
extern const uint8_t OemToAnsiTable[128];

// The name can be stored in the OEM code: no character at or above 0x100,
// and none from 0x80 to 0xFF without an OEM form (or with one of the two
// OEM control codes 0x14 and 0x15). True for an empty name.
bool IsOemName(const QString& Name);

// Byte for byte through the tables; bytes below 0x80 stay, except that
// OemNameToAnsi reads the OEM control codes 0x15 and 0x14 as 0xA7 (section
// sign) and 0xB6 (pilcrow).
QByteArray AnsiNameToOem(const QByteArray& Name);
QByteArray OemNameToAnsi(const QByteArray& Name);

// Every character is below 0x100.
bool IsSingleByteName(const QString& Name);

// A name as a zip entry stores it without the UTF-8 flag (callers test
// IsOemName first), and such a stored name read back.
QByteArray NameToOem(const QString& Name);
QString OemToName(const QByteArray& Bytes);

// A name in the ANSI code and back.
QByteArray NameToAnsi(const QString& Name);
QString AnsiToName(const QByteArray& Bytes);

// The name can be stored in the ANSI code and read back unchanged: every
// character below 0x100 and each of them with a byte in Windows-1252 (the C1
// controls without one go to UTF-8 instead of turning into "?").
bool IsAnsiName(const QString& Name);

// The extension of the name part (from its last "."), without regard to
// case, is ".gz", ".gze", ".enc" or ".zip".
bool IsGzFile(const QString& FileName);
bool IsGzeFile(const QString& FileName);
bool IsEncFile(const QString& FileName);
bool IsZipFile(const QString& FileName);

}  // namespace corvasta
