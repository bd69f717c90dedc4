#pragma once
// The root of the program's exception hierarchy. Every error the program
// raises on purpose derives from it and carries a message text; the ones
// of the file layer and the engine also carry a system error code.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>

namespace corvasta {

class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A pattern that cannot be formatted with its arguments.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An exception that also carries the program's error value (a system error
// code as in platform/sys_errors.h).
class ECodedError : public Exception {
public:
    ECodedError(QString message, uint32_t errorCode) : Exception(std::move(message)), errorCode_(errorCode) {}
    uint32_t ErrorCode() const noexcept { return errorCode_; }

private:
    uint32_t errorCode_;
};

}  // namespace corvasta
