/*
 * Remembers whether a stop came from a task's time limit, judged by a mark file whose path the
 * environment names.
 */
#include "foundation/time_limit_stop.h"

#include "foundation/run_reason.h"

#include <QFileInfo>

#include <atomic>

namespace corvasta {

namespace {

std::atomic<bool> stoppedAtTimeLimit{false};

}  // namespace

QString TimeLimitMarkPath(const QString& runtimeDir, const QString& stopUnit)
{
    return runtimeDir + QLatin1Char('/') + stopUnit + QStringLiteral(".reached");
}

bool TakeTimeLimitMark()
{
    const QString mark = qEnvironmentVariable(TimeLimitMarkVariable);
    // Set here and never cleared, so a mark removed later changes nothing.
    if (!mark.isEmpty() && QFileInfo::exists(mark)) stoppedAtTimeLimit = true;
    return stoppedAtTimeLimit;
}

bool StoppedAtTimeLimit()
{
    return stoppedAtTimeLimit;
}

QString CanceledText()
{
    return CanceledReason().Text();
}

}  // namespace corvasta
