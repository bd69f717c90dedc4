#include "foundation/forms/help_key.h"

#include "foundation/forms/message_dialogs.h"
#include "platform/translation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace corvasta {

namespace {

struct THelpPageRule {
    const char* Window;
    const char* Page;
};

// Windows opened from several places (the control panel, the editor, a
// tool window) tell of themselves in one page each.
const THelpPageRule HelpPages[] = {
    {"RestoreDialog", "qx-restore.html"},
    {"VerifyDialog", "qx-verify.html"},
    {"CleanUpDialog", "qx-clean.html"},
    {"WizardDialog", "qx-wizard.html"},
    {"ZeigFortschritt", "qx-progress.html"},
    {"SettingsDialog", "qx-info.html#folders"},
    {"TaskScheduleDialog", "qx-sched.html"},
    {"AdvancedScheduleDialog", "qx-sched.html"},
    {"ErrorActionDialog", "qx-sched.html"},
    {"SelectSchedTaskDialog", "qx-sched.html"},
};

// Watches the whole application, so that windows made later have the key
// without each of them asking for it.
class THelpKeyFilter : public QObject {
public:
    explicit THelpKeyFilter(std::function<bool(const QString&)> open) : open_(std::move(open)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
        QWidget* window = static_cast<QWidget*>(watched)->window();
        const QString page = HelpPageOfWindow(window->objectName());
        if (page.isEmpty()) return false;
        if (!open_(page)) ErrorDialog(Tr("Help is not available on this system!"));
        return true;
    }

private:
    std::function<bool(const QString&)> open_;
};

// Owned by the application: gone with it, without a word to us.
QPointer<THelpKeyFilter>& InstalledFilter()
{
    static QPointer<THelpKeyFilter> filter;
    return filter;
}

}  // namespace

QString HelpPageOfWindow(const QString& windowName)
{
    for (const THelpPageRule& rule : HelpPages)
        if (windowName == QLatin1String(rule.Window)) return QString::fromLatin1(rule.Page);
    return QString();
}

void InstallHelpKey(std::function<bool(const QString& page)> open)
{
    QPointer<THelpKeyFilter>& filter = InstalledFilter();
    delete filter.data();
    QCoreApplication* app = QCoreApplication::instance();
    if (!open || !app) return;
    filter = new THelpKeyFilter(std::move(open));
    filter->setParent(app);
    app->installEventFilter(filter);
}

}  // namespace corvasta
