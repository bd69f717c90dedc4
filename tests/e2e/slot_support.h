#pragma once
// What the tests of the automatic tasks share: the program's settings file
// and default log in the temporary home, tasks that each back up a folder
// of their own, and the state the program records per slot.
#include "e2e_support.h"

#include "foundation/date_format.h"
#include "foundation/unicode_ini_file.h"

#include <QFileInfo>

#include <cmath>
#include <functional>
#include <vector>

namespace corvasta::testing {

class SlotFixture : public ProgramFixture {
protected:
    QString SettingsFile() const { return Path(QStringLiteral("home/.config/corvasta/corvasta.ini")); }
    QString DefaultLog() const
    {
        return QString::fromUtf8(Read(QStringLiteral("home/.local/state/corvasta/corvasta.log")));
    }

    // A task backing up its own source folder "src<name>" to "dst<name>",
    // logging to "task<name>.log", as changed by edit.
    QString SlotTask(const QString& name, const std::function<void(TTaskSettings&)>& edit = {})
    {
        Write(QStringLiteral("src") + name + QStringLiteral("/f.txt"), name.toUtf8());
        TTaskSettings t = Task(Path(QStringLiteral("dst") + name), {Path(QStringLiteral("src") + name)});
        t.LogName = Path(QStringLiteral("task") + name + QStringLiteral(".log"));
        if (edit) edit(t);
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

    struct Slot {
        QString Task;
        int Mode;
        int BackupDate = 0;  // day number; 0: none written
        int BackupTimeMs = -1;
        int WeekDay = -1;
    };
    // The settings file with these slots, each run quietly, and what more
    // writes.
    void WriteSettings(const std::vector<Slot>& slotList,
                       const std::function<void(TUnicodeIniFile&)>& more = {}) const
    {
        QDir().mkpath(QFileInfo(SettingsFile()).path());
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(SettingsFile(), true);
        ini.WriteInteger(QStringLiteral("Config"), QStringLiteral("TaskCount"), 16);
        ini.WriteInteger(QStringLiteral("Config"), QStringLiteral("Startup"), 0);
        for (size_t i = 0; i < slotList.size(); ++i) {
            const QString sec = QStringLiteral("AutoTask") + QString::number(i);
            const Slot& s = slotList[i];
            ini.WriteString(sec, QStringLiteral("Name"), s.Task);
            ini.WriteInteger(sec, QStringLiteral("Mode"), s.Mode);
            ini.WriteInteger(sec, QStringLiteral("AutoEnd"), 2);  // quiet
            if (s.BackupDate > 0) ini.WriteInteger(sec, QStringLiteral("BackupDate"), s.BackupDate);
            if (s.BackupTimeMs >= 0) ini.WriteInteger(sec, QStringLiteral("BackupTime"), s.BackupTimeMs);
            if (s.WeekDay >= 0) ini.WriteInteger(sec, QStringLiteral("WeekDay"), s.WeekDay);
        }
        if (more) more(ini);
        ini.UpdateFile();
    }
};

}  // namespace corvasta::testing
