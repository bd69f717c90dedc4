// The new-task wizard as a user goes through it: each page's "Next" with
// the checks that stop it, the method and start pages, and Done with the
// task file's name. The program's dialogs around it are the test's.
#include "task/forms/wizard_dialog.h"

#include "foundation/forms/check_boxes.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/path_names.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// The local tree is one drive; /media/stick is a volume of its own.
class FakeDrives : public TDriveQuery {
public:
    QString DriveRoot(const QString& path) const override
    {
        if ((path + QLatin1Char('/')).startsWith(QLatin1String("/media/stick/"))) return QStringLiteral("/media/stick/");
        return path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    }
    QString ResolveVolumePath(const QString& path) const override { return path; }
    TFileSystem FileSystem(const QString&) const override { return fsExt4; }
};

constexpr TDateTime NineFortyOne = 45000 + (9 * 60 + 41) / 1440.0;

class WizardDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TWizardServices s;
        s.BrowseFolder = [this](const QString& title, const QString&) {
            titles << title;
            return browsed.isEmpty() ? QString() : browsed.takeFirst();
        };
        s.FreeSlot = [this] { return freeSlot; };
        s.SelectSaveName = [this](const QString&) { return saveName; };
        s.EnterPassword = [this](QString& pwd, int) {
            ++passwordAsked;
            pwd = password;
            return !password.isEmpty();
        };
        s.ShowError = [this](const QString& text) { errors << text; };
        s.EditFtp = [this](TFtpParams& p) {
            ++ftpAsked;
            if (!ftpOk) return false;
            p.Host = QStringLiteral("ftp.example");
            p.Username = QStringLiteral("me");
            return true;
        };
        s.Confirm = [this](const QString& text) {
            questions << text;
            return answer;
        };
        s.Now = [] { return NineFortyOne; };
        s.Drives = std::make_shared<FakeDrives>();
        wizard.SetServices(s);
        wizard.Open(TBackupTask{});
        wizard.show();
    }

    template <typename T = QWidget>
    T* C(const char* name)
    {
        return Child<T>(&wizard, name);
    }
    void Click(const char* name) { C<QAbstractButton>(name)->click(); }

    // Through the first three pages with a destination and two sources.
    void ToMethodPage()
    {
        Click("btnWizard");
        C<QLineEdit>("edTargetDir")->setText(QStringLiteral("/media/stick/Backup"));
        Click("btnNext2");
        browsed = QStringList{QStringLiteral("/home/me/Work/"), QStringLiteral("/srv/Mail/")};
        Click("btFolder");
        Click("btFolder");
        Click("btnNext3");
        ASSERT_EQ(wizard.Step(), 3);
    }

    TWizardDialog wizard;
    QStringList browsed, titles, errors, questions;
    int freeSlot = 4;
    QString saveName;
    QString password;
    int passwordAsked = 0;
    bool answer = true;
    bool ftpOk = false;
    int ftpAsked = 0;
};

