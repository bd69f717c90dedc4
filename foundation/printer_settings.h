#pragma once
// The printer settings of printed texts in a section of an ini file, and the
// file whose [View] section the text viewer keeps its place and font in:
// the last file printer settings were loaded from or saved to.
#include "foundation/program_vocabulary.h"

#include <QString>
#include <QStringList>

namespace corvasta {

class TMemIniFile;

// The keys of one section; what is missing reads as its init value, an
// orientation other than 0 or 1 as portrait.
TPrinterSettings ReadPrinterSettings(const TMemIniFile& Ini, const QString& Section);
void WritePrinterSettings(TMemIniFile& Ini, const QString& Section, const TPrinterSettings& PrtSettings);

// Both remember IniName for the viewer first. Nothing is read or written
// unless IniName and Section are both given; loading then returns the init
// values. Saving replaces the file (EIniWriteError when that fails).
TPrinterSettings LoadPrinterSettings(const QString& IniName, const QString& Section);
void SavePrinterSettings(const QString& IniName, const QString& Section, const TPrinterSettings& PrtSettings);

// The printer a print goes to among Installed: PrtName when it is one of
// them, else DefaultName, else the first; empty without any printer.
QString PickPrinterName(const QStringList& Installed, const QString& DefaultName, const QString& PrtName);

// The file remembered by the two above; empty before either ran.
QString ViewSettingsFile();
void ForgetViewSettingsFile();

}  // namespace corvasta
