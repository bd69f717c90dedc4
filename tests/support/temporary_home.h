#pragma once
// A home of the test's own for the user's folders, and what a desktop
// entry written there starts.
#include "support/desktop_exec_split.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace corvasta::testing {

// The user's folders point into a temporary home while it lives.
class TemporaryHome {
public:
    TemporaryHome()
        : home_(qgetenv("HOME")), config_(qgetenv("XDG_CONFIG_HOME")), desktop_(qgetenv("XDG_CURRENT_DESKTOP"))
    {
        // No trusted mark to set, no note about it to answer.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qputenv("HOME", dir_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral(".config")).toUtf8());
        QDir().mkpath(dir_.filePath(QStringLiteral("Desktop")));
    }
    ~TemporaryHome()
    {
        qputenv("HOME", home_);
        if (config_.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", config_);
        if (!desktop_.isEmpty()) qputenv("XDG_CURRENT_DESKTOP", desktop_);
    }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QByteArray home_, config_, desktop_;
};

inline QStringList ExecOf(const QString& file)
{
    QFile f(file);
    const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    return SplitDesktopExec(UnescapeDesktopValue(DesktopEntryValue(text, QStringLiteral("Exec")))).value_or(QStringList());
}

}  // namespace corvasta::testing
