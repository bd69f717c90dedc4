#pragma once
// Keeps the system awake while work that must not be cut short by sleep is
// in progress: taken when the guard is made, given back when it goes out of
// scope, whichever way the work ends.
#include "foundation/system_services.h"

#include <QString>

namespace corvasta {

class TKeepAwake {
public:
    // Why: shown to the user by the session's power management (the task's
    // name). DisplayMayIdle lets the screen blank and lock meanwhile.
    TKeepAwake(const QString& Why, bool DisplayMayIdle)
        : key_(InhibitSystem(DisplayMayIdle ? QStringLiteral("sleep") : QStringLiteral("sleep:idle"), Why,
                             QStringLiteral("block")))
    {
    }
    ~TKeepAwake() { ReleaseInhibitor(key_); }
    TKeepAwake(const TKeepAwake&) = delete;
    TKeepAwake& operator=(const TKeepAwake&) = delete;

    // False where there is no logind to ask (or it refused).
    bool Held() const { return key_ != 0; }

private:
    quint64 key_;
};

}  // namespace corvasta
