// The destination panel and the page "Task settings": a task shown and taken
// back unchanged is the same task, a control changes exactly its key, the
// page applies the rules, and a zip task encrypted with a password typed in
// the editor's dialog is backed up by the program into an archive 7-Zip
// opens with that password.
#include "e2e/e2e_support.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/shell_dir_dialog.h"
#include "foundation/unicode_ini_file.h"
#include "support/external_tool.h"
#include "task/forms/destination_panel.h"
#include "task/forms/task_settings_page.h"
#include "task/forms/task_keys.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <map>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// The task as the editor gets it: read from its file, so that its stored
// secrets are written back as they were.
TTaskSettings Stored(const TTaskSettings& task)
{
    // The round trip goes through an ini held in memory, so no file is touched. A failed read is
    // reported with EXPECT because ASSERT cannot be used in a function that returns a value.
    TMemIniFile ini;
    WriteTaskIni(ini, task);
    TTaskSettings read;
    EXPECT_TRUE(ReadTaskIni(ini, QStringLiteral("fixture"), read).Ok);
    return read;
}

// Adds a source to those the task already has and works on a copy.
// NewSourcesAreCheckedAgainstTheLayout uses this to turn a task with one source into one with two.
TTaskSettings WithSources(TTaskSettings t, const QString& dir)
{
    TExtensionList source;
    source.SPath = source.VPath = dir;
    t.Sources.push_back(source);
    return t;
}

// Zip archives, encrypted with a fixed password, every option of the page
// away from its default.
TTaskSettings ZipFixture(const QString& dir)
{
    TTaskSettings t = WithSources(NewTaskSettings(), dir + QStringLiteral("/src"));
    t.Destination = dir + QStringLiteral("/dst");
    t.DestMode = dmZipOrg;
    t.ZipName = QStringLiteral("Weekly");
    t.ZipDefault = QStringLiteral("Weekly");
    // 650 shifted by 20 bits is 650 MiB, or 681574400 bytes. ASegmentSizeTooSmallIsRefused starts
    // from this value.
    t.ZipSize = 650LL << 20;
    // 3 is what the page writes for rbEnc256, and 2 is what it writes for rbEnc128. The "key
    // length" row depends on starting from 3.
    t.Encrypt = 3;
    t.FixPassword = true;
    t.Password = QStringLiteral("correct horse battery");
    t.EncryptFilenames = true;
    t.Compress = true;
    t.NoCompTypes = QStringLiteral("jpg,zip");
    t.DriveId = QStringLiteral("Disk?");
    t.Verify = true;
    t.EmptyDirs = true;
    t.DeleteFile = true;
    t.CreationTime = false;
    // Storing comes last, after all the options are set, so that the whole task has passed through
    // the ini once.
    return Stored(t);
}

// Separate files, incremental, on a destination that is not there: the
// options that depend on its file system must survive.
TTaskSettings SeparateFixture(const QString& dir)
{
    TTaskSettings t = WithSources(NewTaskSettings(), dir + QStringLiteral("/src"));
    t.Destination = QStringLiteral("/nonexistent/corvasta-test/backup");
    t.DestMode = dmRoot;
    // The four flags together make the incremental mode. In the table of controls, differential
    // clears ArchBit alone, while update clears all four.
    t.ClearDest = t.UseArch = t.ArchBit = t.OnlyArch = true;
    t.CopyPermissions = t.CopyAltStreams = true;
    t.Compress = false;
    // NetworkAccountOfTheDestination expects exactly this name and password back after its dialog
    // is cancelled.
    t.UserAccount.Init(QStringLiteral("backup"), QStringLiteral("s3cret"));
    return Stored(t);
}

TTaskSettings FtpFixture(const QString& dir)
{
    TTaskSettings t = WithSources(NewTaskSettings(), dir + QStringLiteral("/src"));
    t.FtpBackup = true;
    // The folder is kept while FTP is in use, so going back to it needs no new entry: the row
    // "back to the folder" expects FtpBackup as the one changed key.
    t.Destination = QStringLiteral("/kept/for/later");
    t.FtpPar.Host = QStringLiteral("ftp.example.org");
    t.FtpPar.Username = QStringLiteral("me");
    t.FtpPar.Directory = QStringLiteral("/backups");
    // A port other than FTP's usual 21, so that a page dropping the value and falling back to the
    // standard one would be noticed.
    t.FtpPar.Port = 2121;
    t.DestMode = dmOrigin;
    return Stored(t);
}

// The server is known, the destination is still the folder.
TTaskSettings KnownServerFixture(const QString& dir)
{
    // The server's details stay in the task although FtpBackup is off. The rows that switch to the
    // server can therefore accept its dialog without typing anything.
    TTaskSettings t = FtpFixture(dir);
    t.FtpBackup = false;
    return Stored(t);
}

// GoogleTest builds a new object for each test, so panel and page start out fresh there. Within a
// test the loops reuse them, and ShowTask has to replace whatever the case before left in the
// controls.
class TaskSettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with paths
        // in a folder that could not be made.
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath(QStringLiteral("src")));
        QDir().mkpath(dir.filePath(QStringLiteral("dst")));
    }

    // Shows the task in both, then takes it back as the editor does.
    TTaskSettings RoundTrip(const TTaskSettings& task)
    {
        panel.ShowTask(task, {});
        page.ShowTask(task, {});
        // Panel and page write into the same copy, one after the other. What neither of them
        // covers keeps the value of the task shown, so a difference found later comes from one of
        // the two.
        TTaskSettings taken = task;
        panel.TakeTask(taken);
        page.TakeTask(taken);
        return taken;
    }

    // QTemporaryDir removes the folder and its contents when the test object goes, which is why
    // the tests do no cleaning up.
    QTemporaryDir dir;
    TDestinationPanel panel;
    TTaskSettingsPage page;
};