TEST_F(WizardDialogTest, FromStartToDoneWithZipAndADailySlot)
{
    EXPECT_EQ(wizard.Step(), 0);
    Click("btnWizard");
    ASSERT_EQ(wizard.Step(), 1);

    // No destination: told, and the page stays.
    Click("btnNext2");
    EXPECT_EQ(errors, QStringList{QStringLiteral("Please select a destination directory for your backup!")});
    EXPECT_EQ(wizard.Step(), 1);
    // A volume's root chosen in the browser becomes a folder on it; typed,
    // it is asked about, and No keeps the page.
    browsed = QStringList{QStringLiteral("/media/stick/")};
    Click("btnTargetDir");
    EXPECT_EQ(C<QLineEdit>("edTargetDir")->text(), QStringLiteral("/media/stick/Backup"));
    C<QLineEdit>("edTargetDir")->setText(QStringLiteral("/media/stick"));
    answer = false;
    Click("btnNext2");
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(wizard.Step(), 1);
    answer = true;
    C<QLineEdit>("edTargetDir")->setText(QStringLiteral("/media/stick/Backup"));
    Click("btnNext2");
    ASSERT_EQ(wizard.Step(), 2);

    // Sources: none is refused; each folder once; a destination inside a
    // source is refused.
    errors.clear();
    Click("btnNext3");
    EXPECT_EQ(errors, QStringList{QStringLiteral("You must select at least one directory for backup!")});
    browsed = QStringList{QStringLiteral("/home/me/Work/"), QStringLiteral("/home/me/Work"), QStringLiteral("/media/stick/")};
    Click("btFolder");
    Click("btFolder");
    Click("btFolder");
    EXPECT_EQ(C<QListWidget>("lbDirectories")->count(), 2);
    errors.clear();
    Click("btnNext3");
    EXPECT_EQ(errors, QStringList{QStringLiteral("Overlapping of source and destination directories is not allowed! "
                                                 "Source: \"/media/stick/\", destination: \"/media/stick/Backup\"")});
    C<QListWidget>("lbDirectories")->item(1)->setSelected(true);
    Click("btRemove");
    EXPECT_EQ(C<QListWidget>("lbDirectories")->count(), 1);
    browsed = QStringList{QStringLiteral("/srv/Mail/")};
    Click("btFolder");
    Click("btnNext3");
    ASSERT_EQ(wizard.Step(), 3);

    // Zip: a name is needed.
    Click("rbZipFiles");
    EXPECT_EQ(C<QStackedWidget>("pcTargetMode")->currentWidget(), C("tsZip"));
    errors.clear();
    Click("btnNext4");
    EXPECT_EQ(errors, QStringList{QStringLiteral("No name specified for zip archive!")});
    C<QLineEdit>("edZipName")->setText(QStringLiteral("all-%date%"));
    Click("cbVerify");
    Click("btnNext4");
    ASSERT_EQ(wizard.Step(), 4);
    EXPECT_EQ(passwordAsked, 0);

    // A schedule takes the free slot, daily at now, every day.
    EXPECT_FALSE(C("gbAutoStart")->isEnabled());
    Click("rbSched");
    EXPECT_TRUE(C("gbAutoStart")->isEnabled());
    EXPECT_EQ(C<QComboBox>("cbAutoStart")->currentIndex(), int(asDailyAt));
    EXPECT_EQ(C<QTimeEdit>("dtpAutoTime")->time(), QTime(9, 41));
    EXPECT_TRUE(C("ccWeekdays")->isVisible());
    EXPECT_TRUE(C<QCheckBox>("cbRunIfMissed")->isChecked());
    C<QTimeEdit>("dtpAutoTime")->setTime(QTime(3, 0));

    // Done: a cancelled name keeps the page; an existing file is asked
    // about before it is replaced.
    Click("btnFinish");
    EXPECT_TRUE(wizard.isVisible());
    QTemporaryDir dir;
    saveName = dir.filePath(QStringLiteral("daily.buj"));
    QFile(saveName).open(QIODevice::WriteOnly);
    questions.clear();
    answer = false;
    Click("btnFinish");
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(saveName));
    EXPECT_TRUE(wizard.isVisible());
    answer = true;
    Click("btnFinish");
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(wizard.result(), WizardDone);

    const TBackupTask& t = wizard.Result();
    EXPECT_EQ(t.NewTaskName, saveName);
    EXPECT_EQ(t.TargetDir, QStringLiteral("/media/stick/Backup"));
    EXPECT_FALSE(t.FtpTarget);
    EXPECT_EQ(t.DirList, QStringLiteral("/home/me/Work/,/srv/Mail/"));
    EXPECT_EQ(t.TargetMode, dmOneZip);
    EXPECT_EQ(t.ZipName, QStringLiteral("all-%date%"));
    EXPECT_EQ(t.Options, uint32_t(boVerify));
    EXPECT_EQ(t.AutoNr, 4);
    EXPECT_EQ(t.AutoMode, asDailyAt);
    EXPECT_DOUBLE_EQ(t.AutoTime, 3.0 / 24);
    EXPECT_EQ(t.AutoDays, 127u);
    EXPECT_TRUE(t.Resume);
}

