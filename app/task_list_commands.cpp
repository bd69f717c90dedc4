/*
 * Edits and queries the list of task files as plain data, and works out what to select or start.
 * Entries hold text that may be relative, so lookups go through TaskFileOfEntry to get a full
 * path, while EntryTextOfFile makes the reverse step for new entries. Adding, removing and moving
 * change the list in place and return positions for the new selection. Comment lines share the
 * list but yield no file.
 */
#include "app/task_list_commands.h"

#include "foundation/exceptions.h"
#include "foundation/path_names.h"
#include "foundation/program_vocabulary.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <set>

namespace corvasta {

namespace {

bool FileThere(const QString& file)
{
    return !file.isEmpty() && QFileInfo(file).isFile();
}

}  // namespace

QString TaskFileOfEntry(const TTaskListEntry& entry, const QString& ext)
{
    if (entry.Comment) return QString();
    return ExpandTaskName(entry.Text, ext);
}

QString EntryTextOfFile(const QString& file)
{
    if (TaskFolder.isEmpty()) return file;
    const QString relative = MakeRelativePath(TaskFolder, file);
    // A name that climbs out of the task folder stays whole.
    return relative.startsWith(QLatin1String("..")) ? file : relative;
}

int IndexOfTaskFile(const TTaskList& list, const QString& file, const QString& ext)
{
    // Both paths are made absolute before comparing, but symbolic links are not resolved and case
    // counts.
    const QString wanted = QFileInfo(file).absoluteFilePath();
    for (size_t i = 0; i < list.size(); ++i)
        if (!list[i].Comment && QFileInfo(TaskFileOfEntry(list[i], ext)).absoluteFilePath() == wanted)
            return static_cast<int>(i);
    return -1;
}

QString RefusedTaskFileText(const QString& file, TTaskListKind kind)
{
    // By list: the section every task file of the kind has (also one
    // without sources), and the texts naming the kind.
    static const struct {
        const char* Section;
        const char* Refused;
        const char* NoTask;
    } kinds[] = {
        {"Global", N_("\"%s\" cannot be opened as a backup task: %s"),
         N_("it is not a backup task file (no [Global] section)")},
        {"Restore", N_("\"%s\" cannot be opened as a restore task: %s"),
         N_("it is not a restore task file (no [Restore] section)")},
        {"Verify", N_("\"%s\" cannot be opened as a verify task: %s"),
         N_("it is not a verify task file (no [Verify] section)")},
        {"Cleanup", N_("\"%s\" cannot be opened as a cleanup task: %s"),
         N_("it is not a cleanup task file (no [Cleanup] section)")},
    };
    // The kind is the row number, so the rows must keep the order of TTaskListKind; a value above
    // tlCleanup takes the backup row.
    const auto& k = kinds[kind <= tlCleanup ? kind : tlBackup];
    const auto refused = [&](const QString& why) { return SafeFormat(Tr(k.Refused), file, why); };
    if (!FileThere(file)) return refused(Tr("the file was not found"));
    try {
        // Only the presence of the section is tested; damaged values inside it do not refuse the
        // file.
        if (!TUnicodeIniFile::CreateForRead(file).SectionExists(QLatin1String(k.Section)))
            return refused(Tr(k.NoTask));
    } catch (const Exception& e) {
        return refused(e.Message());
    }
    return QString();
}

QString RefuseNonTaskFiles(QStringList& files, TTaskListKind kind)
{
    // A file that is no task stays out of the list: it could only ever
    // show a read error there.
    QStringList refused;
    // erase returns the next file's iterator, so the loop steps on only for a kept file.
    for (auto it = files.begin(); it != files.end();) {
        const QString why = RefusedTaskFileText(*it, kind);
        if (why.isEmpty()) {
            ++it;
        } else {
            refused << why;
            it = files.erase(it);
        }
    }
    return refused.join(QLatin1Char('\n'));
}

int AddOpenedTasks(TTaskList& list, const QStringList& files, int before, const QString& ext)
{
    if (files.isEmpty()) return -1;
    const auto entryOf = [](const QString& file) {
        return TTaskListEntry{EntryTextOfFile(file), false, !FileThere(file)};
    };
    if (files.size() == 1) {
        const int known = IndexOfTaskFile(list, files.front(), ext);
        if (known >= 0) return known;
        // In a list of three, 3 appends, while -1 or 4 goes to the top.
        const int at = before < 0 || before > static_cast<int>(list.size()) ? 0 : before;
        list.insert(list.begin() + at, entryOf(files.front()));
        return at;
    }
    // Inserted at the top from the last to the first, so that they end in
    // the dialog's order.
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        // Looked up afresh in each round because every insert shifts the indices. With A, B, C in
        // the list and C, D opened, D goes in first (D, A, B, C), then C is taken from index 3 to
        // the front (C, D, A, B).
        const int known = IndexOfTaskFile(list, *it, ext);
        TTaskListEntry entry = known >= 0 ? list[known] : entryOf(*it);
        if (known >= 0) list.erase(list.begin() + known);
        list.insert(list.begin(), entry);
    }
    return 0;
}

