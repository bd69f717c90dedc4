// A screen reader chooses an option through its accessible "Toggle" action,
// which Qt carries out without a click. The tool windows must follow it as
// they follow a click: the same task keys, the same questions asked, the
// same controls enabled, shown and filled.
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/reader_actions.h"
#include "tools/forms/cleanup_dialog.h"
#include "tools/forms/confirm_files_dialog.h"
#include "tools/forms/restore_dialog.h"
#include "tools/forms/tool_window_fixtures.h"
#include "tools/forms/tool_window_outcome.h"
#include "tools/forms/verify_dialog.h"
#include "tools/cleanup_task.h"
#include "tools/restore_task.h"
#include "tools/verify_task.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace corvasta::testing {
namespace {

// What a tool window makes of its task once the option is chosen (or not,
// without choice): the keys it saves, whether it counts as changed, what it
// asked, and its controls.
QString InToolWindow(TToolDialog& window, const QString& taskFile, TRecordedPrompts& prompts, const char* name,
                     const TButtonAct& choice)
{
    window.Prompts = prompts.Make();
    EXPECT_TRUE(window.ReadTaskFile(taskFile));
    if (QAbstractButton* option = ChoosableOption(&window, name); option && choice) choice(option);
    return ToolWindowOutcome(window, taskFile, prompts);
}

// A server that is described when asked for.
void DescribeServer(TToolDialog& window)
{
    window.Prompts.Ftp = [](QWidget*, TFtpParams& par) {
        par.Host = QStringLiteral("ftp.example.org");
        return true;
    };
}

}  // namespace

TEST(ReaderChosenOptions, ActAsAClickDoes)
{
    TToolTaskFiles files;
    ASSERT_TRUE(files.Make());
    const QString& backup = files.Backup;
    const QString zip = backup + QStringLiteral("/all.zip");
    {
        QFile f(zip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString& restoreFile = files.RestoreFile;
    const QString& verifyFile = files.VerifyFile;
    const QString& cleanupFile = files.CleanupFile;

    using Run = std::function<QString(const TButtonAct&)>;
    const struct {
        const char* what;
        Run run;
    } cases[] = {
        {"restore from a server",
         [&](const TButtonAct& choice) {
             // Not shown: the server is not asked for.
             TRestoreDialog window;
             TRecordedPrompts prompts;
             return InToolWindow(window, restoreFile, prompts, "rbFtp", choice);
         }},
        {"restore from an archive per folder",
         [&](const TButtonAct& choice) {
             TRestoreDialog window;
             TRecordedPrompts prompts;
             window.show();
             // The archive is asked for when the option is chosen.
             if (choice) WhenShown(QStringLiteral("OpenZip"), [&zip](QWidget* f) { AnswerFileChooser(f, zip); });
             return InToolWindow(window, restoreFile, prompts, "rbFolderZip", choice);
         }},
        {"verify on a server",
         [&](const TButtonAct& choice) {
             TVerifyDialog window;
             TRecordedPrompts prompts;
             return InToolWindow(window, verifyFile, prompts, "rbFtp", [&](QAbstractButton* b) {
                 DescribeServer(window);
                 if (choice) choice(b);
             });
         }},
        {"clean up on a server",
         [&](const TButtonAct& choice) {
             TCleanUpDialog window;
             TRecordedPrompts prompts;
             return InToolWindow(window, cleanupFile, prompts, "rbFtp", [&](QAbstractButton* b) {
                 DescribeServer(window);
                 if (choice) choice(b);
             });
         }},
        {"search for folders",
         [&](const TButtonAct& choice) {
             // A file found first; the search for a folder then starts anew.
             TFileTransferList list;
             list.AddItem(QStringLiteral("Backup"), ftRoot, QStringLiteral("/b"), QString(), 0, 0);
             for (const QString& folder : {QStringLiteral("/b/p"), QStringLiteral("/b/q")}) {
                 list.AddAndSelectItem(folder, ftDir, folder, QStringLiteral("/dest") + folder, 0, 0);
                 for (const char* file : {"f1", "f2", "f3", "f4"})
                     list.AddAndSelectItem(QLatin1String(file), ftFile, folder + QLatin1Char('/') + QLatin1String(file),
                                           QStringLiteral("/dest/") + QLatin1String(file), 0, 0);
             }
             TConfirmCall call;
             call.Mode = cmRestore;
             call.Source = QStringLiteral("/b/");
             call.Dest = QStringLiteral("/restore");
             call.Anzahl = 8;
             QString found, states;
             auto missed = std::make_shared<QString>();
             WhenShown(QStringLiteral("ConfirmFiles"), [&](QWidget* d) {
                 auto* edit = Child<QLineEdit>(d, "edSearch");
                 edit->setText(QStringLiteral("f4"));
                 Child<QPushButton>(d, "btSearch")->click();
                 Child<QPushButton>(d, "btSearchNext")->click();
                 edit->setText(QStringLiteral("p"));
                 if (QAbstractButton* option = ChoosableOption(d, "rbDir"); option && choice) choice(option);
                 IfShown(QStringLiteral("MessageForm"), [missed](QWidget* w) {
                     *missed = MessageText(w);
                     PressKey(FocusIn(w), Qt::Key_Escape);
                 });
                 Child<QPushButton>(d, "btSearchNext")->click();
                 found = Child<QTreeView>(d, "tvFiles")->currentIndex().data().toString();
                 states = NamedControlStates(d) + QStringLiteral(" | focus: ") + FocusIn(d)->objectName();
                 PressKey(d, Qt::Key_Escape);
             });
             EXPECT_FALSE(ConfirmFileList(call, list));
             return found + QStringLiteral(" | missed: ") + *missed + QStringLiteral(" | ") + states;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectReaderActsAsAClick(c.run);
    }
}

// Showing a task file is no choice: a restore window that opens a task
// restoring from archives asks for no archive and counts as unchanged.
TEST(ReaderChosenOptions, AShownTaskAsksNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TRestoreTask t = NewRestoreTask();
    t.Source = dir.filePath(QStringLiteral("backup/all.zip"));
    t.RestMode = rmZipPerDir;
    const QString file = dir.filePath(QStringLiteral("zip.rsj"));
    ASSERT_TRUE(WriteRestoreTaskFile(file, t).Ok);
    TRestoreDialog window;
    TRecordedPrompts prompts;
    window.Prompts = prompts.Make();
    window.show();
    bool asked = false;
    IfShown(QStringLiteral("OpenZip"), [&asked](QWidget* f) {
        asked = true;
        static_cast<QDialog*>(f)->reject();
    });
    ASSERT_TRUE(window.ReadTaskFile(file));
    EXPECT_TRUE(Child<QAbstractButton>(&window, "rbFolderZip")->isChecked());
    EXPECT_EQ(window.EditStatus(), esSaved);
    EXPECT_FALSE(asked);
}

}  // namespace corvasta::testing
