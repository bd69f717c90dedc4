#pragma once
// The program preferences ("Program preferences"): nine pages chosen from
// the list on the left (view, program start, shutdown, copy, security
// copies, log, printer, folders, other), edited on a copy of the settings
// record and taken over only on OK.
//
// Controls whose setting does nothing in this program (yet, or on this
// system) are shown disabled, their tool tip telling why.
//
// Object names: lbSettings, pcSettings with the pages tsView, tsStart,
// tsShutdown, tsCopy, tsSecCopy, tsLog, tsPrinter, tsDirs, tsOther; paTitle,
// laProg, OK and Cancel; each setting's control as the settings record's
// dialog names it (cbStatusOnTop, reWait, lbNoCompList, edBakPrefix,
// cbLogMode ...); the dialog itself is "SettingsDialog".
#include "app/settings_rules.h"
#include "foundation/program_vocabulary.h"

#include <QDialog>
#include <QFont>
#include <QMap>

#include <memory>

namespace Ui {
class SettingsDialog;
}

namespace corvasta {

class TPrefsDialog : public QDialog {
public:
    explicit TPrefsDialog(QWidget* parent = nullptr);
    ~TPrefsDialog() override;

    // Shows Settings on page PageIndex; true on OK with Settings changed as
    // the controls say; Cancel leaves Settings as it was.
    bool Execute(int pageIndex, TQxSettings& settings);
    void ShowPage(int index);
    // The update server's address shown on the program start page.
    void SetUpdateSource(const QString& url);
    QString UpdateSource() const;
    // The settings folder chosen (empty: the default one); true when it
    // differs from the one shown at opening.
    bool IniFolderChanged(QString& folder) const;
    // True when "Insert entry in folder context menu" was changed: add says
    // whether the entries are to be written (else removed).
    bool FolderMenuChanged(bool& add) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void Load(const TQxSettings& s);
    void Store(TQxSettings& s) const;
    void LogModeChanged();
    void SizeUnitChanged();
    void InsertType();
    void EditType();
    void DeleteTypes();
    void DefaultTypes();
    void FolderGroup(const QString& key, bool fromCommandLine, const QString& folder);
    TFolderPlaces FolderPlaces(const QString& key) const;
    void DefaultFolderChosen(const QString& key);
    void SelectedFolderChosen(const QString& key);
    void BrowseFolder(const QString& key);
    // The folder chooser of a group, opened at Start; empty when left
    // without a folder.
    QString ChooseFolder(const QString& key, const QString& start);
    void SelectDefaultTask();
    void ShowProxyPassword();
    void IniFolderGroup(TIniLoc loc);
    void ShowIniNote();
    // A chosen settings folder that cannot hold the files is refused aloud.
    bool IniFolderRefused();
    void ShowCommentColors();
    void PickCommentColor(bool background);
    void ShowUpdateCheck();
    void ShowPrinterAvailability();
    void ShowPrintFont();
    // The folder menu entry's tip, in the language shown.
    void ShowFolderMenuTip();
    void PickPrintFont();
    void AskProxyPassword();

    struct TPageControls;
    std::unique_ptr<Ui::SettingsDialog> ui;
    std::unique_ptr<TPageControls> c_;
    QString proxyPwd_;  // the proxy password being edited
    int comBgCol_ = 0;  // the comment colours being edited
    int comFgCol_ = 0;
    bool colorsPicked_ = false;
    // The print font shown; taken on OK only once one was picked, so that a
    // font this system lacks stays stored as it was.
    QFont printFont_;
    bool fontPicked_ = false;
    bool iniFromCommand_ = false;
    bool checkUpdates_ = true;  // the update check as chosen, while no server greys its box
    QString iniDirAtOpen_;  // the chosen settings folder at opening (empty: default)
    // The folder each group ("Task", "Log", "Temp", "Ini") had selected
    // last, kept while "Default" is shown.
    QMap<QString, QString> remembered_;
    bool showingFolder_ = false;  // a folder group shown or set by the program, not chosen
    bool folderMenuShown_ = false;  // the folder menu entry's box as the dialog opened
};

// Edits the program settings (ProgramSettings) on page PageIndex and, on OK,
// writes the keys the user changed to the settings file, leaving what
// another instance of the program wrote meanwhile, and the update and proxy
// choices to the configuration file. False on Cancel and when
// the file could not be written (the user was told why).
bool EditProgramSettings(QWidget* parent, int pageIndex = 0);

}  // namespace corvasta