TEST_F(TaskSettingsPageTest, ShownAndTakenBackUnchanged)
{
    // One counter serves both senders and is not reset between the fixtures, so it must still be 0
    // after the third. Filling the controls must not look like an edit by the user.
    int changed = 0;
    QObject::connect(&panel, &TTaskPage::Changed, [&] { ++changed; });
    QObject::connect(&page, &TTaskPage::Changed, [&] { ++changed; });
    for (const auto& make : {ZipFixture, SeparateFixture, FtpFixture}) {
        const TTaskSettings task = make(dir.path());
        const TTaskSettings taken = RoundTrip(task);
        EXPECT_EQ(changed, 0) << "showing a task is no change";
        // Two comparisons are made on purpose: SameTaskSettings gives the verdict, while Changes
        // names the differing keys when something is lost.
        EXPECT_TRUE(SameTaskSettings(task, taken));
        EXPECT_EQ(Changes(task, taken), (std::map<QString, QString>{}));
        // Taken into a new task, every key of the pages comes along.
        TTaskSettings fresh = NewTaskSettings();
        // Sources and secrets are copied by hand because panel and page are not expected to supply
        // them. Anything else they fail to write would keep the new task's value and show up as a
        // changed key.
        fresh.Sources = task.Sources;
        fresh.Secrets = task.Secrets;
        panel.TakeTask(fresh);
        page.TakeTask(fresh);
        EXPECT_EQ(Changes(task, fresh), (std::map<QString, QString>{}));
    }
}

