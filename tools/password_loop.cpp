/*
 * Picks a password in fixed order: the task's own, then the remembered one, then the user's
 * answer. RestoreFile calls Need, tries the copy and on a decryption error calls Rejected, whose
 * true sends it back to Need to ask again.
 */
#include "tools/password_loop.h"

#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

namespace corvasta {

TPasswordLoop::TPasswordLoop(const QString& fixedPwd, TRunInteraction* ask, const QString& title)
    : fixed_(fixedPwd), ask_(ask), title_(title)
{
}

TPasswordAnswer TPasswordLoop::Need(const QString& name, const QString& requestFormat, QString& pwd)
{
    if (!fixed_.isEmpty()) {
        pwd = fixed_;
        return TPasswordAnswer::Use;
    }
    if (known_) {
        pwd = current_;
        return TPasswordAnswer::Use;
    }
    if (!ask_) return TPasswordAnswer::Missing;
    const QString shown = ShortenPath(place_.Path(name), 50);
    const QString prompt = invalid_ ? SafeFormat(Tr("The password entered for\r\n%s\r\nis invalid! Please try again!"), shown)
                                    : SafeFormat(requestFormat, shown);
    const std::optional<QString> answer = ask_->StoredPassword(title_, prompt);
    if (!answer) return TPasswordAnswer::Cancel;
    // Cleared by an empty answer too, so the next copy is asked for with requestFormat again.
    invalid_ = false;
    // An empty answer is for this copy only: the next one asks again.
    pwd = *answer;
    if (pwd.isEmpty()) return TPasswordAnswer::Stored;
    current_ = pwd;
    known_ = true;
    return TPasswordAnswer::Use;
}

bool TPasswordLoop::Rejected()
{
    // Need would return the same fixed password again, so true here would keep RestoreFile
    // retrying forever.
    if (!fixed_.isEmpty() || !ask_) return false;
    current_.clear();
    known_ = false;
    invalid_ = true;
    return true;
}

void TPasswordLoop::Preset(const QString& pwd)
{
    // An empty password marked as known would make Need return Use without ever asking.
    if (pwd.isEmpty() || !fixed_.isEmpty()) return;
    current_ = pwd;
    known_ = true;
}

}  // namespace corvasta
