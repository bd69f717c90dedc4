#pragma once
// The main window's two menus: the main menu behind sbMenu (deleting task
// files, the logs, the preferences, the language and help) and the
// utilities menu behind sbUtils (the companion programs and the user's own
// utility programs). What each command decides is in app/menu_commands.h;
// here it asks and shows.
//
// Object names: pmMain with pmiDelete; pmiLogs (pmiCurrentLog with
// pmiShowCurrentLog, pmiDelCurrentLog; pmiSelectLog, pmiErrorLog,
// pmiDeleteLogs, pmiFtpLog with pmiShowFtpLog, pmiDelFtpLog, pmiSmtpLog with
// pmiShowMailLog, pmiDelMailLog); pmiPrefs (pmiView, pmiStart, pmiShutdown,
// pmiCopyOptions, pmiSecCopies, pmiLog, pmiPrinter, pmiDirectories,
// pmiOther, pmiUtilities); pmiLanguage; pmiHelp (pmiHelpOverview,
// pmiHelpContext (F1, F2), pmiLicense, pmiVersion, pmiChangelog, pmiRefs,
// pmiCheckUpdate, pmiHomepage, pmiDownload). pmUtils with pmiSched,
// pmiExtRestore (pmiRestoreSingleFiles, pmiRestoreFromZip), pmiDrelmor,
// pmiQuillsave, pmiTarnwick and the utility programs "miApp00" onwards.
#include "app/app_list.h"
#include "app/menu_commands.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QWidget;

namespace corvasta {

class TAppMenu;
class TLanguageMenu;

// What the menus need of the main window and of the desktop. Empty
// members take the program's own (dialogs, the desktop's browser).
struct TMainMenuHost {
    QWidget* Window = nullptr;
    TMainWindowState* State = nullptr;
    // The page in front.
    std::function<TMainPage()> CurrentPage;
    // Where boxes about the selected task appear (under its summary).
    std::function<QPoint()> BoxPos;
    // The program preferences on a page; true on OK.
    std::function<bool(int page)> EditSettings;
    // A task list changed by a deletion: the page shows it again.
    std::function<void(int list)> ListChanged;
    // The program is to end (the update's installer took over).
    std::function<void()> EndProgram;
    // The utility programs were edited: what offers them follows.
    std::function<void()> UtilitiesChanged;

    // The folder the companion programs are looked for in; empty: the program's.
    QString ProgramFolder;
    // The deletion's file choice: Folder, the filter and the type
    // preselected (1-based); empty: cancelled.
    std::function<QStringList(const QString& folder, const QString& filter, int type)> SelectTaskFiles;
    // The choice of a log file (Name in and out).
    std::function<bool(QString& name)> SelectLogFile;
    // Opens a web address or help page.
    std::function<bool(const QUrl& url)> OpenUrl;
    // The update check on request; true when its installer was started.
    std::function<bool()> CheckForUpdate;
    // The update source's download page; empty: none configured, and the
    // update and web items are not shown.
    std::function<QString()> DownloadPage;
};

// The program's home page (download false: the update source's site) or its
// download page, from the configured download page; empty when none is.
QUrl ProgramWebPage(const QString& downloadPage, bool download);

class TMainMenus : public QObject {
public:
    explicit TMainMenus(TMainMenuHost host, QObject* parent = nullptr);
    ~TMainMenus() override;

    QMenu* MainMenu() const { return main_.get(); }
    QMenu* UtilsMenu() const { return utils_.get(); }
    // The help item names the page in front and opens its topic.
    void SetHelpTopic(const QString& caption, int topic);

    // The commands, as the items run them.
    void StartProgram(const QString& name, const QStringList& arguments);
    void DeleteTaskFiles();
    void ShowCurrentLog();
    void DeleteCurrentLog();
    void SelectLog();
    void ShowProtocolLog(TProtocolLogKind log);
    void DeleteProtocolLog(TProtocolLogKind log);
    void DeleteOldLogFiles();
    void ShowHelp(const QString& topic);
    void ShowChangelog();
    void ShowVersion();
    void EditUtilities();
    void SetLanguage(const QString& code);
    // Items that could only fail here are hidden: companion programs that
    // are not installed, the update check and web pages without a source;
    // the printer preferences are disabled, saying why, without a printer.
    void ShowAvailableItems();
    // The utility programs as the settings file has them.
    const TAppList& Utilities() const { return utilities_; }
    // Whether the utilities menu holds anything to start: a menu with its
    // heading alone is a dead end and is not offered.
    bool UtilitiesOffered() const;

private:
    void Build();
    void Retranslate();
    bool eventFilter(QObject* watched, QEvent* event) override;
    QAction* Item(QMenu* menu, const char* name, std::function<void()> run);
    QMenu* Sub(QMenu* menu, const char* name);
    QPoint BoxPos() const;
    QString Folder() const;
    QString CurrentLogFile() const;
    void OpenWebPage(bool download);
    QString DownloadPage() const;

    TMainMenuHost host_;
    std::unique_ptr<QMenu> main_;
    std::unique_ptr<QMenu> utils_;
    std::unique_ptr<TLanguageMenu> languages_;
    std::unique_ptr<TAppMenu> appMenu_;
    TAppList utilities_;
    int helpTopic_ = 0;
    QString helpCaption_;
};

// The version box's text: the program, its bitness and version.
QString VersionInfoText();
// The version box ("Version" in the help menus).
void ShowVersionBox();

}  // namespace corvasta
