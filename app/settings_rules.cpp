/*
 * Converts between stored settings values and the form a settings window shows or hands back, and
 * decides which of two values wins when a choice cannot be used. The functions keep no state and
 * write nothing; what they need comes in as arguments, and only BrowseStartFolder looks at the
 * disk. Several work in pairs, one for showing a value and one for taking it back, so a change to
 * one side has to be matched in the other.
 */
#include "app/settings_rules.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

#include "platform/translation.h"

namespace corvasta {

// The level fills the two low bits and each flag adds a bit of its own, so level 2 with Verify,
// Warning and TaskLog gives 2 + 8 + 4 + 512 = 526. Flags the level does not offer are dropped:
// level 0 loses TaskLog, Print and Warning, level 3 loses Warning.
int ComposeLogMode(const TLogModeChoice& c)
{
    const int level = c.Level & 3;
    int mode = level;
    if (c.Restore) mode += 16;
    if (c.Cleanup) mode += 32;
    if (c.Verify) mode += 8;
    if (c.TaskLog && level != 0) mode += 512;
    const TLogLevelView view = LogLevelView(level);
    if (view.PrintEnabled && c.Print) mode += 64;
    if (view.WarningVisible && c.Warning) mode += 4;
    return mode;
}

// Reads the bits as they stand, without the level's restrictions: 4 yields level 0 with Warning
// set, which ComposeLogMode would turn into 0. Bits not named here are lost on the way back.
TLogModeChoice SplitLogMode(int m)
{
    TLogModeChoice c;
    c.Level = m & 3;
    c.Warning = m & 4;
    c.Verify = m & 8;
    c.Restore = m & 16;
    c.Cleanup = m & 32;
    c.Print = m & 64;
    c.TaskLog = m & 512;
    return c;
}

// ComposeLogMode uses these same flags, so an option hidden or disabled here is not stored either.
// Levels 1 and 2 share one warning bit under different captions.
TLogLevelView LogLevelView(int level)
{
    TLogLevelView v;
    v.WarningVisible = level == 1 || level == 2;
    v.WarningCaption = level == 2 ? Tr("Show skipped files in long log") : Tr("Show warnings in short log");
    v.PrintEnabled = level != 0;
    return v;
}

int CompModeChoice(int compMode)
{
    return compMode == 0 || compMode == 2 ? compMode : 1;
}

// Rounds down to whole KiB: 1536 bytes show as 1 and come back from BufferBytes as 1024.
int BufferKiB(int bytes)
{
    return bytes / 1024;
}

// The product must fit an int, so kib has to stay below 2097152.
int BufferBytes(int kib)
{
    return kib * 1024;
}

QString SecCopyText(const QString& text, const QString& defaultText)
{
    return text.isEmpty() ? defaultText : text;
}

QString DriveIdWithPlaceholder(const QString& text)
{
    return text.contains(QLatin1Char('?')) ? text : text + QLatin1Char('?');
}

// Only one leading dot goes: ".zip" becomes "zip", while "." and an empty text both become the
// entry for files without a type.
QString NoCompressEntry(const QString& text)
{
    const QString type = text.startsWith(QLatin1Char('.')) ? text.mid(1) : text;
    return type.isEmpty() ? QStringLiteral("<ohne>") : type;
}

bool UpdateSettingsChanged(const TQxStartSettings& before, const TQxStartSettings& after)
{
    const TProxyParams& a = before.ProxySettings;
    const TProxyParams& b = after.ProxySettings;
    return before.CheckUpdates != after.CheckUpdates || a.UseProxy != b.UseProxy || a.Server != b.Server ||
           a.Port != b.Port || a.Username != b.Username || a.Password != b.Password;
}

TUpdateCheckView UpdateCheckView(bool stored, const QString& serverUrl)
{
    const bool server = !serverUrl.trimmed().isEmpty();
    return {server, server && stored};
}

// Without a server UpdateCheckView shows the box unticked whatever is stored; taking that tick
// over would erase the user's choice.
bool CheckUpdatesOnOk(bool stored, const QString& serverUrl, bool checked)
{
    return serverUrl.trimmed().isEmpty() ? stored : checked;
}

TWindowActions WindowActionsOf(bool defaultPosition, bool defaultSize, bool toolTipsChanged)
{
    TWindowActions actions;
    if (defaultPosition) actions.Include(waDefPos);
    if (defaultSize) actions.Include(waChangeSize);
    if (toolTipsChanged) actions.Include(waToolTips);
    return actions;
}

// Swaps the lowest and third bytes and drops the top one: 0x0000FF becomes 0xFF0000. The unsigned
// cast keeps the shifts well defined for negative values.
uint32_t RgbOfColorValue(int value)
{
    const auto v = static_cast<uint32_t>(value);
    return (v & 0xFFu) << 16 | (v & 0xFF00u) | (v >> 16 & 0xFFu);
}

int ColorValueOfRgb(uint32_t rgb)
{
    return static_cast<int>((rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu));
}

// The first entry that holds the colour or is free settles the matter; otherwise the list grows to
// 16 entries, and after that index picks the one to replace.
QString AddCustomColor(const QString& customCols, int value, int index)
{
    const QString hex = QStringLiteral("%1").arg(static_cast<uint32_t>(value) & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
    QStringList entries = customCols.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& entry : entries) {
        const QString current = entry.section(QLatin1Char('='), 1);
        if (current.compare(hex, Qt::CaseInsensitive) == 0) return entries.join(QLatin1Char(','));
        // Eight digits mark a free entry, so white, stored as the six digits FFFFFF, is not
        // mistaken for one.
        if (current.compare(QLatin1String("FFFFFFFF"), Qt::CaseInsensitive) == 0) {
            entry = entry.section(QLatin1Char('='), 0, 0) + QLatin1Char('=') + hex;
            return entries.join(QLatin1Char(','));
        }
    }
    if (entries.size() < 16) {
        // The letter follows from the count: with three entries the next is ColorD.
        entries << QStringLiteral("Color") + QChar(static_cast<char16_t>(u'A' + entries.size())) + QLatin1Char('=') + hex;
    } else if (index >= 0 && index < entries.size()) {
        // The name before "=" stays and only the colour changes; an index out of range leaves the
        // list as it was.
        entries[index] = entries[index].section(QLatin1Char('='), 0, 0) + QLatin1Char('=') + hex;
    }
    return entries.join(QLatin1Char(','));
}

double MarginCm(int margin)
{
    return margin / 100.0;
}

// Rounding is needed because 0.29 * 100 falls just below 29 in floating point and a plain cast
// would give 28.
int MarginOfCm(double cm)
{
    return static_cast<int>(std::lround(cm * 100));
}

QString PrintFontText(const QString& name, int size)
{
    return name + QStringLiteral(" - ") + QString::number(size) + QStringLiteral("pt");
}

uint8_t FontStyleBits(bool bold, bool italic, bool underline, bool strikeOut)
{
    return static_cast<uint8_t>((bold ? 1 : 0) | (italic ? 2 : 0) | (underline ? 4 : 0) | (strikeOut ? 8 : 0));
}

QString PrinterNameOnOk(const QStringList& installed, const QString& chosen, const QString& stored)
{
    return !chosen.isEmpty() && installed.contains(chosen) ? chosen : stored;
}

TStartPrinter StartPrinterOf(const QStringList& installed, const QString& defaultPrinter, const QString& stored)
{
    // A stored name is kept even if that printer is not installed now. The flag is true only when
    // the first installed printer had to stand in.
    if (!stored.isEmpty() || installed.isEmpty()) return {stored, false};
    if (!defaultPrinter.isEmpty() && installed.contains(defaultPrinter)) return {defaultPrinter, false};
    return {installed.first(), true};
}

bool PrinterCommandEnabled(const QStringList& installed, const QString& prtName)
{
    return !installed.isEmpty() && !prtName.isEmpty();
}

TFolderPlaces FolderPlacesOf(TFolderGroup group, const TFolderPlaceContext& c)
{
    switch (group) {
    case TFolderGroup::fgTask:
        return {c.DefTaskDir, c.CurrentTaskDir, c.DocumentsDir, Tr("Select folder for backup tasks")};
    case TFolderGroup::fgLog: {
        // Logs are kept apart from the settings (in the state folder) unless
        // the program runs portable: "Default" names where they really are.
        const QString logs = c.DefaultLogDir.isEmpty() ? c.SettingsDir : c.DefaultLogDir;
        return {logs, logs, c.SettingsDir, Tr("Select log directory")};
    }
    case TFolderGroup::fgTemp:
        return {c.DefaultTempDir, c.CurrentTaskDir, c.DefaultTempDir, Tr("Select folder for temporary files")};
    // The settings folder holds no logs here (they have a folder of their
    // own), so its chooser names only what it holds.
    case TFolderGroup::fgIni:
        return {c.DefaultSettingsDir, c.DocumentsDir, c.SettingsDir, Tr("Select folder for settings files")};
    }
    return {};
}

QString BrowseStartFolder(bool defaultChosen, const QString& remembered, const QString& shown,
                          const TFolderPlaces& places)
{
    // The remembered folder counts only while the default is chosen; otherwise the shown text is
    // the start.
    QString folder = defaultChosen ? (remembered.isEmpty() ? places.StartFolder : remembered) : shown;
    folder = folder.trimmed();
    // A folder typed but not made yet, or one on a volume gone since:
    // browsing starts as near to it as the disk allows.
    while (!folder.isEmpty()) {
        if (QFileInfo(folder).isDir()) return QDir::cleanPath(folder);
        const QString parent = QFileInfo(QDir::cleanPath(folder)).path();
        // The root is its own parent, which would loop forever, and "." would lead a relative name
        // into the process's current folder.
        if (parent == folder || parent == QStringLiteral(".")) break;
        folder = parent;
    }
    return places.HomeFolder;
}

}  // namespace corvasta
