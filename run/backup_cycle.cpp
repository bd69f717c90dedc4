/*
 * Works out a cycle step's mode, folder name and display text from the schedule's counters,
 * keeping no state of its own. CycleBackupMode decides the mode and CycleSubFolder takes its
 * letter from it. Folder and mode therefore agree only while the schedule stays unchanged between
 * the calls.
 */
#include "run/backup_cycle.h"

#include "foundation/program_vocabulary.h"
#include "platform/translation.h"

namespace corvasta {

bool HasBackupCycle(const TSchedule& s)
{
    return s.StepMode >= 1 && s.SchedMode != smNormal;
}

int CycleBackupMode(const TSchedule& s)
{
    if (!HasBackupCycle(s)) return 0;
    // In whole-week cycles FullZyk shifts the full backup: with NumZyk 14 and FullZyk 2, step 3
    // gives k = 1.
    const int k = (s.NumZyk > 0 && s.NumZyk % 7 == 0) ? s.AktZyk - s.FullZyk : s.AktZyk;
    bool full = k == 1;
    const bool twice = s.SchedMode == smDiff2 || s.SchedMode == smIncr2;
    // Second full backup half a cycle later: NumZyk 14 gives 7, so k = 8.
    if (twice && s.NumZyk >= 6 && s.NumZyk / 2 == k - 1) full = true;
    if (full) return bmFull;
    return (s.SchedMode == smDiff || s.SchedMode == smDiff2) ? bmDiff : bmIncr;
}

QString CycleSubFolder(const TSchedule& s)
{
    if (s.StepMode < 1) return QString();
    QString name = QLatin1String(s.StepMode == 1 ? "BD" : "BW");
    name += QString::number(s.AktZyk).rightJustified(s.NumZyk >= 100 ? 3 : 2, QLatin1Char('0'));
    switch (CycleBackupMode(s)) {
    case bmFull: name += QLatin1Char('F'); break;
    case bmDiff: name += QLatin1Char('D'); break;
    case bmIncr: name += QLatin1Char('I'); break;
    default: break;
    }
    return name;
}

QString CycleText(const TSchedule& s)
{
    if (s.StepMode < 1) return QString();
    QString text;
    if (s.StepMode != 1) {
        text = Tr("week") + QLatin1Char(' ') + QString::number(s.AktZyk);
    } else if (s.NumZyk <= 0 || s.NumZyk % 7 != 0) {
        text = Tr("day") + QLatin1Char(' ') + QString::number(s.AktZyk);
    } else {
        const int t = s.AktZyk - 1;
        // The double modulo keeps the day within 1 to 7 even for step 0: t = -1 becomes 6, then
        // day 7.
        const QString day = GetLongDayName(((t % 7) + 7) % 7 + 1);
        text = s.NumZyk == 7 ? day : QString::number(t / 7 + 1) + QLatin1String(". ") + day;
    }
    return QLatin1String(" (") + text + QLatin1Char(')');
}

QString ReplaceModePlaceholder(const QString& text, int modeIndex)
{
    static const char* const values[] = {"Updt", "Full", "Diff", "Incr"};
    // Guards the array access below; values follows the order of the bm constants.
    if (modeIndex < 0 || modeIndex > 3) modeIndex = 0;
    QString result = text;
    result.replace(QLatin1String("%mode%"), QLatin1String(values[modeIndex]), Qt::CaseInsensitive);
    return result;
}

}  // namespace corvasta
