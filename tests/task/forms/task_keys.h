#pragma once
// What a task's settings write, key by key: the tests of the editor's pages
// compare a task before and after a control was used.
#include "foundation/unicode_ini_file.h"
#include "task/task_file.h"
#include "task/task_settings.h"

#include <QString>

#include <map>

namespace corvasta::testing {

// Every key of the task as written, "Section/Key" -> value.
inline std::map<QString, QString> Keys(const TTaskSettings& task)
{
    TMemIniFile ini;
    WriteTaskIni(ini, task);
    std::map<QString, QString> keys;
    for (const QString& section : ini.ReadSections())
        for (const QString& line : ini.ReadSectionValues(section)) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            keys[section + QLatin1Char('/') + line.left(eq)] = line.mid(eq + 1);
        }
    return keys;
}

// The keys whose values differ, with their new values; a key no longer
// written is "<gone>".
inline std::map<QString, QString> Changes(const TTaskSettings& before, const TTaskSettings& after)
{
    const std::map<QString, QString> a = Keys(before), b = Keys(after);
    std::map<QString, QString> changed;
    for (const auto& [key, value] : b) {
        const auto it = a.find(key);
        if (it == a.end() || it->second != value) changed[key] = value;
    }
    for (const auto& [key, value] : a)
        if (!b.count(key)) changed[key] = QStringLiteral("<gone>");
    return changed;
}

}  // namespace corvasta::testing
