// A screen reader chooses an option through its accessible "Toggle" action,
// which Qt carries out without a click. The task editor's pages and dialogs
// must follow it as they follow a click: the same values handed back, the
// editor told, the controls that depend on the option enabled, shown and
// filled the same way.
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/reader_actions.h"
#include "task/forms/reader_modal.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/log_names.h"
#include "task/forms/file_selection_page.h"
#include "task/forms/filter_dialog.h"
#include "task/forms/log_dialog.h"
#include "task/forms/other_options_page.h"
#include "task/forms/placeholder_dialog.h"
#include "task/forms/schedule_dialog.h"
#include "task/forms/suffix_dialog.h"
#include "task/forms/sync_suffix_dialog.h"
#include "task/forms/task_keys.h"
#include "task/forms/time_slot_dialog.h"
#include "task/other_options_rules.h"
#include "task/sec_copy_settings.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <functional>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// A modal dialog: the option chosen, the dialog's controls read, OK
// pressed; then what the dialog handed back.
QString InModal(const char* dialog, const char* name, const char* ok, const TButtonAct& pick,
                const std::function<QString()>& open)
{
    // Here ok moves ahead of name, the reverse of InModal's own order. Both are const char*, so
    // swapping them would still compile and the search would look for the option under the
    // button's name.
    return ButtonActedInModal(dialog, ok, ChoosableOption, name, pick, open);
}

// Puts the dialog's answer and the settings on one line, so that two runs can be compared as plain
// text. The answer comes first, so a cancelled dialog differs from a confirmed one even where the
// settings are equal. The call with three arguments fills %3 to %5 in one pass, so a marker inside
// one of those texts is not filled with the next of the three.
QString SecText(bool ok, const TSecSettings& s)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
        .arg(ok)
        .arg(s.DirMode)
        .arg(s.DirPrefix, s.DirSuffix, s.FileSuffix)
        .arg(s.MaxHist)
        .arg(s.MinHist)
        .arg(s.AgeInWeeks);
}

// Gives the changed keys as "key=value", parted by spaces; the text is empty when Changes finds no
// difference.
QString PickedKeys(const TTaskSettings& before, const TTaskSettings& after)
{
    QStringList keys;
    for (const auto& [key, value] : Changes(before, after)) keys << key + QLatin1Char('=') + value;
    return keys.join(QLatin1Char(' '));
}

// Builds a task with a single source, because the file selection case shows the source at index 0.
// That source starts with the period mode tmNewer, the state in which the case then picks
// rbCreated. The paths only name places below the temporary folder; nothing is created there.
TTaskSettings PickedTask()
{
    TTaskSettings t = NewTaskSettings();
    TExtensionList source;
    source.SPath = source.VPath = QDir::tempPath();
    source.TmPeriod.Mode = tmNewer;
    t.Sources.push_back(source);
    t.Destination = QDir::tempPath() + QStringLiteral("/dst");
    t.DestMode = dmRoot;
    return t;
}

}  // namespace

