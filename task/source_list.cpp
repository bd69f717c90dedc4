/*
 * Does the work behind the editor's source list: it checks a path before it becomes a source,
 * sorts dropped paths into folders and groups of files, reorders and removes sources, and builds
 * the texts shown for them. PrepareNewSource leaves the task unchanged and hands the prepared
 * source back to its caller. FilesFilter and FilterFileNames belong together, as the second reads
 * back the names the first wrote. Positions held by callers are adjusted or recomputed when the
 * list changes, with -1 for no source.
 */
#include "task/source_list.h"

#include "foundation/destinations.h"
#include "foundation/drive_info.h"
#include "foundation/file_attributes.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "task/source_count.h"
#include "task/source_selection_text.h"

#include <QRegularExpression>

#include <algorithm>

namespace corvasta {

namespace {

QString OverlapQuestion(const QString& path, int index, const QString& existing)
{
    // The text counts entries from 1, the list from 0.
    return SafeFormat(Tr("Overlapping directories:\r\n%s\r\noverlaps existing entry %u:\r\n%s\r\nAdd directory anyway?"),
                      path, index + 1, existing);
}

// Characters a mask list gives a meaning of its own: wildcards, sets, the
// separator; a leading "+" or "!" would change the whole list or the mask.
bool IsPlainMaskName(const QString& name)
{
    static const QRegularExpression special(QStringLiteral("[*?\\[\\]|]"));
    // An empty name is not plain either, since in a joined list it would leave an empty mask
    // between two separators.
    return !name.isEmpty() && !name.contains(special) && !name.startsWith(QLatin1Char('+')) &&
           !name.startsWith(QLatin1Char('!'));
}

}  // namespace

TNewSource PrepareNewSource(const TTaskSettings& task, const QString& path, bool files, const TTaskFileEnv& env,
                            const TDriveQuery& drives, const VolumeResolver& volumes, int leaveOut)
{
    // Result becomes Add only at the very end; an earlier return explains itself in Message. An
    // overlap does not stop the preparation: its question travels along with the finished source.
    TNewSource r;
    const QString expanded = env.ExpandPath ? env.ExpandPath(path) : path;
    const int kind = ClassifyPathDrive(expanded, volumes);
    QString label;
    // Only a removable medium is found again by its label.
    if (kind == 3 && !GetVolumeLabel(expanded, label, volumes)) label.clear();

    const TCheckResult layout = CheckSourceDrives(task, drives, expanded, label, leaveOut);
    if (!layout.Ok) {
        r.Message = layout.Message;
        return r;
    }
    // Only the search made without leaveOut is told whether single files or a folder are to be
    // added.
    const int overlap = leaveOut >= 0 ? FindOverlappingSource(task, expanded, leaveOut)
                                      : FindSourceIndex(task, expanded, !files, -1);
    if (overlap >= 0)
        r.OverlapQuestion = OverlapQuestion(expanded, overlap, task.Sources[static_cast<size_t>(overlap)].SPath);

    r.Source = TExtensionList(env.NewPeriod, files ? sdmFiles : sdmNormal);
    r.Source.VPath = path;
    r.Source.SPath = expanded;
    r.Source.VName = label;
    // Kind 0 makes the source unavailable and skips the folder test below, so such a source can
    // still be added. With another kind, a missing folder refuses it.
    r.Source.IsAvailable = kind != 0;
    if (r.Source.IsAvailable && !DirectoryExists(expanded)) {
        r.Message = SafeFormat(Tr("Directory \"%s\" not found!"), expanded);
        return r;
    }
    r.Result = TNewSource::Add;
    return r;
}

int InsertPosition(int selected, int count)
{
    // In a list of 3, selected 0 gives 1 and selected 2 gives 3, the end. Without a valid
    // selection the new source goes to the top.
    return selected < 0 || selected >= count ? 0 : selected + 1;
}

TDroppedNames SortDroppedNames(const QStringList& paths)
{
    TDroppedNames r;
    for (const QString& p : paths) {
        // A folder may arrive with a trailing delimiter, so it is cut before the tests. A path
        // that is neither folder nor file is passed over.
        const QString path = ExcludeTrailingPathDelimiter(p);
        if (path.isEmpty()) continue;
        if (DirectoryExists(path, false)) {
            r.Folders << path;
        } else if (FileExists(path, false)) {
            const QString dir = ExcludeTrailingPathDelimiter(ExtractFilePath(path));
            const QString name = ExtractFileName(path);
            // A files source covers one folder, hence one group per folder in order of first
            // appearance: /a/x, /b/y, /a/z become /a with x and z, and /b with y.
            auto it = std::find_if(r.FileGroups.begin(), r.FileGroups.end(),
                                   [&dir](const auto& group) { return group.first == dir; });
            if (it == r.FileGroups.end()) r.FileGroups.push_back({dir, {name}});
            else if (!it->second.contains(name)) it->second << name;
        }
    }
    return r;
}

TTextFilter FilesFilter(const QStringList& names)
{
    TTextFilter filter(true);
    // One name that is not plain turns the whole list into an expression: a.txt and b[1].txt
    // become ^(?:a\.txt|b\[1\]\.txt)$. An empty list counts as plain and gives an empty text.
    const bool plain = std::all_of(names.begin(), names.end(), IsPlainMaskName);
    if (plain) {
        filter.SetFilter(names.join(QLatin1Char('|')));
    } else {
        QStringList escaped;
        for (const QString& n : names) escaped << QRegularExpression::escape(n);
        filter.SetRegular(true);
        // The group makes both anchors apply to each alternative; without it they would bind only
        // the first and the last name.
        filter.SetFilter(QLatin1String("^(?:") + escaped.join(QLatin1Char('|')) + QLatin1String(")$"));
    }
    filter.SetMode(fmInclude);
    return filter;
}

QStringList FilterFileNames(const TTextFilter& filter)
{
    const QString text = filter.Filter();
    if (!filter.Regular()) return text.isEmpty() || text == QLatin1String("*") ? QStringList() : text.split(QLatin1Char('|'));
    const QString head = QStringLiteral("^(?:"), tail = QStringLiteral(")$");
    // An expression not in the form FilesFilter writes cannot be split into names, so it comes
    // back whole as the single entry.
    if (!text.startsWith(head) || !text.endsWith(tail)) return {text};
    QStringList names;
    QString name;
    const QString inner = text.mid(head.size(), text.size() - head.size() - tail.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        // The character after a backslash belongs to the name, so a\|b|c yields "a|b" and "c".
        // QRegularExpression::escape writes a null character as \0, which is turned back here.
        if (c == QLatin1Char('\\') && i + 1 < inner.size()) {
            const QChar n = inner[++i];
            name += n == QLatin1Char('0') ? QChar() : n;
        } else if (c == QLatin1Char('|')) {
            names << name;
            name.clear();
        } else {
            name += c;
        }
    }
    // No separator follows the last name, so the loop has not stored it yet.
    names << name;
    return names;
}

bool MoveSource(std::vector<TExtensionList>& sources, int index, int delta, int& lastIndex)
{
    const int n = static_cast<int>(sources.size());
    // The two entries trade places; with a delta beyond 1 or -1, those between them stay where
    // they are.
    const int other = index + delta;
    if (n < 2 || index < 0 || index >= n || other < 0 || other >= n) return false;
    std::swap(sources[static_cast<size_t>(index)], sources[static_cast<size_t>(other)]);
    // lastIndex stays with its source: after swapping 1 and 2, a 1 becomes 2, a 2 becomes 1 and
    // other values remain.
    if (lastIndex == index) lastIndex = other;
    else if (lastIndex == other) lastIndex = index;
    return true;
}

void SortSources(std::vector<TExtensionList>& sources, std::initializer_list<int*> follow)
{
    // Positions are sorted instead of the sources, so that old places can be mapped to new ones.
    // Paths C, A, B give order 1, 2, 0 and newPlace 2, 0, 1; a followed index 0 becomes 2.
    std::vector<int> order(sources.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // The stable sort keeps sources whose paths differ only in case in their previous order.
    std::stable_sort(order.begin(), order.end(), [&sources](int a, int b) {
        return QString::compare(sources[static_cast<size_t>(a)].VPath, sources[static_cast<size_t>(b)].VPath,
                                Qt::CaseInsensitive) < 0;
    });
    std::vector<TExtensionList> sorted;
    sorted.reserve(sources.size());
    std::vector<int> newPlace(sources.size(), -1);
    for (size_t i = 0; i < order.size(); ++i) {
        newPlace[static_cast<size_t>(order[i])] = static_cast<int>(i);
        sorted.push_back(std::move(sources[static_cast<size_t>(order[i])]));
    }
    sources = std::move(sorted);
    // An index out of range, such as -1 for no selection, is left as it is. The pointers
    // themselves must not be null.
    for (int* index : follow)
        if (*index >= 0 && *index < static_cast<int>(newPlace.size())) *index = newPlace[static_cast<size_t>(*index)];
}

int RemoveUnavailableSources(std::vector<TExtensionList>& sources, int selected, int& removed)
{
    const size_t before = sources.size();
    std::erase_if(sources, [](const TExtensionList& s) { return !s.IsAvailable; });
    removed = static_cast<int>(before - sources.size());
    if (sources.empty()) return -1;
    // This keeps the position, not the source: 3 becomes 1 when two sources remain, and -1 becomes
    // 0.
    return std::clamp(selected, 0, static_cast<int>(sources.size()) - 1);
}

int SelectionAfterRemoval(const std::vector<TExtensionList>& sources, int index)
{
    const int n = static_cast<int>(sources.size());
    if (n == 0) return -1;
    // The entry that moved into the gap comes first, or the last one when the end was removed. If
    // it is unavailable, the first available source from the top is taken.
    const int at = std::clamp(index, 0, n - 1);
    if (sources[static_cast<size_t>(at)].IsAvailable) return at;
    for (int i = 0; i < n; ++i)
        if (sources[static_cast<size_t>(i)].IsAvailable) return i;
    return -1;
}

int SourceToRecount(const std::vector<TExtensionList>& sources, int selected)
{
    // A valid selection wins even when that source is unavailable; the search is only for the case
    // without one.
    if (selected >= 0 && selected < static_cast<int>(sources.size())) return selected;
    for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i].IsAvailable) return static_cast<int>(i);
    return -1;
}

