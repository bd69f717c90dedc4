/*
 * Builds the main menu and the utilities menu of the main window and carries out their commands.
 * The constructor fills empty callbacks of the host with defaults, then Build creates the items
 * without text, adds language and utility entries, and has Retranslate give the captions by object
 * name. From then on a click runs a method of TMainMenus, which takes the selected task from the
 * window state the host points to, asks or reports in a dialog, and passes the work to helper
 * functions. Opening the preferences, help or utilities menu first refreshes what can be used at
 * that moment, and a language change event on the application renews the captions.
 */
#include "app/forms/main_menus.h"

#include "app/forms/app_list_dialog.h"
#include "app/forms/app_menu.h"
#include "app/forms/main_window_start.h"
#include "app/forms/select_date_dialog.h"
#include "app/forms/update_windows.h"
#include "app/old_logs.h"
#include "app/update_check.h"
#include "app/update_service.h"
#include "app/program_settings.h"
#include "app/settings_rules.h"
#include "foundation/display_texts.h"
#include "foundation/exceptions.h"
#include "foundation/unicode_ini_file.h"
#include "foundation/forms/printer_list.h"
#include "foundation/forms/language_menu.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/show_text_dialog.h"
#include "foundation/lock_file.h"
#include "foundation/log_names.h"
#include "foundation/printer_settings.h"
#include "foundation/program_identity.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/translation_setup.h"
#include "platform/translation.h"
#include "run/forms/log_viewer.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QWidget>

