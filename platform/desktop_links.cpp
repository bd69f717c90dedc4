/*
 * Writes, merges, reads and renames paths in desktop entry files. A link becomes text in two
 * layers: the command is quoted word by word for the Exec line, then the whole value is escaped as
 * an entry string; reading undoes the two in reverse order. The functions that change a file all
 * go through one replacement routine, which reads the old entry, lets a callback make the new
 * bytes and puts them in place by a rename. The callbacks differ in what they keep of the old
 * entry: nothing, the lines the link does not decide, or all but the renamed paths.
 */
#include "platform/desktop_links.h"

#include "platform/folder_handles.h"
#include "platform/posix_file.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvasta {

namespace {

// The X- prefix is the one the desktop entry format reserves for extensions, so other launchers
// pass over these keys.
const QString RunAsKey = QStringLiteral("X-Corvasta-RunAsAdmin");
const QString IconIndexKey = QStringLiteral("X-Corvasta-IconIndex");
const QString Elevator = QStringLiteral("pkexec");

// Escapes of a desktop entry string value.
QString EscapeValue(const QString& value)
{
    QString out;
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    // Readers trim the value, so a leading space is written as \s. This comes after the loop,
    // which would double the backslash.
    if (out.startsWith(QLatin1Char(' '))) out.replace(0, 1, QLatin1String("\\s"));
    return out;
}

// Undoes EscapeValue in a single pass, taking each backslash together with the character after it.
// So \\n gives a backslash and an n, not a line break. A lone backslash at the end is kept.
QString UnescapeValue(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        default: out += next;  // "\\" and unknown escapes
        }
    }
    return out;
}

bool NeedsQuotes(const QString& argument)
{
    // Without quotes an empty argument would vanish between two blanks.
    if (argument.isEmpty()) return true;
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    for (QChar c : argument)
        if (reserved.contains(c)) return true;
    return false;
}

// The key of an entry line, empty for a group header, comment or blank line.
QByteArray EntryLineKey(const QByteArray& line)
{
    const QByteArray t = line.trimmed();
    if (t.isEmpty() || t.startsWith('#') || t.startsWith('[')) return {};
    const qsizetype eq = t.indexOf('=');
    // A localised key such as Name[de] keeps its bracket and so never equals Name. A line that
    // begins with = has no key.
    return eq <= 0 ? QByteArray() : t.left(eq).trimmed();
}

bool IsEntryGroupHeader(const QByteArray& line)
{
    return line.trimmed().startsWith('[');
}

// The old entry's bytes when a regular file stands at name (never read
// through a link there); empty when there is none. mode gets its rights.
SysError ReadOldEntry(const TFolderHandle& dir, const QByteArray& name, QByteArray& text, bool& found, uint32_t& mode)
{
    found = false;
    text.clear();
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the process's controlling one.
    const int fd = ::openat(dir.Fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A link at the name (ELOOP) is no entry of ours to read: whatever
        // it leads to is left alone, and the link is replaced.
        if (errno == ENOENT || errno == ELOOP) return ERROR_SUCCESS;
        return ErrnoToSysError(errno);
    }
    struct stat st {};
    // Anything but a regular file counts as no old entry: the result is success with found still
    // false.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ERROR_SUCCESS;
    }
    char buffer[16384];
    for (;;) {
        int64_t done = 0;
        const SysError error = PosixReadFully(fd, buffer, sizeof buffer, done);
        if (error != ERROR_SUCCESS) {
            ::close(fd);
            return error;
        }
        text.append(buffer, done);
        // A count below the buffer's size is taken as the end of the file: 20000 bytes come as
        // 16384 and then 3616.
        if (done < static_cast<int64_t>(sizeof buffer)) break;
    }
    ::close(fd);
    found = true;
    mode = st.st_mode & 07777;
    return ERROR_SUCCESS;
}

