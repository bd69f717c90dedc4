#pragma once
// The rules of the new-task wizard ("Backup wizard"): what its pages show
// at the start, what each "Next" checks, what a start mode proposes, and
// the task record it hands to the editor when it is done. The window
// (task/forms/wizard_dialog.h) keeps its controls in a TWizardChoices and
// asks these functions; the editor turns the record into a task with
// ApplyBackupTask.
#include "foundation/program_vocabulary.h"
#include "foundation/time_types.h"
#include "services/connection_params.h"
#include "task/task_checks.h"
#include "task/task_settings.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace corvasta {

// TBackupTask::Options
enum TBackupOption : uint32_t { boGzComp = 1, boZipComp = 2, boEncrypt = 4, boVerify = 8 };

// What the wizard hands back.
struct TBackupTask {
    QString NewTaskName;    // the task file chosen on Done (".buj")
    QString TargetDir;      // local or network destination
    bool FtpTarget = false;
    TFtpParams FtpSettings;
    QString DirList;        // the source folders as comma text
    int32_t TargetMode = dmDrives;
    QString ZipName;        // empty for separate files and one archive per root folder
    QString EncPwd;         // fixed encryption password; empty = none
    uint32_t Options = 0;   // TBackupOption bits
    int32_t AutoNr = -1;    // automatic slot to fill (0 .. 15); -1 none
    TAutoStart AutoMode = asNone;
    TDateTime AutoTime = 0; // time of day only
    uint32_t AutoDays = 127;  // bit 0 Monday ... bit 6 Sunday
    bool Resume = false;
};

// The wizard's results, as the dialog's modal results.
inline constexpr int WizardDone = 6;       // task made and named
inline constexpr int WizardByHand = 7;     // "Configure task"
inline constexpr int WizardCancelled = 2;

// Rows of the method groups, in the order of their buttons.
enum TWizardSingleMethod : int { wmDrives, wmOrigin, wmOneDir, wmRoot };
enum TWizardZipMethod : int { wzOneZip, wzDrives, wzRoot, wzOrigin };  // rbZip, rbZipDir, rbZipRoot, rbZipOrg
enum TWizardFileProc : int { wpCopy, wpZip, wpGz };

// The wizard's controls as values.
struct TWizardChoices {
    bool Ftp = false;
    QString TargetDir;
    TFtpParams FtpPar;
    QStringList Dirs;
    bool Zip = false;
    int SingleMethod = wmDrives;
    int FileProc = wpZip;
    int ZipMethod = wzOneZip;
    QString ZipName;
    bool Verify = false;
    bool Encrypt = false;
    QString Pwd;
    int AutoNr = -1;
    TAutoStart AutoMode = asNone;
    int MinuteOfDay = 0;
    uint32_t Days = 127;
    bool Resume = false;
};

// The state every run of the wizard starts from: the caller's destination
// (an FTP destination's folder becomes "Backup"), the file processing the
// program's compression setting names, no automatic start, the time of
// day of now in whole minutes.
TWizardChoices OpeningChoices(const TBackupTask& given, int compMode, TDateTime now);

// The pages, 0 to 4: the one "Back" shows (the first two have none).
int PreviousWizardStep(int step);

// The zip name field for a zip method: off and showing "<root directory>"
// for one archive per root folder (the folders name the archives); on
// otherwise, with such a text cleared.
struct TZipNameField {
    bool Enabled = true;
    QString Text;
};
TZipNameField ZipNameFieldFor(int zipMethod, const QString& text);

// The time-schedule group is enabled while a slot is taken.
inline bool StartGroupEnabled(const TWizardChoices& c)
{
    return c.AutoNr >= 0;
}

// DestMode of the chosen method (0 to 3 separate files, 4 to 7 zip).
int WizardTargetMode(const TWizardChoices& c);
// After a method the sources do not allow: the method that separates drives.
void SwitchToDriveMethod(TWizardChoices& c);

// A folder chosen in the folder browser: the root of a volume gets
// "Backup" appended, since the whole volume is seldom meant.
QString DestinationAfterBrowse(const QString& chosen, const TDriveQuery& drives);

// What a "Next" found: an error to show (the step stays), a question
// whose No keeps the step, or nothing.
struct TWizardCheck {
    QString Error;
    QString Question;
    bool SwitchMethod = false;  // the method was not possible: switch to the drive method
};

// Destination: one is given; its root (a volume's mount point, an FTP
// server's top folder) is asked about.
TWizardCheck CheckDestinationStep(const TWizardChoices& c, const TDriveQuery& drives);
// Sources: a folder is added once; false when the list holds it already.
bool AddWizardSource(QStringList& dirs, const QString& path);
// Sources: at least one, and no local destination inside a source or a
// source inside the destination.
TWizardCheck CheckSourcesStep(const TWizardChoices& c, const TDriveQuery& drives);
// Method: the sources fit the method (unique last folder names for the
// root methods, one drive for the methods that do not separate drives),
// the destination is not the bare root of a source's drive, a zip method
// that needs a name has one. The texts are the task checks'.
TWizardCheck CheckMethodStep(const TWizardChoices& c, const TDriveQuery& drives);

// Step 5: choosing "Using following time schedule" with the first free
// slot (-1 none: the error to show, and "No" stays); "No" frees the slot.
TWizardCheck ChooseAutomaticStart(TWizardChoices& c, bool scheduled, int freeSlot, TDateTime now);
// A start mode chosen: its proposed time, days and catch-up.
void SetWizardStartMode(TWizardChoices& c, TAutoStart mode, TDateTime now);

// The task the task checks see for the choices (destination, layout,
// sources); used by the checks above.
TTaskSettings WizardTaskSketch(const TWizardChoices& c);

// The record of a finished wizard, named fileName.
TBackupTask BuildBackupTask(const TWizardChoices& c, const QString& fileName);

// The record's settings put into a task the editor has just cleared:
// destination or FTP server with the buffer size that fits it, layout,
// zip name, compression, verification, encryption with the fixed
// password. The sources are added by the caller (WizardSourceFolders).
void ApplyBackupTask(const TBackupTask& record, TTaskSettings& task, const TQxSettings& settings);
QStringList WizardSourceFolders(const TBackupTask& record);

}  // namespace corvasta