namespace corvasta {

namespace {

// Build reads the utility programs from this section and EditUtilities writes them back to it.
// Both must use the same name, and a changed name would leave the stored list unread.
const QString UtilitiesSection = QStringLiteral("Utilities");

// The items' captions by object name, so that a language switch can give
// every item its text again.
struct TItemText {
    // The object name given in Item or Sub. An entry whose name matches nothing in either menu has
    // no effect.
    const char* Name;
    // The untranslated text. N_ only marks it for the translators; Tr looks it up in Retranslate,
    // so the table itself does not depend on the language in use when it is initialised.
    const char* Text;
};
// An item made by Item or Sub starts without text, so a new one needs an entry here or it stays
// blank. The exception is pmiHelpContext, whose caption depends on the page in front and is set
// separately in Retranslate and SetHelpTopic.
const TItemText ItemTexts[] = {
    {"pmiDelete", N_("Delete task files ...")},
    {"pmiLogs", N_("Logs")},
    {"pmiCurrentLog", N_("Selected task")},
    {"pmiShowCurrentLog", N_("Show log ...")},
    {"pmiDelCurrentLog", N_("Delete log ...")},
    {"pmiSelectLog", N_("Show other log ...")},
    {"pmiErrorLog", N_("Show error log ...")},
    {"pmiDeleteLogs", N_("Delete old log files ...")},
    {"pmiFtpLog", N_("FTP communication log")},
    {"pmiShowFtpLog", N_("Show ...")},
    {"pmiDelFtpLog", N_("Delete ...")},
    {"pmiSmtpLog", N_("Mail delivery log")},
    {"pmiShowMailLog", N_("Show ...")},
    {"pmiDelMailLog", N_("Delete ...")},
    {"pmiPrefs", N_("Preferences")},
    {"pmiView", N_("View ...")},
    {"pmiStart", N_("Program start ...")},
    {"pmiShutdown", N_("Shutdown ...")},
    {"pmiCopyOptions", N_("Copy options ...")},
    {"pmiSecCopies", N_("Security copies ...")},
    {"pmiLog", N_("Log file ...")},
    {"pmiPrinter", N_("Printer ...")},
    {"pmiDirectories", N_("Directories ...")},
    {"pmiOther", N_("Other ...")},
    {"pmiUtilities", N_("Utility programs ...")},
    {"pmiLanguage", N_("Language")},
    {"pmiHelp", N_("Help")},
    {"pmiHelpOverview", N_("Overview")},
    {"pmiLicense", N_("License")},
    {"pmiVersion", N_("Version")},
    {"pmiChangelog", N_("Changelog")},
    {"pmiRefs", N_("References")},
    {"pmiCheckUpdate", N_("Check for update ...")},
    {"pmiHomepage", N_("Homepage")},
    {"pmiDownload", N_("Download")},
    {"pmiUtilsHeading", N_("Utilities")},
    {"pmiSched", N_("Configure backup schedules")},
    {"pmiExtRestore", N_("External Restore program")},
    {"pmiRestoreSingleFiles", N_("Restore files")},
    {"pmiRestoreFromZip", N_("Restore from zip archive")},
    {"pmiDrelmor", N_("Start Backup under different account")},
    {"pmiQuillsave", N_("Thunderbird mail backup")},
    {"pmiTarnwick", N_("Real time backup monitoring")},
};

// Default for the host's SelectTaskFiles. It returns the chosen paths, or an empty list on cancel,
// which DeleteTaskFiles takes as the end of the command.
QStringList DefaultSelectTaskFiles(QWidget* parent, const QString& folder, const QString& filter, int type)
{
    QFileDialog dialog(parent, Tr("Delete selected tasks"), folder);
    dialog.setObjectName(QStringLiteral("DeleteTasksDialog"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // A chosen symbolic link keeps its own path instead of that of its target. This matters
    // because the returned names are used for deleting.
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    // Hidden files are added to what the dialog lists already; setting QDir::Hidden alone would
    // drop the other filter flags.
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.setLabelText(QFileDialog::Accept, Tr("Select"));
    // "name|mask|name|mask" as the dialog wants it: "name (mask)".
    QStringList filters;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Takes the parts in pairs: "Tasks|*.buj|All|*.*" gives "Tasks (*.buj)" and "All (*)". The
    // mask "*.*" becomes "*" because it would otherwise match only names with a dot. A last name
    // without a mask is left out, as i + 1 is then past the end.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + (parts[i + 1] == QLatin1String("*.*") ? QStringLiteral("*")
                                                                                             : parts[i + 1]) +
                       QLatin1Char(')');
    dialog.setNameFilters(filters);
    // The type counts from 1, the list from 0: type 2 selects filters[1]. A type outside the list
    // leaves the dialog's own preselection.
    if (type >= 1 && type <= filters.size()) dialog.selectNameFilter(filters[type - 1]);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

}  // namespace

void ShowVersionBox()
{
    // The box says the version; its caption only names the program.
    InfoDialogCaption(ProgramNameText(false), VersionInfoText());
}

QString VersionInfoText()
{
    // The version text names itself ("Version 6.0.0"), in as many parts as
    // the main window and the program's own version say it.
    return ProgramVersionInfo.InternalName + BitnessText() + QStringLiteral(" (") +
           GetVersionText(3, QStringLiteral("0.0.0")) + QLatin1Char(')');
}

// The host's State is used without a null check by the commands about the selected task, so it
// must be set and must outlive this object. The other members may be empty: some get a default
// here, the rest are tested where they are called.
TMainMenus::TMainMenus(TMainMenuHost host, QObject* parent) : QObject(parent), host_(std::move(host))
{
    if (host_.ProgramFolder.isEmpty()) host_.ProgramFolder = ProgramFolder();
    // The default callbacks capture this and read host_.Window when they are called, not now. They
    // are stored in host_ itself, so they live no longer than the object they point to.
    if (!host_.SelectTaskFiles)
        host_.SelectTaskFiles = [this](const QString& folder, const QString& filter, int type) {
            return DefaultSelectTaskFiles(host_.Window, folder, filter, type);
        };
    if (!host_.SelectLogFile)
        host_.SelectLogFile = [this](QString& name) {
            // The folder of the last choice while it is there, else the log folder.
            QString folder = name.isEmpty() ? QString() : QFileInfo(name).absolutePath();
            if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = GetLogDir();
            return SelectLogFileDialog(host_.Window, folder, Tr("Load log"), name);
        };
    if (!host_.OpenUrl) host_.OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (!host_.CheckForUpdate) host_.CheckForUpdate = [this] { return CheckForUpdatesNow(host_.Window); };
    // Build comes after the defaults, because its items call CheckForUpdate without testing it and
    // the language menu needs the program folder. The event filter comes after Build, because
    // Retranslate uses both menus.
    Build();
    qApp->installEventFilter(this);
}

TMainMenus::~TMainMenus()
{
    // qApp is null when the application object is already gone, and then there is no filter left
    // to remove.
    if (qApp) qApp->removeEventFilter(this);
    // The language and utility items go before the menus they sit in.
    languages_.reset();
    appMenu_.reset();
}

// Adds an item that can later be found by its name; the text follows in Retranslate. An empty
// function makes an item without a command, as for the heading of the utilities menu. The
// connection has this as its context, so it ends with this object.
QAction* TMainMenus::Item(QMenu* menu, const char* name, std::function<void()> run)
{
    QAction* action = menu->addAction(QString());
    action->setObjectName(QString::fromLatin1(name));
    if (run) connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return action;
}

QMenu* TMainMenus::Sub(QMenu* menu, const char* name)
{
    QMenu* sub = menu->addMenu(QString());
    sub->setObjectName(QString::fromLatin1(name));
    // The menu and the action that stands for it in the parent menu get the same name.
    // ShowAvailableItems needs the action's name to hide the whole submenu, and Retranslate finds
    // the menu by its own.
    sub->menuAction()->setObjectName(QString::fromLatin1(name));
    return sub;
}

// Creates both menus once. The order at the end counts: items are looked up by name, so
// ShowAvailableItems and Retranslate can run only when the items exist.
void TMainMenus::Build()
{
    main_ = std::make_unique<QMenu>();
    main_->setObjectName(QStringLiteral("pmMain"));
    QMenu* m = main_.get();
    Item(m, "pmiDelete", [this] { DeleteTaskFiles(); });

    QMenu* logs = Sub(m, "pmiLogs");
    QMenu* current = Sub(logs, "pmiCurrentLog");
    Item(current, "pmiShowCurrentLog", [this] { ShowCurrentLog(); });
    Item(current, "pmiDelCurrentLog", [this] { DeleteCurrentLog(); });
    Item(logs, "pmiSelectLog", [this] { SelectLog(); });
    Item(logs, "pmiErrorLog", [this] { ShowProtocolLog(TProtocolLogKind::plError); });
    Item(logs, "pmiDeleteLogs", [this] { DeleteOldLogFiles(); });
    QMenu* ftp = Sub(logs, "pmiFtpLog");
    Item(ftp, "pmiShowFtpLog", [this] { ShowProtocolLog(TProtocolLogKind::plFtp); });
    Item(ftp, "pmiDelFtpLog", [this] { DeleteProtocolLog(TProtocolLogKind::plFtp); });
    QMenu* mail = Sub(logs, "pmiSmtpLog");
    Item(mail, "pmiShowMailLog", [this] { ShowProtocolLog(TProtocolLogKind::plMail); });
    Item(mail, "pmiDelMailLog", [this] { DeleteProtocolLog(TProtocolLogKind::plMail); });

    QMenu* prefs = Sub(m, "pmiPrefs");
    // The position in this array is the page number passed to EditSettings: pmiView opens page 0,
    // pmiPrinter page 6, pmiOther page 8. Moving or inserting a name changes the page the later
    // ones open. pmiUtilities is added apart from them, since it opens its own list editor.
    const char* pages[] = {"pmiView", "pmiStart",   "pmiShutdown",    "pmiCopyOptions", "pmiSecCopies",
                           "pmiLog",  "pmiPrinter", "pmiDirectories", "pmiOther"};
    for (int i = 0; i < static_cast<int>(std::size(pages)); ++i)
        Item(prefs, pages[i], [this, i] {
            if (host_.EditSettings) host_.EditSettings(i);
        });
    Item(prefs, "pmiUtilities", [this] { EditUtilities(); });
    // Its printer item says why it cannot act.
    prefs->setToolTipsVisible(true);
    // ShowAvailableItems refreshes both menus each time, whichever of the three connected menus is
    // about to open.
    connect(prefs, &QMenu::aboutToShow, this, [this] { ShowAvailableItems(); });

    QMenu* language = Sub(m, "pmiLanguage");
    languages_ = std::make_unique<TLanguageMenu>(host_.ProgramFolder, QStringLiteral("Language.cfg"));
    languages_->OnLanguageItemClick = [this](const TLangCodeString& code) { SetLanguage(code); };
    languages_->LoadLanguageNames(CurrentLangCode);
    languages_->SetMenu(language);

    QMenu* help = Sub(m, "pmiHelp");
    Item(help, "pmiHelpOverview", [this] { ShowHelp(QString::fromLatin1(HelpContentsTopic)); });
    // F1 opens the manual where it tells of the page in front.
    Item(help, "pmiHelpContext", [this] { ShowHelp(HelpTopicFile(helpTopic_)); })
        ->setShortcuts({QKeySequence(Qt::Key_F1), QKeySequence(Qt::Key_F2)});
    Item(help, "pmiLicense", [this] { ShowHelp(QString::fromLatin1(LicenseTopic)); });
    Item(help, "pmiVersion", [this] { ShowVersion(); });
    Item(help, "pmiChangelog", [this] { ShowChangelog(); });
    Item(help, "pmiRefs", [] {
        InfoDialogCaption(ProgramNameText(true),
                          Tr("This program is built with Qt, zlib, PCRE2, OpenSSL and GNU gettext."));
    });
    help->addSeparator();
    Item(help, "pmiCheckUpdate", [this] {
        // The program ends only after the check has returned true, which says that the installer
        // was started. With no update, or without an EndProgram callback, it goes on running.
        if (host_.CheckForUpdate() && host_.EndProgram) host_.EndProgram();
    });
    help->addSeparator();
    Item(help, "pmiHomepage", [this] { OpenWebPage(false); });
    Item(help, "pmiDownload", [this] { OpenWebPage(true); });
    // The keys work while the menu is closed, as long as the window has them.
    if (host_.Window)
        host_.Window->addAction(help->findChild<QAction*>(QStringLiteral("pmiHelpContext")));
    connect(help, &QMenu::aboutToShow, this, [this] { ShowAvailableItems(); });

    utils_ = std::make_unique<QMenu>();
    utils_->setObjectName(QStringLiteral("pmUtils"));
    QMenu* u = utils_.get();
    // The heading has no command and is disabled. UtilitiesOffered knows it by its name and does
    // not count it.
    Item(u, "pmiUtilsHeading", {})->setEnabled(false);
    Item(u, "pmiSched", [this] { StartProgram(CompanionFileName(TCompanion::cpSchedules), {}); });
    QMenu* restore = Sub(u, "pmiExtRestore");
    // The task file is read at the click, so the arguments follow the task selected then and what
    // its file says at that time. Without an FtpBackup entry the task counts as one without FTP,
    // and a missing destination is passed as an empty string.
    Item(restore, "pmiRestoreSingleFiles", [this] {
        // A task that writes to an FTP server leaves the restore program to ask.
        const TMemIniFile ini(ExpandTaskName(host_.State->CurrentTask, QStringLiteral("buj")));
        const bool ftp = ini.ReadBool(QStringLiteral("Global"), QStringLiteral("FtpBackup"), false);
        StartProgram(CompanionFileName(TCompanion::cpRestore),
                     RestoreFilesArguments(ini.ReadString(QStringLiteral("Global"), QStringLiteral("Destination"),
                                                          QString()),
                                           ftp));
    });
    Item(restore, "pmiRestoreFromZip", [this] {
        StartProgram(CompanionFileName(TCompanion::cpRestore),
                     RestoreFromZipArguments(ExpandTaskName(host_.State->CurrentTask, QStringLiteral("buj"))));
    });
    Item(u, "pmiDrelmor", [this] { StartProgram(CompanionFileName(TCompanion::cpOtherAccount), {}); });
    Item(u, "pmiQuillsave", [this] { StartProgram(CompanionFileName(TCompanion::cpMailBackup), {}); });
    Item(u, "pmiTarnwick", [this] { StartProgram(CompanionFileName(TCompanion::cpMonitor), {}); });

    // The list is loaded before TAppMenu is created with it, so the user's programs are there when
    // SetMenu adds them. Without a settings file the list stays as constructed.
    if (!SettingsFile.isEmpty()) utilities_.LoadFromIni(SettingsFile, UtilitiesSection);
    connect(u, &QMenu::aboutToShow, this, [this] { ShowAvailableItems(); });
    ShowAvailableItems();
    appMenu_ = std::make_unique<TAppMenu>(utilities_, [this](const QString& path) { StartProgram(path, {}); });
    appMenu_->SetMenu(u);

    Retranslate();
}

// Needs both menus, so it must not be called before Build has created them.
void TMainMenus::ShowAvailableItems()
{
    // Searches both menus including their submenus and sets every action of that name. Hiding
    // pmiExtRestore therefore takes its two restore items out of reach too, as it is the action
    // that opens their submenu.
    const auto show = [this](const char* name, bool visible) {
        for (QMenu* menu : {main_.get(), utils_.get()})
            for (QAction* action : menu->findChildren<QAction*>(QString::fromLatin1(name))) action->setVisible(visible);
    };
    const QString& folder = host_.ProgramFolder;
    show("pmiSched", CompanionInstalled(TCompanion::cpSchedules, folder));
    show("pmiExtRestore", CompanionInstalled(TCompanion::cpRestore, folder));
    show("pmiDrelmor", CompanionInstalled(TCompanion::cpOtherAccount, folder));
    show("pmiQuillsave", CompanionInstalled(TCompanion::cpMailBackup, folder));
    show("pmiTarnwick", CompanionInstalled(TCompanion::cpMonitor, folder));
    // Read again each time: the settings may have got an update source since.
    const bool source = !DownloadPage().isEmpty();
    // All three depend on the same download page: the home page is derived from it in
    // ProgramWebPage.
    for (const char* name : {"pmiCheckUpdate", "pmiHomepage", "pmiDownload"}) show(name, source);
    // Printers come and go (a print server, a printer plugged in): asked
    // each time the menu opens.
    if (auto* printer = main_->findChild<QAction*>(QStringLiteral("pmiPrinter"))) {
        const QStringList printers = SystemPrinterNames();
        printer->setEnabled(PrinterCommandEnabled(printers, ProgramSettings.PrinterSettings.PrtName));
        // The empty text takes back the message when a printer has turned up since the last call.
        printer->setToolTip(printers.isEmpty() ? Tr("No printers available on this system!") : QString());
    }
}

// Runs at the end of Build and again on each language change. The user's own utility programs are
// not in the table, so their captions are left alone.
void TMainMenus::Retranslate()
{
    for (const TItemText& item : ItemTexts) {
        const QString name = QString::fromLatin1(item.Name);
        // An action and a submenu can share a name, so the actions are set first and then the
        // title of a submenu with that name, if there is one.
        for (QMenu* menu : {main_.get(), utils_.get()})
            for (QAction* action : menu->findChildren<QAction*>(name)) action->setText(Tr(item.Text));
        for (QMenu* menu : {main_.get(), utils_.get()})
            if (auto* sub = menu->findChild<QMenu*>(name)) sub->setTitle(Tr(item.Text));
    }
    // Its title shows where the menu is a submenu (the notification area's).
    utils_->setTitle(Tr("Utilities"));
    // Until SetHelpTopic has been called, the caption of the backup page stands in. A caption set
    // there is shown as it was passed, without Tr, so the caller has to pass it again in the new
    // language after a switch.
    if (auto* context = main_->findChild<QAction*>(QStringLiteral("pmiHelpContext")))
        context->setText(helpCaption_.isEmpty() ? MainPageHeading(TMainPage::mpBackup).HelpCaption : helpCaption_);
}

bool TMainMenus::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application object sees the events of its other objects as well. The test
    // for qApp keeps the captions from being renewed once more for each widget that gets the same
    // event. The event itself is passed on, not swallowed.
    if (watched == qApp && event->type() == QEvent::LanguageChange) Retranslate();
    return QObject::eventFilter(watched, event);
}

// Caption and topic are kept as well as shown: Retranslate needs the caption again, and the help
// item reads the topic when it runs.
void TMainMenus::SetHelpTopic(const QString& caption, int topic)
{
    helpCaption_ = caption;
    helpTopic_ = topic;
    if (auto* context = main_->findChild<QAction*>(QStringLiteral("pmiHelpContext"))) context->setText(caption);
}

QPoint TMainMenus::BoxPos() const
{
    return host_.BoxPos ? host_.BoxPos() : CenterPos;
}

// Used for the companion programs and for the user's utility programs. The name is resolved
// against the program folder first; a result that is missing or is a folder ends in a message with
// the name as it was given.
void TMainMenus::StartProgram(const QString& name, const QStringList& arguments)
{
    const QString file = ProgramFileFor(name, host_.ProgramFolder);
    const QFileInfo info(file);
    if (!info.isFile()) {
        ErrorDialogAt(BoxPos(), ProgramNotFoundText(name));
        return;
    }
    // Linux has no "open" verb for programs: a program is started, anything
    // else goes to the desktop's opener.
    if (info.isExecutable()) {
        // The started program is detached and goes on when this one ends. The empty last argument
        // lets it inherit the current working directory. The return value tells only whether it
        // started, not how it ended.
        if (!QProcess::startDetached(file, arguments, QString()))
            ErrorDialogAt(BoxPos(), SafeFormat(Tr("Cannot open \"%s\""), file));
        return;
    }
    // The arguments are not used on this path, since the opener gets nothing but the file's
    // address.
    if (!host_.OpenUrl(QUrl::fromLocalFile(file))) ErrorDialogAt(BoxPos(), SafeFormat(Tr("Cannot open \"%s\""), file));
}

// Worked out anew at each call from the selected task, so it follows the selection. The result can
// be empty, which DeleteCurrentLog tests before it asks anything.
QString TMainMenus::CurrentLogFile() const
{
    return GetBackupTaskLogFile(ExpandTaskName(host_.State->CurrentTask, QStringLiteral("buj")));
}

void TMainMenus::ShowCurrentLog()
{
    ShowLogFileInWindow(CurrentLogFile(), false);
}

void TMainMenus::DeleteCurrentLog()
{
    const QString file = CurrentLogFile();
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        ErrorDialogAt(BoxPos(), Tr("No log available!"));
        return;
    }
    if (!ConfirmDialogAt(BoxPos(), DeleteLogQuestion(file, QFileInfo(file).fileName()))) return;
    QFile f(file);
    // The QFile object is kept for its errorString, which gives the reason when the removal fails.
    if (!f.remove()) ErrorDialogAt(BoxPos(), f.errorString());
}

void TMainMenus::SelectLog()
{
    // Starts empty, so the default selection opens in the log folder. The callback puts the choice
    // into it and returns false on cancel.
    QString name;
    if (host_.SelectLogFile(name)) ShowLogFileInWindow(name, false);
}

// A log that does not exist yet is reported as information, not as an error. Otherwise the viewer
// gets the printer settings as they are stored now, and the shared viewer is released after use.
void TMainMenus::ShowProtocolLog(TProtocolLogKind log)
{
    const QString file = ProtocolLogFile(log, GetLogDir());
    if (!QFileInfo(file).isFile()) {
        InfoDialogAt(BoxPos(), ProtocolLogMissingText(log, file));
        return;
    }
    TShowTextRequest request = LogViewRequest(file, true, true,
                                              LoadPrinterSettings(SettingsFile, QStringLiteral("Printer")));
    request.Title = ProgramNameText(true);
    ShowTextFile(request);
    FreeSharedTextViewer();
}

void TMainMenus::DeleteProtocolLog(TProtocolLogKind log)
{
    const QString file = ProtocolLogFile(log, GetLogDir());
    if (!QFileInfo(file).isFile()) {
        InfoDialogAt(BoxPos(), ProtocolLogMissingText(log, file));
        return;
    }
    if (!ConfirmDialog(DeleteProtocolLogQuestion(log))) return;
    QFile f(file);
    if (!f.remove()) ErrorDialog(f.errorString());
}

void TMainMenus::DeleteOldLogFiles()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The dialog starts with the values from the log settings and changes the selection in place.
    // Cancelling leaves the settings and the log files untouched.
    TDateSelection selection = OnDemandLogSelection(ProgramSettings.LogSettings.LogDelSettings, now);
    if (!SelectDate(BoxPos(), Tr("Delete log files older than"), selection)) return;
    // The time is taken again because the dialog may have been open for a while. The age of the
    // logs is then measured from the confirmation, not from the opening of the dialog.
    const TOldLogsResult result = DeleteOldLogs(GetLogDir(), selection, QDateTime::currentDateTime());
    // What could not be deleted is told too: a count alone would hide it.
    QString text = OldLogsSummary(result);
    if (!result.Ok()) {
        QStringList problems = result.Failed;
        // An error of the folder itself goes above the single files. With one such error and two
        // files that failed, three lines follow the summary.
        if (!result.FolderError.isEmpty()) problems.prepend(result.FolderError);
        text += QStringLiteral("\r\n") + problems.join(QStringLiteral("\r\n"));
        ErrorDialogAt(BoxPos(), text);
        return;
    }
    InfoDialogAt(BoxPos(), text);
}