int RemoveEntries(TTaskList& list, const std::vector<int>& selected)
{
    // The set drops duplicates and sorts, so that entries can go from the highest index down and
    // the lower indices stay valid. Removing 1 and 3 from five entries returns 1, where the old
    // entry 2 now is; removing 4 returns 3.
    const std::set<int> doomed(selected.begin(), selected.end());
    if (doomed.empty()) return list.empty() ? -1 : 0;
    const int first = *doomed.begin();
    for (auto it = doomed.crbegin(); it != doomed.crend(); ++it)
        if (*it >= 0 && *it < static_cast<int>(list.size())) list.erase(list.begin() + *it);
    if (list.empty()) return -1;
    return std::min(first, static_cast<int>(list.size()) - 1);
}

std::vector<int> MoveEntries(TTaskList& list, const std::vector<int>& selected, bool up)
{
    std::vector<int> order(selected);
    // A duplicate index could swap the entry straight back, so each index is kept once.
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    if (!up) std::reverse(order.begin(), order.end());
    const int last = static_cast<int>(list.size()) - 1;
    // The position nearest the edge that a selected entry can still take. Moving 0, 1 and 3 up: 0
    // and 1 stay and raise the limit to 2, then 3 swaps into 2; the result is 0, 1, 2.
    int limit = up ? 0 : last;
    std::vector<int> moved;
    for (int index : order) {
        if (index < 0 || index > last) continue;
        int at = index;
        if (up && at > limit) {
            std::swap(list[at], list[at - 1]);
            --at;
        } else if (!up && at < limit) {
            std::swap(list[at], list[at + 1]);
            ++at;
        }
        // An entry that ends at the limit pushes it on: the block at the
        // edge stays put.
        if (at == limit) limit += up ? 1 : -1;
        moved.push_back(at);
    }
    return moved;
}

void SortTaskBlocks(TTaskList& list)
{
    auto blockStart = list.begin();
    while (blockStart != list.end()) {
        const auto blockEnd =
            std::find_if(blockStart, list.end(), [](const TTaskListEntry& e) { return e.Comment; });
        // Stable, so texts that differ only in case keep their order.
        std::stable_sort(blockStart, blockEnd, [](const TTaskListEntry& a, const TTaskListEntry& b) {
            return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
        });
        // Steps over the comment line; two in a row just give an empty block.
        blockStart = blockEnd == list.end() ? blockEnd : blockEnd + 1;
    }
}

void RefreshMissing(TTaskList& list)
{
    for (TTaskListEntry& e : list)
        if (!e.Comment) e.Missing = !FileThere(TaskFileOfEntry(e));
}

int EntryToSelect(const TTaskList& list, const QString& currentTask)
{
    if (!currentTask.isEmpty()) {
        const int known = IndexOfTaskFile(list, ExpandTaskName(currentTask, QStringLiteral("buj")));
        if (known >= 0) return known;
    }
    for (size_t i = 0; i < list.size(); ++i)
        if (!list[i].Comment) return static_cast<int>(i);
    return -1;
}

QStringList StartableTaskFiles(const TTaskList& list)
{
    QStringList files;
    for (const TTaskListEntry& e : list) {
        const QString file = TaskFileOfEntry(e);
        // Comment lines give an empty name, which FileThere rejects; two entries for one file are
        // offered once.
        if (FileThere(file) && !files.contains(file)) files << file;
    }
    return files;
}

TStartKind StartKindOf(bool hasCurrentTask, int selectedCount, bool runnerBusy)
{
    if (!hasCurrentTask) return TStartKind::skNewTask;
    return selectedCount == 1 && !runnerBusy ? TStartKind::skHere : TStartKind::skAsk;
}

QStringList BaseStartArguments(bool closeAutomatically, const QString& settingsFile)
{
    // Each argument is its own list item, so blanks in the settings path need no quotes.
    return {QStringLiteral("/force"), QStringLiteral("/noaction"),
            QStringLiteral("/prompt:") + (closeAutomatically ? QStringLiteral("delay") : QStringLiteral("wait")),
            QStringLiteral("/ini:") + settingsFile, QStringLiteral("/hide")};
}

int InsertCommentLine(TTaskList& list, const QString& text, int before)
{
    // Out of range means the end here, unlike AddOpenedTasks, which goes to the top.
    const int at = before >= 0 && before < static_cast<int>(list.size()) ? before : static_cast<int>(list.size());
    list.insert(list.begin() + at, TTaskListEntry{text, true, false});
    return at;
}

}  // namespace corvasta
