#pragma once
// Viewing and comparing a backed-up file from a confirmation list. A copy
// stored compressed, encrypted or inside a zip archive is first made
// readable in a private folder (mode 0700, a fresh name per window, so no
// other user can read a decrypted copy or plant a file under its name);
// the folder goes with everything in it when the window is done with it.
// A plain stored copy is shown as it lies.
#include "tools/file_transfer_list.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QTemporaryDir;

namespace corvasta {

struct TViewFile {
    bool Ok = false;
    QString ViewName;  // the readable file
    QString OrigName;  // the entry's place at the destination
    QString Error;     // why there is none; empty when the user cancelled
};

class TViewCopies {
public:
    // Ask: the password prompt (empty answer: cancelled); the text holds
    // the copy's name.
    using TAsk = std::function<std::optional<QString>(const QString& prompt)>;

    TViewCopies();
    ~TViewCopies();
    TViewCopies(const TViewCopies&) = delete;
    TViewCopies& operator=(const TViewCopies&) = delete;

    // The password and key mode the caller knows already (may be empty).
    void SetPassword(const QString& password, int keyMode);
    const QString& Password() const { return cryptPwd_; }
    // A readable file for the entry at Index of List. A wrong password is
    // forgotten, so the next call asks again.
    TViewFile Make(const TFileTransferList& List, int Index, const TAsk& Ask);
    // The temporary copies made so far (for the window's tests).
    const QStringList& Copies() const { return copies_; }
    // Deletes every temporary copy and their folder.
    void Clear();

private:
    QString TempFolder();
    bool AskPassword(const TFileTransferInfo& e, const TAsk& Ask);

    std::unique_ptr<QTemporaryDir> dir_;
    QStringList copies_;
    QString cryptPwd_;
    int keyMode_ = 0;
};

// Starts the viewer (empty: the desktop's opener) on File; the message of
// a start that failed, else empty.
QString StartViewer(const QString& ViewProg, const QString& File);
// Starts the compare program with the current file at the destination,
// the readable copy and the options (split as a shell would, never run
// through one). The message when Orig is missing or the start failed.
QString StartCompare(const QString& CompProg, const QString& CompOpt, const QString& Orig, const QString& Copy);

// The two menu commands: view needs no program or an existing one; compare
// an existing program and a caller that allows comparing.
bool ViewEnabled(const QString& ViewProg);
bool CompareEnabled(const QString& CompProg, bool CompareAllowed);

}  // namespace corvasta