// Deletes the chosen task files one by one, each after its own question. The lock is tested once
// at the start, before any file is chosen.
void TMainMenus::DeleteTaskFiles()
{
    // Where every run keeps its lock, also when /ini: put the settings file
    // elsewhere.
    if (!SettingsDir.isEmpty() && LockFileExists(SettingsDir)) {
        ErrorDialog(Tr("A backup is currently running.\r\nDeleting a task is not possible!"));
        return;
    }
    TMainWindowState& state = *host_.State;
    QString folder = QFileInfo(ExpandTaskName(state.CurrentTask, QStringLiteral("buj"))).absolutePath();
    // Without a selected task, or when its folder is no longer there, the choice starts in the
    // general task folder.
    if (state.CurrentTask.isEmpty() || !QFileInfo(folder).isDir()) folder = TaskFolder;
    const TMainPage page = host_.CurrentPage ? host_.CurrentPage() : TMainPage::mpBackup;
    const QStringList selected = host_.SelectTaskFiles(folder, DeletionFilter(), DeletionFileType(page, -1));
    if (selected.isEmpty()) return;

    // The plan for the whole choice is made before the first deletion. Files that are to be kept
    // are reported together, and the remaining ones are still offered.
    const TTaskDeletionPlan plan = PlanTaskDeletion(selected, state);
    if (!plan.KeptText.isEmpty()) ErrorDialog(plan.KeptText);
    for (const TTaskDeletion& item : plan.Files) {
        // A refusal skips this file only, and so does a failed deletion below; the loop goes on
        // with the next one.
        if (!ConfirmDialog(item.Question, mbYes)) continue;
        const QString error = DeleteTaskFile(item.File);
        if (!error.isEmpty()) {
            ErrorDialog(error);
            continue;
        }
        // The state forgets a task only after its file is really gone. This has to come before
        // ListChanged, because the page shows the list again from there. A negative list number
        // means that no page has to follow.
        ForgetDeletedTask(state, item);
        if (item.Kind.List >= 0 && host_.ListChanged) host_.ListChanged(item.Kind.List);
    }
}

