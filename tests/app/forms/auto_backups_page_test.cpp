// The automatic-backups page edits a slot the way a run then reads it: the
// page's values go to the settings file, the automatic backups read back
// from it fire that slot at the time set (on a clock the test sets), and a
// slot set to run at logon runs at the built program's logon start. The
// autostart entry exists while a slot is active, names /auto, and goes when
// the last one is removed.
#include "app/forms/auto_backups_page.h"
#include "app/forms/settings_dialog.h"

#include "app/auto_backups.h"
#include "app/autostart_entry.h"
#include "app/forms/panel_settings_fixture.h"
#include "platform/desktop_links.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include <memory>

#include "foundation/forms/check_boxes.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/reader_actions.h"
#include "support/build_paths.h"
#include "support/program_catalogues.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// 2026-03-04 is a Wednesday.
TDateTime At(int d, int h, int mi = 0)
{
    return EncodeDateTime(2026, 3, d, h, mi, 0, 0);
}

class AutoBackupsPageTest : public PanelSettingsFixture {
protected:
    template <typename T>
    T* Get(QWidget& page, const char* name)
    {
        T* w = page.findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void Choose(QComboBox* box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // A page on no settings yet, at 4:10, that picks task when asked for one
    // and whose questions are answered yes.
    std::unique_ptr<TAutoBackupsPage> PageChoosing(const QString& task)
    {
        WriteSettings({});
        Load();
        auto page = std::make_unique<TAutoBackupsPage>();
        page->SetClock([] { return At(4, 10); });
        page->SetFileChooser([task] { return task; });
        page->SetConfirm([](const QString&) { return true; });
        return page;
    }
};

TEST_F(AutoBackupsPageTest, TheSlotSetOnThePageFiresAtItsTime)
{
    const QString task = SlotTask(QStringLiteral("A"));
    const std::unique_ptr<TAutoBackupsPage> shown = PageChoosing(task);
    TAutoBackupsPage& page = *shown;
    page.show();

    QTest::mouseClick(Get<QToolButton>(page, "AutoTaskBtn2"), Qt::LeftButton);
    EXPECT_EQ(page.AutoTaskNr(), 2);
    QTest::mouseClick(Get<QPushButton>(page, "bbLoadAutoTask"), Qt::LeftButton);
    Choose(Get<QComboBox>(page, "cbAutoStart"), asDailyAt);
    Get<QTimeEdit>(page, "dtpAutoTime")->setTime(QTime(21, 30));
    Get<TCheckComboBox>(page, "ccWeekdays")->SetSelected(4 | 16);  // Wednesday, Friday
    Get<QCheckBox>(page, "cbRunIfMissed")->setChecked(false);
    Choose(Get<QComboBox>(page, "AutoEndCbx"), 2);  // not visible
    Choose(Get<QComboBox>(page, "PriorityCB"), 2);  // low
    ASSERT_TRUE(page.SaveSlots());

    {
        const TUnicodeIniFile ini = Settings();
        const QString sec = QStringLiteral("AutoTask2");
        EXPECT_EQ(ini.ReadString(sec, QStringLiteral("Name"), QString()), task);
        EXPECT_EQ(ini.ReadString(sec, QStringLiteral("Caption"), QString()), QStringLiteral("A"));
        EXPECT_EQ(Key(ini, 2, "Mode"), asDailyAt);
        EXPECT_EQ(Key(ini, 2, "AutoEnd"), iaQuiet);
        EXPECT_EQ(Key(ini, 2, "Priority"), tpLower);
        EXPECT_EQ(Key(ini, 2, "WeekDay"), (4 | 16) + 512) << "days, no catch-up, the marker of the days";
        EXPECT_EQ(Key(ini, 2, "BackupDate"), DayNumberOf(At(4, 0)));
        EXPECT_EQ(Key(ini, 2, "BackupTime"), (21 * 60 + 30) * 60000);
        EXPECT_EQ(Key(ini, 0, "Mode"), asNone) << "other slots untouched";
    }

    // The program as it starts next reads the slot and fires it at its time.
    MainWindowState() = TMainWindowState{};
    Load();
    TDateTime now = At(4, 21, 29);
    std::vector<int> ran;
    TAutoBackupServices services;
    services.Now = [&now] { return now; };
    services.Run = [&](int nr, TInteraction x, TThreadPriority p, const QString& file, const TRunSlot&) {
        EXPECT_EQ(x, iaQuiet);
        EXPECT_EQ(p, tpLower);
        EXPECT_EQ(file, task);
        ran.push_back(nr);
        return TBackupJobResult{};
    };
    TAutoBackups engine(MainWindowState().AutoTasks, services);
    EXPECT_TRUE(engine.WaitActive());
    EXPECT_EQ(engine.TimerTick(), 0) << "before its time";
    now = At(4, 21, 31);
    EXPECT_EQ(engine.TimerTick(), 1);
    EXPECT_EQ(ran, std::vector<int>{3});
    EXPECT_NEAR(MainWindowState().AutoTasks[2].NextTime, At(6, 21, 30), 1e-6) << "next on Friday";
    now = At(5, 21, 31);
    EXPECT_EQ(engine.TimerTick(), 0) << "Thursday is not chosen";
}

// A slot's button chosen by a screen reader's toggle (no click) shows that
// slot, and the slot left keeps what was set in it, as after a click.
TEST_F(AutoBackupsPageTest, ASlotChosenByAScreenReaderIsShownAsAfterAClick)
{
    const QString task = SlotTask(QStringLiteral("A"));
    QStringList outcomes;
    for (const TButtonAct& turn : ClickThenReader()) {
        const std::unique_ptr<TAutoBackupsPage> shown = PageChoosing(task);
        TAutoBackupsPage& page = *shown;
        page.show();
        QStringList steps;
        turn(Get<QToolButton>(page, "AutoTaskBtn2"));
        steps << QString::number(page.AutoTaskNr());
        QTest::mouseClick(Get<QPushButton>(page, "bbLoadAutoTask"), Qt::LeftButton);
        turn(Get<QToolButton>(page, "AutoTaskBtn0"));
        steps << QString::number(page.AutoTaskNr()) + QLatin1Char(' ') + Get<QLineEdit>(page, "AutoTaskName")->text();
        turn(Get<QToolButton>(page, "AutoTaskBtn2"));
        steps << QString::number(page.AutoTaskNr()) + QLatin1Char(' ') + Get<QLineEdit>(page, "AutoTaskName")->text();
        steps << NamedControlStates(&page);
        outcomes << steps.join(QLatin1String(" | "));
    }
    EXPECT_TRUE(outcomes[0].startsWith(QStringLiteral("2 | 0  | 2 A |"))) << outcomes[0].toStdString();
    EXPECT_EQ(outcomes[1].toStdString(), outcomes[0].toStdString());
}

// The slot buttons show a bare number: a screen reader reads each as the
// automatic backup it shows, in the window's language.
TEST_F(AutoBackupsPageTest, TheSlotButtonsAreReadAsTheAutomaticBackupTheyShow)
{
    UseProgramCatalogues();
    const std::unique_ptr<TAutoBackupsPage> page = PageChoosing(QString());
    const struct {
        const char* language;
        const char* button;
        const char* name;
    } cases[] = {{"en", "AutoTaskBtn0", "Show automatic backup 1"},
                 {"de", "AutoTaskBtn3", "Automatische Sicherung 4 anzeigen"},
                 {"en", "AutoTaskBtn15", "Show automatic backup 16"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        SwitchWindowLanguage(QString::fromLatin1(c.language));
        QCoreApplication::processEvents();
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(Get<QToolButton>(*page, c.button));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->text(QAccessible::Name), QString::fromUtf8(c.name));
    }
}

// The group of a slot's start names the slot it shows, by its ordinal, in
// the window's language.
TEST_F(AutoBackupsPageTest, TheScheduleGroupNamesTheSlotItShows)
{
    UseProgramCatalogues();
    const std::unique_ptr<TAutoBackupsPage> page = PageChoosing(QString());
    page->show();
    const struct {
        const char* language;
        const char* button;
        const char* title;
    } cases[] = {{"en", "AutoTaskBtn1", "2nd Backup schedule"},
                 {"en", "AutoTaskBtn11", "12th Backup schedule"},
                 {"de", "AutoTaskBtn2", "3. Sicherungsplan"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        SwitchWindowLanguage(QString::fromLatin1(c.language));
        QCoreApplication::processEvents();
        QTest::mouseClick(Get<QToolButton>(*page, c.button), Qt::LeftButton);
        EXPECT_EQ(Get<QGroupBox>(*page, "gbAutoStart")->title(), QString::fromUtf8(c.title));
    }
    SwitchWindowLanguage(QStringLiteral("en"));
    QCoreApplication::processEvents();
}

// A time typed after a click into the time field is the slot's time.
TEST_F(AutoBackupsPageTest, ATypedTimeIsTheSlotsTime)
{
    const QString task = SlotTask(QStringLiteral("A"));
    const std::unique_ptr<TAutoBackupsPage> shown = PageChoosing(task);
    TAutoBackupsPage& page = *shown;
    ASSERT_TRUE(ShowActive(&page));
    QTest::mouseClick(Get<QPushButton>(page, "bbLoadAutoTask"), Qt::LeftButton);
    Choose(Get<QComboBox>(page, "cbAutoStart"), asDailyAt);
    auto* time = Get<QTimeEdit>(page, "dtpAutoTime");
    auto* text = time->findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(2, text->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([text] { return text->hasSelectedText(); }));
    QTest::keyClicks(time, QStringLiteral("0812"));
    EXPECT_EQ(time->time(), QTime(8, 12));
    ASSERT_TRUE(page.SaveSlots());
    EXPECT_EQ(Key(Settings(), 0, "BackupTime"), (8 * 60 + 12) * 60000);
}

// "Settings" of the alternating schedule: the cycle chosen in its dialog
// is described on the page and goes to the settings file with the slot.
TEST_F(AutoBackupsPageTest, TheCycleSetInItsDialogIsShownAndStored)
{
    const QString task = SlotTask(QStringLiteral("C"));
    const std::unique_ptr<TAutoBackupsPage> shown = PageChoosing(task);
    TAutoBackupsPage& page = *shown;
    page.show();
    QTest::mouseClick(Get<QPushButton>(page, "bbLoadAutoTask"), Qt::LeftButton);
    Choose(Get<QComboBox>(page, "cbAutoStart"), asLogon);
    auto* info = Get<QLabel>(page, "laSchedInfo");
    EXPECT_EQ(info->text(), QStringLiteral("No schedule configured!"));

    WhenShown(QStringLiteral("ScheduleDialog"), [](QWidget* d) {
        d->findChild<QRadioButton*>(QStringLiteral("rbSchedWeekly"))->click();
        d->findChild<QRadioButton*>(QStringLiteral("rbModeIncr"))->click();
        d->findChild<QSpinBox*>(QStringLiteral("reZyklus"))->setValue(3);
        d->findChild<QPushButton*>(QStringLiteral("OK"))->click();
    });
    QTest::mouseClick(Get<QPushButton>(page, "bbAltSched"), Qt::LeftButton);
    EXPECT_EQ(info->text(), QStringLiteral("Mode: As in task + Incremental\r\nDaily - weekly change (3 weeks)\r\n"
                                           "Current step: 1st  week"));
    ASSERT_TRUE(page.SaveSlots());
    const TUnicodeIniFile ini = Settings();
    EXPECT_EQ(Key(ini, 0, "StepMode"), 2);
    EXPECT_EQ(Key(ini, 0, "SchedMode"), smIncr);
    EXPECT_EQ(Key(ini, 0, "Cycles"), 3);
}

TEST_F(AutoBackupsPageTest, ALogonSlotRunsAtTheLogonStartAndTheAutostartEntryFollows)
{
    const QString task = SlotTask(QStringLiteral("B"));
    WriteSettings({});
    Load();
    const QString entry = Path(QStringLiteral("home/.config/autostart/corvasta.desktop"));
    {
        TAutoBackupsPage page;
        page.SetFileChooser([task] { return task; });
        page.SetConfirm([](const QString&) { return true; });
        page.show();
        QTest::mouseClick(Get<QPushButton>(page, "bbLoadAutoTask"), Qt::LeftButton);
        Choose(Get<QComboBox>(page, "cbAutoStart"), asLogon);
        Choose(Get<QComboBox>(page, "AutoEndCbx"), 2);
        ASSERT_TRUE(page.SaveSlots());
    }
    DesktopLink link;
    ASSERT_EQ(ReadDesktopLink(entry, link), 0) << "an active slot wants the autostart entry";
    EXPECT_EQ(link.arguments, QStringList{QStringLiteral("/auto")});

    const ProgramRun run = RunProgram({QStringLiteral("/auto")});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_TRUE(BackedUp(QStringLiteral("B"))) << run.Output.toStdString();
    ASSERT_EQ(ReadDesktopLink(entry, link), 0);
    EXPECT_EQ(link.target, QFileInfo(ProgramFile()).canonicalFilePath())
        << "the program's own entry starts the program";
    EXPECT_EQ(link.arguments, QStringList{QStringLiteral("/auto")});

    // The slot removed on the page: no entry any more.
    MainWindowState() = TMainWindowState{};
    Load();
    {
        TAutoBackupsPage page;
        page.SetConfirm([](const QString&) { return true; });
        QTest::mouseClick(Get<QPushButton>(page, "bbRemTask"), Qt::LeftButton);
        ASSERT_TRUE(page.SaveSlots());
    }
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_EQ(Key(Settings(), 0, "Mode"), asNone);
    EXPECT_EQ(Settings().ReadString(QStringLiteral("AutoTask0"), QStringLiteral("Name"), QStringLiteral("x")), QString());

    // An entry left from before starts the program, which finds nothing
    // active and removes it; with /disable it is left alone.
    ASSERT_EQ(UpdateAutostartEntry({true, false, ProgramFile()}, entry), QString());
    EXPECT_EQ(RunProgram({QStringLiteral("/auto"), QStringLiteral("/disable")}).ExitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(entry));
    EXPECT_EQ(RunProgram({QStringLiteral("/auto")}).ExitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(entry));
}

}  // namespace

namespace {

// A setting of the preferences acts in the program: the delay after start
// set there is the one the logon start waits.
TEST_F(AutoBackupsPageTest, TheStartDelaySetInThePreferencesIsWaitedAtLogon)
{
    WriteSettings({});  // a file that asks for no delay, below the field's range
    Load();
    const QByteArray before = Read(QStringLiteral("home/.config/corvasta/corvasta.ini"));
    const auto edit = [](int seconds) {
        QTimer::singleShot(0, [seconds] {
            QWidget* d = QApplication::activeModalWidget();
            ASSERT_NE(d, nullptr);
            if (seconds > 0) d->findChild<QSpinBox*>(QStringLiteral("reStartup"))->setValue(seconds);
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("OK")), Qt::LeftButton);
        });
        return EditProgramSettings(nullptr, 1);
    };
    ASSERT_TRUE(edit(0));
    EXPECT_EQ(Read(QStringLiteral("home/.config/corvasta/corvasta.ini")), before)
        << "a value outside the field's range was changed without the user";
    ASSERT_TRUE(edit(6));
    EXPECT_EQ(Key(Settings(), 0, "Mode"), 0);
    EXPECT_EQ(Settings().ReadInteger(QStringLiteral("Config"), QStringLiteral("Startup"), 0), 6);
    const ProgramRun run = RunProgram({QStringLiteral("/auto")});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("start-up delay of 6 seconds"))) << run.Output.toStdString();
}

}  // namespace
