#pragma once
// The protocol log of a network client ("QxFtp.log", "QxSmtp.log"): the
// control traffic, status and error lines, appended to a file while the
// log is on. Secrets never reach it: the argument of PASS and the payload
// of AUTH are masked, and a line the client marks as secret is written as
// "***" alone. Several threads may write to one log.
#include <QString>

#include <mutex>

namespace corvasta {

class TProtocolLog {
public:
    void SetFileName(const QString& name);
    QString FileName() const;
    void SetActive(bool on);
    bool Active() const;

    void Sent(const QString& line, bool secret = false);
    void Received(const QString& line);
    void Status(const QString& text);
    void Error(const QString& text);

    // The line as the log shows it: "PASS ***", "AUTH PLAIN ***".
    static QString MaskSecrets(const QString& line);

private:
    void Write(const char* mark, const QString& text);

    mutable std::mutex mutex_;
    QString fileName_;
    bool active_ = false;
};

}  // namespace corvasta