QString SourceDisplayPath(const TExtensionList& source, bool noVolumeCheck, const VolumeResolver& volumes)
{
    if (noVolumeCheck || source.VName.isEmpty()) return source.VPath;
    QString label, rest;
    if (SplitVolumePath(source.VPath, label, rest)) return source.VPath;  // entered in that form
    // Label STICK with photos as the path below it is shown as :STICK:/photos.
    return QLatin1Char(':') + source.VName + QLatin1String(":/") +
           PathBelowLabelledVolume(source.SPath, source.VName, volumes);
}

QString GetCommonSourceVolume(const std::vector<TExtensionList>& sources, const VolumeResolver& volumes)
{
    // front() needs an entry, so an empty list has to return first.
    if (sources.empty()) return QString();
    const QString root = GetPathRoot(sources.front().SPath, volumes);
    // One source on another root, or a root that cannot be determined, means there is no common
    // volume. The label is therefore read only once, after the loop.
    for (const TExtensionList& s : sources)
        if (root.isEmpty() || GetPathRoot(s.SPath, volumes) != root) return QString();
    QString label;
    return GetVolumeLabel(root, label, volumes) ? label : QString();
}

QString SourceItemTail(const TExtensionList& source)
{
    if (!source.IsAvailable) return QLatin1String(" (") + Tr("not available") + QLatin1Char(')');
    return GetDirSelectionText(source);
}

