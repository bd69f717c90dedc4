#pragma once
// Ini files read whole into memory and written back whole.
//
// Reading accepts UTF-16LE and UTF-16BE (with byte-order mark, or without
// one when the bytes plainly are UTF-16 text), UTF-8 with mark, and 8-bit
// text: UTF-8 when the bytes are valid UTF-8, else Windows-1252 (files made
// on Windows). Lines end with CR LF, LF or CR and are trimmed of characters
// up to 32; empty lines, ";" comments and lines before the first section are
// dropped. Section and key names compare without regard to case; the first
// spelling is kept. A later section of a name already seen is merged into
// the first.
//
// Damaged files are read as far as they go: an odd last byte of UTF-16, a
// character cut off at the end and zero bytes padding the end are dropped.
// A file that is not text at all - zero characters before its end, UTF-16
// with unpaired surrogates, nothing but zero bytes - raises EIniFileError
// (ERROR_FILE_CORRUPT) rather than reading as an empty file that the next
// save would replace.
//
// Nothing is written before UpdateFile(), which replaces the file
// atomically: the new content goes to a temporary file beside it, is flushed
// to disk and renamed over the old one. When that fails the old file stays
// as it was and EIniWriteError carries the system error code. Destroying an
// object never writes.
#include "foundation/exceptions.h"
#include "foundation/stream.h"
#include "foundation/time_types.h"
#include "platform/sys_errors.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

namespace corvasta {

// The encoding a file was read in and is written back in. ieAnsi is 8-bit
// text without mark: written as UTF-8 without mark, which reads back as the
// same text.
enum class TIniEncoding : uint8_t { ieAnsi, ieUtf8, ieUtf16LE, ieUtf16BE };

// An ini file that cannot be read: opening failed, or it is not text.
class EIniFileError : public ECodedError {
public:
    using ECodedError::ECodedError;
};

// Saving failed ("Error writing to "<file>""); the old file is unchanged.
class EIniWriteError : public EWriteError {
public:
    using EWriteError::EWriteError;
};

// Section and key pairs.
using TIniKeyList = std::vector<std::pair<QString, QString>>;

// A value a reader asked for as a number, yes/no (0/1) or date that it is
// not: the reader got its default.
struct TIniBadValue {
    QString Section;
    QString Key;
    QString Value;
};

class TMemIniFile {
public:
    // An empty ini without file.
    TMemIniFile() = default;
    // Reads the file; a missing file gives an empty ini (written as ieAnsi).
    // Raises EIniFileError when the file exists but cannot be read: no
    // access, not a regular file, not text, or far too large (256 MiB).
    explicit TMemIniFile(const QString& fileName);

    TMemIniFile(TMemIniFile&&) = default;
    TMemIniFile& operator=(TMemIniFile&&) = default;
    TMemIniFile(const TMemIniFile&) = default;
    TMemIniFile& operator=(const TMemIniFile&) = default;
    ~TMemIniFile() = default;

    const QString& FileName() const { return fileName_; }
    TIniEncoding Encoding() const { return encoding_; }
    void SetEncoding(TIniEncoding encoding) { encoding_ = encoding; }

    // Values are stored as given; carriage returns, line feeds and zero
    // characters, which the line format cannot carry, become blanks.
    QString ReadString(const QString& section, const QString& ident, const QString& def) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    // Decimal, or hexadecimal after "0x" or "$"; def when no number (or out
    // of range).
    int32_t ReadInteger(const QString& section, const QString& ident, int32_t def) const;
    void WriteInteger(const QString& section, const QString& ident, int32_t value);
    int64_t ReadInt64(const QString& section, const QString& ident, int64_t def) const;
    void WriteInt64(const QString& section, const QString& ident, int64_t value);
    // Written "1"/"0"; any other integer than 0 reads true; def for no number.
    bool ReadBool(const QString& section, const QString& ident, bool def) const;
    void WriteBool(const QString& section, const QString& ident, bool value);
    // Written with "." whatever the locale; read with "." or ",".
    double ReadFloat(const QString& section, const QString& ident, double def) const;
    void WriteFloat(const QString& section, const QString& ident, double value);
    // Written as "yyyy-mm-dd", "hh:nn:ss" and "yyyy-mm-dd hh:nn:ss" (with
    // ".zzz" when there are milliseconds), whatever the locale; read in that
    // form or in the locale's short date and time form.
    TDateTime ReadDate(const QString& section, const QString& ident, TDateTime def) const;
    void WriteDate(const QString& section, const QString& ident, TDateTime value);
    TDateTime ReadTime(const QString& section, const QString& ident, TDateTime def) const;
    void WriteTime(const QString& section, const QString& ident, TDateTime value);
    TDateTime ReadDateTime(const QString& section, const QString& ident, TDateTime def) const;
    void WriteDateTime(const QString& section, const QString& ident, TDateTime value);

