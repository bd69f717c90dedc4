#pragma once
// Passwords (and, when a task asks for it, its commands) are kept in ini
// files only as an encrypted text: a record of length prefix, text and
// random padding, encrypted as one AES stream under a key the program
// builds at run time, written as Ascii85 (passwords) or hexadecimal
// (commands).
//
// This hides the texts from a casual look; it is no protection against
// anyone who has the program, which carries the key.
//
// Texts cross as UTF-8: the byte form of a password is its UTF-8 encoding,
// the same as PasswordBytes() gives the AES stream.
#include "foundation/exceptions.h"

#include <QByteArray>
#include <QString>

namespace corvasta {

// The stored key string every caller passes to DecodeHexKey.
inline constexpr char StoredKeyString[] = "7E55D6B2D2F6FFC137A28BBABE31C37097D680947DE2FD03";

// The longest text the record's length prefix can hold, in bytes.
inline constexpr int MaxProtectedTextLength = 8191;

// A text too long for the record: refused, never cut.
class EProtectedTextError : public Exception {
public:
    using Exception::Exception;
};

// The key built from the stored string; empty for an empty string.
QByteArray DecodeHexKey(const QString& hexKey);

// The text for an ini value; empty for an empty password. Passwords
// shorter than PadLength are padded so that every short password gives a
// text of the same length; longer ones are stored whole. Raises
// EProtectedTextError for more than MaxProtectedTextLength bytes.
QString EncryptPassword(const QByteArray& key, const QString& password, int PadLength = 64, bool Hex = false);
QString EncryptCommand(const QByteArray& key, const QString& command, bool Hex = true);

// The stored text back; empty when the text is empty, damaged, written
// under another key or no encrypted value at all.
QString DecryptPassword(const QByteArray& key, const QString& text, bool Hex = false);
QString DecryptCommand(const QByteArray& key, const QString& text, bool Hex = true);

// The text forms, exposed for their own tests. Decoding fails (false) on
// characters outside the alphabet and on groups that do not fit 32 bits.
QString Ascii85Encode(const QByteArray& data);
bool Ascii85Decode(const QString& text, QByteArray& data);

}  // namespace corvasta