QString SourceHint(const TExtensionList& source, const QString& expandedPath, const QString& shown, bool shortened)
{
    if (!source.IsAvailable) return Tr("not available");
    // Negative counters mean not counted yet and are raised to 0, so the phrase never shows a
    // negative number.
    const QString count = CountPhrase(std::max(source.ICount, 0), std::max<int64_t>(source.IBytes, 0));
    // The count is enough when the list already shows the whole path. A shortened text, or one
    // with a % sign, gets the expanded path in front.
    if (!shortened && !shown.contains(QLatin1Char('%'))) return count;
    return expandedPath + SourceItemTail(source) + QLatin1Char('\n') + count;
}

}  // namespace corvasta

namespace corvasta {

TSourceListCommands SourceListCommands(const std::vector<TExtensionList>& sources, int selected)
{
    TSourceListCommands c;
    const int n = static_cast<int>(sources.size());
    const bool chosen = selected >= 0 && selected < n;
    // A single chosen source can move neither way, since it is both first and last.
    c.Up = chosen && selected > 0;
    c.Down = chosen && selected < n - 1;
    c.Remove = chosen;
    // Each source switches on one group of flags, so a mixed list enables both and an empty list
    // none.
    for (const TExtensionList& s : sources) {
        if (s.IsAvailable) c.ReplaceSelected = true;
        else c.ReplaceUnavailable = c.RemoveUnavailable = true;
    }
    return c;
}

}  // namespace corvasta
