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

using TBoxTurn = std::function<void(QAbstractButton*)>;

// What a tool window makes of its task once the box is turned (or not,
// without a turn): the keys it saves, whether it counts as changed, what it
// asked, and its controls.
QString BoxInToolWindow(TToolDialog& window, const QString& taskFile, const char* name, const TBoxTurn& turn)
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
        const auto run = [&c](const TBoxTurn& turn) {
            std::unique_ptr<TToolDialog> window;
            switch (c.window) {
            case wRestore: window = std::make_unique<TRestoreDialog>(); break;
            case wVerify: window = std::make_unique<TVerifyDialog>(); break;
            case wCleanup: window = std::make_unique<TCleanUpDialog>(); break;
            }
            return BoxInToolWindow(*window, c.file, c.box, turn);
        };
        const QString untouched = run({});
        const QString clicked = run(ToggleByClick);
        EXPECT_NE(clicked, untouched) << "a click on the box changes nothing here";
        EXPECT_TRUE(clicked.contains(QLatin1String("| changed: 1 |"))) << "a click on the box is no change here";
        EXPECT_EQ(run(ToggleByReader).toStdString(), clicked.toStdString());
    }
}

}  // namespace corvasta::testing
