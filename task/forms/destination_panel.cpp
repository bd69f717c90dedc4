/*
 * Edits where a task's backup goes, a folder or an FTP server, on the panel's own copy of the
 * task. ShowTask fills the controls from the editor's task, the handlers write what the user does
 * into task_ and emit Changed, and TakeTask hands the destination keys back. While code sets the
 * controls, filling_ is raised so that their signals are not taken for user input. The two radio
 * buttons, FtpBackup and the visible page must agree, so handlers that switch sides update the
 * task and then call ShowDestination.
 */
#include "task/forms/destination_panel.h"

#include "ui_destination_panel.h"

#include "foundation/date_format.h"
#include "foundation/destinations.h"
#include "foundation/forms/account_dialog.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/edit_hist_list_dialog.h"
#include "foundation/forms/history_combo.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/shell_dir_dialog.h"
#include "foundation/forms/window_utils.h"
#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/program_identity.h"
#include "platform/translation.h"
#include "services/forms/ftp_dialog.h"
#include "task/destination_rules.h"
#include "task/editor_rules.h"
#include "task/source_list.h"
#include "task/forms/placeholder_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QLineEdit>
#include <QStyle>

namespace corvasta {

namespace {

// Keeps the keys this panel edits, so a task followed from another page
// does not undo an edit here.
void CopyDestinationKeys(const TTaskSettings& from, TTaskSettings& to)
{
    to.FtpBackup = from.FtpBackup;
    to.Destination = from.Destination;
    to.FtpPar = from.FtpPar;
    to.UserAccount = from.UserAccount;
}

}  // namespace

TDestinationPanel::TDestinationPanel(QWidget* parent)
    : TTaskPage(parent), ui(std::make_unique<Ui::DestinationPanel>()), drives_(std::make_unique<TVolumeDriveQuery>())
{
    ui->setupUi(this);
    ui->BuZiel->SetMaxItems(50);
    ui->PhDirBtn->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    ui->btnDir->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ui->btnAccount->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    ui->btnVolume->setIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));
    ui->btnFtp->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    MarkRuntimeTexts(ui->laLastTime, {QStringLiteral("text")});
    MarkRuntimeTexts(ui->BuZiel, {QStringLiteral("toolTip")});
    ui->BuZiel->lineEdit()->installEventFilter(this);

    // Typing stores the text at once but leaves the tool tip as it was; choosing a list entry goes
    // through the next handler, which also rebuilds the tip.
    connect(ui->BuZiel, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (filling_) return;
        task_.Destination = text;
        MarkChanged();
    });
    connect(ui->BuZiel, &QComboBox::activated, this, [this] {
        if (filling_) return;
        task_.Destination = ui->BuZiel->currentText();
        ShowDestination();
        MarkChanged();
    });
    connect(ui->btnDir, &QToolButton::clicked, this, [this] { ChooseDirectory(); });
    connect(ui->btnVolume, &QToolButton::clicked, this, [this] { UseVolumeName(); });
    connect(ui->PhDirBtn, &QToolButton::clicked, this, [this] { InsertPlaceholder(); });
    connect(ui->btnAccount, &QToolButton::clicked, this, [this] { EditAccount(); });
    connect(ui->btnFtp, &QToolButton::clicked, this, [this] { EditFtp(); });
    // A choice turned on without a click (an arrow key, a screen reader's
    // toggle) switches the destination too, or the panel would show the
    // server chosen and save the folder.
    connect(ui->rbWin, &QRadioButton::toggled, this, [this](bool on) {
        // toggled fires for the button going off as well, so the side that was turned on does the
        // switch.
        if (on && !filling_) LocalChosen();
    });
    connect(ui->rbFtp, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !filling_) FtpChosen();
    });
    BuildEditMenu();
    ShowDestination();
}

