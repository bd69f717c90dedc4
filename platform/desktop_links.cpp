#include "platform/desktop_links.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace corvasta {

namespace {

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
    if (out.startsWith(QLatin1Char(' '))) out.replace(0, 1, QLatin1String("\\s"));
    return out;
}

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
    if (argument.isEmpty()) return true;
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    for (QChar c : argument)
        if (reserved.contains(c)) return true;
    return false;
}

SysError SaveError(const QFileDevice& file, const QString& fileName)
{
    if (!QFileInfo(QFileInfo(fileName).absolutePath()).isDir()) return ERROR_PATH_NOT_FOUND;
    switch (file.error()) {
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError: return ERROR_ACCESS_DENIED;
    case QFileDevice::ResourceError: return ERROR_DISK_FULL;
    default: return ERROR_WRITE_FAULT;
    }
}

}  // namespace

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
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return SaveError(file, fileName);
    file.write(DesktopLinkText(link).toUtf8());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::ExeOther);
    if (!file.commit()) return SaveError(file, fileName);
    return ERROR_SUCCESS;
}

SysError ReadDesktopLink(const QString& fileName, DesktopLink& link)
{
    link = DesktopLink{};
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile()) return ERROR_FILE_NOT_FOUND;
    if (!file.open(QIODevice::ReadOnly)) return ERROR_ACCESS_DENIED;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));

    bool inEntry = false;
    bool application = false;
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
        const QString value = UnescapeValue(line.mid(eq + 1).trimmed());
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
    if (link.runAsAdmin && !command.isEmpty() && command.front() == Elevator) command.removeFirst();
    if (!application || command.isEmpty()) {
        link = DesktopLink{};
        return ERROR_FILE_CORRUPT;
    }
    link.target = command.takeFirst();
    link.arguments = command;
    return ERROR_SUCCESS;
}

}  // namespace corvasta
