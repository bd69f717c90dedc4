#pragma once
// Where the program lives and what it is called: its folder, its base name,
// its version data and the title built from them, and the user's
// application-data and documents folders.
#include "foundation/system_services.h"

#include <QString>

namespace corvasta {

// The folder of the program file, with a trailing "/".
QString ProgramFolder();

// The base name the program's own files and folders carry ("corvasta":
// corvasta.cfg, corvasta.ini, corvasta.lock), the executable's name too.
QString ProgramBaseName();

// The program's version data; filled by InitProgramInfo.
extern TFileVersionInfo ProgramVersionInfo;

// The user's roaming application-data folder (XDG_CONFIG_HOME); empty when
// there is none.
QString GetAppDataDir();

// The application-data folder + "/" + Sub; ProgramFolder when there is no
// application-data folder, or when Create is set and the folder cannot be
// created (with all missing parents).
QString GetAppDataSubDir(const QString& Sub, bool Create);

// The user's documents folder.
QString GetDocumentsDir();

// The installation prefix of the program.
QString GetProgramFilesDir();

// The translated "Version", a blank, and Version cut to Levels dot-separated
// parts (at least one).
QString FormatVersionText(const QString& Version, int Levels);

// FormatVersionText of the program's version (DefVersion when none is known).
QString GetVersionText(int Levels, const QString& DefVersion);

// Fills ProgramVersionInfo (the defaults when the program file has no version
// data), sets its Comments to the display version and gives the title
// "Corvasta (Version 6.2.37)" for Levels 3, and the day the program file was
// written in the program's date format.
void InitProgramInfo(const QString& DefName, const QString& DefVersion, const QString& DefCopyright, int Levels,
                     QString& Title, QString& DateText);

}  // namespace corvasta
