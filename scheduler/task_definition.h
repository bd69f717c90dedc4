#pragma once
// The definition of a scheduled task as the windows and the service use
// it: the plain values of task_model.h with the rules of the service (the
// guards of the trigger masks, the quoting of program paths, the look-up of
// the program's own action).
#include "scheduler/task_model.h"

#include <QString>

namespace corvasta {

class TTaskDefinition;

// One trigger of a task; valid while the task's trigger list is unchanged.
class TTaskTrigger {
public:
    TTaskTrigger(TTaskDefinitionData* task, int index) : task_(task), index_(index) {}

    const TTriggerData& Data() const { return task_->Triggers[index_]; }
    TTriggerData& Data() { return task_->Triggers[index_]; }
    TTaskTriggerType TriggerType() const { return Data().Type; }
    QString TriggerTypeAsString() const { return TriggerTypeText(Data().Type); }
    QString TriggerString() const;

    // Writes the kind guards allow; the others do nothing.
    void SetDaysInterval(int v);
    void SetWeeksInterval(int v);
    void SetDaysOfWeek(int32_t mask);
    void SetDaysOfMonth(int32_t mask);
    void SetMonthsOfYear(int32_t mask);
    void SetWeeksOfMonth(int32_t mask);
    void SetDelay(uint32_t seconds);
    void SetRandomDelay(uint32_t seconds);
    void SetLogonUserId(const QString& user);
    void SetSubscription(const QString& query);

private:
    bool Is(std::initializer_list<TTaskTriggerType> kinds) const;
    TTaskDefinitionData* task_;
    int index_;
};

class TTaskDefinition {
public:
    TTaskDefinition() = default;
    explicit TTaskDefinition(TTaskDefinitionData data) : data_(std::move(data)) {}

    const TTaskDefinitionData& Data() const { return data_; }
    TTaskDefinitionData& Data() { return data_; }

    int TriggerCount() const { return static_cast<int>(data_.Triggers.size()); }
    TTaskTrigger Triggers(int index) { return TTaskTrigger(&data_, index); }
    int ActionCount() const { return static_cast<int>(data_.Actions.size()); }
    TActionData& Actions(int index) { return data_.Actions[index]; }
    int SelectedAction() const { return selectedAction_; }

    // A new trigger starting now, its logon user the task's user.
    int NewTrigger(TTaskTriggerType type, TDateTime now);
    // An index outside the list does nothing and answers true.
    bool DeleteTrigger(int index);
    int NewAction(TTaskActionType type);
    bool DeleteAction(int index);

    // The first exec action whose program is appFilter's last path
    // component (case ignored), so that "xcorvasta" is not this program.
    int IndexOfApp(const QString& appFilter);
    int IndexOfNextExecAction(int fromIndex);

    QString XmlText() const;
    // False with the reason for a text that is no task document.
    bool SetXmlText(const QString& xml, QString& error);

    // The exec path with one pair of surrounding quotes removed.
    static QString UnquotedPath(const QString& path);

private:
    TTaskDefinitionData data_;
    int selectedAction_ = -1;
};

}  // namespace corvasta
