#pragma once
// One section of an ini file bound to whoever reads or writes a record in
// it, so that the record's keys are named once per line and nothing else.
#include "foundation/unicode_ini_file.h"

#include <QString>

#include <cstdint>
#include <utility>

namespace corvasta {

class TIniSectionReader {
public:
    TIniSectionReader(const TMemIniFile& ini, QString section) : ini_(ini), section_(std::move(section)) {}

    const QString& Section() const { return section_; }
    bool Has(const char* key) const { return ini_.ValueExists(section_, QString::fromLatin1(key)); }
    QString Str(const char* key, const QString& def = QString()) const
    {
        return ini_.ReadString(section_, QString::fromLatin1(key), def);
    }
    // As TMemIniFile::ReadInteger: def for no number, which the ini keeps
    // among the values it could not read.
    int32_t Number(const char* key, int32_t def) const
    {
        return ini_.ReadInteger(section_, QString::fromLatin1(key), def);
    }

protected:
    const TMemIniFile& ini_;
    QString section_;
};

class TIniSectionWriter {
public:
    TIniSectionWriter(TMemIniFile& ini, QString section) : ini_(ini), section_(std::move(section)) {}

    void Put(const char* key, const QString& value) const
    {
        ini_.WriteString(section_, QString::fromLatin1(key), value);
    }
    void Put(const char* key, int32_t value) const { ini_.WriteInteger(section_, QString::fromLatin1(key), value); }

private:
    TMemIniFile& ini_;
    QString section_;
};

}  // namespace corvasta
