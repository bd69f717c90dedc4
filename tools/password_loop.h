#pragma once
// The password of the encrypted copies of one run. A fixed password of the
// task wins and is never asked for again when it proves wrong; otherwise the
// user is asked when the first encrypted copy comes, the answer serves every
// further copy, and a password that proves wrong is asked for again with
// the copy named. An empty answer takes that one copy as it is stored; a cancel
// ends the run. Restore and verify share it.
#include "run/run_interfaces.h"
#include "tools/shown_place.h"

#include <QString>

namespace corvasta {

enum class TPasswordAnswer {
    Use,      // decrypt with the password given back
    Stored,   // the user gave none: take the stored copy unchanged
    Cancel,   // the user ended the run
    Missing,  // nobody can be asked and the task has no fixed password
};

class TPasswordLoop {
public:
    // Ask: who is asked (the progress window); empty: a run nobody
    // watches, which only the fixed password opens. Title: the asking
    // window's caption.
    TPasswordLoop(const QString& fixedPwd, TRunInteraction* ask, const QString& title);

    // The password for the encrypted copy Name. RequestFormat holds one "%s"
    // for the copy's name and is used until a password proved wrong.
    TPasswordAnswer Need(const QString& name, const QString& requestFormat, QString& pwd);
    // The password proved wrong: it is forgotten. True when trying again
    // makes sense (no fixed password and someone to ask); the next Need
    // then says that the last one was invalid.
    bool Rejected();
    // A password that already opened something of this run (the names of
    // an archive).
    void Preset(const QString& pwd);
    const QString& Current() const { return current_; }
    // Whether Need answers without asking anybody.
    bool Known() const { return !fixed_.isEmpty() || known_; }
    // Copies read from a local copy of a server's folder are asked for by
    // their place on the server.
    void ShowPlace(const TShownPlace& place) { place_ = place; }

private:
    QString fixed_;
    TRunInteraction* ask_;
    QString title_;
    QString current_;
    bool known_ = false;
    bool invalid_ = false;
    TShownPlace place_;
};

}  // namespace corvasta