TEST_F(TaskSettingsPageTest, AControlChangesExactlyItsKeys)
{
    using Action = std::function<void(QWidget* panel, QWidget* page)>;
    // The pointer to the name can be kept in the returned action because the callers pass string
    // literals, which live as long as the program.
    const auto click = [](const char* name) -> Action {
        return [name](QWidget*, QWidget* p) { Child<QAbstractButton>(p, name)->click(); };
    };
    const auto typeInto = [](const char* name, const char* text, bool inPanel = false) -> Action {
        return [=](QWidget* dest, QWidget* p) {
            QWidget* w = inPanel ? dest : p;
            // The name may belong to a plain line edit or to an editable combo box. The first
            // search gives null for a combo box, and then the box's own editor is used.
            QLineEdit* edit = w->findChild<QLineEdit*>(QString::fromLatin1(name));
            if (!edit) edit = Child<QComboBox>(w, name)->lineEdit();
            // Everything is selected first, so that typing replaces the old text instead of adding
            // to it.
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromLatin1(text));
            // Return completes the entry: it makes the line edit emit editingFinished, which
            // typing alone does not.
            QTest::keyClick(edit, Qt::Key_Return);
        };
    };
    const auto mode = [](int index) -> Action {
        // Emitting activated stands for a choice made by the user, since setCurrentIndex would not
        // emit that signal. The emission does not move the box's own index.
        return [index](QWidget*, QWidget* p) { Child<QComboBox>(p, "BuModeCB")->activated(index); };
    };
    // Each row lists the complete difference between the task before and after, so a side effect
    // on another key fails the test as well. "10 MiB" must be stored in bytes: 10 times 1048576 is
    // 10485760. An empty list means that nothing may change.
    const struct {
        const char* what;
        TTaskSettings (*fixture)(const QString&);
        Action act;
        std::map<QString, QString> keys;
    } cases[] = {
        {"verify", SeparateFixture, click("cbVerify"), {{"Global/Verify", "1"}}},
        {"empty folders", ZipFixture, click("cbDelDir"), {{"Global/EmptyDirs", "0"}}},
        {"source deletion", ZipFixture, click("cbSourceDelete"), {{"Global/DeleteFile", "0"}}},
        {"creation time", SeparateFixture, click("cbCreationTime"), {{"Global/CreationTime", "0"}}},
        {"layout", SeparateFixture, click("rbOrigin"), {{"Global/DestMode", "1"}}},
        {"zip layout", ZipFixture, click("rbOneZip"), {{"Global/DestMode", "4"}}},
        {"zip name", ZipFixture, typeInto("ZipNameEdit", "Monthly"), {{"Global/ZipName", "Monthly"}}},
        {"segment size", ZipFixture, typeInto("cbZipSize", "10 MiB"), {{"Global/ZipSize", "10485760"}}},
        {"no compression", ZipFixture, typeInto("NoCompList", "mp4"), {{"Global/NoCompTypes", "mp4"}}},
        {"key length", ZipFixture, click("rbEnc128"), {{"Global/Encrypt", "2"}}},
        {"file names", ZipFixture, click("cbEncNames"), {{"Global/EncryptFilenames", "0"}}},
        {"differential", SeparateFixture, mode(bmDifferential), {{"Global/ArchBit", "0"}}},
        {"update", SeparateFixture, mode(bmUpdate),
         {{"Global/ClearDest", "0"}, {"Global/ArchBit", "0"}, {"Global/UseArch", "0"}, {"Global/OnlyArch", "0"}}},
        {"update using the archive bit", SeparateFixture,
         [](QWidget*, QWidget* p) {
             Child<QComboBox>(p, "BuModeCB")->activated(bmUpdate);
             // Update on its own clears all four flags. Ticking this box sets UseArch again, so
             // that key is back at its stored value and is missing from the row's list.
             Child<QAbstractButton>(p, "UseArchivCB")->click();
         },
         {{"Global/ClearDest", "0"}, {"Global/ArchBit", "0"}, {"Global/OnlyArch", "0"}}},
        {"destination", ZipFixture, typeInto("BuZiel", "/srv/backup", true), {{"Global/Destination", "/srv/backup"}}},
        {"back to the folder", FtpFixture,
         [](QWidget* d, QWidget*) { Child<QRadioButton>(d, "rbWin")->click(); }, {{"Global/FtpBackup", "0"}}},
        {"to the server after a look at its settings", KnownServerFixture,
         [](QWidget* d, QWidget*) {
             // The FTP dialog opens while the radio button is being handled, so its answer is
             // arranged first. Accepting it untouched still brings a BufferSize of 262144, or 256
             // KiB, as a second changed key.
             WhenShown(QStringLiteral("FtpDialog"), [](QWidget* f) { Child<QAbstractButton>(f, "OKBtn")->click(); });
             Child<QRadioButton>(d, "rbFtp")->click();
         },
         {{"Global/FtpBackup", "1"}, {"Global/BufferSize", "262144"}}},
        // A screen reader turns a choice on without clicking it.
        {"back to the folder without a click", FtpFixture,
         [](QWidget* d, QWidget*) { Child<QRadioButton>(d, "rbWin")->toggle(); }, {{"Global/FtpBackup", "0"}}},
        {"to the server without a click", KnownServerFixture,
         [](QWidget* d, QWidget*) {
             WhenShown(QStringLiteral("FtpDialog"), [](QWidget* f) { Child<QAbstractButton>(f, "OKBtn")->click(); });
             // toggle() emits toggled but not clicked. A panel that listened to clicks alone would
             // neither open the dialog nor switch the destination here.
             Child<QRadioButton>(d, "rbFtp")->toggle();
         },
         {{"Global/FtpBackup", "1"}, {"Global/BufferSize", "262144"}}},
        {"the server's settings cancelled", KnownServerFixture,
         [](QWidget* d, QWidget*) {
             WhenShown(QStringLiteral("FtpDialog"), [](QWidget* f) { Child<QAbstractButton>(f, "CancelBtn")->click(); });
             Child<QRadioButton>(d, "rbFtp")->click();
             // After a cancel the choice has to return to the folder. The row's empty list also
             // demands that Changed was not emitted on the way there and back.
             EXPECT_TRUE(Child<QRadioButton>(d, "rbWin")->isChecked());
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TTaskSettings task = c.fixture(dir.path());
        panel.ShowTask(task, {});
        page.ShowTask(task, {});
        int changed = 0;
        // The counters are connected after ShowTask, so they see the row's action alone.
        const auto a = QObject::connect(&panel, &TTaskPage::Changed, [&] { ++changed; });
        const auto b = QObject::connect(&page, &TTaskPage::Changed, [&] { ++changed; });
        c.act(&panel, &page);
        // Both lambdas hold a reference to the counter of this pass. Left connected, they would
        // write to a variable that is gone as soon as the next row emits Changed.
        QObject::disconnect(a);
        QObject::disconnect(b);
        TTaskSettings taken = task;
        panel.TakeTask(taken);
        page.TakeTask(taken);
        std::map<QString, QString> expected;
        for (const auto& [k, v] : c.keys) expected[k] = v;
        EXPECT_EQ(Changes(task, taken), expected);
        // The signal and the data have to agree: Changed is emitted at least once if a key differs
        // and not at all otherwise. How often it comes for one action is left open.
        EXPECT_EQ(changed > 0, !expected.empty());
    }
}

TEST_F(TaskSettingsPageTest, ThePageShowsWhatTheRulesSay)
{
    page.ShowTask(WithSources(NewTaskSettings(), dir.filePath(QStringLiteral("src"))), {});
    // isVisible is false for a control whose window is not shown, so the visibility checks below
    // need the page on screen.
    page.show();
    auto* mode = Child<QComboBox>(&page, "BuModeCB");
    mode->setCurrentIndex(bmIncremental);
    // setCurrentIndex moves the box and activated tells the page about it. A user's choice does
    // both, a call from code only the first.
    mode->activated(bmIncremental);
    auto* use = Child<QCheckBox>(&page, "UseArchivCB");
    auto* reset = Child<QCheckBox>(&page, "ResArchivCB");
    // Incremental copying depends on the archive bit being both used and reset, so the two boxes
    // are ticked and locked instead of being left to the user.
    EXPECT_TRUE(use->isChecked() && reset->isChecked());
    EXPECT_FALSE(use->isEnabled() || reset->isEnabled());
    EXPECT_FALSE(Child<QWidget>(&page, "btnCompare")->isVisible());

    // Zip archives: the name and size appear; encryption holds compression on.
    Child<QRadioButton>(&page, "rbZip")->click();
    EXPECT_TRUE(Child<QWidget>(&page, "pnZip")->isVisible());
    // The incremental mode chosen above does not carry over to zip archives: the page goes to the
    // full backup and locks the box there.
    EXPECT_EQ(mode->currentIndex(), bmFull);
    EXPECT_FALSE(mode->isEnabled());
    auto* compress = Child<QCheckBox>(&page, "cbCompress");
    // Compression is switched off beforehand, so that the tick found after the next click must
    // come from the encryption.
    if (compress->isChecked()) compress->click();
    Child<QCheckBox>(&page, "cbEncrypt")->click();
    EXPECT_TRUE(compress->isChecked());
    EXPECT_FALSE(compress->isEnabled());
    EXPECT_TRUE(Child<QWidget>(&page, "pnZipEnc")->isVisible());

    // The root-directory layout shows its fixed name; the other layouts the typed one.
    auto* name = Child<QLineEdit>(&page, "ZipNameEdit");
    name->selectAll();
    // A name is typed before the layout changes, because the same field then shows the fixed text
    // beginning with "<". Going back to another layout must bring "Mine" out again, so the page
    // has to remember it apart from the field.
    QTest::keyClicks(name, QStringLiteral("Mine"));
    Child<QRadioButton>(&page, "rbZipRoot")->click();
    EXPECT_FALSE(name->isEnabled());
    EXPECT_TRUE(name->text().startsWith(QLatin1Char('<'))) << name->text().toStdString();
    Child<QRadioButton>(&page, "rbOneZip")->click();
    EXPECT_EQ(name->text(), QStringLiteral("Mine"));
}

// A second source makes one folder for all of them unfit for
// synchronisation: the page says so to the editor.
TEST_F(TaskSettingsPageTest, NewSourcesAreCheckedAgainstTheLayout)
{
    TTaskSettings task = SeparateFixture(dir.path());
    task.DestMode = dmOneDir;
    // The fixture is incremental. Its flags are cleared so that synchronisation is the one special
    // mode left in the task.
    task.ClearDest = task.UseArch = task.ArchBit = task.OnlyArch = false;
    task.SyncMode = syAll;
    page.ShowTask(task, {});
    int changed = 0;
    QObject::connect(&page, &TTaskPage::Changed, [&] { ++changed; });
    // Following the task already shown is the control case: with the same single source there is
    // nothing to correct, and no Changed may come.
    page.Follow(task);
    EXPECT_EQ(changed, 0);
    TTaskSettings more = WithSources(task, dir.filePath(QStringLiteral("other")));
    // The page corrects its own state and reports that once. The task passed in still holds syAll,
    // and syOff reaches it with TakeTask below.
    page.Follow(more);
    EXPECT_EQ(changed, 1);
    page.TakeTask(more);
    EXPECT_EQ(more.SyncMode, syOff);
    EXPECT_FALSE(Child<QComboBox>(&page, "BuModeCB")->isEnabled());
}

// The list of types not compressed is edited in the list dialog; an empty
// entry stands for the files without extension.
TEST_F(TaskSettingsPageTest, TypesNotCompressedFromTheListDialog)
{
    TTaskSettings task = ZipFixture(dir.path());
    page.ShowTask(task, {});
    page.show();
    QStringList shown;
    // The list is read before anything is added, which shows that the stored "jpg,zip" was split
    // into two entries. The entry added next has an empty text and comes back as "<ohne>" in the
    // joined list.
    WhenShown(QStringLiteral("SelectFromListDialog"), [&shown](QWidget* d) {
        auto* list = Child<QListWidget>(d, "lbxStringList");
        for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
        list->addItem(QString());
        Child<QAbstractButton>(d, "OKBtn")->click();
    });
    // This click returns after the list dialog has closed, so the entries collected in the
    // callback can be compared right away.
    Child<QAbstractButton>(&page, "TypBtn")->click();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("jpg"), QStringLiteral("zip")}));
    EXPECT_EQ(Child<QLineEdit>(&page, "NoCompList")->text(), QStringLiteral("jpg,zip,<ohne>"));
    page.TakeTask(task);
    EXPECT_EQ(task.NoCompTypes, QStringLiteral("jpg,zip,<ohne>"));
}

