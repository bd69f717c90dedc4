/*
 * Supplies the questions a tool window or run can put to the user, as a table of callbacks, and
 * the steps around a run that use it. One table opens real dialogs, the other declines at once
 * without a window. Dialog results come back through reference parameters, with the return value
 * telling whether they were accepted. A run works on its own thread while an event loop here keeps
 * the progress window answering; afterwards its closing code can open the log and ask for a
 * session action through the same table.
 */
#include "tools/forms/tool_window_prompts.h"

#include "foundation/forms/account_dialog.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/select_from_list_dialog.h"
#include "foundation/forms/text_dialog.h"
#include "foundation/forms/shell_dir_dialog.h"
#include "platform/translation.h"
#include "run/forms/progress_window.h"
#include "scheduler/forms/scheduled_task_entry.h"
#include "services/forms/ftp_dialog.h"
#include "tools/forms/sec_copies_dialog.h"
#include "services/forms/mail_dialog.h"
#include "task/forms/filter_dialog.h"
#include "task/forms/log_dialog.h"
#include "task/forms/new_pwd_dialog.h"
#include "task/forms/password_dialog.h"
#include "tools/forms/mail_sending_window.h"

#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileDialog>
#include <QThread>
#include <QWidget>

#include <memory>

namespace corvasta {

namespace {

// In screen coordinates, 40 pixels in from the owner's corner both ways. With no owner it gives
// (-1, -1), the point RunPassword also passes.
QPoint OwnerTopLeft(QWidget* owner)
{
    return owner ? owner->mapToGlobal(QPoint(40, 40)) : QPoint(-1, -1);
}

}  // namespace

// Turns description and pattern pairs into Qt's form: "Tasks|*.tsk|All|*" becomes "Tasks
// (*.tsk);;All (*)". A last part without a partner is dropped, and an empty filter gives an empty
// string.
QString FileDialogFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
    return out.join(QStringLiteral(";;"));
}

// Moves the text to the front and keeps one entry of it: with a, b, c in the list, showing c gives
// c, a, b. Empty text clears only the edit field and leaves the list as it is.
void ShowInHistoryBox(QComboBox* box, const QString& text)
{
    if (text.isEmpty()) {
        box->setEditText(QString());
        return;
    }
    // The search must come before the insertion; done after it, it would find the new entry at 0
    // and remove that one. Case counts, so "Docs" and "docs" are two entries.
    const int at = box->findText(text);
    if (at >= 0) box->removeItem(at);
    box->insertItem(0, text);
    box->setCurrentIndex(0);
    box->setEditText(text);
}

