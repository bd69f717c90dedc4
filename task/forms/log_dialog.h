#pragma once
// The log settings of one operation: the level of its log, the options of
// the level, and the default log or a log file of the task's own.
//
// Object names: rgMode with rbModeOff, rbModeShort, rbModeLong,
// rbModeVerbose; gbOptions with cbWarning, cbPrint, cbErrSummary; gbLogFile
// with rbDefLog, rbTaskLog, edLogname, btLogPh, btLogReset, cbDelLog;
// laDirLabel and laLogDir; OK and Cancel; the dialog itself is "LogDialog".
#include "task/log_settings_rules.h"

#include <QDialog>
#include <QPoint>

#include <memory>

namespace Ui {
class LogDialog;
}

class QButtonGroup;

namespace corvasta {

class TLogDialog : public QDialog {
public:
    explicit TLogDialog(QWidget* parent = nullptr);
    ~TLogDialog() override;

    // True on OK with both values rebuilt from the controls; FileSelect
    // offers the choice of the log file.
    bool Execute(QPoint Pos, TLogKind Kind, bool FileSelect, int& LogMode, QString& LogName);

protected:
    void changeEvent(QEvent* event) override;

private:
    void Load(TLogKind Kind, bool FileSelect, int LogMode, const QString& LogName);
    TLogChoice Choice() const;
    void ShowKindTexts();
    void ApplyLevel();
    void ShowLogFolder(const QString& Folder);
    void DefaultLogChosen();
    void TaskLogChosen();
    void ResetName();
    void InsertPlaceholder();

    std::unique_ptr<Ui::LogDialog> ui;
    QButtonGroup* levels_;
    TLogKind kind_ = lkBackup;
    QString logDir_;
    bool loading_ = false;  // the settings given are shown, not chosen
};

// The dialog with the choice of the log file; True on OK, both updated.
bool EditLogSettings(QPoint Pos, TLogKind Kind, int& LogMode, QString& LogName);
// The dialog without it: the default log, so the deletion of old entries
// ends cleared.
bool EditLogMode(QPoint Pos, TLogKind Kind, int& LogMode);

}  // namespace corvasta