// The window keeps its width from the first page to the last, also on
// the pages with the widest controls.
TEST_F(WizardDialogTest, TheWidthStaysFromPageToPage)
{
    QCoreApplication::processEvents();
    const int width = wizard.width();
    ToMethodPage();
    Click("btnNext4");
    QCoreApplication::processEvents();
    ASSERT_EQ(wizard.Step(), 4);
    EXPECT_EQ(wizard.width(), width);
    for (const char* back : {"btnBack5", "btnBack4", "btnBack3", "btnBack2"}) {
        if (auto* b = wizard.findChild<QAbstractButton*>(QString::fromLatin1(back))) b->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(wizard.width(), width) << back;
    }
}

TEST_F(WizardDialogTest, MethodPageSwitchesToTheDriveMethodAndAsksForThePassword)
{
    ToMethodPage();
    // Sources with different last names on one drive: the root method fits.
    Click("rbRoot");
    Click("btnNext4");
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    Click("btnBack5");
    ASSERT_EQ(wizard.Step(), 3);

    // A source on the stick beside those in the local tree: one drive only
    // for this method; the wizard switches to separate drives.
    Click("btnBack4");
    browsed = QStringList{QStringLiteral("/media/stick/Photos/")};
    Click("btFolder");
    Click("btnNext3");
    ASSERT_EQ(wizard.Step(), 3);
    Click("rbOneDir");
    Click("btnNext4");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("If a task contains more than one source drive")));
    EXPECT_TRUE(C<QRadioButton>("rbDrives")->isChecked());
    EXPECT_EQ(wizard.Step(), 3);

    // Encryption asks for the password; a cancelled one still goes on.
    Click("cbEncrypt");
    Click("btnNext4");
    EXPECT_EQ(passwordAsked, 1);
    EXPECT_EQ(wizard.Step(), 4);
    EXPECT_TRUE(wizard.Choices().Pwd.isEmpty());
    Click("btnBack5");
    password = QStringLiteral("secret12");
    Click("btnNext4");
    EXPECT_EQ(wizard.Choices().Pwd, QStringLiteral("secret12"));

    // The root method for zip archives needs no name.
    Click("btnBack5");
    Click("rbZipFiles");
    Click("rbZipRoot");
    EXPECT_FALSE(C("edZipName")->isEnabled());
    EXPECT_EQ(C<QLineEdit>("edZipName")->text(), QStringLiteral("<root directory>"));
    Click("rbZip");
    EXPECT_TRUE(C<QLineEdit>("edZipName")->text().isEmpty());
}

TEST_F(WizardDialogTest, StartModesAndSlots)
{
    ToMethodPage();
    Click("btnNext4");
    ASSERT_EQ(wizard.Step(), 4);
    // Sixteen slots used: told, and "No" stays.
    freeSlot = -1;
    Click("rbSched");
    EXPECT_EQ(errors, QStringList{QStringLiteral("The maximum number of 16 backup schedules is exceeded!")});
    EXPECT_TRUE(C<QRadioButton>("rbNot")->isChecked());
    EXPECT_FALSE(C("gbAutoStart")->isEnabled());
    EXPECT_EQ(wizard.Choices().AutoNr, -1);

    freeSlot = 0;
    Click("rbSched");
    auto* modes = C<QComboBox>("cbAutoStart");
    const struct {
        TAutoStart mode;
        bool time, days, runIfMissed;
        QTime at;
    } cases[] = {
        {asLogoff, true, false, false, QTime(8, 0)},
        {asByRequest, false, true, false, QTime()},
        {asWeekly, false, true, true, QTime()},
        {asLogon, false, false, false, QTime()},
    };
    for (const auto& c : cases) {
        modes->setCurrentIndex(c.mode);
        emit modes->activated(c.mode);
        EXPECT_EQ(C("dtpAutoTime")->isVisible(), c.time) << c.mode;
        EXPECT_EQ(C("ccWeekdays")->isVisible(), c.days) << c.mode;
        EXPECT_EQ(C("cbRunIfMissed")->isVisible(), c.runIfMissed) << c.mode;
        if (c.time) {
            EXPECT_EQ(C<QTimeEdit>("dtpAutoTime")->time(), c.at);
        }
    }
    EXPECT_EQ(C<QLabel>("laAutoTime")->text(), QStringLiteral("Start backup &at"));
    // "No" frees the slot again.
    Click("rbNot");
    EXPECT_EQ(wizard.Choices().AutoNr, -1);
    EXPECT_EQ(modes->currentIndex(), int(asNone));
}