// Writes the entry at fileName anew with what text makes of the old one
// (its bytes, and whether there was one): into a new file in the folder held
// open, put in place by a rename, so that a link at the name is replaced and
// never written through, and a reader never sees half an entry. keepMode
// keeps the old entry's rights; else, and for a new entry, it is made
// executable, so that desktops run it.
SysError ReplaceEntry(const QString& fileName,
                      const std::function<QByteArray(const QByteArray& old, bool found)>& makeText, bool keepMode)
{
    const QFileInfo info(fileName);
    const QByteArray name = EncodeFileName(info.fileName());
    // QFileInfo gives an empty name for a path that ends in a slash, which leaves no entry to
    // write.
    if (name.isEmpty()) return ERROR_INVALID_NAME;
    TFolderHandlePtr dir;
    // A folder that is not there is the path's fault, not the entry's.
    if (const SysError error = OpenFolder(info.absolutePath(), dir); error != ERROR_SUCCESS)
        return error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error;

    QByteArray old;
    bool found = false;
    uint32_t oldMode = 0;
    if (const SysError error = ReadOldEntry(*dir, name, old, found, oldMode); error != ERROR_SUCCESS) return error;
    // found is needed beside keepMode: without an old entry oldMode is still 0, which would make a
    // file without any rights.
    const uint32_t mode = keepMode && found ? oldMode : 0755;
    const QByteArray text = makeText(old, found);

    int fd = -1;
    QString tempPath;
    // The new file goes into the entry's own folder, because a rename cannot cross file systems.
    if (const SysError error = PosixCreateTempFile(dir->Self(), info.fileName(), fd, tempPath); error != ERROR_SUCCESS)
        return error;
    const QString tempName = QFileInfo(tempPath).fileName();
    int64_t done = 0;
    SysError error = PosixWriteFully(fd, text.constData(), text.size(), done);
    // The rights are set before the rename, so the entry never appears under its name without
    // them.
    if (error == ERROR_SUCCESS) error = PosixChmodFd(fd, mode);
    // Without this a crash soon after the rename could leave the name on a file whose data never
    // reached the disk.
    if (error == ERROR_SUCCESS && ::fsync(fd) != 0) error = ErrnoToSysError(errno);
    // Closed after a failure as well; the close's own error counts only when nothing failed before
    // it, so the first cause is the one reported.
    const SysError closed = PosixClose(fd);
    if (error == ERROR_SUCCESS) error = closed;
    if (error == ERROR_SUCCESS) error = RenameAt(*dir, tempName, *dir, info.fileName(), true);
    // The rename comes last, so after a failure the old entry still stands and only the temporary
    // file has to go.
    if (error != ERROR_SUCCESS) RemoveAt(*dir, tempName, false);
    return error;
}

}  // namespace

// Doubles each % so that launchers do not take it for a field code, and puts an argument in quotes
// only when it needs them. The argument a "b" 5% becomes "a \"b\" 5%%"; EscapeValue then doubles
// those backslashes when the line goes into the entry.
QString DesktopExecLine(const QStringList& command)
{
    QStringList parts;
    for (const QString& argument : command) {
        QString escaped = argument;
        escaped.replace(QLatin1Char('%'), QLatin1String("%%"));
        if (!NeedsQuotes(argument)) {
            parts << escaped;
            continue;
        }
        QString quoted = QStringLiteral("\"");
        for (QChar c : escaped) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        parts << quoted + QLatin1Char('"');
    }
    return parts.join(QLatin1Char(' '));
}

// Scans the line with two flags: quoted makes blanks literal, and inArgument says that a word has
// begun even while it is still empty, which is how "" yields an empty argument. Quotes may open
// inside a word, so a"b c"d gives the one word ab cd. A quote left open runs to the end of the
// line, and a single % at the very end stays as it is.
QStringList ParseDesktopExecLine(const QString& exec)
{
    QStringList command;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) current += exec[++i];
            else if (c == QLatin1Char('"')) quoted = false;
            else if (c == QLatin1Char('%') && i + 1 < exec.size()) {
                // Launchers expand field codes before they split the line.
                if (exec[++i] == QLatin1Char('%')) current += QLatin1Char('%');
            } else current += c;
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArgument) command << current;
            current.clear();
            inArgument = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            inArgument = true;
        } else if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            // Field codes (%f, %u, %i ...) are filled in by launchers; a link
            // started by us passes none, and an argument made of one alone
            // disappears.
            const QChar code = exec[++i];
            if (code == QLatin1Char('%')) {
                current += code;
                inArgument = true;
            }
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) command << current;
    return command;
}

// MergedDesktopLinkText relies on this shape: the group header is the first line, and each key has
// a line of its own, because EscapeValue leaves no raw line break in a value. A field left out
// here is also removed from an old entry when merging.
QString DesktopLinkText(const DesktopLink& link)
{
    QStringList command;
    if (link.runAsAdmin) command << Elevator;
    command << link.target << link.arguments;

    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + EscapeValue(link.name) + QLatin1Char('\n');
    if (!link.description.isEmpty()) text += QStringLiteral("Comment=") + EscapeValue(link.description) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + EscapeValue(DesktopExecLine(command)) + QLatin1Char('\n');
    if (!link.workDir.isEmpty()) text += QStringLiteral("Path=") + EscapeValue(link.workDir) + QLatin1Char('\n');
    if (!link.icon.isEmpty()) text += QStringLiteral("Icon=") + EscapeValue(link.icon) + QLatin1Char('\n');
    if (link.iconIndex != 0) text += IconIndexKey + QLatin1Char('=') + QString::number(link.iconIndex) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    if (link.runAsAdmin) text += RunAsKey + QStringLiteral("=true\n");
    return text;
}