// The destination box's own menu: the edits of its text, and its list of
// recent destinations edited or cleared.
void TDestinationPanel::BuildEditMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pmComboBox"));
    // The untranslated text stays with the action as "msgid", because the caption is translated
    // anew whenever the menu opens.
    const auto item = [this, menu](const char* name, const char* text, std::function<void()> action) {
        QAction* a = menu->addAction(Tr(text));
        a->setObjectName(QString::fromLatin1(name));
        a->setProperty("msgid", QString::fromUtf8(text));
        connect(a, &QAction::triggered, this, std::move(action));
        return a;
    };
    QLineEdit* edit = ui->BuZiel->lineEdit();
    QAction* cut = item("itmCut", N_("Cut selected text"), [edit] { edit->cut(); });
    QAction* copy = item("itmCopy", N_("Copy selected text"), [edit] { edit->copy(); });
    QAction* paste = item("itmPaste", N_("Paste from clipboard"), [edit] { edit->paste(); });
    QAction* del = item("itmDelete", N_("Delete selected text"), [edit] { edit->del(); });
    menu->addSeparator();
    item("itmEditItem", N_("Edit list ..."), [this] {
        // The dialog works on this copy, so cancelling leaves the history untouched.
        TStringEntries entries = ui->BuZiel->HistoryList().Entries();
        int index = 0;
        if (!EditHistList(ui->BuZiel->mapToGlobal(QPoint(0, ui->BuZiel->height())), QString(),
                          Tr("Recent used directories"), entries, true, false, index))
            return;
        QStringList list;
        for (const TStringEntry& e : entries) list << e.Text;
        // Read before the list is replaced and set again afterwards, so the destination survives
        // whatever AssignList does to the edit line. filling_ is not raised here: a text change on
        // the way reaches task_.Destination too, and the last call puts the old text back there.
        const QString text = ui->BuZiel->currentText();
        ui->BuZiel->AssignList(list);
        ui->BuZiel->setEditText(text);
    });
    QAction* clear = item("itmClearList", N_("Clear whole list"), [this] {
        if (!ConfirmDialog(Tr("Remove all items from list?"))) return;
        const QString text = ui->BuZiel->currentText();
        // The current destination stays as the single entry; with an empty box the list becomes
        // empty.
        ui->BuZiel->AssignList(text.isEmpty() ? QStringList() : QStringList{text});
        ui->BuZiel->setEditText(text);
    });
    menu->addSeparator();
    item("itmCancel", N_("Cancel"), [] {});
    connect(menu, &QMenu::aboutToShow, this, [this, menu, edit, cut, copy, paste, del, clear] {
        // In the language of the moment.
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) a->setText(Tr(a->property("msgid").toString().toUtf8().constData()));
        // Clipboard, selection and history can change between two openings, so the enabled states
        // are worked out each time the menu is about to show.
        const TEditMenuState s = EditMenuState(!QGuiApplication::clipboard()->text().isEmpty(), edit->hasSelectedText(),
                                               ui->BuZiel->HistoryList().Count());
        paste->setEnabled(s.Paste);
        cut->setEnabled(s.CutCopyDelete);
        copy->setEnabled(s.CutCopyDelete);
        del->setEnabled(s.CutCopyDelete);
        clear->setEnabled(s.ClearList);
    });
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this,
            [edit, menu](QPoint at) { menu->popup(edit->mapToGlobal(at)); });
}

TDestinationPanel::~TDestinationPanel() = default;

QString TDestinationPanel::Title() const
{
    return Tr("Destination");
}

THistoryCombo* TDestinationPanel::History() const
{
    return ui->BuZiel;
}

void TDestinationPanel::ShowTask(const TTaskSettings& task, const TTaskEditContext& context)
{
    (void)context;
    // Raised until all controls are filled. Otherwise setting the text would count as an edit and
    // emit Changed for a task that was merely shown.
    filling_ = true;
    // received_ stays as the task came in, and TakeTask compares against it to see whether a
    // switch here changed the buffer size.
    task_ = received_ = task;
    ui->BuZiel->setEditText(task.Destination);
    ui->edtFtp->setText(GetFtpUrl(task.FtpPar));
    (task.FtpBackup ? ui->rbFtp : ui->rbWin)->setChecked(true);
    caret_ = 0;
    ShowDestination();
    ShowLastBackup();
    filling_ = false;
}