// The choices act however they are made: by arrow keys as by a click, and
// by a screen reader's toggle, which clicks nothing.
TEST_F(WizardDialogTest, ChoicesActWhenMadeByKeyboard)
{
    Click("btnWizard");
    wizard.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    ftpOk = true;
    auto* local = C<QRadioButton>("rbWindows");
    local->setFocus();
    QTest::keyClick(local, Qt::Key_Right);
    EXPECT_TRUE(C<QRadioButton>("rbFtp")->isChecked());
    EXPECT_EQ(ftpAsked, 1);
    EXPECT_EQ(C<QStackedWidget>("pcTarget")->currentWidget(), C("tsFtp"));
    EXPECT_TRUE(C<QLineEdit>("edFtp")->text().contains(QStringLiteral("ftp.example")));
    // Back and forth with the server known: it is not asked for again.
    QTest::keyClick(C("rbFtp"), Qt::Key_Left);
    EXPECT_EQ(C<QStackedWidget>("pcTarget")->currentWidget(), C("tsDir"));
    QTest::keyClick(local, Qt::Key_Right);
    EXPECT_EQ(ftpAsked, 1);

    // A fresh wizard: the server's settings refused bring the local
    // destination back, however the server was chosen.
    wizard.Open(TBackupTask{});
    Click("btnWizard");
    ftpOk = false;
    C<QRadioButton>("rbFtp")->toggle();
    EXPECT_EQ(ftpAsked, 2);
    EXPECT_TRUE(local->isChecked());
    EXPECT_EQ(C<QStackedWidget>("pcTarget")->currentWidget(), C("tsDir"));

    // The automatic start: a schedule chosen by key takes the free slot,
    // "No" by a screen reader frees it.
    ToMethodPage();
    Click("btnNext4");
    ASSERT_EQ(wizard.Step(), 4);
    auto* no = C<QRadioButton>("rbNot");
    no->setFocus();
    QTest::keyClick(no, Qt::Key_Right);
    EXPECT_TRUE(C<QRadioButton>("rbSched")->isChecked());
    EXPECT_EQ(wizard.Choices().AutoNr, freeSlot);
    EXPECT_TRUE(C("gbAutoStart")->isEnabled());
    no->toggle();
    EXPECT_EQ(wizard.Choices().AutoNr, -1);
    EXPECT_FALSE(C("gbAutoStart")->isEnabled());
}