void TMainMenus::ShowHelp(const QString& topic)
{
    const QUrl url = HelpPageUrl(topic, host_.ProgramFolder);
    // An empty address is not passed to the opener. A missing page and an opener that fails give
    // the same message.
    if (url.isEmpty() || !host_.OpenUrl(url))
        ErrorDialogAt(BoxPos(), Tr("Help is not available on this system!"));
}

void TMainMenus::ShowChangelog()
{
    const QString file = ChangelogFile(host_.ProgramFolder);
    if (file.isEmpty()) {
        ErrorDialogAt(BoxPos(), FileNotFoundText(HelpFolders(host_.ProgramFolder).join(QStringLiteral("\r\n")) +
                                                 QStringLiteral("/changelog.txt")));
        return;
    }
    TShowTextRequest request;
    request.Title = ProgramNameText(true);
    request.TextDatei = file;
    request.Line = 1;
    // The text is shown modally, and the shared viewer is freed once ShowTextFile has returned.
    request.DlgType = stModal;
    request.Buttons = TShowDlgButtons{sbOpen, sbPrint};
    request.PrtSettings = LoadPrinterSettings(SettingsFile, QStringLiteral("Printer"));
    ShowTextFile(request);
    FreeSharedTextViewer();
}

void TMainMenus::ShowVersion()
{
    ShowVersionBox();
}

