#include "app/settings_rules.h"

#include "platform/translation.h"

namespace corvasta {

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

int BufferKiB(int bytes)
{
    return bytes / 1024;
}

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

QString NoCompressEntry(const QString& text)
{
    const QString type = text.startsWith(QLatin1Char('.')) ? text.mid(1) : text;
    return type.isEmpty() ? QStringLiteral("<ohne>") : type;
}

}  // namespace corvasta