SysError WriteDesktopLink(const QString& fileName, const DesktopLink& link)
{
    // Nothing of an old entry survives here, neither its text nor its rights.
    return ReplaceEntry(
        fileName, [&link](const QByteArray&, bool) { return DesktopLinkText(link).toUtf8(); }, false);
}

// Replaces the link's keys where they stand in the old entry and keeps the other lines. Take an
// old group with Name=A, Name[de]=B, Icon=x and Exec=a, and a link that has only the name C and a
// target: Name and Exec change in place, Name[de] stays, Icon goes, and Type, Version and Terminal
// are added after Exec.
QByteArray MergedDesktopLinkText(const QByteArray& old, const DesktopLink& link)
{
    // The link's own lines, by key, in the order DesktopLinkText writes them.
    QList<QByteArray> own = DesktopLinkText(link).toUtf8().split('\n');
    own.removeFirst();  // the group header
    // The final line break leaves an empty piece after it, which would come out as a blank line
    // among the added keys.
    own.removeAll(QByteArray());
    const auto ownIndex = [&own](const QByteArray& key) -> qsizetype {
        for (qsizetype i = 0; i < own.size(); ++i)
            if (EntryLineKey(own[i]) == key) return i;
        return -1;
    };
    // The keys the link decides. Hidden, which marks an entry as deleted, is not written by
    // DesktopLinkText, so an old Hidden line in this group is dropped and the entry shows again.
    static const QList<QByteArray> ownedKeys{"Type", "Version", "Name", "Comment", "Exec", "Path", "Icon", "Terminal",
                                             "X-Corvasta-IconIndex", "X-Corvasta-RunAsAdmin", "Hidden"};

    QList<QByteArray> lines = old.split('\n');
    // Splitting leaves an empty last piece after a final break, and a single empty piece for an
    // empty text; both are taken off.
    const bool endsWithBreak = old.isEmpty() || old.endsWith('\n');
    if (endsWithBreak) lines.removeLast();
    qsizetype header = -1;
    for (qsizetype i = 0; i < lines.size() && header < 0; ++i)
        if (lines[i].trimmed() == "[Desktop Entry]") header = i;
    if (header < 0) {
        // No entry group: the link's goes first, as the format wants it,
        // and what was there follows it unchanged.
        QByteArray text = DesktopLinkText(link).toUtf8();
        if (!old.isEmpty()) text += '\n' + old + (endsWithBreak ? "" : "\n");
        return text;
    }
    // Lines written as the header is (a file kept with CR LF keeps them).
    const QByteArray lineEnd = lines[header].endsWith('\r') ? "\r" : "";

    QList<QByteArray> merged = lines.mid(0, header + 1);
    QList<bool> written(own.size(), false);
    // New keys go after this line, ahead of blank lines and comments that close the group. It
    // starts at the header, for a group without a single key.
    qsizetype lastKeyLine = merged.size() - 1;
    qsizetype i = header + 1;
    // Stops at the next group, so the Name and Exec of a desktop action keep their values; i then
    // marks where the unchanged rest begins.
    for (; i < lines.size() && !IsEntryGroupHeader(lines[i]); ++i) {
        const QByteArray key = EntryLineKey(lines[i]);
        if (!ownedKeys.contains(key)) {
            merged << lines[i];
            if (!key.isEmpty()) lastKeyLine = merged.size() - 1;
            continue;
        }
        // An owned key keeps its place; one the link has no value for (or a
        // second line of it) goes.
        const qsizetype o = ownIndex(key);
        if (o < 0 || written[o]) continue;
        merged << own[o] + lineEnd;
        written[o] = true;
        lastKeyLine = merged.size() - 1;
    }
    QList<QByteArray> added;
    for (qsizetype o = 0; o < own.size(); ++o)
        if (!written[o]) added << own[o] + lineEnd;
    // Adding a to the position keeps DesktopLinkText's order; inserting at one fixed place would
    // reverse it.
    for (qsizetype a = 0; a < added.size(); ++a) merged.insert(lastKeyLine + 1 + a, added[a]);
    merged << lines.mid(i);
    return merged.join('\n') + (endsWithBreak ? "\n" : "");
}

SysError UpdateDesktopLink(const QString& fileName, const DesktopLink& link)
{
    return ReplaceEntry(
        fileName,
        [&link](const QByteArray& old, bool found) {
            // found is also false when a link stood at the name, and the entry is then written
            // whole.
            return found ? MergedDesktopLinkText(old, link) : DesktopLinkText(link).toUtf8();
        },
        true);
}

