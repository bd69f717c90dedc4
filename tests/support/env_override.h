#pragma once
// An environment variable set (or unset) for as long as the object lives,
// then given back as it was (unset when it was unset): tests share one
// process.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace corvasta::testing {

class EnvOverride {
public:
    EnvOverride(const char* name, const QByteArray& value) : name_(name), saved_(qgetenv(name))
    {
        qputenv(name, value);
    }
    // A null value unsets the variable for the object's life.
    EnvOverride(const char* name, const char* value) : name_(name), saved_(qgetenv(name))
    {
        if (value) qputenv(name, value);
        else qunsetenv(name);
    }
    // A path, as the system would see the name.
    EnvOverride(const char* name, const QString& path) : EnvOverride(name, QFile::encodeName(path)) {}
    ~EnvOverride()
    {
        if (saved_.isNull()) qunsetenv(name_);
        else qputenv(name_, saved_);
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    const char* name_;
    QByteArray saved_;
};

}  // namespace corvasta::testing
