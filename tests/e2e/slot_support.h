#pragma once
// What the tests of the automatic tasks share: the program's settings file
// and default log in the temporary home, tasks that each back up a folder
// of their own, and the state the program records per slot.
#include "e2e_support.h"

#include "foundation/date_format.h"
#include "foundation/unicode_ini_file.h"

#include <QFileInfo>

#include <cmath>

namespace corvasta::testing {

class SlotFixture : public ProgramFixture {
protected:
    QString SettingsFile() const { return Path(QStringLiteral("home/.config/Vellbrin6/Vellbrin.ini")); }
    QString DefaultLog() const
    {
        return QString::fromUtf8(Read(QStringLiteral("home/.local/state/Vellbrin6/Vellbrin.log")));
    }

    // A task backing up its own source folder "src<name>" to "dst<name>".
    QString SlotTask(const QString& name)
    {
        Write(QStringLiteral("src") + name + QStringLiteral("/f.txt"), name.toUtf8());
        TTaskSettings t = Task(Path(QStringLiteral("dst") + name), {Path(QStringLiteral("src") + name)});
        t.LogName = Path(QStringLiteral("task") + name + QStringLiteral(".log"));
        return Save(t, name + QStringLiteral(".buj"));
    }
    // The copy of that task's file.
    QString Copy(const QString& name) const
    {
        return Path(QStringLiteral("dst") + name) + Path(QStringLiteral("src") + name) + QStringLiteral("/f.txt");
    }
    bool BackedUp(const QString& name) const { return QFileInfo::exists(Copy(name)); }

    TUnicodeIniFile Settings() const { return TUnicodeIniFile::CreateForRead(SettingsFile()); }
    // A number the program keeps for a slot, without the comment behind it.
    static int Key(const TMemIniFile& ini, int slot, const char* key)
    {
        return ini.ReadString(QStringLiteral("AutoTask") + QString::number(slot), QLatin1String(key), QString())
            .section(QLatin1Char(';'), 0, 0)
            .trimmed()
            .toInt();
    }
    static int TodayNumber() { return static_cast<int>(std::floor(Now())) + 693594; }
};

}  // namespace corvasta::testing
