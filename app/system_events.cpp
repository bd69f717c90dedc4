/*
 * Reacts to sleep, wake-up and the end of the session, with logind's signals arriving through the
 * two Watch methods. TPowerEvents stops and restarts the timer; TSessionEnd keeps a delay lock
 * while logoff backups are pending and runs them when the end comes. Its state is delayKey_ (0
 * means no lock) and done_, which is not reset once set.
 */
#include "app/system_events.h"

#include "foundation/safe_format.h"
#include "foundation/system_services.h"
#include "platform/translation.h"

namespace corvasta {

void TPowerEvents::PrepareForSleep(bool start)
{
    // A delay of 30 s becomes 30000 ms; a negative setting counts as 0.
    if (start) timer_.StopSchedule();
    else timer_.ResumeScheduleAfter(qMax(0, startupDelaySeconds_()) * 1000);
    if (listener_) listener_(start);
}

std::unique_ptr<QObject> TPowerEvents::Watch()
{
    return WatchPowerSignals([this](bool start) { PrepareForSleep(start); }, {});
}

QString SessionEndReason()
{
    const QString word = Tr("shutdown");
    return QLatin1String(EventSource) + QLatin1Char(' ') +
           SafeFormat(Tr("is interrupting %s process to perform backups!\r\nThe %s will be continued automatically afterwards!"),
                      word, word);
}

TSessionEnd::~TSessionEnd()
{
    Release();
}

void TSessionEnd::Release()
{
    ReleaseInhibitor(delayKey_);
    delayKey_ = 0;
}

void TSessionEnd::Update()
{
    // Testing done_ first keeps a later Update from taking the lock again once the backups have
    // begun.
    const bool pending = !done_ && services_.LogoffBackupsPending && services_.LogoffBackupsPending();
    if (pending && delayKey_ == 0)
        delayKey_ = InhibitSystem(QStringLiteral("shutdown"), SessionEndReason(), QStringLiteral("delay"));
    else if (!pending)
        Release();
}

void TSessionEnd::PrepareForShutdown(bool start)
{
    if (!start) {
        Update();
        return;
    }
    EndOfSession(Tr("shutdown"));
}

void TSessionEnd::EndOfSession(const QString& word)
{
    if (!done_ && services_.LogoffBackupsPending && services_.LogoffBackupsPending()) {
        // Marked first: a second request to end, while they run, must not
        // run them again.
        done_ = true;
        const QStringList strings{word};
        if (services_.ReportEvent) services_.ReportEvent(EventSessionEndRefused, strings);
        else WriteEventLog(QLatin1String(EventSource), EVENTLOG_INFORMATION_TYPE, EventCategory, EventSessionEndRefused,
                           strings);
        // The order matters: the session is locked before the backups start, and the wait follows
        // them while the delay lock is still held.
        if (services_.LockSession) services_.LockSession();
        if (services_.RunLogoffBackups) services_.RunLogoffBackups();
        if (services_.WaitAfter) services_.WaitAfter();
    }
    // Done, or never due: the end goes on.
    Release();
}

std::unique_ptr<QObject> TSessionEnd::Watch()
{
    return WatchPowerSignals({}, [this](bool start) { PrepareForShutdown(start); });
}

}  // namespace corvasta