void TDestinationPanel::TakeTask(TTaskSettings& task) const
{
    CopyDestinationKeys(task_, task);
    // The buffer size belongs to the options page; a switch here changes it
    // only where it was left at its default.
    if (task_.BufferSize != received_.BufferSize) task.BufferSize = task_.BufferSize;
}

// Takes over the other pages' edits but keeps the destination keys edited here, so the destination
// controls need no refill. Both copies then hold the incoming buffer size; one changed by an
// earlier switch must have been fetched with TakeTask before this call, or it is lost.
void TDestinationPanel::Follow(const TTaskSettings& task)
{
    TTaskSettings followed = task;
    CopyDestinationKeys(task_, followed);
    task_ = followed;
    received_ = task;
    ShowLastBackup();
}

void TDestinationPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // The tool tip is built from translated pieces and has to be put together again in the new
        // language.
        ShowDestination();
    }
    TTaskPage::changeEvent(event);
}

void TDestinationPanel::keyPressEvent(QKeyEvent* event)
{
    // Shown on its own, the panel closes as a dialog does.
    if (isWindow() && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TTaskPage::keyPressEvent(event);
}

// Records the caret for InsertPlaceholder and passes the events on. Entering the box resets it to
// 0, a released key stores the position, and leaving the box reads the position if no key has
// stored one, as after a mouse click.
bool TDestinationPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->BuZiel->lineEdit()) {
        const QLineEdit* edit = ui->BuZiel->lineEdit();
        switch (event->type()) {
        case QEvent::FocusIn: caret_ = 0; break;
        case QEvent::KeyRelease: caret_ = edit->cursorPosition(); break;
        case QEvent::FocusOut:
            if (caret_ == 0) caret_ = edit->cursorPosition();
            break;
        default: break;
        }
    }
    return TTaskPage::eventFilter(watched, event);
}

void TDestinationPanel::MarkChanged()
{
    if (!filling_) emit Changed();
}

void TDestinationPanel::ShowDestination()
{
    ui->pcDest->setCurrentWidget(task_.FtpBackup ? ui->tsFtp : ui->tsWin);
    // The tool tip belongs to the folder box, which is hidden now, so it is left as it is.
    if (task_.FtpBackup) return;
    QString hint;
    const QString dest = task_.Destination;
    // An empty destination gives an empty hint, which clears the tip of the previous one.
    if (!dest.isEmpty()) {
        QString label, rest;
        if (SplitVolumePath(dest, label, rest) && !label.isEmpty())
            hint = Tr("Destination volume: ") + label + QLatin1Char('\n');
        hint += DestinationStatusText(dest);
    }
    ui->BuZiel->setToolTip(hint);
}

void TDestinationPanel::ShowLastBackup()
{
    ui->laLastTime->setText(task_.LastBackup == 0 ? QString() : DateTimeToStr(task_.LastBackup));
}

void TDestinationPanel::ChooseDirectory()
{
    // The user's documents folder serves as the fallback start and is also handed to the browse
    // dialog.
    const QString documents = GetDocumentsDir();
    QString start = StripPlaceholderDirs(ui->BuZiel->currentText());
    QString label;
    QString dir;
    QString labelRoot;
    switch (CheckVolumePath(start, label, true)) {
    case 2: dir = documents; break;
    // Remembers the root of the volume the path was named by, then looks for an existing folder
    // like a plain path. In the other cases labelRoot stays empty and the chosen folder is kept as
    // a plain path.
    case 1: labelRoot = GetPathRoot(start); [[fallthrough]];
    default: dir = FindExistingDir(start, documents);
    }
    if (!BrowseDirectory(Tr("Select destination directory"), true, false, documents, dir)) return;
    // Destinations are kept without a trailing "/", as the task checks make them.
    dir = ExcludeTrailingPathDelimiter(dir);
    // Taking the trailing delimiter off the root folder can leave nothing, and an empty text would
    // mean no destination.
    if (dir.isEmpty()) dir = QStringLiteral("/");
    // A destination named by its volume stays so while it is on that volume.
    if (!labelRoot.isEmpty() && GetPathRoot(dir) == labelRoot) dir = SetPathVolume(dir, label);
    ui->BuZiel->AddItem(dir);
    // The text handler is held off here; the task is set by hand below, so Changed is emitted
    // once, after folder and FtpBackup fit together.
    filling_ = true;
    ui->BuZiel->setEditText(dir);
    filling_ = false;
    task_.Destination = dir;
    // Must come before the button is set: LocalChosen then finds the folder already chosen and
    // returns without switching again.
    task_.FtpBackup = false;
    ui->rbWin->setChecked(true);
    ShowDestination();
    MarkChanged();
}

