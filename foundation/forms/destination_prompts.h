#pragma once
// The destination checks' questions in message boxes, for a program that
// shows its windows. The checks run on a run's worker thread; each question
// crosses to the user-interface thread and waits there for its answer.
//
// The password is asked by the function the program hands in (the task's
// password prompt); the other questions are the program's message boxes
// ("MessageForm").
#include "foundation/destinations.h"

#include <QString>

#include <functional>

namespace corvasta {

class TWindowDestinationPrompts : public IDestinationPrompts {
public:
    // Asks on the user-interface thread; True with Password on OK.
    using TPasswordAsk = std::function<bool(const QString& Title, const QString& Prompt, QString& Password)>;

    // Without AskPassword no password is asked and none is given.
    explicit TWindowDestinationPrompts(TPasswordAsk AskPassword = {});

    // Only a process with a widget application has anybody to ask.
    bool CanAsk() const override;
    bool RetryOrCancel(const QString& Message) override;
    bool AskPassword(const QString& Title, const QString& Prompt, QString& Password) override;
    bool YesOrNo(const QString& Message) override;
    // The folder dialog is "FolderDialog".
    bool ChooseFolder(const QString& Title, const QString& StartDir, QString& Folder) override;
    void ShowError(const QString& Message) override;

private:
    TPasswordAsk askPassword_;
};

}  // namespace corvasta
