/*
 * Moves printer settings between a TPrinterSettings and a section of an ini file, and picks the
 * printer to use. Loading and saving wrap the Read and Write functions, which work on an ini
 * object already open, and both record the file name in one static string that ViewSettingsFile
 * returns.
 */
#include "foundation/printer_settings.h"

#include "foundation/ini_section.h"
#include "foundation/unicode_ini_file.h"

namespace corvasta {

namespace {

QString& RememberedFile()
{
    static QString file;
    return file;
}

}  // namespace

TPrinterSettings ReadPrinterSettings(const TMemIniFile& Ini, const QString& Section)
{
    // A default-constructed object supplies the values for missing keys, so the defaults are kept
    // in one place, the type itself.
    const TPrinterSettings init;
    const TIniSectionReader k(Ini, Section);
    TPrinterSettings p;
    p.PrtName = k.Str("Printer");
    p.Margins.Top = k.Number("TopMargin", init.Margins.Top);
    p.Margins.Bottom = k.Number("BottomMargin", init.Margins.Bottom);
    p.Margins.Left = k.Number("LeftMargin", init.Margins.Left);
    p.Margins.Right = k.Number("RightMargin", init.Margins.Right);
    p.FontName = k.Str("FontName", init.FontName);
    p.FontSize = k.Number("FontSize", init.FontSize);
    // Keeps the low four bits, so a stored 19 (0x13) reads as 3.
    p.FontStyle = static_cast<uint8_t>(k.Number("FontStyle", 0) & 0x0F);
    p.Orientation = k.Number("Orientation", 0) == 1 ? poLandscape : poPortrait;
    return p;
}

void WritePrinterSettings(TMemIniFile& Ini, const QString& Section, const TPrinterSettings& p)
{
    const TIniSectionWriter w(Ini, Section);
    w.Put("Printer", p.PrtName);
    w.Put("TopMargin", p.Margins.Top);
    w.Put("BottomMargin", p.Margins.Bottom);
    w.Put("LeftMargin", p.Margins.Left);
    w.Put("RightMargin", p.Margins.Right);
    w.Put("FontName", p.FontName);
    w.Put("FontSize", p.FontSize);
    w.Put("FontStyle", p.FontStyle);
    w.Put("Orientation", p.Orientation);
}

TPrinterSettings LoadPrinterSettings(const QString& IniName, const QString& Section)
{
    // Set before the check below, so an empty IniName also replaces the remembered file.
    RememberedFile() = IniName;
    if (IniName.isEmpty() || Section.isEmpty()) return {};
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
    return ReadPrinterSettings(ini, Section);
}

void SavePrinterSettings(const QString& IniName, const QString& Section, const TPrinterSettings& PrtSettings)
{
    RememberedFile() = IniName;
    if (IniName.isEmpty() || Section.isEmpty()) return;
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, false);
    WritePrinterSettings(ini, Section, PrtSettings);
    // The values above are put into the ini object; this call writes them to the file.
    ini.UpdateFile();
}

QString ViewSettingsFile()
{
    return RememberedFile();
}

void ForgetViewSettingsFile()
{
    RememberedFile().clear();
}

QString PickPrinterName(const QStringList& Installed, const QString& DefaultName, const QString& PrtName)
{
    if (Installed.isEmpty()) return QString();
    // contains() compares case-sensitively, so a name differing in case falls through to the
    // default printer.
    if (Installed.contains(PrtName)) return PrtName;
    return Installed.contains(DefaultName) ? DefaultName : Installed.first();
}

}  // namespace corvasta