// For the home page the path, query and fragment are cut off: from a page /files/get.html with the
// query v=1 only scheme and host remain, with the port if one is given. An empty or invalid
// address is returned as it is, so the caller must test it.
QUrl ProgramWebPage(const QString& downloadPage, bool download)
{
    QUrl url(downloadPage);
    if (!download && url.isValid()) url = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    return url;
}

void TMainMenus::OpenWebPage(bool download)
{
    const QUrl url = ProgramWebPage(DownloadPage(), download);
    if (url.isEmpty() || !url.isValid() || !host_.OpenUrl(url))
        ErrorDialogAt(BoxPos(), SafeFormat(Tr("Cannot open \"%s\""), url.toString()));
}

QString TMainMenus::DownloadPage() const
{
    // Asked at each call and not stored, so a source configured while the program runs shows up
    // the next time a menu opens.
    return host_.DownloadPage ? host_.DownloadPage() : ConfiguredDownloadPage();
}

// True as soon as one entry at the top level of the menu can be seen. With only the monitor
// installed, pmiTarnwick is enough; with just the heading and separators left the answer is false.
bool TMainMenus::UtilitiesOffered() const
{
    // The companions' items were shown or hidden when the menus were built;
    // looking again here would ask for the printers a second time at start.
    for (QAction* action : utils_->actions())
        if (action->isVisible() && !action->isSeparator() &&
            action->objectName() != QLatin1String("pmiUtilsHeading"))
            return true;
    return false;
}