// The callbacks capture nothing, so the table can outlive this call. Settings such as DocumentsDir
// and ProgramSettings are read when a prompt is called, not when the table is made.
TToolPrompts DefaultToolPrompts()
{
    TToolPrompts p;
    p.SaveQuestion = [](QWidget* owner, const QString& question) {
        // On the window whose task it is about, wherever the main window is.
        const int r = ShowMessageDialogOver(owner, question, mtConfirmation, {mbYes, mbNo, mbCancel});
        // Any result but yes or no becomes sqCancel, so a box left without an answer is not taken
        // for a No.
        return r == mrYes ? sqYes : r == mrNo ? sqNo : sqCancel;
    };
    p.Error = [](QWidget*, const QString& text) { ErrorDialog(text); };
    p.Info = [](QWidget*, const QString& text) { InfoDialog(text); };
    p.Folder = [](QWidget*, const QString& title, const QString& start) {
        // Goes in as the start folder and comes back as the chosen one. The empty string returned
        // otherwise is what ChooseFolder takes as a sign to leave the task alone.
        QString dir = start;
        return BrowseDirectory(title, true, true, DocumentsDir, dir) ? dir : QString();
    };
    p.File = [](QWidget* owner, const QString& title, const QString& start, const QString& filter, bool save) {
        QFileDialog dialog(owner, title, start, filter);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Saving may name a file that does not exist yet; opening may not.
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        const QString ext = QFileInfo(filter.section(QLatin1Char('|'), 1, 1)).suffix();
        if (!ext.isEmpty() && ext != QLatin1String("*")) dialog.setDefaultSuffix(ext);
        // A file name is put into the dialog if the file exists, or when saving even if it does
        // not, so a proposed name shows up. A folder is only the place to start in.
        if (QFileInfo(start).isFile() || (save && !QFileInfo(start).isDir())) dialog.selectFile(start);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().constFirst();
    };
    p.Ftp = [](QWidget* owner, TFtpParams& par) { return ShowFtpDialog(par, false, 0, owner); };
    p.Mail = [](QWidget*, const QString& title, TMailData& data, TMailMode& mode) {
        return ShowMailDialog(nullptr, title, data, mode, SettingsFile);
    };
    p.Filter = [](QWidget*, const QString& title, const QString& desc, TTextFilter& filter) {
        return EditTextFilterCentered(title, desc, true, true, filter);
    };
    p.Log = [](QWidget* owner, int kind, bool withName, int& mode, QString& name) {
        return withName ? EditLogSettings(OwnerTopLeft(owner), static_cast<TLogKind>(kind), mode, name)
                        : EditLogMode(OwnerTopLeft(owner), static_cast<TLogKind>(kind), mode);
    };
    p.Text = [](QWidget* owner, const QString& title, const QString& hint, QString& text) {
        return EnterText(OwnerTopLeft(owner), title, hint, text);
    };
    p.Password = [](QWidget* owner, const QString& title, QString& pwd) {
        // The password the backup was encrypted with: asked once, and as
        // long or short as it was made.
        return EnterNewPassword(OwnerTopLeft(owner), title, pwd, false, false, 0);
    };
    p.Account = [](QWidget*, const QString& title, const QString& hint, TUserAccount& account) {
        // The prompt works on copies, so a cancelled one leaves the account untouched.
        QString user = account.Username;
        QString pwd = account.Password;
        if (!InputAccount(title, hint, user, pwd, true)) return false;
        account.Username = user;
        account.Password = pwd;
        return true;
    };
    p.Types = [](QWidget* owner, QString& types) {
        // Blanks around a type and empty parts between commas are removed: "tmp, bak,,log" is
        // offered as tmp, bak and log, and goes back as "tmp,bak,log" if accepted unchanged. On
        // cancel the caller's text stays as it was.
        QStringList list = types.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (QString& t : list) t = t.trimmed();
        QString chosen;
        // The types never compressed are the ones a backup keeps as they are:
        // the likeliest to be cleared away.
        if (!SelectFromList(OwnerTopLeft(owner), Tr("Types to be deleted"), Tr("Type"), QString(),
                            soEdit | soMulti | soNoConfirm, 2, TTextChange::tcNone,
                            ProgramSettings.CopySettings.NoCompress, list, chosen))
            return false;
        types = list.join(QLatin1Char(','));
        return true;
    };
    p.Confirm = [](const TConfirmCall& call, TFileTransferList& list) { return ConfirmFileList(call, list); };
    p.RunPassword = [](const QString& title, const QString& prompt) {
        QString pwd;
        // The optional keeps a cancelled prompt apart from an empty password that was confirmed.
        return AskPassword(QPoint(-1, -1), title, prompt, pwd) ? std::optional<QString>(pwd) : std::nullopt;
    };
    p.SessionAction = [](TSessionRequest request, QString& error) { return RequestSessionAction(request, error); };
    p.SecCopies = [](QWidget*, TAction action, const QString& title, TSecSettings& bak, TSecSettings& sync,
                     const QString& buJob) { return EditRestSecSettings(action, title, bak, sync, buJob); };
    p.YesNo = [](QWidget* owner, const QString& question) {
        return ShowMessageDialogAt(OwnerTopLeft(owner), question, mtConfirmation, {mbYes, mbNo}) == mrYes;
    };
    // An empty string means the scheduler can be used; otherwise it is the reason why not.
    p.SchedulerProblem = [] {
        QString reason;
        return ProgramTaskScheduler(reason) ? QString() : reason;
    };
    p.Schedule = [](QWidget* owner, TQxAction kind, const QString& taskFile) {
        return ScheduleTaskFile(owner, -1, kind, TaskFolder, taskFile);
    };
    return p;
}