// An FTP server as destination: its settings come from the FTP dialog
// (cancelled, the local destination is chosen again) and go into the task
// with the folder "Backup"; a local overlap is no matter there.
TEST_F(WizardDialogTest, AnFtpDestination)
{
    Click("btnWizard");
    Click("rbFtp");
    Click("btnFtpSettings");
    EXPECT_TRUE(C<QRadioButton>("rbWindows")->isChecked());
    EXPECT_EQ(C<QStackedWidget>("pcTarget")->currentWidget(), C("tsDir"));
    ftpOk = true;
    Click("rbFtp");
    Click("btnFtpSettings");
    EXPECT_EQ(C<QStackedWidget>("pcTarget")->currentWidget(), C("tsFtp"));
    EXPECT_TRUE(C("laFtp")->isVisible());
    EXPECT_FALSE(C("laDir")->isVisible());
    EXPECT_TRUE(C<QLineEdit>("edFtp")->text().contains(QStringLiteral("ftp.example")));
    Click("btnNext2");
    ASSERT_EQ(wizard.Step(), 2) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(questions.isEmpty());
    browsed = QStringList{QStringLiteral("/home/me/Work/")};
    Click("btFolder");
    Click("btnNext3");
    Click("btnNext4");
    QTemporaryDir dir;
    saveName = dir.filePath(QStringLiteral("ftp.buj"));
    Click("btnFinish");
    ASSERT_EQ(wizard.result(), WizardDone);
    EXPECT_TRUE(wizard.Result().FtpTarget);
    EXPECT_EQ(wizard.Result().FtpSettings.Host, QStringLiteral("ftp.example"));
    EXPECT_EQ(wizard.Result().FtpSettings.Directory, QStringLiteral("Backup"));
}

// The user folders under the test's own home: only those there are
// offered, the settings folder is never ticked at the start, what is ticked
// counts on "Next" without "Add selected", and folders gone in between are
// named in one message.
TEST_F(WizardDialogTest, TickedUserFoldersCountOnNextAndOnlyThoseThereAreOffered)
{
    const QString home = QDir::homePath();
    QStringList made;
    // Other tests of this program share the home: what this one makes goes.
    const auto cleanUp = qScopeGuard([&made] {
        for (const QString& d : made) QDir(d).removeRecursively();
    });
    for (const char* name : {"Documents", "Music", "Desktop", "Downloads"}) {
        const QString d = home + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo(d).isDir()) continue;
        ASSERT_TRUE(QDir().mkpath(d));
        made << d;
    }
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.config")));
    for (const char* name : {"Pictures", "Videos"})
        ASSERT_FALSE(QFileInfo::exists(home + QLatin1Char('/') + QLatin1String(name)));
    wizard.Open(TBackupTask{});
    Click("btnWizard");
    C<QLineEdit>("edTargetDir")->setText(QStringLiteral("/media/stick/Backup"));
    Click("btnNext2");
    ASSERT_EQ(wizard.Step(), 2);

    auto* folders = C<QListWidget>("clFolders");
    const struct {
        const char* text;
        bool ticked, offered;
    } expected[] = {
        {"Documents", true, true}, {"Settings (~/.config)", false, true}, {"Music", true, true},
        {"Pictures", false, false}, {"Videos", false, false},        {"Desktop", false, true},
        {"Downloads", false, true},
    };
    ASSERT_EQ(folders->count(), int(std::size(expected)));
    for (int i = 0; i < folders->count(); ++i) {
        QListWidgetItem* item = folders->item(i);
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(item->text(), QLatin1String(expected[i].text));
        EXPECT_EQ(item->checkState() == Qt::Checked, expected[i].ticked);
        EXPECT_EQ(item->flags().testFlag(Qt::ItemIsUserCheckable), expected[i].offered);
        EXPECT_EQ(item->flags().testFlag(Qt::ItemIsEnabled), expected[i].offered);
    }

    // "Next" takes the ticked folders; back and on again adds nothing twice.
    Click("btnNext3");
    ASSERT_EQ(wizard.Step(), 3) << errors.join(QLatin1Char('\n')).toStdString();
    const QStringList taken{home + QStringLiteral("/Documents"), home + QStringLiteral("/Music")};
    EXPECT_EQ(wizard.Choices().Dirs, taken);
    Click("btnBack4");
    Click("btnNext3");
    EXPECT_EQ(wizard.Choices().Dirs, taken);
    EXPECT_TRUE(errors.isEmpty());

    // Two ticked folders removed behind the wizard's back: one message
    // naming both, and the page stays.
    Click("btnBack4");
    folders->item(5)->setCheckState(Qt::Checked);
    folders->item(6)->setCheckState(Qt::Checked);
    for (const char* name : {"Desktop", "Downloads"})
        ASSERT_TRUE(QDir(home + QLatin1Char('/') + QLatin1String(name)).removeRecursively());
    Click("btnNext3");
    EXPECT_EQ(errors, QStringList{QStringLiteral("Directory for \"Desktop\", \"Downloads\" not found!")});
    EXPECT_EQ(wizard.Step(), 2);
}

