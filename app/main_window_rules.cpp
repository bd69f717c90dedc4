#include "app/main_window_rules.h"

#include "app/tool_list_commands.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"
#include "run/run_interfaces.h"

#include <QDir>

#include <algorithm>

namespace corvasta {

TPageHeading MainPageHeading(TMainPage page, TTaskListKind tool)
{
    switch (page) {
    case TMainPage::mpAuto: {
        // The help item names the subject alone; the panel adds the page.
        const QString schedules = Tr("Backup schedules");
        return {schedules + QStringLiteral(" (") + Tr("Automatic backups") + QLatin1Char(')'), schedules, 1};
    }
    case TMainPage::mpScheduler: return {Tr("Task Scheduler"), Tr("Task Scheduler"), 2};
    case TMainPage::mpTools: {
        const QString title = ToolPageTitle(tool);
        return {title, title, tool == tlVerify ? 4 : tool == tlCleanup ? 5 : 3};
    }
    case TMainPage::mpBackup: break;
    }
    return {Tr("Data backups"), Tr("Data backups"), 0};
}

TBackupEntry BackupPageEntry(const TTaskList& list, const QString& taskFolder)
{
    if (!list.empty()) return TBackupEntry::beShow;
    const QDir folder(taskFolder);
    const bool hasTasks = !taskFolder.isEmpty() &&
                          !folder.entryList({QStringLiteral("*.buj")}, QDir::Files | QDir::Readable).isEmpty();
    return hasTasks ? TBackupEntry::beOpen : TBackupEntry::beNew;
}

namespace {

// The digit (0 to 9) of a key on the digit row or the keypad, -1 for
// another key. Without a key code the shifted symbols of the US and German
// layouts stand for their digits.
int DigitOf(const TMainKeyPress& press)
{
    if (press.Key >= Qt::Key_0 && press.Key <= Qt::Key_9) return press.Key - Qt::Key_0;
    // XKB key codes 10 to 19: the digit row from 1 to 0, on every layout.
    if (press.ScanCode >= 10 && press.ScanCode <= 19) return (press.ScanCode - 9) % 10;
    if (press.ScanCode != 0 || !press.Shift) return -1;
    switch (press.Key) {
    case Qt::Key_Exclam: return 1;
    case Qt::Key_At:
    case Qt::Key_QuoteDbl: return 2;
    case Qt::Key_NumberSign:
    case Qt::Key_section: return 3;
    case Qt::Key_Dollar: return 4;
    case Qt::Key_Percent: return 5;
    case Qt::Key_AsciiCircum:
    case Qt::Key_Ampersand: return 6;
    default: return -1;
    }
}

TTaskListKind ToolOfLetter(int key)
{
    return key == Qt::Key_V ? tlVerify : key == Qt::Key_C ? tlCleanup : tlRestore;
}

// The list the page in front works on: the backup list, or the tool's list
// on the tools page; none on the other pages.
bool ListInFront(const TMainKeyContext& context, TTaskListKind& list)
{
    if (context.Page == TMainPage::mpBackup) list = tlBackup;
    else if (context.Page == TMainPage::mpTools) list = context.Tool;
    else return false;
    return true;
}

}  // namespace

TMainKey MainWindowKey(const TMainKeyPress& press, const TMainKeyContext& context)
{
    using C = TMainCommand;
    const int key = press.Key;
    const bool plain = !press.Ctrl && !press.Alt && !press.Shift;
    if (plain && key == Qt::Key_Escape) return {C::mcClose};
    if (plain && key == Qt::Key_F10) return {C::mcOpenMenu};
    if (plain && key == Qt::Key_F5) return context.TasksListShown ? TMainKey{C::mcRefreshTasks} : TMainKey{};
    TTaskListKind list = tlBackup;
    if (press.Alt && !press.Ctrl && !press.Shift) {
        if (press.Keypad && key >= Qt::Key_1 && key <= Qt::Key_6) return {C::mcShowSlot, key - Qt::Key_1 + 11};
        switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (!ListInFront(context, list)) return {};
            return {key == Qt::Key_Up ? C::mcMoveUp : C::mcMoveDown, 0, list};
        case Qt::Key_B:
            return context.Page == TMainPage::mpBackup ? TMainKey{C::mcStartBackup} : TMainKey{};
        case Qt::Key_L:
            return context.Page == TMainPage::mpBackup ? TMainKey{C::mcViewLog} : TMainKey{};
        case Qt::Key_R:
        case Qt::Key_V:
        case Qt::Key_C:
            // With another tool in front the letter is that page's button's.
            if (context.Page != TMainPage::mpTools || context.Tool != ToolOfLetter(key)) return {};
            return {C::mcStartTool, 0, context.Tool};
        default: return {};
        }
    }
    if (!press.Ctrl || press.Alt) return {};
    const int digit = DigitOf(press);
    if (press.Shift) return digit >= 1 && digit <= 6 ? TMainKey{C::mcShowSlot, digit + 10} : TMainKey{};
    if (digit >= 0) return {C::mcShowSlot, digit == 0 ? 10 : digit};
    switch (key) {
    case Qt::Key_A: return {C::mcShowAuto};
    case Qt::Key_B: return {C::mcShowBackup};
    case Qt::Key_R:
    case Qt::Key_V:
    case Qt::Key_C: return {C::mcShowTools, 0, ToolOfLetter(key)};
    case Qt::Key_E:
        if (!ListInFront(context, list)) return {};
        return {C::mcEdit, 0, list};
    case Qt::Key_P: return {C::mcShowScheduler};
    default: return {};
    }
}

