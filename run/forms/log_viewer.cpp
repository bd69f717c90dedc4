/*
 * Settles which log file to show, hands it to the shared text viewer, and deletes logs. ProtView
 * and ViewLogFileItemClick each arrive at a name and pass it to ShowProt, which checks the file
 * and opens the viewer with the request from LogViewRequest. Only ProtDelClick assigns to the
 * context, so a log picked by the user is shown without becoming LastLogFile here.
 */
#include "run/forms/log_viewer.h"

#include "foundation/display_texts.h"
#include "foundation/log_names.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/window_utils.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "run/forms/run_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace corvasta {

namespace {

QString LogFilter()
{
    return SafeFormat(Tr("Log files|*.%s|all|*.*"), QStringLiteral("log"));
}

// The offset counts from the anchor's own top left corner; without an anchor the dialog is
// centred.
QPoint Beside(const QWidget* anchor, QPoint offset)
{
    return anchor ? anchor->mapToGlobal(offset) : CenterPos;
}

}  // namespace

QString LogSectionMarker()
{
    // Each run's header line begins with the program's name and its
    // version in brackets.
    return ProgramNameText(false) + QStringLiteral(" (");
}

TShowTextRequest LogViewRequest(const QString& LogName, bool AllowEdit, bool Modal, const TPrinterSettings& Printer)
{
    TShowTextRequest r;
    r.Title = ProgramNameText(true);
    r.TextDatei = LogName;
    r.PrevCap1 = Tr("Previous section");
    r.NextCap1 = Tr("Next section");
    r.SrchText1 = LogSectionMarker();
    r.PrevCap2 = Tr("Previous error");
    r.NextCap2 = Tr("Next error");
    r.SrchText2 = QString::fromLatin1(LogErrorMarker);
    r.Filter = LogFilter();
    r.APos = CenterPos;
    r.Line = 0;
    r.DlgType = Modal ? stModal : stShow;
    // 253 is 255 without the bit of value 2, the one button that AllowEdit decides.
    r.Buttons = TShowDlgButtons::FromByte(AllowEdit ? 255 : 253);
    r.PrtSettings = Printer;
    r.CodePage = 0;
    // Runs append to the log shown: the viewer shows what they add.
    r.Follow = true;
    return r;
}

bool ShowProt(const QString& LogName, bool AllowEdit, const TLogViewContext& Context)
{
    const QString name = LogName.isEmpty() ? Context.DefaultLogName : LogName;
    // Checked before the open viewer is closed, so a missing log leaves the viewer as it was. A
    // name that was given but does not exist is not replaced by the default log.
    if (name.isEmpty() || !QFileInfo::exists(name)) return false;
    if (TShowTextDialog* open = SharedTextViewer()) open->close();
    ShowTextFile(LogViewRequest(name, AllowEdit, Context.ShowModal, Context.Printer));
    return true;
}

bool SelectLogFileDialog(QWidget* Parent, const QString& Folder, const QString& Title, QString& Name)
{
    QFileDialog dialog(Parent, Title, Folder);
    dialog.setObjectName(QStringLiteral("LogFileDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("log"));
    dialog.setNameFilters({Tr("Log files") + QStringLiteral(" (*.log)"), Tr("all") + QStringLiteral(" (*)")});
    // Name is written only after a choice; a cancelled dialog leaves the caller's value alone.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    Name = dialog.selectedFiles().first();
    return true;
}

bool ProtView(bool CheckMode, bool AllowEdit, TLogViewContext& Context)
{
    QString name = Context.LastLogFile;
    // An empty LastLogFile does not exist either, so it leads to the same question.
    if (!QFileInfo::exists(name)) {
        TQuestionForm ask(Context.Anchor, Tr("View log"),
                          Tr("Log file not found: ") + QStringLiteral("\r\n") + name + QStringLiteral("\r\n") +
                              Tr("Show other log file?"),
                          QStyle::SP_MessageBoxQuestion,
                          {{QStringLiteral("Option0"), Tr("&Select"), 0},
                           {QStringLiteral("Option1"), Tr("&Default"), 1},
                           {QStringLiteral("Cancel"), Tr("Cancel"), -1}},
                          -1);
        const int answer = ask.exec();
        if (answer == 0) {
            const bool picked = Context.SelectLogFile
                                    ? Context.SelectLogFile(name)
                                    : SelectLogFileDialog(Context.Anchor, Context.LogDir, Tr("Load log"), name);
            if (!picked) return false;
        } else if (answer == 1) {
            // The default log may be empty or missing too; ShowProt then returns false and the
            // message at the end appears. Cancelling returns without that message.
            name = Context.DefaultLogName;
        } else {
            return false;
        }
    }
    // With CheckMode and ActMode 0 ShowProt is not even called, so an existing log still ends in
    // the message.
    if ((!CheckMode || Context.ActMode != 0) && ShowProt(name, AllowEdit, Context)) return true;
    InfoDialog(Tr("No log available!"));
    return false;
}

bool ViewLogFileItemClick(TLogViewContext& Context)
{
    QString name;
    const bool picked = Context.SelectLogFile ? Context.SelectLogFile(name)
                                              : SelectLogFileDialog(Context.Anchor, Context.LogDir, Tr("Load log"), name);
    return picked && ShowProt(name, true, Context);
}

void ProtDelClick(TLogViewContext& Context)
{
    const QString name = QFileInfo::exists(Context.LastLogFile) ? Context.LastLogFile : Context.DefaultLogName;
    const QPoint at = Beside(Context.Anchor, QPoint(250, 50));
    // The fallback above was taken without a check, so the file is tested again before anything is
    // asked.
    if (name.isEmpty() || !QFileInfo::exists(name)) {
        ErrorDialogAt(at, Tr("No log available!"));
        return;
    }
    if (!ConfirmDialogAt(at, DeleteLogQuestion(name, name), mbNo)) return;
    if (!QFile::remove(name)) {
        ErrorDialogAt(at, SafeFormat(Tr("The file \"%s\" cannot be deleted."), name));
        return;
    }
    // When the default log itself was the one deleted, it no longer exists and the name becomes
    // empty.
    Context.LastLogFile = QFileInfo::exists(Context.DefaultLogName) ? Context.DefaultLogName : QString();
}

}  // namespace corvasta