// The FTP address only shows the settings made in the FTP settings window:
// a click or Tab does not land in it, so nothing typed there is lost.
TEST_F(WizardDialogTest, TheFtpAddressIsShownOnlyAndTheButtonIsTheWayIn)
{
    ftpOk = true;
    ASSERT_TRUE(ShowActive(&wizard));
    Click("btnWizard");
    Click("rbFtp");
    Click("btnFtpSettings");
    auto* field = C<QLineEdit>("edFtp");
    const QString address = field->text();
    ASSERT_TRUE(address.contains(QStringLiteral("ftp.example")));
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(FocusIn(&wizard), QStringLiteral("ftp://typed.example/"));
    EXPECT_NE(wizard.focusWidget(), field);
    for (int i = 0; i < 20; ++i) {
        PressKey(FocusIn(&wizard), Qt::Key_Tab);
        EXPECT_NE(wizard.focusWidget(), field) << i;
    }
    EXPECT_EQ(field->text(), address);
    EXPECT_EQ(field->palette().color(QPalette::Base), wizard.palette().color(QPalette::Window));
}

// Digits typed into the start time after a click into it set it.
TEST_F(WizardDialogTest, ATypedStartTimeIsTheSlotsTime)
{
    ASSERT_TRUE(ShowActive(&wizard));
    ToMethodPage();
    Click("btnNext4");
    ASSERT_EQ(wizard.Step(), 4);
    Click("rbSched");
    ASSERT_EQ(C<QComboBox>("cbAutoStart")->currentIndex(), int(asDailyAt));
    auto* time = C<QTimeEdit>("dtpAutoTime");
    // Clicked where a person clicks, on the text part; the field has the
    // focus already once the daily mode was chosen, so the click comes
    // after the focus.
    Click("rbNot");
    Click("rbSched");
    auto* text = time->findChild<QLineEdit*>();
    ASSERT_TRUE(text);
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(2, text->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([text] { return text->hasSelectedText(); }));
    QTest::keyClicks(time, QStringLiteral("0812"));
    EXPECT_EQ(time->time(), QTime(8, 12));
    QTemporaryDir dir;
    saveName = dir.filePath(QStringLiteral("typed.buj"));
    Click("btnFinish");
    ASSERT_EQ(wizard.result(), WizardDone);
    EXPECT_DOUBLE_EQ(wizard.Result().AutoTime, (8 * 60 + 12) / 1440.0);
}

TEST(WizardDialog, ResultsOfTheFirstPageAndCancel)
{
    const struct {
        const char* button;
        int result;
    } cases[] = {{"btnNew", WizardByHand}, {"btnCancel1", WizardCancelled}};
    for (const auto& c : cases) {
        WhenShown(QStringLiteral("WizardDialog"), [&](QWidget* w) { Child<QPushButton>(w, c.button)->click(); });
        TBackupTask task;
        task.NewTaskName = QStringLiteral("old.buj");
        task.TargetDir = QStringLiteral("/srv/Backup");
        EXPECT_EQ(RunBackupWizard(task), c.result) << c.button;
        EXPECT_TRUE(task.NewTaskName.isEmpty());
        EXPECT_EQ(task.TargetDir, QStringLiteral("/srv/Backup"));
    }
    // Escape is Cancel on any page.
    WhenShown(QStringLiteral("WizardDialog"), [](QWidget* w) {
        Child<QPushButton>(w, "btnWizard")->click();
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    TBackupTask task;
    EXPECT_EQ(RunBackupWizard(task), WizardCancelled);
}

}  // namespace
}  // namespace corvasta::testing