TEST_F(TaskSettingsPageTest, ASegmentSizeTooSmallIsRefused)
{
    TTaskSettings task = ZipFixture(dir.path());
    page.ShowTask(task, {});
    page.show();
    QLineEdit* size = Child<QComboBox>(&page, "cbZipSize")->lineEdit();
    QString message;
    // Arranged before Return is pressed, because the message comes up while that key is being
    // handled.
    TakeMessage(&message);
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("64 kB"));
    QTest::keyClick(size, Qt::Key_Return);
    EXPECT_EQ(message, QStringLiteral("Invalid size value!"));
    // A refused entry does not bring back the 650 MiB of the fixture. The field goes to
    // "unlimited", which the task stores as 0.
    EXPECT_EQ(size->text(), QStringLiteral("unlimited"));
    page.TakeTask(task);
    EXPECT_EQ(task.ZipSize, 0);
}

TEST_F(TaskSettingsPageTest, TheDriveIdentifierGetsItsQuestionMark)
{
    TTaskSettings task = ZipFixture(dir.path());
    task.DestMode = dmZipDir;
    page.ShowTask(task, {});
    page.show();
    WhenShown(QStringLiteral("TextEingabe"), [](QWidget* w) {
        // The input dialog's field is looked up by its type alone, without a name.
        QLineEdit* edit = w->findChild<QLineEdit*>();
        edit->selectAll();
        // The text is typed without the question mark, which marks the place the volume's name
        // goes into. The page adds it, giving "Backup-?", and for the root file system that
        // becomes "Backup-Root".
        QTest::keyClicks(edit, QStringLiteral("Backup-"));
        PressKey(edit, Qt::Key_Return);
    });
    Child<QPushButton>(&page, "laDrvId")->click();
    page.TakeTask(task);
    EXPECT_EQ(task.DriveId, QStringLiteral("Backup-?"));
    // The mask alone means nothing to whoever never met drive letters: the
    // page says what it makes of the root file system.
    EXPECT_EQ(Child<QPushButton>(&page, "laDrvId")->text(),
              QStringLiteral("Folder name per volume: Backup-? (\"Backup-Root\" for /)"));
}

