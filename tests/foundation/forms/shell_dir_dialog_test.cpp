/*
 * Runs the folder dialog against a temporary tree, with the trash and the settings file inside it,
 * and checks both the dialog and what is left on disk. BrowseDirectory blocks while its dialog is
 * open, so a test registers a WhenShown handler first and does its work in there; questions and
 * messages raised on the way are answered by handlers registered just before the step that raises
 * them. Other tests skip the modal call and drive a TShellDirDialog directly through Prepare,
 * DeleteFolder, CreateFolder and the Goto methods. The folder history passes from one call to the
 * next through the settings file.
 */
#include "foundation/forms/shell_dir_dialog.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/reader_actions.h"
#include "support/not_applicable.h"
#include "support/own_mounts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QCheckBox>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>

using namespace corvasta;

namespace {

// The object name by which WhenShown recognises the dialog.
const QString Dialog = QStringLiteral("ShellDirDialog");
const QString Section = QStringLiteral("Directories");

// The user's trash in a temporary folder on the same volume as the tree.
class ShellDirDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        saved = qgetenv("XDG_DATA_HOME");
        // The trash lies under this folder, here in data/Trash, so it must be set before a test
        // deletes anything, or the folders would land in the real trash of whoever runs the tests.
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toLocal8Bit());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("work/a")));
        ini = root.filePath(QStringLiteral("settings.ini"));
        SetDirDialogIni(ini, Section);
    }
    void TearDown() override
    {
        // A null array means the variable was not set at all; one that was set but empty comes
        // back empty, not null, and is restored as such.
        if (saved.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", saved);
    }
    QString Path(const char* relative) const { return root.filePath(QString::fromLatin1(relative)); }

    QTemporaryDir root;
    QByteArray saved;
    QString ini;
};

}  // namespace

