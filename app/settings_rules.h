#pragma once
// The rules of the program settings dialog: how its controls become the
// settings record on OK and what the log page shows for a level, kept apart
// from the window so they hold for every client.
#include "foundation/program_vocabulary.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace corvasta {

// The log page's choices.
struct TLogModeChoice {
    int Level = 0;  // 0 off, 1 short, 2 long, 3 verbose
    bool Warning = false;
    bool Verify = false, Restore = false, Cleanup = false;
    bool Print = false;
    bool TaskLog = false;  // "Task specific log file"
};
// The LogMode value: the level, 8/16/32 for verify/restore/clean-up, 512 for
// a task log (not with logging off), 64 for printing (only while logging is
// on), 4 for warnings (only for the short and long levels).
int ComposeLogMode(const TLogModeChoice& choice);
TLogModeChoice SplitLogMode(int logMode);

// What the log page shows for a level.
struct TLogLevelView {
    bool WarningVisible = false;
    QString WarningCaption;  // translated
    bool PrintEnabled = false;
};
TLogLevelView LogLevelView(int level);

// The compression radio (0 none, 1 zip, 2 gz) a stored mode selects: any
// mode but 0 and 2 is zip.
int CompModeChoice(int compMode);
// A buffer size in bytes shown in KiB (whole KiB), and back.
int BufferKiB(int bytes);
int BufferBytes(int kib);
// A security-copy text left empty takes its default.
QString SecCopyText(const QString& text, const QString& defaultText);
// The drive identifier with its placeholder "?" (appended when missing).
QString DriveIdWithPlaceholder(const QString& text);
// A file type entered for the list of types not compressed: without a
// leading "."; nothing (or a lone ".") is the entry for files without
// extension.
QString NoCompressEntry(const QString& text);
// The window actions the view page asks for once: the windows back at
// their default position or size, and the tool tips following a changed
// setting.
TWindowActions WindowActionsOf(bool defaultPosition, bool defaultSize, bool toolTipsChanged);

// A stored colour value (red in the low byte, blue in the third) as 0xRRGGBB,
// and back.
uint32_t RgbOfColorValue(int value);
int ColorValueOfRgb(uint32_t rgb);
// The colour dialog's custom colours ("ColorA=<six hex digits>,ColorB=...",
// the digits as the colour value writes them) with Value entered: nothing
// changes when an entry holds it already; else the first free entry
// ("FFFFFFFF") takes it, else a new entry is added up to sixteen, else the
// entry at Index is replaced.
QString AddCustomColor(const QString& customCols, int value, int index);

// Whether the update and proxy choices differ, so that the configuration
// file is to be written.
bool UpdateSettingsChanged(const TQxStartSettings& before, const TQxStartSettings& after);

// "Check for updates" has nothing to check without an update server: it is
// then shown unticked and greyed, and the stored choice stays as it was
// until a server is entered, when it shows again.
struct TUpdateCheckView {
    bool Enabled = false;
    bool Checked = false;
};
TUpdateCheckView UpdateCheckView(bool stored, const QString& serverUrl);
// The choice stored on OK: the box's while a server is entered, else the one before.
bool CheckUpdatesOnOk(bool stored, const QString& serverUrl, bool checked);

// A print margin (tenths of a millimetre) in centimetres as the printer page
// shows it, and back, rounded to the nearest tenth of a millimetre.
double MarginCm(int margin);
int MarginOfCm(double cm);
// The printer page's font text: the name, " - ", the size and "pt".
QString PrintFontText(const QString& name, int size);
// The stored font-style bits: 1 bold, 2 italic, 4 underline, 8 struck out.
uint8_t FontStyleBits(bool bold, bool italic, bool underline, bool strikeOut);
// The printer name taken on OK: the chosen one when the system lists it.
// With nothing chosen (no printer installed, or the stored one missing right
// now) the stored name stays, so a printer switched off for a while is not
// forgotten.
QString PrinterNameOnOk(const QStringList& installed, const QString& chosen, const QString& stored);

// The printer the program holds once its window first shows. A stored name
// stays, also while its printer (or every printer) is away, as on OK above;
// without one the system's default printer is taken, and where the system
// names none the first printer, the user then asked to choose
// (ChooseNow: the preferences open on their printer page).
struct TStartPrinter {
    QString PrtName;
    bool ChooseNow = false;
};
TStartPrinter StartPrinterOf(const QStringList& installed, const QString& defaultPrinter, const QString& stored);
// The printer command of the menu acts only with a printer to set up.
bool PrinterCommandEnabled(const QStringList& installed, const QString& prtName);

// The folder groups of the folders page: what "Default" shows and where
// browsing starts.
enum class TFolderGroup { fgTask, fgLog, fgTemp, fgIni };
struct TFolderPlaceContext {
    QString DefTaskDir;          // the default task folder
    QString CurrentTaskDir;      // the task folder in use
    QString DocumentsDir;
    QString SettingsDir;         // the settings folder in use
    QString DefaultSettingsDir;  // the settings folder without a choice
    QString DefaultTempDir;
    QString DefaultLogDir;       // where logs go without a choice; empty: the settings folder
};
struct TFolderPlaces {
    QString DefaultFolder;  // shown while "Default" is chosen
    QString StartFolder;    // where browsing starts when nothing was selected before
    QString HomeFolder;     // where it starts when no part of that folder exists
    QString Title;          // the folder chooser's title, in the window's language
};
TFolderPlaces FolderPlacesOf(TFolderGroup group, const TFolderPlaceContext& context);
// Where browsing starts: while "Default" is chosen the folder selected
// before (Remembered, else the group's start folder), else the folder in
// the field; the nearest folder of it that exists, else the home folder.
QString BrowseStartFolder(bool defaultChosen, const QString& remembered, const QString& shown,
                          const TFolderPlaces& places);

}  // namespace corvasta