// A placeholder goes where the caret was when the box was left.
TEST_F(TaskSettingsPageTest, PlaceholderAtTheCaretOfTheDestination)
{
    panel.ShowTask(ZipFixture(dir.path()), {});
    // The caret test needs real keyboard focus, which Qt gives to widgets in the active window.
    // Without it the key presses below would prove nothing, so the test stops here.
    ASSERT_TRUE(ShowActive(&panel));
    QLineEdit* edit = Child<QComboBox>(&panel, "BuZiel")->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("/backup/daily"));
    QTest::keyClick(edit, Qt::Key_Home);
    // "/backup" has seven characters, so seven steps from the start put the caret just before
    // "/daily". The placeholder inserted there gives "/backup%date%/daily".
    for (int i = 0; i < 7; ++i) QTest::keyClick(edit, Qt::Key_Right);
    WhenShown(QStringLiteral("PlaceHolderDialog"), [](QWidget* d) {
        Child<QAbstractButton>(d, "DaPlaceHolderRG_0")->click();
        Child<QAbstractButton>(d, "OKBtn")->click();
    });
    Child<QAbstractButton>(&panel, "PhDirBtn")->click();
    TTaskSettings task;
    panel.TakeTask(task);
    EXPECT_EQ(task.Destination, QStringLiteral("/backup%date%/daily"));

    // The volume's name needs the sources on one named volume; these lie
    // in the local tree.
    QString message;
    WhenShown(QStringLiteral("PlaceHolderDialog"), [&message](QWidget* d) {
        Child<QAbstractButton>(d, "DaPlaceHolderRG_12")->click();
        Child<QAbstractButton>(d, "TmPlaceHolderRG_9")->click();
        // Set up last, just before OK, because it is the OK click that has the choice checked and
        // the message shown.
        TakeMessage(&message);
        Child<QAbstractButton>(d, "OKBtn")->click();
    });
    Child<QAbstractButton>(&panel, "PhDirBtn")->click();
    EXPECT_EQ(message,
              QStringLiteral("Placeholder for volume name is only available for source directories on same drive!"));
    // The destination must be the same as after the first half: a refused placeholder leaves no
    // trace in the text.
    panel.TakeTask(task);
    EXPECT_EQ(task.Destination, QStringLiteral("/backup%date%/daily"));
}

// The browser starts at the nearest folder of the destination (its
// placeholder levels cut off); the folder chosen becomes the destination
// and heads the history, and an FTP destination becomes a local one.
TEST_F(TaskSettingsPageTest, DestinationChosenInTheFolderBrowser)
{
    TTaskSettings task = FtpFixture(dir.path());
    // Two levels follow the folder that exists, and the first of them is a placeholder. The
    // browser has to go back past both and open at "dst".
    task.Destination = dir.filePath(QStringLiteral("dst/%date%/more"));
    panel.ShowTask(task, {});
    // The folder is made before the browser opens, so that the path typed there names a folder
    // that exists.
    QDir().mkpath(dir.filePath(QStringLiteral("chosen")));
    QString opened;
    WhenShown(QStringLiteral("ShellDirDialog"), [&](QWidget* browser) {
        // The callback receives a plain QWidget, and the cast relies on the object name to
        // identify the dialog. The folder is read before anything is typed, as it is the starting
        // point that counts.
        opened = static_cast<TShellDirDialog*>(browser)->SelectedFolder();
        auto* combo = browser->findChild<QComboBox*>(QStringLiteral("cbxSelectedDir"));
        combo->setFocus();
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), dir.filePath(QStringLiteral("chosen")));
        PressKey(combo->lineEdit(), Qt::Key_Return);
    });
    Child<QAbstractButton>(&panel, "btnDir")->click();
    EXPECT_EQ(opened, dir.filePath(QStringLiteral("dst")));
    TTaskSettings taken = task;
    panel.TakeTask(taken);
    EXPECT_EQ(taken.Destination, dir.filePath(QStringLiteral("chosen")));
    EXPECT_FALSE(taken.FtpBackup);
    // The chosen folder has to be the first entry of the drop-down list too, not just the text in
    // the field.
    EXPECT_EQ(Child<QComboBox>(&panel, "BuZiel")->itemText(0), dir.filePath(QStringLiteral("chosen")));
    // Index 0 is the side of the panel for a local folder. It is read as a Qt property, so the
    // test does not depend on the widget's class.
    EXPECT_EQ(Child<QWidget>(&panel, "pcDest")->property("currentIndex").toInt(), 0);
}

TEST_F(TaskSettingsPageTest, NetworkAccountOfTheDestination)
{
    const TTaskSettings task = SeparateFixture(dir.path());
    panel.ShowTask(task, {});
    // Cancel runs before OK, and the panel is not filled again in between. The first pass must
    // therefore leave "backup" and its password in place, and the second then replaces both.
    for (const bool ok : {false, true}) {
        WhenShown(QStringLiteral("AccountDialog"), [ok](QWidget* d) {
            auto* name = Child<QLineEdit>(d, "edtName");
            name->selectAll();
            QTest::keyClicks(name, QStringLiteral("other"));
            auto* pwd = Child<QLineEdit>(d, "edtPwd");
            pwd->selectAll();
            QTest::keyClicks(pwd, QStringLiteral("newpass"));
            // Both fields are filled in either pass, so the cancelled one really has something to
            // throw away.
            Child<QAbstractButton>(d, ok ? "OKBtn" : "CancelBtn")->click();
        });
        Child<QAbstractButton>(&panel, "btnAccount")->click();
        TTaskSettings taken = task;
        panel.TakeTask(taken);
        EXPECT_EQ(taken.UserAccount.Username, ok ? QStringLiteral("other") : QStringLiteral("backup"));
        EXPECT_EQ(taken.UserAccount.Password, ok ? QStringLiteral("newpass") : QStringLiteral("s3cret"));
    }
}