// Hands rename the Path value and each word of the Exec command, unescaped; an empty answer means
// that the word stays. Lines without a renamed path keep their bytes, and when nothing was renamed
// the text comes back identical, which RenameDesktopEntryPaths uses as its test.
QByteArray DesktopEntryWithPathsRenamed(const QByteArray& text, const std::function<QString(const QString&)>& rename)
{
    QList<QByteArray> lines = text.split('\n');
    bool inEntry = false;
    bool changed = false;
    for (QByteArray& line : lines) {
        if (IsEntryGroupHeader(line)) {
            inEntry = line.trimmed() == "[Desktop Entry]";
            continue;
        }
        const QByteArray key = EntryLineKey(line);
        if (!inEntry || (key != "Exec" && key != "Path")) continue;
        // Noted before trimming takes the CR off, so that a rewritten line ends as the others do.
        const bool cr = line.endsWith('\r');
        const QString value = UnescapeValue(QString::fromUtf8(line.mid(line.indexOf('=') + 1)).trimmed());
        QString renamed;
        if (key == "Path") {
            renamed = rename(value);
        } else {
            QStringList command = ParseDesktopExecLine(value);
            bool any = false;
            for (QString& word : command) {
                const QString r = rename(word);
                if (r.isEmpty()) continue;
                word = r;
                any = true;
            }
            // Rebuilding may change the quoting of words that were not renamed, so it is done only
            // when one was.
            if (any) renamed = DesktopExecLine(command);
        }
        if (renamed.isEmpty()) continue;
        line = key + '=' + EscapeValue(renamed).toUtf8() + (cr ? "\r" : "");
        changed = true;
    }
    return changed ? lines.join('\n') : text;
}

SysError RenameDesktopEntryPaths(const QString& fileName, const std::function<QString(const QString&)>& rename,
                                 bool& changed)
{
    changed = false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return ERROR_FILE_NOT_FOUND;
    const QByteArray old = file.readAll();
    // A trial run, so that an entry with nothing to rename is not written again. rename may
    // therefore be asked twice about the same word and has to answer alike both times.
    if (DesktopEntryWithPathsRenamed(old, rename) == old) return ERROR_SUCCESS;
    const SysError error = ReplaceEntry(
        fileName, [&rename](const QByteArray& text, bool) { return DesktopEntryWithPathsRenamed(text, rename); },
        true);
    changed = error == ERROR_SUCCESS;
    return error;
}

SysError ReadDesktopLink(const QString& fileName, DesktopLink& link)
{
    link = DesktopLink{};
    QFile file(fileName);
    // Checked apart from the open, so that a missing file and one that may not be read give
    // different errors.
    if (!QFileInfo(fileName).isFile()) return ERROR_FILE_NOT_FOUND;
    if (!file.open(QIODevice::ReadOnly)) return ERROR_ACCESS_DENIED;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));

    bool inEntry = false;
    bool application = false;
    // Kept whole until the loop ends: whether a leading pkexec is to be removed depends on a key
    // that may come after Exec.
    QString exec;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();  // localised keys (Name[de]) are skipped
        // Trimmed before unescaping; the other way round a leading space written as \s would be
        // lost.
        const QString value = UnescapeValue(line.mid(eq + 1).trimmed());
        // When a key comes twice in the group the later line wins, as each match overwrites the
        // value before it.
        if (key == QLatin1String("Type")) application = value == QLatin1String("Application");
        else if (key == QLatin1String("Name")) link.name = value;
        else if (key == QLatin1String("Comment")) link.description = value;
        else if (key == QLatin1String("Exec")) exec = value;
        else if (key == QLatin1String("Path")) link.workDir = value;
        else if (key == QLatin1String("Icon")) link.icon = value;
        else if (key == IconIndexKey) link.iconIndex = value.toInt();
        else if (key == RunAsKey) link.runAsAdmin = value == QLatin1String("true");
    }
    QStringList command = ParseDesktopExecLine(exec);
    // The private key tells a pkexec that DesktopLinkText put in front from one that is the link's
    // own target, which stays.
    if (link.runAsAdmin && !command.isEmpty() && command.front() == Elevator) command.removeFirst();
    // A command of nothing but the removed pkexec is empty by now and fails here, so takeFirst
    // below always finds a word. The link is emptied again, so the caller gets no half-filled one.
    if (!application || command.isEmpty()) {
        link = DesktopLink{};
        return ERROR_FILE_CORRUPT;
    }
    link.target = command.takeFirst();
    link.arguments = command;
    return ERROR_SUCCESS;
}

}  // namespace corvasta