// Sets the same callbacks as DefaultToolPrompts, so callers need not know which table they hold;
// one added there needs its refusal here. The values passed in for editing are left unchanged.
TToolPrompts RefusingToolPrompts()
{
    TToolPrompts p;
    p.SaveQuestion = [](QWidget*, const QString&) { return sqNo; };
    p.Error = [](QWidget*, const QString&) {};
    p.Info = [](QWidget*, const QString&) {};
    p.Folder = [](QWidget*, const QString&, const QString&) { return QString(); };
    p.File = [](QWidget*, const QString&, const QString&, const QString&, bool) { return QString(); };
    p.Ftp = [](QWidget*, TFtpParams&) { return false; };
    p.Mail = [](QWidget*, const QString&, TMailData&, TMailMode&) { return false; };
    p.Filter = [](QWidget*, const QString&, const QString&, TTextFilter&) { return false; };
    p.Log = [](QWidget*, int, bool, int&, QString&) { return false; };
    p.Text = [](QWidget*, const QString&, const QString&, QString&) { return false; };
    p.Password = [](QWidget*, const QString&, QString&) { return false; };
    p.Types = [](QWidget*, QString&) { return false; };
    p.Account = [](QWidget*, const QString&, const QString&, TUserAccount&) { return false; };
    p.Confirm = [](const TConfirmCall&, TFileTransferList&) { return false; };
    p.RunPassword = [](const QString&, const QString&) { return std::optional<QString>(); };
    p.SessionAction = [](TSessionRequest, QString& error) {
        error = Tr("not available");
        return TSessionReply::NotAvailable;
    };
    p.SecCopies = [](QWidget*, TAction, const QString&, TSecSettings&, TSecSettings&, const QString&) {
        return false;
    };
    p.YesNo = [](QWidget*, const QString&) { return false; };
    p.SchedulerProblem = [] { return Tr("not available"); };
    p.Schedule = [](QWidget*, TQxAction, const QString&) { return 2; };
    return p;
}

void FollowClosingCode(int closingCode, const TToolPrompts& prompts, const std::function<void()>& showLog)
{
    // Must come before the flag test: a negative number such as -1 has its high bits set and could
    // pass for a code with the log flag.
    if (closingCode < 0) return;
    if ((closingCode & mrShowLogFlag) != 0 && showLog) showLog();
    TSessionRequest request;
    // The flag is masked out so that a combined code still finds its action: mrStandby with
    // mrShowLogFlag shows the log, then asks for srSuspend. The log comes first because the action
    // may end the session.
    switch (closingCode & ~mrShowLogFlag) {
    case mrShutdown: request = srPowerOff; break;
    case mrLogOff: request = srLogOff; break;
    case mrStandby: request = srSuspend; break;
    case mrHibernate: request = srHibernate; break;
    default: return;
    }
    QString error;
    // A table without this callback is treated like a refusal, and the user is told below.
    const TSessionReply reply = prompts.SessionAction ? prompts.SessionAction(request, error)
                                                      : TSessionReply::NotAvailable;
    if (reply == TSessionReply::Done) return;
    prompts.Error(nullptr, Tr("The end action could not be carried out") + QStringLiteral(": ") +
                               (error.isEmpty() ? Tr("not available") : error));
}

// Blocks until the job is over, which is why the job may hold references to control and window,
// both locals here. It has to be called on the thread that owns the widgets, while the job itself
// runs on another.
TToolRunOutcome RunToolInProgressWindow(
    QWidget* owner, const QString& title, const QString& description, const QString& dest, bool pausable,
    const TToolPrompts& prompts,
    const std::function<TToolRunOutcome(TRunControl& control, TZeigFortschritt& window)>& job)
{
    TRunControl control;
    TZeigFortschritt window(owner);
    window.PasswordPrompt = [&prompts](const QString& caption, const QString& prompt, int) {
        return prompts.RunPassword(caption, prompt);
    };
    TProgressOptions options{poAction, poMinimize};
    if (pausable) options.Include(poPause);
    window.ShowWindow(&control, title, description, dest, options, 0, 0, false);
    window.UpdatePrompt(ssDir, QString(), dest, 0);

    TToolRunOutcome outcome;
    // Named so that it lives until the function returns; a temporary would be gone before the job
    // starts.
    const TMailSendingScope mailWindows;
    std::unique_ptr<QThread> worker(QThread::create([&] { outcome = job(control, window); }));
    worker->setObjectName(QStringLiteral("ToolRun"));
    // The job's questions are answered by this loop; the thread is never
    // waited for while it may still need them.
    QEventLoop loop;
    // Connected before the start so that a very short job is not missed. Queued, because a quit
    // called before exec() has no effect and the loop would then never end; as a posted event it
    // waits until the loop runs.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec();
    // The finished signal comes shortly before the thread has really ended. Waiting makes it sound
    // to read outcome without a lock and to destroy the QThread, which must not be running then.
    worker->wait();
    window.Terminate();
    return outcome;
}

}  // namespace corvasta