// Switching on the deletion at the source asks first, with the kinds of
// emptied folders that may go too; while the destination is synchronised
// it asks again, as a mirror and a deleting source exclude each other.
// The stored fixed password goes only for whoever types it: a wrong
// answer or a cancel leaves the box ticked and the password as it was.
TEST_F(TaskSettingsPageTest, RemovingTheFixedPasswordAsksForIt)
{
    // The wrong answer in the table differs from this in the case of its first letter alone, so
    // the comparison has to be exact.
    const QString stored = QStringLiteral("Old secret 7");
    const struct {
        const char* what;
        const char* typed;  // nullptr: the question is cancelled
        bool removed;
    } cases[] = {{"the right one", "Old secret 7", true}, {"a wrong one", "old secret 7", false}, {"cancelled", nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTaskSettings t = WithSources(NewTaskSettings(), dir.filePath(QStringLiteral("src")));
        t.Destination = dir.filePath(QStringLiteral("dst"));
        t.Encrypt = 3;
        t.FixPassword = true;
        t.Password = stored;
        page.ShowTask(t, {});
        page.show();
        auto* box = Child<QCheckBox>(&page, "cbFixPwd");
        // The box must start out ticked, because the click below is meant to switch it off. Were
        // it off already, the click would ask for a new password instead.
        ASSERT_TRUE(box->isChecked());
        QString prompt;
        QString error;
        WhenShown(QStringLiteral("PasswordDialog"), [&](QWidget* d) {
            prompt = Child<QLabel>(d, "lblPrompt")->text();
            if (!c.typed) {
                Child<QPushButton>(d, "CancelBtn")->click();
                return;
            }
            // The error box is awaited only for the wrong answer. It opens while OK is being
            // handled, so it has to be provided for before that click.
            if (!c.removed)
                WhenShown(QStringLiteral("MessageForm"), [&](QWidget* m) {
                    error = gui_helpers_detail::BoxText(m);
                    PressKey(FocusIn(m), Qt::Key_Return);
                });
            QTest::keyClicks(Child<QLineEdit>(d, "edtPwd"), QString::fromUtf8(c.typed));
            Child<QPushButton>(d, "OKBtn")->click();
        });
        box->click();
        EXPECT_TRUE(prompt.startsWith(QStringLiteral("Do you really want to remove the password?"))) << prompt.toStdString();
        EXPECT_EQ(error, c.typed && !c.removed ? QStringLiteral("The entered password is invalid!") : QString());
        // A refused or cancelled question puts the tick back, so that box and stored password go
        // on saying the same thing.
        EXPECT_EQ(box->isChecked(), !c.removed);
        TTaskSettings taken = t;
        page.TakeTask(taken);
        EXPECT_EQ(taken.FixPassword, !c.removed);
        // Removing takes the password itself out of the task as well as the flag, so the old text
        // is not left behind in the settings.
        EXPECT_EQ(taken.Password, c.removed ? QString() : stored);
    }
}

TEST_F(TaskSettingsPageTest, DeletionAtTheSourceIsConfirmedWithItsFolders)
{
    // DeleteDirs adds up the two boxes of the dialog: 1 for emptied subfolders and 2 for the root
    // folders, so both give 3. With neither ticked the key does not change. The rows that end in
    // deletion list Verify as well, since the page switches it on together with the deletion.
    const struct {
        const char* what;
        TSyncMode sync;
        bool yes;
        bool subDirs, rootDirs;
        int syncAnswer;  // -1: not asked
        std::map<QString, QString> keys;
    } cases[] = {
        {"both kinds of folders", syOff, true, true, true, -1,
         {{"Global/DeleteFile", "1"}, {"Global/DeleteDirs", "3"}, {"Global/Verify", "1"}}},
        {"the files only", syOff, true, false, false, -1, {{"Global/DeleteFile", "1"}, {"Global/Verify", "1"}}},
        {"root folders only", syOff, true, false, true, -1,
         {{"Global/DeleteFile", "1"}, {"Global/DeleteDirs", "2"}, {"Global/Verify", "1"}}},
        {"declined", syOff, false, true, true, -1, {}},
        {"the mirror given up", syAll, true, true, false, 1,
         {{"Global/DeleteFile", "1"}, {"Global/DeleteDirs", "1"}, {"Global/Verify", "1"}, {"Global/SyncMode", "0"}}},
        {"the mirror kept", syAll, true, true, false, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTaskSettings t = WithSources(NewTaskSettings(), dir.filePath(QStringLiteral("src")));
        t.Destination = dir.filePath(QStringLiteral("dst"));
        t.DestMode = dmOrigin;
        // Verification is off at the start, so that its being switched on shows up as a changed
        // key.
        t.Verify = false;
        t.SyncMode = c.sync;
        const TTaskSettings task = Stored(t);
        page.ShowTask(task, {});
        page.show();
        bool shown = false;
        int asked = 0;
        WhenShown(QStringLiteral("ConfirmDeleteDialog"), [&](QWidget* d) {
            shown = true;
            // Both boxes have to be empty whenever the dialog opens. The clicks below switch them
            // over, so a tick left from the previous row would turn into its opposite.
            EXPECT_FALSE(Child<QCheckBox>(d, "cbDeleteDirs")->isChecked());
            EXPECT_FALSE(Child<QCheckBox>(d, "cbDelRootDir")->isChecked());
            if (c.subDirs) Child<QCheckBox>(d, "cbDeleteDirs")->click();
            if (c.rootDirs) Child<QCheckBox>(d, "cbDelRootDir")->click();
            // The second question follows from the Yes click, so its answer is arranged before
            // that click. Rows with -1 expect no such question.
            if (c.syncAnswer >= 0)
                WhenShown(QStringLiteral("MessageForm"), [&](QWidget* m) {
                    ++asked;
                    Child<QPushButton>(m, c.syncAnswer ? "Yes" : "No")->click();
                });
            Child<QPushButton>(d, c.yes ? "btnYes" : "btnNo")->click();
        });
        Child<QCheckBox>(&page, "cbSourceDelete")->click();
        EXPECT_TRUE(shown);
        // Counting the questions also catches a second one asked for the same click.
        EXPECT_EQ(asked, c.syncAnswer >= 0 ? 1 : 0);
        // Declining the deletion or keeping the mirror must take the tick away again, so the box
        // follows the outcome and not the click.
        EXPECT_EQ(Child<QCheckBox>(&page, "cbSourceDelete")->isChecked(), c.keys.count(QStringLiteral("Global/DeleteFile")) > 0);
        TTaskSettings taken = task;
        page.TakeTask(taken);
        std::map<QString, QString> expected;
        for (const auto& [k, v] : c.keys) expected[k] = v;
        EXPECT_EQ(Changes(task, taken), expected);
    }
}

// These tests go beyond the settings: the task made on the page is saved to a file, and the
// program is started on it.
class EditedTaskRun : public ::testing::Test, public ProgramFixture {};

// The page makes the task: zip archive, AES-256, a fixed password typed
// twice in the password dialog; the program, with no display, backs it up.
TEST_F(EditedTaskRun, AnEncryptedZipTaskMadeOnThePageRunsUnattended)
{
    // 7-Zip serves as an outside judge: the archive has to be readable by a tool that shares no
    // code with the program.
    CORVASTA_REQUIRE_TOOL("7zz");
    Write(QStringLiteral("src/a.txt"), "alpha");
    Write(QStringLiteral("src/sub/b.txt"), QByteArray(30000, 'b'));
    const QString src = Path(QStringLiteral("src"));
    const QString dst = Path(QStringLiteral("dst"));
    QDir().mkpath(dst);
    TTaskSettings task = Task(dst, {src});

    TDestinationPanel panel;
    TTaskSettingsPage page;
    panel.ShowTask(task, {});
    page.ShowTask(task, {});
    page.show();
    // The first button chooses zip archives as such and the second the layout within them, which
    // is why the result is dmOneZip.
    Child<QRadioButton>(&page, "rbZip")->click();
    Child<QRadioButton>(&page, "rbOneZip")->click();
    auto* name = Child<QLineEdit>(&page, "ZipNameEdit");
    name->selectAll();
    // The name typed here becomes the archive's file name, and the test later looks for Backup.zip
    // in the destination.
    QTest::keyClicks(name, QStringLiteral("Backup"));
    Child<QCheckBox>(&page, "cbEncrypt")->click();
    Child<QRadioButton>(&page, "rbEnc256")->click();
    const QString password = QStringLiteral("Typed pass 42!");
    bool typed = false;
    // Ticking cbFixPwd opens this dialog, so it has to be expected before the click. The flag set
    // inside shows that it really came up and was filled in.
    WhenShown(QStringLiteral("NewPwdDialog"), [&](QWidget* w) {
        QTest::keyClicks(w->findChild<QLineEdit*>(QStringLiteral("edtPwd")), password);
        QTest::keyClicks(w->findChild<QLineEdit*>(QStringLiteral("edtRepPwd")), password);
        typed = true;
        w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    });
    Child<QCheckBox>(&page, "cbFixPwd")->click();
    ASSERT_TRUE(typed);
    EXPECT_TRUE(Child<QWidget>(&page, "btnCryptPassword")->isEnabled());

    // Both write into the task that was shown, so sources and other settings made by the fixture
    // stay in it for the run.
    panel.TakeTask(task);
    page.TakeTask(task);
    // The choices are checked before the program starts, so a mistake made by the page is not
    // mistaken for a fault in the backup.
    ASSERT_EQ(task.DestMode, dmOneZip);
    ASSERT_EQ(task.Encrypt, 3);
    ASSERT_TRUE(task.FixPassword);
    const QString file = Save(task);
    // The password is stored, and not as it was typed (the file is UTF-16LE).
    TTaskSettings read;
    ASSERT_TRUE(ReadTaskFile(file, read).Ok);
    EXPECT_EQ(read.Password, password);
    // The search is for the raw bytes of the typed text: 14 characters at two bytes each, 28 in
    // all. Reading the task back above shows that the password can still be recovered from what is
    // stored.
    EXPECT_FALSE(Read(QStringLiteral("daily.buj"))
                     .contains(QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2)));

    const ProgramRun run = RunProgram({QStringLiteral("/force"), file});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    const QString zip = dst + QStringLiteral("/Backup.zip");
    // -slt makes 7-Zip list the technical details of each entry, among them the encryption method.
    // The password follows -p directly, as a space would make it a separate argument.
    const ToolResult list =
        RunTool(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-p") + password, zip});
    EXPECT_TRUE(list.Output.contains(QStringLiteral("AES-256"))) << list.Output.toStdString();
    // -y answers 7-Zip's questions in advance, so that it cannot stop and wait for input. The
    // target folder is joined to -o without a space.
    const ToolResult extract = RunTool(
        QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-p") + password, QStringLiteral("-o") + Path(QStringLiteral("out")), zip});
    ASSERT_EQ(extract.ExitCode, 0) << extract.Output.toStdString();
    // The archive keeps the full path of the source, so the extracted files lie under "out"
    // followed by that path.
    const QString inZip = Path(QStringLiteral("out")) + src;
    EXPECT_EQ(ReadFile(inZip + QStringLiteral("/a.txt")), QByteArray("alpha"));
    EXPECT_EQ(ReadFile(inZip + QStringLiteral("/sub/b.txt")), QByteArray(30000, 'b'));
    // The counter-check: testing the archive with another password must fail. Without it, an
    // archive whose data was not protected at all could pass the extraction above.
    EXPECT_NE(RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-pwrong"), zip}).ExitCode, 0);
}

// Deletion at the source switched on in the page: the program moves a
// source file to the trash only after its copy was written and read back,
// removes the folders it emptied as the dialog's boxes said, and leaves a
// file whose copy failed, with its folders, where it was.
TEST_F(EditedTaskRun, SourceFilesGoOnlyAfterTheirCopyWasVerified)
{
    Write(QStringLiteral("src/a.txt"), "alpha");
    // Two folder levels lie above this file, so removing the emptied folders has to work its way
    // up from "deep" to "sub".
    Write(QStringLiteral("src/sub/deep/c.txt"), QByteArray(70000, 'c'));
    Write(QStringLiteral("src/keep/blocked.txt"), "stays");
    Write(QStringLiteral("two/d.txt"), "delta");
    const QString src = Path(QStringLiteral("src"));
    const QString two = Path(QStringLiteral("two"));
    const QString dst = Path(QStringLiteral("dst"));
    // The copy of blocked.txt cannot be written: a folder holds its name.
    Write(QStringLiteral("dst") + src + QStringLiteral("/keep/blocked.txt/in-the-way"), "x");
    // The two sources end differently: the second is emptied completely, while the first keeps a
    // file that cannot be copied.
    TTaskSettings task = Task(dst, {src, two});
    // Verification is off in the task as made. The log lines about verified copies therefore show
    // that it came on with the deletion.
    task.Verify = false;

    TTaskSettingsPage page;
    page.ShowTask(task, {});
    page.show();
    WhenShown(QStringLiteral("ConfirmDeleteDialog"), [](QWidget* d) {
        Child<QCheckBox>(d, "cbDeleteDirs")->click();
        // With both boxes ticked the page writes 1 + 2 = 3 to DeleteDirs, so subfolders as well as
        // the sources' own folders may go once they are empty.
        Child<QCheckBox>(d, "cbDelRootDir")->click();
        Child<QPushButton>(d, "btnYes")->click();
    });
    Child<QCheckBox>(&page, "cbSourceDelete")->click();
    page.TakeTask(task);
    // These conditions are fatal on purpose: without the deletion switched on, the run would say
    // nothing about the order of copying and deleting.
    ASSERT_TRUE(task.DeleteFile);
    ASSERT_EQ(task.DeleteDirs, 3);
    const QString file = Save(task);

    const ProgramRun run = RunProgram({QStringLiteral("/force"), file});
    // The blocked file makes the run report a failure. The test goes on all the same, because the
    // other files must have been copied and removed in spite of it.
    EXPECT_NE(run.ExitCode, 0) << "a file was not backed up: " << run.Output.toStdString();
    const QString log = Log();
    // The pattern stops at a quotation mark, so the words and the file name have to belong to the
    // same logged path.
    for (const char* name : {"a.txt", "c.txt", "d.txt"})
        EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("Copied and verified: \"[^\"]*") + QLatin1String(name))))
            << name << log.toStdString();
    // The copies are whole; the sources went to the trash, not for good.
    EXPECT_EQ(ReadFile(dst + src + QStringLiteral("/a.txt")), QByteArray("alpha"));
    // Below the destination a copy lies under the full path of its source, hence the two paths put
    // together.
    EXPECT_EQ(ReadFile(dst + src + QStringLiteral("/sub/deep/c.txt")), QByteArray(70000, 'c'));
    EXPECT_EQ(ReadFile(dst + two + QStringLiteral("/d.txt")), QByteArray("delta"));
    // The trash is looked for in a home folder inside the test's own directory, laid out as Linux
    // desktops keep it. Files lie there under their bare names, without the folders they came
    // from.
    const QString trash = Path(QStringLiteral("home/.local/share/Trash/files/"));
    EXPECT_EQ(ReadFile(trash + QStringLiteral("a.txt")), QByteArray("alpha"));
    EXPECT_EQ(ReadFile(trash + QStringLiteral("d.txt")), QByteArray("delta"));
    EXPECT_FALSE(QFileInfo::exists(src + QStringLiteral("/a.txt")));
    // Emptied folders went, the second source's own folder too; the file
    // without a copy keeps its folder and the source's.
    EXPECT_FALSE(QFileInfo::exists(src + QStringLiteral("/sub"))) << log.toStdString();
    // The second source had a single file, so nothing holds its folder once that file is gone.
    // This is the effect of the box cbDelRootDir.
    EXPECT_FALSE(QFileInfo::exists(two)) << log.toStdString();
    // The content is compared and not just the file's presence, so a source damaged by the failed
    // copy would be noticed too.
    EXPECT_EQ(ReadFile(src + QStringLiteral("/keep/blocked.txt")), QByteArray("stays"));
}

}  // namespace
