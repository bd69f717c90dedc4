/*
 * Appends one time-stamped record per protocol event to a file. Sent, Received, Status and Error
 * each pass a short mark and a text to Write, which checks the state, builds the record and does
 * the file work; Sent first replaces or masks credentials. The file name and the on/off flag are
 * shared between threads, so each access to them takes mutex_. Nothing is written until a name is
 * set and the log is active.
 */
#include "services/protocol_log.h"

#include <QDateTime>
#include <QFile>

namespace corvasta {

void TProtocolLog::SetFileName(const QString& name)
{
    std::lock_guard lock(mutex_);
    fileName_ = name;
}

QString TProtocolLog::FileName() const
{
    std::lock_guard lock(mutex_);
    return fileName_;
}

void TProtocolLog::SetActive(bool on)
{
    std::lock_guard lock(mutex_);
    active_ = on;
}

bool TProtocolLog::Active() const
{
    std::lock_guard lock(mutex_);
    return active_;
}

QString TProtocolLog::MaskSecrets(const QString& line)
{
    const QString upper = line.trimmed().toUpper();
    // The length is tested first so that upper[4] is not read on a bare "PASS"; the blank keeps a
    // word like "PASSIVE" from matching.
    if (upper.startsWith(QLatin1String("PASS")) && (upper.size() == 4 || upper[4] == QLatin1Char(' ')))
        return QStringLiteral("PASS ***");
    if (upper.startsWith(QLatin1String("AUTH "))) {
        // The mechanism stays readable ("AUTH TLS", "AUTH LOGIN"); what
        // follows it is a credential.
        const QStringList parts = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() > 2) return parts[0] + QLatin1Char(' ') + parts[1] + QStringLiteral(" ***");
    }
    return line;
}

void TProtocolLog::Sent(const QString& line, bool secret)
{
    Write("> ", secret ? QStringLiteral("***") : MaskSecrets(line));
}

void TProtocolLog::Received(const QString& line)
{
    Write("< ", line);
}

void TProtocolLog::Status(const QString& text)
{
    Write("* ", text);
}

void TProtocolLog::Error(const QString& text)
{
    Write("! ", text);
}

void TProtocolLog::Write(const char* mark, const QString& text)
{
    // Held until the record is written, so records do not mix. The mutex is not recursive: calling
    // Active() or FileName() from here would deadlock.
    std::lock_guard lock(mutex_);
    if (!active_ || fileName_.isEmpty()) return;
    QFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz "));
    line += QLatin1String(mark);
    // One record per line whatever the peer sent.
    QString clean = text;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    line += clean;
    line += QLatin1Char('\n');
    file.write(line.toUtf8());
}

}  // namespace corvasta
