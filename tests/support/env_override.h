#pragma once
// An environment variable set for as long as the object lives, then given
// back as it was (unset when it was unset): tests share one process.
#include <QByteArray>
#include <QtGlobal>

namespace corvasta::testing {

class EnvOverride {
public:
    EnvOverride(const char* name, const QByteArray& value) : name_(name), saved_(qgetenv(name))
    {
        qputenv(name, value);
    }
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
