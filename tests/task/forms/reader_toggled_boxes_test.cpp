// A screen reader turns a check box over through its accessible "Toggle"
// action, which Qt carries out without a click. Every box of the task
// editor's pages and dialogs must act on that exactly as on a click: the same
// keys of the task change, the editor is told, and the controls that depend
// on the box are enabled, shown and filled the same way.
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/reader_actions.h"
#include "task/forms/reader_modal.h"
#include "task/forms/confirm_del_dir_dialog.h"
#include "task/forms/file_selection_page.h"
#include "task/forms/filter_dialog.h"
#include "task/forms/other_options_page.h"
#include "task/forms/suffix_dialog.h"
#include "task/forms/task_keys.h"
#include "task/forms/task_settings_page.h"
#include "task/other_options_rules.h"
#include "task/sec_copy_settings.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Turns the differences into "key=value" pairs in the order Changes gives them. Without a
// difference the part before "told" in the callers' texts is empty.
QString ReaderBoxKeys(const TTaskSettings& before, const TTaskSettings& after)
{
    QStringList keys;
    for (const auto& [key, value] : Changes(before, after)) keys << key + QLatin1Char('=') + value;
    return keys.join(QLatin1Char(' '));
}

// What turning the box (or nothing, without turn) makes of the task on a
// page of the editor: the keys changed, whether the editor was told, and
// the page's controls.
template <typename Page>
QString OnPage(const TTaskSettings& task, const char* name, const TButtonAct& turn,
               const std::function<void(Page&)>& prepare = {})
{
    // The order matters: the page is filled, shown and prepared before Changed is connected, so
    // told counts only what comes after that. The page is new for each call, so a box turned in
    // one run is back at the task's value in the next.
    Page page;
    page.ShowTask(task, {});
    page.show();
    if (prepare) prepare(page);
    int told = 0;
    QObject::connect(&page, &TTaskPage::Changed, [&told] { ++told; });
    // The box is looked up even when there is nothing to turn, so its check is made in that run as
    // well. A null result skips the turn, and the text is still returned.
    QAbstractButton* box = TurnableBox(&page, name);
    if (box && turn) turn(box);
    // Starts as a copy of the task, so a key the page does not write stays equal and only what the
    // page changed is listed.
    TTaskSettings taken = task;
    page.TakeTask(taken);
    // Only whether the editor was told goes into the text, not how often: a way of acting that
    // sends Changed twice still equals one that sends it once.
    return ReaderBoxKeys(task, taken) + QStringLiteral(" | told: %1 | ").arg(told > 0) + NamedControlStates(&page);
}

// The counterpart of OnPage for a page that edits the task through a pointer and has a Changed
// signal of its own. There is no TakeTask step; the edits are read straight from the copy, which
// is declared before the page and so outlives it.
QString OnFileSelection(const TTaskSettings& task, const char* name, const TButtonAct& turn)
{
    TTaskSettings edited = task;
    TFileSelectionPage page;
    page.ShowFileSelection(&edited, 0);
    page.show();
    int told = 0;
    QObject::connect(&page, &TFileSelectionPage::Changed, [&told] { ++told; });
    QAbstractButton* box = TurnableBox(&page, name);
    if (box && turn) turn(box);
    return ReaderBoxKeys(task, edited) + QStringLiteral(" | told: %1 | ").arg(told > 0) + NamedControlStates(&page);
}

// A modal dialog: the box turned, the dialog's controls read, OK pressed.
QString InDialog(const char* dialog, const char* name, const char* ok, const TButtonAct& turn,
                 const std::function<QString()>& open)
{
    // The box's name goes after ok and the finder here, unlike in InDialog's own parameters; both
    // are const char*, so the compiler would not notice a swap.
    return ButtonActedInModal(dialog, ok, TurnableBox, name, turn, open);
}

// Only names the two folders; the test creates them before any page shows the task. Sources gets
// exactly one entry, the index 0 that OnFileSelection opens.
TTaskSettings ReaderBoxesTask(const QString& folder)
{
    TTaskSettings t = NewTaskSettings();
    TExtensionList source;
    source.SPath = source.VPath = folder + QStringLiteral("/src");
    t.Sources.push_back(source);
    t.Destination = folder + QStringLiteral("/dst");
    t.DestMode = dmRoot;
    return t;
}