TExitButton ExitButtonOf(bool keepRunning)
{
    if (keepRunning) return {Tr("Standby"), Tr("Move Corvasta to background"), TExitGlyph::egStandby};
    return {Tr("End"), Tr("Close Corvasta"), TExitGlyph::egEnd};
}

TCloseAction CloseActionOf(bool keepRunning, bool trayAvailable, bool sessionEnding)
{
    if (!keepRunning || sessionEnding) return TCloseAction::caEnd;
    return trayAvailable ? TCloseAction::caHideToTray : TCloseAction::caMinimize;
}

QString TrayProgressText(const QString& programName, const QString& action, const QString& name, int percent)
{
    return programName + QStringLiteral(" - ") + action + (name.isEmpty() ? QString() : QLatin1Char('\n') + name) +
           QStringLiteral(" - ") + QString::number(std::clamp(percent, 0, 100)) + QLatin1Char('%');
}

QString RunIconAction(char frames)
{
    switch (frames) {
    case RunFramesRestore: return Tr("Restore files");
    case RunFramesVerify: return Tr("Verify files");
    case RunFramesCleanup: return Tr("Cleanup");
    default: return Tr("Backup");
    }
}

QString RunIconTaskKind(char frames)
{
    switch (frames) {
    case RunFramesRestore: return Tr("Restore task");
    case RunFramesVerify: return Tr("Verify task");
    case RunFramesCleanup: return Tr("Cleanup task");
    default: return Tr("Backup task");
    }
}

QString TaskInfoText(const QString& programName, const QString& action, const QString& taskList)
{
    // What the notification area shows of a tip.
    constexpr int MaxLength = 245;
    QString text = programName + QStringLiteral("\r\n") + action + QStringLiteral(": ");
    if (taskList.isEmpty()) return text;
    if (taskList.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const int n = taskList.mid(1, 2).section(QLatin1Char(','), 0, 0).toInt(&ok);
        if (ok && n > 0) return text + QStringLiteral("\r\n- ") + SafeFormat(Tr("Automatic backup %u: "), n);
        return text + QStringLiteral("\r\n- ") + Tr("all") + QLatin1Char(' ') + Tr("Automatic backups");
    }
    for (const QString& item : CommaTextToList(taskList)) {
        if (text.size() + item.size() >= MaxLength) {
            text += QStringLiteral(" ff.");
            break;
        }
        text += QStringLiteral("\r\n- ") + item;
    }
    return text;
}

int NextAnimationFrame(int frame)
{
    return (frame + 1) % AnimationFrames;
}

