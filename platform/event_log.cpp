/*
 * Sends messages to syslog under an ident the caller picks, reopening the log only when that ident
 * changes.
 */
#include "platform/event_log.h"

#include <QFileInfo>

#include <mutex>
#include <string>

#include <syslog.h>

namespace corvasta {

void WriteSystemLog(const QString& ident, SystemLogLevel level, const QString& message)
{
    // openlog keeps the pointer, not the text: the ident must outlive the call.
    static std::mutex lock;
    static std::string openIdent;
    std::lock_guard guard(lock);
    const std::string wanted = ident.toStdString();
    // Closing comes before the assignment, which may free the text the open log still points to.
    if (wanted != openIdent) {
        closelog();
        openIdent = wanted;
        openlog(openIdent.c_str(), LOG_PID, LOG_USER);
    }
    int priority = LOG_INFO;
    if (level == SystemLogLevel::Error) priority = LOG_ERR;
    else if (level == SystemLogLevel::Warning) priority = LOG_WARNING;
    // The fixed "%s" keeps percent signs in the message from being read as format directives.
    syslog(LOG_USER | priority, "%s", message.toUtf8().constData());
}

bool SystemLogAvailable()
{
    return QFileInfo::exists(QStringLiteral("/dev/log"));
}

}  // namespace corvasta