// Each case is a function that takes the way of acting and returns a text. It builds its settings
// and its page or dialog anew on every call, so one run does not start from what an earlier one
// edited, and differing texts point to the way of acting.
TEST(ReaderChosenOptions, ActAsAClickDoes)
{
    using Run = std::function<QString(const TButtonAct&)>;
    // The function returned outlives this call, so it captures option and start by value; captured
    // by reference they would dangle by the time the loop runs it.
    const auto schedule = [](const char* option, TSchedule start) -> Run {
        return [option, start](const TButtonAct& pick) {
            return InModal("ScheduleDialog", option, "OK", pick, [start] {
                TSchedule s = start;
                // EditSchedule works on s, a fresh copy of start, so the cycle one run edits is
                // not the start of the next.
                const bool ok = EditSchedule(0, s);
                return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                    .arg(ok)
                    .arg(s.StepMode)
                    .arg(s.LastZyk)
                    .arg(s.AktZyk)
                    .arg(s.WeekZyk)
                    .arg(s.NumZyk)
                    .arg(s.FullZyk)
                    .arg(s.SchedMode);
            });
        };
    };
    // The backup mode case starts from a daily cycle because the mode group is disabled once
    // rbSchedNever is chosen. StepMode 1 is the one shown as rbSchedDaily.
    TSchedule daily;
    daily.StepMode = 1;
    daily.NumZyk = 5;
    daily.AktZyk = 2;
    const auto filter = [](const char* option, const QString& text, TFilterMode mode) -> Run {
        return [option, text, mode](const TButtonAct& pick) {
            return InModal("FilterDialog", option, "OK", pick, [text, mode] {
                TFilterDialog d;
                TTextFilter f(true);
                f.SetFilter(text);
                f.SetMode(mode);
                const bool ok = d.Execute(QPoint(), QStringLiteral("Filter"), QString(), true, true, f);
                // The filter's text is put in last, so no later arg call can take a part of it for
                // a marker.
                return QStringLiteral("%1 %2 %3 %4").arg(ok).arg(f.Mode()).arg(f.Regular()).arg(f.Filter());
            });
        };
    };
    const auto secCopies = [](const char* dialog, const char* option) -> Run {
        return [dialog, option](const TButtonAct& pick) {
            // Compared as strings: comparing the two const char* directly would compare addresses,
            // which need not be equal for equal literals.
            const bool sync = QLatin1String(dialog) == QLatin1String("SyncSuffixDialog");
            return InModal(dialog, option, "OK", pick, [sync] {
                TSecSettings sec;
                if (sync) {
                    SetDefaultSyncSec(sec);
                    // SecText takes the settings by reference and reads them in its body, after
                    // the dialog has closed. The order in which the two arguments are evaluated
                    // therefore does not matter.
                    return SecText(EditSyncSecSettings(false, true, sec), sec);
                }
                SetDefaultBakSec(sec);
                return SecText(EditBakSecSettings(false, true, sec), sec);
            });
        };
    };
    const auto fileSelection = [](const char* option) -> Run {
        return [option](const TButtonAct& pick) {
            const TTaskSettings task = PickedTask();
            // The page edits this copy through the pointer it is given, while task stays as the
            // state to compare with. Declared before the page, the copy is also destroyed after
            // it.
            TTaskSettings edited = task;
            TFileSelectionPage page;
            page.ShowFileSelection(&edited, 0);
            page.show();
            int told = 0;
            // Connected only after the page is filled and shown, so signals from the filling are
            // not counted.
            QObject::connect(&page, &TFileSelectionPage::Changed, [&told] { ++told; });
            // An empty pick leaves the page untouched, and the text returned then describes the
            // state before any act.
            if (QAbstractButton* b = ChoosableOption(&page, option); b && pick) pick(b);
            return PickedKeys(task, edited) + QStringLiteral(" | told: %1 | ").arg(told > 0) + NamedControlStates(&page);
        };
    };
    const auto otherOptions = [](const char* option, int optionPage) -> Run {
        return [option, optionPage](const TButtonAct& pick) {
            const TTaskSettings task = PickedTask();
            TOtherOptionsPage page;
            page.ShowTask(task, {});
            page.show();
            // The row is chosen before Changed is connected, so a signal set off by changing the
            // options page does not pass for one set off by the option.
            Child<QListWidget>(&page, "lbOptions")->setCurrentRow(optionPage);
            int told = 0;
            QObject::connect(&page, &TTaskPage::Changed, [&told] { ++told; });
            if (QAbstractButton* b = ChoosableOption(&page, option); b && pick) pick(b);
            // Pressed in the run without a pick too, so whatever the button does by itself is in
            // each run's text.
            Child<QPushButton>(&page, "btnApply")->click();
            TTaskSettings taken = task;
            page.TakeTask(taken);
            return PickedKeys(task, taken) + QStringLiteral(" | told: %1 | ").arg(told > 0) + NamedControlStates(&page);
        };
    };

    const struct {
        const char* what;
        Run run;
    } cases[] = {
        {"schedule recurrence", schedule("rbSchedDaily", TSchedule{})},
        {"schedule backup mode", schedule("rbModeDiff", daily)},
        {"time slot",
         [](const TButtonAct& pick) {
             return InModal("TimeSlotDialog", "rbTmSpan", "OK", pick, [] {
                 TTimePeriod p;
                 p.Dat1 = 45000;
                 p.Dat2 = 45010;
                 const bool ok = SelectTimeSlot(p);
                 return QStringLiteral("%1 %2 %3 %4 %5 %6")
                     .arg(ok)
                     .arg(p.Mode)
                     .arg(p.TmRef)
                     .arg(p.Days)
                     .arg(p.Dat1)
                     .arg(p.Dat2);
             });
         }},
        {"log level",
         [](const TButtonAct& pick) {
             // The mode starts with lmWarnings set beside the value 1, so the number handed back
             // shows what choosing rbModeOff leaves of them.
             return InModal("LogDialog", "rbModeOff", "OK", pick, [] {
                 int mode = 1 | lmWarnings;
                 const bool ok = EditLogMode(CenterPos, lkBackup, mode);
                 return QStringLiteral("%1 %2").arg(ok).arg(mode);
             });
         }},
        {"placeholder link",
         [](const TButtonAct& pick) {
             return InModal("PlaceHolderDialog", "PreExPlaceHolderRG_0", "OKBtn", pick,
                            [] { return SelectPlaceHolder(QPoint(-1, -1), ptPreEx); });
         }},
        {"filter mode", filter("IncMaskBtn", QStringLiteral("*.txt"), fmOff)},
        {"filter evaluation", filter("rbAnd", QStringLiteral("a*|b*"), fmInclude)},
        {"synchronisation copies' place", secCopies("SyncSuffixDialog", "rbRootDir")},
        {"backup copies' place", secCopies("SuffixDialog", "rbRootDir")},
        {"time slot reference", fileSelection("rbCreated")},
        {"log level of the task", otherOptions("rbModeOff", opLogSettings)},
    };
    SetFilterDialogIni(QString(), QString());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectReaderActsAsAClick(c.run);
    }
}
