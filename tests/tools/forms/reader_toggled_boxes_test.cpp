// A screen reader turns a check box over through its accessible "Toggle"
// action, which Qt carries out without a click. The tool windows' boxes must
// act on it as on a click: the same task keys, the same changed-mark, the
// same controls enabled, shown and filled.
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/reader_actions.h"
#include "tools/forms/cleanup_dialog.h"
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
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corvasta::testing {
namespace {

// What a tool window makes of its task once the box is turned (or not,
// without a turn): the keys it saves, whether it counts as changed, what it
// asked, and its controls.
QString BoxInToolWindow(TToolDialog& window, const QString& taskFile, const char* name, const TButtonAct& turn)
{
    TRecordedPrompts prompts;
    window.Prompts = prompts.Make();
    EXPECT_TRUE(window.ReadTaskFile(taskFile));
    EXPECT_EQ(window.EditStatus(), esSaved) << "a task shown counts as changed";
    if (auto* box = Child<QAbstractButton>(&window, name)) {
        // The box must be there to be turned.
        EXPECT_TRUE(box->isEnabled()) << name << " cannot be turned here";
        EXPECT_TRUE(box->isVisibleTo(&window)) << name << " is not shown here";
        if (turn) turn(box);
    }
    return ToolWindowOutcome(window, taskFile, prompts);
}

}  // namespace

TEST(ReaderToggledToolBoxes, ActAsAClickDoes)
{
    TToolTaskFiles files;
    // Types named already: ticking a types box asks for none.
    ASSERT_TRUE(files.Make([](TCleanupTask& t) { t.TypeList = QStringLiteral("*.tmp"); }));
    const QString& restoreFile = files.RestoreFile;
    const QString& verifyFile = files.VerifyFile;
    const QString& cleanupFile = files.CleanupFile;
    TCleanupTask secCopies = files.Cleanup;
    secCopies.Subject = csSecCopies;
    const QString secCopiesFile = files.WriteCleanup("s.cuj", secCopies);
    TCleanupTask included = files.Cleanup;
    included.Types = 1;
    const QString includedFile = files.WriteCleanup("i.cuj", included);
    ASSERT_FALSE(secCopiesFile.isEmpty() || includedFile.isEmpty());

    enum EWindow { wRestore, wVerify, wCleanup };
    const struct {
        EWindow window;
        const QString& file;
        const char* box;
    } cases[] = {
        {wRestore, restoreFile, "GzUnPackCB"},
        {wRestore, restoreFile, "ZipUnpackCB"},
        {wRestore, restoreFile, "cbDecrypt"},
        {wRestore, restoreFile, "cbEmptyDirs"},
        {wRestore, restoreFile, "cbResArchive"},
        {wRestore, restoreFile, "cbSync"},
        {wRestore, restoreFile, "cbCreationTime"},
        {wRestore, restoreFile, "cbPerms"},
        {wRestore, restoreFile, "cbJunctions"},
        {wRestore, restoreFile, "cbAltStreams"},
        {wVerify, verifyFile, "UnpackCB"},
        {wVerify, verifyFile, "cbDecrypt"},
        {wCleanup, cleanupFile, "UnPackCB"},
        {wCleanup, cleanupFile, "cbEmptyDirs"},
        {wCleanup, cleanupFile, "cbEmptyRoot"},
        {wCleanup, cleanupFile, "RecycleCB"},
        {wCleanup, cleanupFile, "cbDelVol"},
        {wCleanup, secCopiesFile, "cxSecOptions"},
        {wCleanup, cleanupFile, "IncludeTypesCB"},
        {wCleanup, cleanupFile, "ExcludeTypesCB"},
        // The other types box gives way.
        {wCleanup, includedFile, "ExcludeTypesCB"},
        {wCleanup, includedFile, "IncludeTypesCB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " in " + QFileInfo(c.file).fileName().toStdString());
        const auto run = [&c](const TButtonAct& turn) {
            std::unique_ptr<TToolDialog> window;
            switch (c.window) {
            case wRestore: window = std::make_unique<TRestoreDialog>(); break;
            case wVerify: window = std::make_unique<TVerifyDialog>(); break;
            case wCleanup: window = std::make_unique<TCleanUpDialog>(); break;
            }
            return BoxInToolWindow(*window, c.file, c.box, turn);
        };
        const QString clicked = ExpectReaderActsAsAClick(run, "box");
        EXPECT_TRUE(clicked.contains(QLatin1String("| changed: 1 |"))) << "a click on the box is no change here";
    }
}

// The mail box opens the mail settings once the turn is handled: ticked, it
// asks for them and a confirmed dialog switches the report on; unticked, it
// switches the report off. A reader's toggle must do both as a click does.
TEST(ReaderToggledToolBoxes, TheMailBoxAsksAndSwitchesTheReportAsAClickDoes)
{
    TMailData mail;
    mail.SMTP = QStringLiteral("smtp.example.org");
    mail.Recipients = QStringLiteral("ops@example.org");

    enum EWindow { wRestore, wVerify, wCleanup };
    for (const bool mailOn : {false, true}) {
        const TMailMode mode = mailOn ? mmError : mmNone;
        TToolTaskFiles files;
        ASSERT_TRUE(files.MakeEach([&](auto& task) {
            task.MailMode = mode;
            task.MailData = mail;
        }));
        for (const EWindow kind : {wRestore, wVerify, wCleanup}) {
            const QString& file = kind == wRestore  ? files.RestoreFile
                                  : kind == wVerify ? files.VerifyFile
                                                    : files.CleanupFile;
            SCOPED_TRACE(QStringLiteral("window %1, mail %2").arg(kind).arg(mailOn).toStdString());
            const auto run = [&](const TButtonAct& turn) {
                std::unique_ptr<TToolDialog> window;
                switch (kind) {
                case wRestore: window = std::make_unique<TRestoreDialog>(); break;
                case wVerify: window = std::make_unique<TVerifyDialog>(); break;
                case wCleanup: window = std::make_unique<TCleanUpDialog>(); break;
                }
                TRecordedPrompts prompts;
                window->Prompts = prompts.Make();
                int asked = 0;
                window->Prompts.Mail = [&asked, &mail](QWidget*, const QString&, TMailData& data, TMailMode& m) {
                    ++asked;
                    data = mail;
                    m = mmAlways;
                    return true;
                };
                EXPECT_TRUE(window->ReadTaskFile(file));
                if (auto* box = Child<QAbstractButton>(window.get(), "cbMail"); box && turn) {
                    EXPECT_EQ(box->isChecked(), mailOn);
                    turn(box);
                }
                // The settings are asked for once the turn is handled.
                QCoreApplication::sendPostedEvents(window.get(), QEvent::MetaCall);
                return QStringLiteral("asked %1 | ").arg(asked) + ToolWindowOutcome(*window, file, prompts);
            };
            const QString clicked = ExpectReaderActsAsAClick(run, "box");
            EXPECT_TRUE(clicked.startsWith(mailOn ? QLatin1String("asked 0 ") : QLatin1String("asked 1 "))) << clicked.toStdString();
            EXPECT_TRUE(clicked.contains(QLatin1String("| changed: 1 |"))) << clicked.toStdString();
        }
    }
}

}  // namespace corvasta::testing