TRunLogOffer RunLogOffer(bool userWantsLog, const QString& lastLogFile)
{
    if (!userWantsLog) return TRunLogOffer::roNothing;
    return lastLogFile.isEmpty() ? TRunLogOffer::roNoLog : TRunLogOffer::roShow;
}

TTrayClick TrayLeftClick(const TTrayClickState& s)
{
    if (s.QuietRun) return TTrayClick::tcToggleProgress;
    if (s.ProgressMinimized) return TTrayClick::tcRestoreProgress;
    if (s.RunActive) return TTrayClick::tcRaiseProgress;
    if (s.WindowVisible)
        return s.WindowInFront && s.KeepRunning && !s.ProgressActive ? TTrayClick::tcHideWindow
                                                                      : TTrayClick::tcRaiseWindow;
    return TTrayClick::tcShowSchedules;
}

int ScreenOfWindow(const QList<QRect>& screens, const QRect& window)
{
    int best = -1;
    qint64 bestArea = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect common = screens[i].intersected(window);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    if (best >= 0) return best;
    // Off every monitor: the nearest one, as the window manager would bring it back there.
    qint64 bestDistance = 0;
    const QPoint centre = window.center();
    for (int i = 0; i < screens.size(); ++i) {
        const QRect& r = screens[i];
        const qint64 dx = centre.x() < r.left() ? r.left() - centre.x() : std::max(0, centre.x() - r.right());
        const qint64 dy = centre.y() < r.top() ? r.top() - centre.y() : std::max(0, centre.y() - r.bottom());
        const qint64 distance = dx * dx + dy * dy;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

TActivationAnswer MainWindowActivated(const TActivationState& s)
{
    TActivationAnswer answer;
    if (!s.ProgressShown) return answer;
    answer.RaiseProgress = true;
    if (!s.MouseInside || ScreenOfWindow(s.Screens, s.MainWindow) == ScreenOfWindow(s.Screens, s.ProgressWindow))
        return answer;
    answer.Message = s.TaskDescription + QStringLiteral("\r\n") +
                     (s.ProgressUpdates ? Tr("is currently running!")
                                        : Tr("has finished!\r\nPlease close the status window!"));
    return answer;
}

TAdminLamp AdminLampOf(bool userIsAdministrator, bool runsAsRoot)
{
    // Root may administer whatever the groups say.
    return {userIsAdministrator || runsAsRoot, runsAsRoot,
            runsAsRoot ? Tr("The program runs with root rights")
                       : Tr("The program runs without root rights")};
}

TTrayRightClick TrayRightClick(const TTrayRightClickState& s)
{
    if (s.QuietRun) return TTrayRightClick::trToggleProgress;
    if (s.RunActive) return TTrayRightClick::trRaiseProgress;
    // With windows shown the menu is no way back to them: the question
    // brings one that has gone off the screen back instead.
    if (s.WindowsShown) return TTrayRightClick::trAskReset;
    return s.BatchStart ? TTrayRightClick::trNothing : TTrayRightClick::trMenu;
}

QPoint SchedulesInfoAnchor(const QRect& screen, const QRect& available)
{
    constexpr int Inset = 50;
    // The panel's edge is the one the work area keeps away from the screen's.
    // At the top and at the left the point lies beyond the work area: the
    // window is kept on it, which puts it into the corner by the panel.
    if (available.top() > screen.top()) return available.topRight() + QPoint(Inset, Inset);
    if (available.left() > screen.left()) return available.bottomLeft() + QPoint(Inset, -Inset);
    return available.bottomRight() + QPoint(-Inset, -Inset);
}

QSize PanelSizeAfterLanguageSwitch(const QSize& before, const QSize& floor, const QSize& newMinimum, QSize& chosen)
{
    // A side that stands at the last language's minimum, beyond the size
    // chosen, was pushed there by that language's texts (by the panel, or by
    // its layout while they came in); any other side the user may have set.
    const auto side = [](int now, int least, int kept) { return now <= least && now > kept ? kept : now; };
    chosen = QSize(side(before.width(), floor.width(), chosen.width()),
                   side(before.height(), floor.height(), chosen.height()));
    return chosen.expandedTo(newMinimum);
}

}  // namespace corvasta
