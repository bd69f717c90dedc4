#pragma once
// The destination checks' questions in message boxes, for a program that
// shows its windows. The checks run on a run's worker thread; each question
// crosses to the user-interface thread and waits there for its answer.
//
// The password dialog is "PasswordDialog" with the line edit "edtPwd"; the
// other questions are the program's message boxes ("MessageForm").
#include "foundation/destinations.h"

#include <QString>

namespace corvasta {

class TWindowDestinationPrompts : public IDestinationPrompts {
public:
    // Only a process with a widget application has anybody to ask.
    bool CanAsk() const override;
    bool RetryOrCancel(const QString& Message) override;
    bool AskPassword(const QString& Title, const QString& Prompt, QString& Password) override;
    bool YesOrNo(const QString& Message) override;
    // The folder dialog is "FolderDialog".
    bool ChooseFolder(const QString& Title, const QString& StartDir, QString& Folder) override;
    void ShowError(const QString& Message) override;
};

}  // namespace corvasta
