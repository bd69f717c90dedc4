/*
 * Translates trigger kinds to and from the service's numbers and gives trigger and action kinds
 * their display texts.
 */
#include "scheduler/task_model.h"

#include "platform/translation.h"

namespace corvasta {

// Selects events 107 and 507 of the Kernel-Power provider from the System log.
const char* const WakeUpQuery =
    "<QueryList><Query Id=\"0\" Path=\"System\"><Select Path=\"System\">*[System[Provider[@Name='Microsoft-Windows-"
    "Kernel-Power'] and (EventID=107 or EventID=507)]]</Select></Query></QueryList>";

int TriggerTypeToService(TTaskTriggerType t)
{
    // Kinds up to ttLogon have the service's own numbers, 0 to 9; after that the two numberings
    // part, so the rest are mapped by hand.
    if (t <= ttLogon) return static_cast<int>(t);
    return t == ttSessionStateChange ? 11 : 12;
}

TTaskTriggerType TriggerTypeFromService(int n)
{
    if (n >= 0 && n <= 9) return static_cast<TTaskTriggerType>(n);
    // Any other number, such as 10 or a negative one, becomes ttCustom and would be written back
    // as 12.
    return n == 11 ? ttSessionStateChange : ttCustom;
}

QString TriggerTypeText(TTaskTriggerType t)
{
    switch (t) {
    case ttEvent: return Tr("On an event");
    case ttTime: return Tr("One time");
    case ttDaily: return Tr("Daily");
    case ttWeekly: return Tr("Weekly");
    case ttMonthly:
    case ttMonthlyDow: return Tr("Monthly");
    case ttIdle: return Tr("On idle");
    case ttRegistration: return Tr("On task creation/modification");
    case ttBoot: return Tr("At startup");
    case ttLogon: return Tr("At log on");
    case ttSessionStateChange: return Tr("On session state change");
    default: return Tr("Custom trigger");
    }
}

QString ActionTypeText(TTaskActionType t)
{
    switch (t) {
    case taCom: return Tr("File handler");
    case taMail: return Tr("Send an email");
    case taMessage: return Tr("Display a message");
    default: return Tr("Start a program");
    }
}

}  // namespace corvasta