void TDestinationPanel::UseVolumeName()
{
    const QString path = MakeVolumePath(ui->BuZiel->currentText());
    // The text handler stores the new path in the task. An empty result means there is nothing to
    // put in, and the typed text stays.
    if (!path.isEmpty()) ui->BuZiel->setEditText(path);
    ShowDestination();
    MarkChanged();
}

void TDestinationPanel::InsertPlaceholder()
{
    const QString placeholder = SelectPlaceHolder(BottomLeftPos(ui->PhDirBtn), ptTime);
    QLineEdit* edit = ui->BuZiel->lineEdit();
    if (placeholder.isEmpty()) {
        edit->setFocus();
        return;
    }
    if (placeholder.compare(QLatin1String("%volume%"), Qt::CaseInsensitive) == 0 &&
        GetCommonSourceVolume(task_.Sources).isEmpty()) {
        ErrorDialog(Tr("Placeholder for volume name is only available for source directories on same drive!"));
        return;
    }
    // insert would replace selected text, so the selection is dropped first and the placeholder is
    // purely added.
    edit->deselect();
    // 0 stands for no known caret and appends. In "/backup", caret 3 gives "/ba%volume%ckup",
    // while caret 0 inserts at 7, the end. The insert passes through the text handler, which
    // stores the destination and reports the change.
    edit->setCursorPosition(caret_ != 0 ? caret_ : static_cast<int>(edit->text().size()));
    edit->insert(placeholder);
    caret_ = 0;
    edit->setFocus();
}

void TDestinationPanel::EditAccount()
{
    // Edited as copies, so a cancelled dialog leaves the task's account alone.
    QString user = task_.UserAccount.Username;
    QString password = task_.UserAccount.Password;
    if (!InputAccount(Tr("Data backup"), Tr("User account for connection to") + QLatin1Char('\n') + task_.Destination,
                      user, password, false))
        return;
    task_.UserAccount.Init(user, password);
    MarkChanged();
}

void TDestinationPanel::EditFtp()
{
    TFtpParams par = task_.FtpPar;
    if (!ShowFtpDialog(par, true, 0, this)) return;
    task_.FtpPar = par;
    // Switched before the button is set. The button fires FtpChosen, which returns when FtpBackup
    // is already on; in the other order it would open the server dialog a second time.
    SwitchDestination(task_, true);
    ui->edtFtp->setText(GetFtpUrl(par));
    ui->rbFtp->setChecked(true);
    ShowDestination();
    MarkChanged();
}

void TDestinationPanel::LocalChosen()
{
    // Also reached when code sets the button, after a browse or a cancelled server dialog; the
    // folder is already the destination then and no change is reported.
    if (!task_.FtpBackup) return;
    SwitchDestination(task_, false);
    ShowDestination();
    MarkChanged();
}

void TDestinationPanel::FtpChosen()
{
    if (task_.FtpBackup) return;
    // The server's settings are shown for a check before they become the
    // destination; cancelled, the folder stays the destination.
    TFtpParams par = task_.FtpPar;
    if (!ShowFtpDialog(par, true, 0, this)) {
        // Fires LocalChosen, which finds FtpBackup still off and does nothing, so cancelling emits
        // no Changed.
        ui->rbWin->setChecked(true);
        return;
    }
    task_.FtpPar = par;
    ui->edtFtp->setText(GetFtpUrl(par));
    SwitchDestination(task_, true);
    ShowDestination();
    MarkChanged();
}

}  // namespace corvasta
