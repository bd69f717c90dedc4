#pragma once
// What a start without the main window shows on a desktop: the program's
// icon in the notification area with its balloons, and the boxes that
// inform or ask. A start without a display has none; its words go to the
// terminal and the log.
#include <QString>

namespace corvasta {

class TStartNotifier {
public:
    virtual ~TStartNotifier() = default;
    // The icon with its tip (shown until the notifier goes).
    virtual void ShowIcon(const QString& tip) = 0;
    // A balloon on the icon; none when the user turned notifications off.
    virtual void Balloon(const QString& title, const QString& text) = 0;
    virtual void Inform(const QString& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool Ask(const QString& text) = 0;
};

}  // namespace corvasta