    // Section names in file order; the keys of a section; its lines
    // ("name=value", and lines without "=" as they stand).
    QStringList ReadSections() const;
    QStringList ReadSection(const QString& section) const;
    QStringList ReadSectionValues(const QString& section) const;
    bool SectionExists(const QString& section) const;
    // How many keys a section holds; unlike ReadSection, this takes none of
    // them, so keys nobody asked for are still named as unread.
    int KeyCount(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);
    void Clear();

    // What the readers of this object did not take: the keys of every
    // section they read a key from (or read whole) that none of them asked
    // for, and the values they could not read. Sections no reader looked at
    // belong to others (other versions, the windows) and are left out.
    TIniKeyList UnreadKeys() const;
    const std::vector<TIniBadValue>& BadValues() const { return badValues_; }

    // The lines of the file as UpdateFile writes them.
    QStringList GetStrings() const;
    // The bytes UpdateFile writes.
    QByteArray ToBytes() const;

    // Writes the whole file (see above). Raises EIniWriteError. Does nothing
    // for an object that is read-only.
    void UpdateFile();

protected:
    TMemIniFile(const QString& fileName, bool load);

    struct Entry {
        QString name;
        QString value;
        bool hasValue = true;  // false: a line without "=", kept as it stands
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };

    Section* FindSection(const QString& name);
    const Section* FindSection(const QString& name) const;
    Section& AddSection(const QString& name);
    const Entry* FindEntry(const QString& section, const QString& ident) const;
    // A number read with def: noted as a bad value when the text is none.
    template <class T, class ParseFn>
    T ReadNumber(const QString& section, const QString& ident, T def, ParseFn parse) const;
    void NoteBadValue(const QString& section, const QString& ident, const QString& value) const;

    void Load();
    void Parse(const QString& text);

    QString fileName_;
    TIniEncoding encoding_ = TIniEncoding::ieAnsi;
    bool readOnly_ = false;
    std::vector<Section> sections_;
    // What the readers asked for: "section\nkey" in lower case, and the
    // sections read whole.
    mutable QSet<QString> readKeys_;
    mutable QSet<QString> readSections_;
    mutable std::vector<TIniBadValue> badValues_;
};

// The ini file every task and settings file goes through: written as
// UTF-16LE with mark, with a [Unicode] section recording the encoding.
class TUnicodeIniFile : public TMemIniFile {
public:
    // Reads the file (a missing file gives an empty ini); the object never
    // writes.
    static TUnicodeIniFile CreateForRead(const QString& fileName);
    // Reads the file, or with clearEntries starts empty so that the file is
    // written anew; the object writes UTF-16LE, and [Unicode] Encoding is set
    // to "UTF-16LE" unless the file already names an encoding.
    static TUnicodeIniFile CreateForWrite(const QString& fileName, bool clearEntries);

    bool ReadOnly() const { return readOnly_; }

    // Ident=Value in [Unicode] (Program, Version).
    void WriteProgramInfo(const QString& ident, const QString& value);
    // Removes the entries of an existing section but keeps it in its place.
    void EraseSectionValues(const QString& section);

private:
    TUnicodeIniFile(const QString& fileName, bool load) : TMemIniFile(fileName, load) {}
};

// What the readers of ini left unused (UnreadKeys, BadValues), one text
// each naming section and key; `known` are keys the program writes or
// older versions wrote that no reader needs. The values that cannot be read
// in toldSections are left out: the caller tells them in its own words.
QStringList IniReadNotes(const TMemIniFile& ini, const TIniKeyList& known = {}, const QStringList& toldSections = {});

// Writes every value of `changes` into the file and removes the keys of
// `removals`, keeping everything else of the file as it is: encoding and
// byte-order mark, line ends, the order of sections and keys, comments and
// blank lines. A changed key keeps its place and spelling; a key the file
// lacks goes to the end of its section, a section the file lacks to the end
// of the file. The file is replaced atomically as by UpdateFile(). Raises
// EIniFileError when it cannot be read, EIniWriteError when it cannot be
// written.
void UpdateIniFileInPlace(const QString& fileName, const TMemIniFile& changes, const TIniKeyList& removals = {});

// One-shot helpers on a plain ini file (its encoding is kept; a new file is
// 8-bit text). The readers give def for a missing file and raise
// EIniFileError for one that cannot be read; the writers save at once and
// raise EIniWriteError.
QString ReadIniString(const QString& fileName, const QString& section, const QString& key, const QString& def);
int32_t ReadIniInteger(const QString& fileName, const QString& section, const QString& key, int32_t def);
bool ReadIniBool(const QString& fileName, const QString& section, const QString& key, bool def);
void WriteIniString(const QString& fileName, const QString& section, const QString& key, const QString& value);
void WriteIniInteger(const QString& fileName, const QString& section, const QString& key, int32_t value);

}  // namespace corvasta