// The task as the editor gets it, read from its file: its secrets are then
// written back as they were read.
TTaskSettings ReaderBoxesStored(const TTaskSettings& task)
{
    TMemIniFile ini;
    WriteTaskIni(ini, task);
    TTaskSettings read;
    // A failed read is reported but does not stop the test; the caller then goes on with whatever
    // was read.
    EXPECT_TRUE(ReadTaskIni(ini, QStringLiteral("fixture"), read).Ok);
    return read;
}

}  // namespace

TEST(ReaderToggledBoxes, ActAsAClickDoes)
{
    // Declared first and so destroyed last: the folders stay until all cases have run, then the
    // object removes them.
    QTemporaryDir dir;
    // Stops here without a usable folder, since all the paths below are built from it.
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath(QStringLiteral("src")));
    QDir().mkpath(dir.filePath(QStringLiteral("dst")));

    const TTaskSettings separate = ReaderBoxesTask(dir.path());
    // The base for the two boxes ResArchivCB and cbArchFile, tested with UseArch already on,
    // whereas UseArchivCB itself is turned on the plain task.
    TTaskSettings archiveBit = separate;
    archiveBit.UseArch = true;
    TTaskSettings zip = separate;
    zip.DestMode = dmOneZip;
    zip.Encrypt = 3;
    zip.FixPassword = true;
    zip.Password = QStringLiteral("correct horse battery");
    zip.EncryptFilenames = true;
    zip.DeleteFile = true;
    zip.Compress = true;
    // Must come after the last field is set: what is passed here goes through the file, and a
    // field set afterwards would not have been read back like the others.
    zip = ReaderBoxesStored(zip);
    TTaskSettings plainZip = separate;
    plainZip.DestMode = dmOneZip;
    // Gives the boxes of the options page something to act on: synchronisation, kept copies, mail
    // and both commands are set, so turning such a box starts from a filled state.
    TTaskSettings other = separate;
    other.SyncMode = syAll;
    other.BakFiles = true;
    other.SendMail = mmError;
    other.PreCmd = TExternalProg{QStringLiteral("/bin/true"), 0, epEnabled};
    other.PostCmd = TExternalProg{QStringLiteral("/bin/false"), 0, epEnabled};
    other.IgnoreJunctions = false;

    using Run = std::function<QString(const TButtonAct&)>;
    const auto settings = [](const TTaskSettings& task, const char* box) -> Run {
        return [task, box](const TButtonAct& turn) { return OnPage<TTaskSettingsPage>(task, box, turn); };
    };
    // With the default of -1 no row is chosen and the list stays where the page opens it. Boxes on
    // another options page name its row.
    const auto options = [](const TTaskSettings& task, const char* box, int optionPage = -1) -> Run {
        return [task, box, optionPage](const TButtonAct& turn) {
            return OnPage<TOtherOptionsPage>(task, box, turn, [optionPage](TOtherOptionsPage& page) {
                if (optionPage >= 0) Child<QListWidget>(&page, "lbOptions")->setCurrentRow(optionPage);
            });
        };
    };
    const auto files = [](const TTaskSettings& task, const char* box) -> Run {
        return [task, box](const TButtonAct& turn) { return OnFileSelection(task, box, turn); };
    };

    // The first member only labels the trace. In the rows for settings, options and files the name
    // is written a second time for the search, so the two have to be kept equal by hand.
    const struct {
        const char* box;
        Run run;
    } cases[] = {
        {"cbCreationTime", settings(separate, "cbCreationTime")},
        {"cbDelDir", settings(separate, "cbDelDir")},
        {"cbVerify", settings(separate, "cbVerify")},
        {"cbCopyPerms", settings(separate, "cbCopyPerms")},
        {"cbCompress", settings(plainZip, "cbCompress")},
        {"UseArchivCB", settings(separate, "UseArchivCB")},
        {"ResArchivCB", settings(archiveBit, "ResArchivCB")},
        {"cbArchFile", settings(archiveBit, "cbArchFile")},
        {"cbSourceDelete", settings(zip, "cbSourceDelete")},
        {"cbZipCompress", settings(separate, "cbZipCompress")},
        {"cbEncrypt", settings(zip, "cbEncrypt")},
        // Taking the stored password away asks for it: the right one given.
        {"cbFixPwd",
         [zip](const TButtonAct& turn) {
             // Arranged before OnPage, because the password dialog opens while the box is being
             // turned inside it. Without a turn nothing asks for the password, so no answer is
             // left waiting for a window.
             if (turn)
                 WhenShown(QStringLiteral("PasswordDialog"), [](QWidget* d) {
                     // Has to match the password set on zip above, or the box would not be turned
                     // as the case intends.
                     QTest::keyClicks(Child<QLineEdit>(d, "edtPwd"), QStringLiteral("correct horse battery"));
                     Child<QPushButton>(d, "OKBtn")->click();
                 });
             return OnPage<TTaskSettingsPage>(zip, "cbFixPwd", turn);
         }},
        {"cbEncNames", settings(zip, "cbEncNames")},
        {"KeepBakCB", options(other, "KeepBakCB")},
        {"KeepSyncCB", options(other, "KeepSyncCB")},
        {"cbSyncRecycle", options(other, "cbSyncRecycle")},
        {"cbMail", options(other, "cbMail")},
        {"cbPreC", options(other, "cbPreC")},
        {"cbPostC", options(other, "cbPostC")},
        {"cbNoAttributes", options(other, "cbNoAttributes", opBuffer)},
        {"cbIgnoreJunctions", options(other, "cbIgnoreJunctions", opJunctions)},
        {"cbJunctions", options(other, "cbJunctions", opJunctions)},
        {"cbArcInclude", files(separate, "cbArcInclude")},
        {"cbArcExclude", files(separate, "cbArcExclude")},
        {"cbRoInclude", files(separate, "cbRoInclude")},
        {"cbRoExclude", files(separate, "cbRoExclude")},
        {"cbHidInclude", files(separate, "cbHidInclude")},
        {"cbHidExclude", files(separate, "cbHidExclude")},
        {"cbSysInclude", files(separate, "cbSysInclude")},
        {"cbSysExclude", files(separate, "cbSysExclude")},
        {"SuffixDialog cbUseBuDate",
         [](const TButtonAct& turn) {
             return InDialog("SuffixDialog", "cbUseBuDate", "OK", turn, [] {
                 TSecSettings sec;
                 SetDefaultBakSec(sec);
                 // Set after the defaults, which could otherwise overwrite it.
                 sec.DirMode = sdRootDir;
                 const bool ok = EditBakSecSettings(false, true, sec);
                 return QStringLiteral("%1 %2 %3 %4").arg(ok).arg(sec.DirMode).arg(sec.FileSuffix).arg(sec.MaxHist);
             });
         }},
        {"FilterDialog RegExpCB",
         [](const TButtonAct& turn) {
             return InDialog("FilterDialog", "RegExpCB", "OK", turn, [] {
                 TFilterDialog d;
                 TTextFilter filter(true);
                 // A text both a mask and a regular expression.
                 filter.SetFilter(QStringLiteral("report"));
                 filter.SetMode(fmInclude);
                 const bool ok = d.Execute(QPoint(), QStringLiteral("Filter"), QString(), true, true, filter);
                 return QStringLiteral("%1 %2 %3").arg(ok).arg(filter.Regular()).arg(filter.Filter());
             });
         }},
        {"ConfirmDelDirDialog cbConfirm",
         [](const TButtonAct& turn) {
             // This dialog is shown by the case itself instead of by a call that waits for it, so
             // the box is turned and the button pressed directly, without InDialog. The text
             // returned is the answer alone; the states of the controls are not compared.
             TConfirmDelDirDialog d;
             d.Prepare(QStringLiteral("/home/u/docs"), QStringLiteral("/backup/docs"));
             EXPECT_TRUE(ShowActive(&d));
             if (QAbstractButton* box = TurnableBox(&d, "cbConfirm"); box && turn) turn(box);
             Child<QPushButton>(&d, "btnYes")->click();
             return QString::number(d.Answer());
         }},
    };
    SetFilterDialogIni(QString(), QString());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        ExpectReaderActsAsAClick(c.run, "box");
    }
}