TEST_F(ShellDirDialogTest, CreatesMovesToTheTrashAndReturnsTheChosenFolder)
{
    bool created = false;
    bool trashed = false;
    QString info;
    // This body runs inside the BrowseDirectory call further down. It leaves its findings in
    // created, trashed and info, which are checked after the dialog has closed.
    WhenShown(Dialog, [&](QWidget* w) {
        auto* dialog = static_cast<TShellDirDialog*>(w);
        EXPECT_EQ(dialog->SelectedFolder(), Path("work"));
        EXPECT_TRUE(Child<QToolButton>(w, "spbComputer")->isChecked());

        WhenShown(QStringLiteral("InputStringDialog"), [](QWidget* input) {
            QTest::keyClicks(FocusIn(input), QStringLiteral("new one"));
            PressKey(FocusIn(input), Qt::Key_Return);
        });
        QTest::mouseClick(Child<QToolButton>(w, "spbNew"), Qt::LeftButton);
        // The input dialog has run to its end inside the mouse click, so the folder can be looked
        // for at once.
        created = QFileInfo(Path("work/new one")).isDir();
        EXPECT_EQ(dialog->SelectedFolder(), Path("work/new one"));

        WhenShown(QStringLiteral("SelectDialog"), [](QWidget* question) {
            // Answer1 moves to the trash; Answer0, used in the next test, deletes for good.
            QTest::mouseClick(Child<QPushButton>(question, "Answer1"), Qt::LeftButton);
        });
        TakeMessage(&info);
        Child<QMenu>(w, "PopupMenu")->findChild<QAction*>(QStringLiteral("itmDelete"))->trigger();
        trashed = !QFileInfo::exists(Path("work/new one"));
        EXPECT_EQ(dialog->SelectedFolder(), Path("work"));  // one folder up

        // The folder typed into the combo box, confirmed with Enter.
        auto* combo = Child<QComboBox>(w, "cbxSelectedDir");
        combo->setFocus();
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), Path("work/a"));
        // The selection follows the typed path already before Enter, which then closes the dialog
        // with it.
        EXPECT_EQ(dialog->SelectedFolder(), Path("work/a"));
        PressKey(combo->lineEdit(), Qt::Key_Return);
    });
    QString dir = Path("work");
    ASSERT_TRUE(BrowseDirectory(QStringLiteral("Destination"), false, false, QString(), dir));
    // The caller gets the folder with a closing slash, while the history below stores it without
    // one.
    EXPECT_EQ(dir, Path("work/a") + QLatin1Char('/'));
    EXPECT_TRUE(created);
    EXPECT_TRUE(trashed);
    EXPECT_EQ(info, Path("work/new one") + QStringLiteral(" moved to the trash!"));
    EXPECT_TRUE(QFileInfo(Path("data/Trash/files/new one")).isDir());
    QFile trashInfo(Path("data/Trash/info/new one.trashinfo"));
    ASSERT_TRUE(trashInfo.open(QIODevice::ReadOnly));
    // The trash records the old path percent-encoded: the space in "new one" becomes %20, and the
    // slashes are exempt and stay.
    EXPECT_TRUE(QString::fromUtf8(trashInfo.readAll())
                    .contains(QStringLiteral("Path=") +
                              QString::fromUtf8(QUrl::toPercentEncoding(Path("work/new one"), "/"))));

    // The history is in the settings file, and the next call offers it;
    // Escape leaves Dir alone.
    const TMemIniFile settings(ini);
    EXPECT_EQ(settings.ReadString(Section, QStringLiteral("History0"), QString()), Path("work/a"));
    QStringList offered;
    WhenShown(Dialog, [&](QWidget* w) {
        auto* combo = Child<QComboBox>(w, "cbxSelectedDir");
        for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    EXPECT_FALSE(BrowseDirectory(QString(), false, false, QString(), dir));
    EXPECT_EQ(dir, Path("work/a/"));
    // Just the confirmed folder entered the history; "work" and "work/new one", selected on the
    // way, did not.
    EXPECT_EQ(offered, QStringList{Path("work/a")});
}

// "Definitely" deletes the folder and its tree for good and tells how much
// went; a link in it to a folder outside goes as a link. The question names
// the folder, and cancel, which has the focus, deletes nothing.
TEST_F(ShellDirDialogTest, DeletesAFolderForGoodAfterTheQuestion)
{
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("work/old/sub")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("outside")));
    for (const char* file : {"work/old/a.txt", "work/old/sub/b.txt", "outside/keep.txt"}) {
        QFile f(Path(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(Path("outside"), Path("work/old/sub/link")));
    TShellDirDialog dialog;
    // Prepare selects the folder without showing the dialog, so DeleteFolder can be called
    // directly and the question is the first window to appear.
    dialog.Prepare(QString(), false, false, QString(), Path("work/old"));
    ASSERT_EQ(dialog.SelectedFolder(), Path("work/old"));

    QString question;
    WhenShown(QStringLiteral("SelectDialog"), [&](QWidget* w) {
        question = Child<QLabel>(w, "stCaption")->text();
        PressKey(FocusIn(w), Qt::Key_Return);
    });
    dialog.DeleteFolder();
    EXPECT_EQ(question, QStringLiteral("Delete \"") + Path("work/old") + QLatin1Char('"'));
    EXPECT_TRUE(QFileInfo(Path("work/old/sub/b.txt")).isFile());

    QString info;
    WhenShown(QStringLiteral("SelectDialog"), [](QWidget* w) {
        QTest::mouseClick(Child<QPushButton>(w, "Answer0"), Qt::LeftButton);
    });
    TakeMessage(&info);
    dialog.DeleteFolder();
    // The directories are old and sub; the files are a.txt, b.txt and the link, which counts as a
    // file. Following the link would have counted outside as well and removed keep.txt.
    EXPECT_EQ(info, QStringLiteral("2 directories with 3 files deleted!"));
    EXPECT_FALSE(QFileInfo::exists(Path("work/old")));
    EXPECT_TRUE(QFileInfo(Path("outside/keep.txt")).isFile());
    EXPECT_EQ(dialog.SelectedFolder(), Path("work"));
}

// A folder with another file system mounted inside goes neither into the
// trash (where the mount would live on until the trash is emptied) nor is
// deleted around it: whichever answer, it stays whole and the error names
// the mount.
TEST_F(ShellDirDialogTest, AFolderWithAMountInsideStaysWholeWhicheverTheAnswer)
{
    using corvasta::testing::OwnMounts;
    const QString mountPoint = Path("work/held/disk");
    // The mount point has to exist before the mount, and the files are written after it, so that
    // own.txt lies on the outer volume and mounted.txt on the mounted one.
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    OwnMounts mounts;
    CORVASTA_REQUIRE(mounts.Valid(), "a mount namespace of the test's own (the test runs as root)");
    ASSERT_TRUE(OwnMounts::MountTmpfs(mountPoint));
    for (const char* file : {"work/held/own.txt", "work/held/disk/mounted.txt"}) {
        QFile f(Path(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Both ways of deleting must be refused with the same message. The second round needs the tree
    // the first one left, so a partial deletion would show there too.
    for (const char* answer : {"Answer0", "Answer1"}) {
        SCOPED_TRACE(answer);
        TShellDirDialog dialog;
        dialog.Prepare(QString(), false, false, QString(), Path("work/held"));
        ASSERT_EQ(dialog.SelectedFolder(), Path("work/held"));
        WhenShown(QStringLiteral("SelectDialog"), [answer](QWidget* w) {
            QTest::mouseClick(Child<QPushButton>(w, answer), Qt::LeftButton);
        });
        QString error;
        TakeMessage(&error);
        dialog.DeleteFolder();
        EXPECT_EQ(error, QStringLiteral("Error deleting directory:\n") + Path("work/held") +
                             QStringLiteral("!\na file system is mounted inside it at \"") + mountPoint + QLatin1Char('"'));
        EXPECT_TRUE(QFileInfo(Path("work/held/own.txt")).isFile());
        EXPECT_TRUE(QFileInfo(Path("work/held/disk/mounted.txt")).isFile());
    }
    EXPECT_FALSE(QFileInfo::exists(Path("data/Trash/files/held")));
    // Unmounted before the temporary tree is removed, because a directory that is a mount point
    // cannot be deleted.
    EXPECT_TRUE(OwnMounts::Unmount(mountPoint));
}

TEST_F(ShellDirDialogTest, MissingFoldersAndAHomeFolderThatIsGone)
{
    TShellDirDialog dialog;
    {
        TMemIniFile settings(ini);
        settings.WriteString(Section, QStringLiteral("History0"), Path("gone"));
        settings.WriteString(Section, QStringLiteral("History1"), Path("work"));
        // The values are held in memory until this call; LoadFromIni reads the file, so it has to
        // come later.
        settings.UpdateFile();
    }
    dialog.LoadFromIni(ini, Section);
    // Loading keeps folders that are gone. An entry is dropped when going to it fails, as "gone"
    // is below.
    EXPECT_EQ(dialog.History(), (QStringList{Path("gone"), Path("work")}));
    // The fourth argument is the folder GotoDefaultFolder goes to, the last one the folder to open
    // with. Both are missing here, but the default is not tried until asked for.
    dialog.Prepare(QString(), false, false, Path("gone"), Path("no/such/folder"));
    // A folder that does not exist opens the documents folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(dialog.SelectedFolder(), QFileInfo(documents).isDir() ? documents : QDir::currentPath());
    // Asked with isVisibleTo because the dialog itself is not shown, and isVisible would be false
    // for any child.
    EXPECT_FALSE(Child<QCheckBox>(&dialog, "cbxFiles")->isVisibleTo(&dialog));

    QString error;
    TakeMessage(&error);
    dialog.GotoDefaultFolder();
    EXPECT_EQ(error, QStringLiteral("Directory not found:\n") + Path("gone") + QLatin1Char('!'));
    EXPECT_EQ(dialog.History(), QStringList{Path("work")});

    // A name that would leave its folder is refused.
    dialog.GotoFolder(Path("work"));
    WhenShown(QStringLiteral("InputStringDialog"), [](QWidget* input) {
        QTest::keyClicks(FocusIn(input), QStringLiteral("../escape"));
        PressKey(FocusIn(input), Qt::Key_Return);
    });
    TakeMessage(&error);
    dialog.CreateFolder();
    EXPECT_TRUE(error.startsWith(QStringLiteral("Could not create directory:\n")));
    EXPECT_FALSE(QFileInfo::exists(Path("escape")));
}

// A root's button turned by a screen reader's toggle (no click) shows that
// root, as a click does.
TEST_F(ShellDirDialogTest, ARootChosenByAScreenReaderIsShownAsAfterAClick)
{
    // Reads the path from the index the tree is rooted at, so it tells what the view shows, not
    // which button is down.
    const auto shownRoot = [](QWidget* w) {
        const QModelIndex root = Child<QTreeView>(w, "ShellTreeView")->rootIndex();
        return root.data(QFileSystemModel::FilePathRole).toString();
    };
    // One letter for each button in the order listed, x for checked: "ooxo" is Computer alone,
    // "oxoo" My Files alone.
    const auto buttons = [](QWidget* w) {
        QString states;
        for (const char* name : {"spbDesktop", "spbMyFiles", "spbComputer", "spbNetwork"})
            states += Child<QToolButton>(w, name)->isChecked() ? QLatin1Char('x') : QLatin1Char('o');
        return states;
    };
    // The dialog's events are served until done holds; false when it never does.
    const auto servedUntil = [](const std::function<bool()>& done) {
        QDeadlineTimer deadline(WindowWaitMs);
        while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Asked once more after the loop, so a change that came with the last events still counts.
        return done();
    };
    QStringList outcomes;
    // Both ways start from a fresh dialog on the same folder, so the two outcomes can be compared
    // as strings.
    for (const TButtonAct& turn : ClickThenReader()) {
        QStringList steps;
        WhenShown(Dialog, [&](QWidget* w) {
            ASSERT_EQ(buttons(w), QStringLiteral("ooxo"));
            const QString computer = shownRoot(w);
            turn(Child<QToolButton>(w, "spbMyFiles"));
            // The tree may change its root after the action has returned, so the events are served
            // until the path differs.
            EXPECT_TRUE(servedUntil([&] { return shownRoot(w) != computer; }));
            steps << buttons(w) + QLatin1Char(' ') + shownRoot(w);
            PressKey(FocusIn(w), Qt::Key_Escape);
        });
        QString dir = Path("work");
        EXPECT_FALSE(BrowseDirectory(QString(), false, false, QString(), dir));
        outcomes << steps.join(QLatin1String(" | "));
    }
    // Four button letters and the space. Checking the click's own result keeps the comparison
    // below from passing when both ways fail alike.
    EXPECT_EQ(outcomes[0].left(5), QStringLiteral("oxoo ")) << outcomes[0].toStdString();
    EXPECT_EQ(outcomes[1].toStdString(), outcomes[0].toStdString());
}
