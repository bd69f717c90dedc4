/*
 * Holds decisions and texts of the task editor as functions that keep no state between calls: the
 * caller passes in plain values and acts on the result. For a start, StartStep picks the question
 * to ask, if any, and StartStepAfter turns the answer into the next step. Panel sizes travel as
 * per mille of the available room: PerMille and PerMilleText produce the stored form, ReadPerMille
 * and PanelSize lead back to pixels.
 */
#include "task/editor_rules.h"

#include "foundation/display_texts.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QDir>
#include <QFileInfo>

#include <cstdint>

namespace corvasta {

namespace {

int MulDivInt(int n, int num, int den)
{
    if (den == 0) return 0;
    // The product is formed in 64 bits so that it cannot overflow an int; the division drops the
    // fraction, so 255 per mille of 1366 is 348.
    return static_cast<int>(static_cast<int64_t>(n) * num / den);
}

}  // namespace

TTaskTitle TaskTitle(TACaptionType type, const QString& taskFile, const QString& note, int syncMode)
{
    TTaskTitle t;
    // Only the last suffix goes: "daily.v2.xyz" is shown as "daily.v2".
    const QString base = QFileInfo(taskFile).completeBaseName();
    switch (type) {
    case ctNew: t.Label = t.Hint = Tr("New backup task"); break;
    case ctNewTask:
        t.Label = Tr("New task: ") + base;
        t.Hint = Tr("New task: ") + taskFile;
        break;
    case ctBuTask: {
        t.Label = Tr("Backup task") + QStringLiteral(": ") + base;
        t.Hint = Tr("Backup task") + QStringLiteral(": ") + taskFile;
        QStringList lines;
        // The commas of the note separate lines of the hint, and blank parts vanish: "a, ,b" adds
        // the two lines "a" and "b".
        for (const QString& part : note.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!part.trimmed().isEmpty()) lines << part.trimmed();
        if (!lines.isEmpty()) t.Hint += QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
        break;
    }
    }
    if (syncMode > 0) t.Label += QStringLiteral(" (S)");
    return t;
}

QString EditorCaption()
{
    return ProgramWindowTitle(Tr("Configure backup task"), UserNameText());
}

QString SaveChangesQuestion(const QString& taskFile)
{
    if (taskFile.isEmpty()) return Tr("Save new backup task?");
    return SafeFormat(Tr("Save changed task to \"%s\"?"), QFileInfo(taskFile).fileName());
}

TSaveQueryOutcome SaveQueryOutcome(TSaveAnswer answer, bool hasFile)
{
    TSaveQueryOutcome o;
    switch (answer) {
    case sqCancel: o.Result = 2; break;
    case sqNo:
        // Declined for a file: what the file holds stands as the task.
        o.MarkSaved = hasFile;
        o.Result = hasFile ? 0 : 1;
        break;
    case sqYes: o.Save = true; break;
    }
    return o;
}

TSaveRoute SaveRoute(const QString& taskFile, bool fileExists, bool fileWritable)
{
    if (taskFile.isEmpty()) return srSaveAs;
    // A file that does not exist yet takes the normal save, whatever fileWritable says.
    if (fileExists && !fileWritable) return srReadOnlySaveAs;
    return srSave;
}

bool IsSameTaskFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty()) return false;
    // The comparison is textual: "." and ".." are resolved, symbolic links are not, so two links
    // to one file count as different files.
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

QString TaskNameInFolder(const QString& file, const QString& taskFolder)
{
    if (taskFolder.isEmpty()) return file;
    // The added "/" keeps "/tasks2/x" from counting as inside "/tasks", while "/tasks/sub/x"
    // becomes "sub/x".
    const QString folder = QDir::cleanPath(taskFolder) + QLatin1Char('/');
    const QString clean = QDir::cleanPath(file);
    return clean.startsWith(folder) ? clean.mid(folder.size()) : file;
}

QString SlotRenameQuestion(const QString& oldName, const std::vector<int>& slotList, const QString& newName)
{
    QStringList numbers;
    // Slots count from 0 but are shown from 1: slots 0 and 2 read "1,3".
    for (int slot : slotList) numbers << QString::number(slot + 1);
    return SafeFormat(Tr("The task \"%s\" is used for automatic backup %s.\r\nDo you want to replace it by the new "
                         "task \"%s\"?"),
                      oldName, numbers.join(QLatin1Char(',')), newName);
}

TStartStep StartStep(TEditStatus status, bool hasFile)
{
    if (!hasFile) return ssAskNew;
    return status == esChanged ? ssAskChanged : ssRun;
}

TStartStep StartStepAfter(TStartStep asked, TSaveAnswer answer)
{
    // Cancel is tested first and stops the start whichever question was asked; a "no" to either
    // question runs the task as shown, without saving.
    if (answer == sqCancel) return ssStop;
    if (asked == ssAskNew) return answer == sqYes ? ssSaveAsFirst : ssRunShown;
    if (asked == ssAskChanged) return answer == sqYes ? ssSaveFirst : ssRunShown;
    return asked;
}

int StoredEditorWidth(int stored, int defWidth)
{
    // A width slightly below the default is tolerated: with a default of 1000, 900 is kept and 899
    // becomes 1000. The height below has no such margin.
    return stored < MulDivInt(defWidth, 9, 10) ? defWidth : stored;
}

int StoredEditorHeight(int stored, int defHeight)
{
    return stored < defHeight ? defHeight : stored;
}

int PanelSize(int storedPerMille, int room, int roomForLimits, int designPerMille, int lowNum, int highNum, int den)
{
    const int size = MulDivInt(storedPerMille, room, 1000);
    // Both limits are themselves allowed. With room and roomForLimits 800 and limits of 1/4 and
    // 3/4, 200 to 600 is accepted; a stored 100 per mille gives 80 and is replaced by the design
    // share, which is not checked against the limits.
    if (size < MulDivInt(roomForLimits, lowNum, den) || size > MulDivInt(roomForLimits, highNum, den))
        return MulDivInt(designPerMille, room, 1000);
    return size;
}

int RightPanelWidth(int storedPerMille, int clientWidth, int designPerMille)
{
    const int stored = MulDivInt(storedPerMille, clientWidth, 1000);
    // The limits apply to the width left beside the panel. Of 1000, a stored 300 leaves 700 and
    // may lie between 140 and 560, so it stays; 450 leaves 550, exceeds 440 and falls back to the
    // design share.
    return PanelSize(storedPerMille, clientWidth, clientWidth - stored, designPerMille, 1, 4, 5);
}

int SelectionsHeight(int storedPerMille, int pageHeight, int designPerMille)
{
    return PanelSize(storedPerMille, pageHeight, pageHeight, designPerMille, 1, 3, 4);
}

int PerMille(int size, int room)
{
    // Rounding down both ways can lose a pixel: 100 of 300 is stored as 333 and comes back as 99.
    // A room of 0 gives 0.
    return MulDivInt(size, 1000, room);
}

QString PerMilleText(int value)
{
    return QString::number(value) + QChar(0x2030);
}

int ReadPerMille(const QString& text)
{
    bool ok = false;
    // Text without the sign is read whole, so "250" and "250‰" both give 250. Unreadable text
    // gives 0, which PanelSize replaces by the design share as long as its lower limit is above 0.
    const int value = text.section(QChar(0x2030), 0, 0).trimmed().toInt(&ok);
    return ok ? value : 0;
}

}  // namespace corvasta
