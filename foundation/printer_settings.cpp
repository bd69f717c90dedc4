#include "foundation/printer_settings.h"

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
    const TPrinterSettings init;
    TPrinterSettings p;
    p.PrtName = Ini.ReadString(Section, QStringLiteral("Printer"), QString());
    p.Margins.Top = Ini.ReadInteger(Section, QStringLiteral("TopMargin"), init.Margins.Top);
    p.Margins.Bottom = Ini.ReadInteger(Section, QStringLiteral("BottomMargin"), init.Margins.Bottom);
    p.Margins.Left = Ini.ReadInteger(Section, QStringLiteral("LeftMargin"), init.Margins.Left);
    p.Margins.Right = Ini.ReadInteger(Section, QStringLiteral("RightMargin"), init.Margins.Right);
    p.FontName = Ini.ReadString(Section, QStringLiteral("FontName"), init.FontName);
    p.FontSize = Ini.ReadInteger(Section, QStringLiteral("FontSize"), init.FontSize);
    p.FontStyle = static_cast<uint8_t>(Ini.ReadInteger(Section, QStringLiteral("FontStyle"), 0) & 0x0F);
    p.Orientation = Ini.ReadInteger(Section, QStringLiteral("Orientation"), 0) == 1 ? poLandscape : poPortrait;
    return p;
}

void WritePrinterSettings(TMemIniFile& Ini, const QString& Section, const TPrinterSettings& p)
{
    Ini.WriteString(Section, QStringLiteral("Printer"), p.PrtName);
    Ini.WriteInteger(Section, QStringLiteral("TopMargin"), p.Margins.Top);
    Ini.WriteInteger(Section, QStringLiteral("BottomMargin"), p.Margins.Bottom);
    Ini.WriteInteger(Section, QStringLiteral("LeftMargin"), p.Margins.Left);
    Ini.WriteInteger(Section, QStringLiteral("RightMargin"), p.Margins.Right);
    Ini.WriteString(Section, QStringLiteral("FontName"), p.FontName);
    Ini.WriteInteger(Section, QStringLiteral("FontSize"), p.FontSize);
    Ini.WriteInteger(Section, QStringLiteral("FontStyle"), p.FontStyle);
    Ini.WriteInteger(Section, QStringLiteral("Orientation"), p.Orientation);
}

TPrinterSettings LoadPrinterSettings(const QString& IniName, const QString& Section)
{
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

}  // namespace corvasta
