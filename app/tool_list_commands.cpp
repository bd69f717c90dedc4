/*
 * Keeps what sets the three tool kinds apart in one table and builds on it the captions, file
 * filter, task file names and shortcut requests of their pages. Functions that need a file pass
 * the entry and the kind's extension to TaskFileOfEntry, so an entry stays plain text until then.
 * The lists belong to the caller: TidyToolList and ChooseToolEntry change them in place, the other
 * functions only read them.
 */
#include "app/tool_list_commands.h"

#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "platform/translation.h"

#include <QFileInfo>

namespace corvasta {

namespace {

// The values of the scheduled-task actions (scheduler/task_command_line.h,
// which the core below the scheduler cannot include).
constexpr int ActionRestore = 1;
constexpr int ActionCleanup = 2;
constexpr int ActionVerify = 4;

// Rows are found by Kind or Ext, not by position, but the first one also serves as the fallback of
// ToolKindInfo.
const TToolKindInfo ToolKinds[] = {
    {tlRestore, "rsj", "Restore", "Qx-Rest-", "/r", ActionRestore},
    {tlVerify, "vfj", "Verify", "Qx-Ver-", "/v", ActionVerify},
    {tlCleanup, "cuj", "Cleanup", "Qx-Clean-", "/c", ActionCleanup},
};

QString Ext(TTaskListKind kind)
{
    return QLatin1String(ToolKindInfo(kind).Ext);
}

}  // namespace

const TToolKindInfo& ToolKindInfo(TTaskListKind kind)
{
    for (const TToolKindInfo& info : ToolKinds)
        if (info.Kind == kind) return info;
    // A kind without a row, such as tlBackup, gets the restore row, so the reference is valid for
    // every argument. The switches below fall back to the restore wording in the same way.
    return ToolKinds[0];
}

TTaskListKind ToolKindOfTaskFile(const QString& file)
{
    // suffix() is the part after the last dot: "docs.old.VFJ" gives "VFJ", which matches the
    // verify row because case is ignored.
    const QString ext = QFileInfo(file).suffix();
    for (const TToolKindInfo& info : ToolKinds)
        if (ext.compare(QLatin1String(info.Ext), Qt::CaseInsensitive) == 0) return info.Kind;
    return tlBackup;
}

QString ToolPageTitle(TTaskListKind kind)
{
    switch (kind) {
    case tlVerify: return Tr("Verify files");
    case tlCleanup: return Tr("Delete files");
    default: return Tr("Restore files");
    }
}

QString ToolTaskCaption(TTaskListKind kind)
{
    switch (kind) {
    case tlVerify: return Tr("Verify task");
    case tlCleanup: return Tr("Cleanup task");
    default: return Tr("Restore task");
    }
}

QString ToolOpenTitle(TTaskListKind kind)
{
    switch (kind) {
    case tlVerify: return Tr("Load verify task");
    case tlCleanup: return Tr("Load cleanup task");
    default: return Tr("Load restore task");
    }
}

QString ToolOpenFilter(TTaskListKind kind)
{
    QString what;
    switch (kind) {
    case tlVerify: what = Tr("Verify tasks"); break;
    case tlCleanup: what = Tr("Cleanup tasks"); break;
    default: what = Tr("Restore tasks"); break;
    }
    // Qt separates filters by ";;". Untranslated, the verify kind gives "Verify tasks (*.vfj);;all
    // (*)".
    return what + QStringLiteral(" (*.") + Ext(kind) + QStringLiteral(");;") + Tr("all") + QStringLiteral(" (*)");
}

QString ToolTaskFileOfEntry(TTaskListKind kind, const QString& entry)
{
    if (entry.isEmpty()) return QString();
    return TaskFileOfEntry(TTaskListEntry{entry, false, false}, Ext(kind));
}

int TidyToolList(TTaskList& list, TTaskListKind kind, const QString& currentFile)
{
    // Comments go before the cut so that they use up no places: 3 comments followed by 26 tasks
    // leave 25 tasks, not 22.
    std::erase_if(list, [](const TTaskListEntry& e) { return e.Comment; });
    if (list.size() > static_cast<size_t>(ToolListMaxLen)) list.resize(ToolListMaxLen);
    if (list.empty()) return -1;
    // The search runs on the shortened list, so a current file that was cut off is not found and
    // the first entry is selected.
    const int current = currentFile.isEmpty() ? -1 : IndexOfTaskFile(list, currentFile, Ext(kind));
    return current >= 0 ? current : 0;
}

QString ToolFileAt(const TTaskList& list, TTaskListKind kind, int index)
{
    if (index < 0 || index >= static_cast<int>(list.size())) return QString();
    return TaskFileOfEntry(list[index], Ext(kind));
}

QStringList ToolMenuEntries(const TTaskList& list)
{
    QStringList entries;
    for (const TTaskListEntry& e : list) {
        // The list may still hold comments here; the limit counts the entries taken, not the rows
        // passed.
        if (e.Comment) continue;
        if (entries.size() >= ToolListMaxLen) break;
        entries << e.Text;
    }
    return entries;
}

TToolEntryChoice ChooseToolEntry(TTaskList& list, TTaskListKind kind, const QString& entry)
{
    TToolEntryChoice choice;
    choice.File = ToolTaskFileOfEntry(kind, entry);
    choice.Found = !choice.File.isEmpty() && QFileInfo(choice.File).isFile();
    if (choice.Found) return choice;
    choice.Error = SafeFormat(Tr("File\r\n\"%s\"\r\nnot found!"), choice.File.isEmpty() ? entry : choice.File);
    // An entry leaves when its text is equal or when it resolves to the same file, so two
    // spellings of one gone task go together. Comment rows stay.
    std::erase_if(list, [&](const TTaskListEntry& e) {
        return !e.Comment && (e.Text == entry || (!choice.File.isEmpty() && TaskFileOfEntry(e, Ext(kind)) == choice.File));
    });
    return choice;
}

TShortcutRequest ToolShortcutRequest(TTaskListKind kind, const QString& taskFile, const QString& program)
{
    const TToolKindInfo& info = ToolKindInfo(kind);
    const QString name = QFileInfo(taskFile).completeBaseName();
    TShortcutRequest r;
    r.Program = program;
    // For "docs.vfj" the link is "Qx-Ver-docs" and the switch "/v". Only the last extension is
    // dropped, so "a.b.vfj" keeps "a.b".
    r.LinkName = QLatin1String(info.LinkPrefix) + name;
    switch (kind) {
    case tlVerify: r.Description = Tr("Verify: ") + name; break;
    case tlCleanup: r.Description = Tr("Cleanup: ") + name; break;
    default: r.Description = Tr("Restore: ") + name; break;
    }
    r.Targets = {QFileInfo(taskFile).absoluteFilePath()};
    r.Operation = QLatin1String(info.Switch);
    r.Options = QStringLiteral("/h");
    r.WorkDir = TaskFolder;
    return r;
}

QString ToolShortcutQuestion(TTaskListKind kind, const QString& taskFile, bool exists)
{
    const QString name = QFileInfo(taskFile).completeBaseName();
    if (exists)
        return SafeFormat(Tr("Replace existing desktop shortcut \"%s\"?"),
                          QLatin1String(ToolKindInfo(kind).LinkPrefix) + name);
    return SafeFormat(Tr("Create desktop shortcut for \"%s\"?"), name);
}

QString StartVerifyQuestion(const QString& taskFile)
{
    return SafeFormat(Tr("Start verify task \"%s\"?"), QFileInfo(taskFile).fileName());
}

}  // namespace corvasta