void TMainMenus::EditUtilities()
{
    // The dialog works on a copy, so cancelling leaves the list in use unchanged.
    TAppList edited = utilities_;
    if (!EditAppList(BoxPos(), Tr("Edit list of utility programs"), host_.ProgramFolder, edited)) return;
    utilities_ = edited;
    // The menu and the window follow before the list is written. If writing fails, the new list
    // stays in effect for this session and the problems are shown.
    appMenu_->UpdateMenu();
    if (host_.UtilitiesChanged) host_.UtilitiesChanged();
    TProgramSettingsFile& store = ProgramSettingsStore();
    if (!store.WriteSections([this](TMemIniFile& ini) { utilities_.SaveToIni(ini, UtilitiesSection); }))
        ErrorDialogAt(BoxPos(), store.TakeProblems().join(QStringLiteral("\r\n")));
}

void TMainMenus::SetLanguage(const QString& code)
{
    // Only the first two letters count: "de_AT" becomes "de". If that is the current language
    // already, nothing is switched or stored.
    const QString lang = code.left(2);
    if (lang == CurrentLangCode) return;
    try {
        languages_->ChangeProgramLanguage(lang);
    } catch (const Exception& e) {
        // The switch took place; only keeping it for the next start failed.
        ErrorDialog(e.Message());
    }
}

}  // namespace corvasta
