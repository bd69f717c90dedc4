#include "app/folder_menu_entries.h"

#include "foundation/safe_format.h"
#include "platform/desktop_links.h"
#include "platform/translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <functional>

namespace corvasta {

namespace {

// Every entry the program writes holds this line (or, in Thunar's list, this
// action id), so that a file of the user's own is never taken for one.
const QString Marker = QStringLiteral("corvasta-folder-entry");
const QString EntryName = QStringLiteral("corvasta-backup-folder");

QString DolphinEntry(const QString& dataHome)
{
    return dataHome + QStringLiteral("/kio/servicemenus/") + EntryName + QStringLiteral(".desktop");
}
QString NemoEntry(const QString& dataHome)
{
    return dataHome + QStringLiteral("/nemo/actions/") + EntryName + QStringLiteral(".nemo_action");
}
QString ThunarActions(const QString& configHome)
{
    return configHome + QStringLiteral("/Thunar/uca.xml");
}
QString NautilusScripts(const TFolderMenuPlaces& p)
{
    return p.DataHome + QStringLiteral("/nautilus/scripts");
}
QString CajaScripts(const TFolderMenuPlaces& p)
{
    return p.ConfigHome + QStringLiteral("/caja/scripts");
}

bool IsFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

// A file manager is served when the user has its own folder: it has been
// used, and reads its entries from there.
struct TFileManager {
    const char* Name;
    std::function<bool(const TFolderMenuPlaces&)> Present;
};

const std::vector<TFileManager>& FileManagers()
{
    static const std::vector<TFileManager> list = {
        {"Dolphin",
         [](const TFolderMenuPlaces& p) {
             return IsFolder(p.DataHome + QStringLiteral("/dolphin")) ||
                    QFileInfo::exists(p.ConfigHome + QStringLiteral("/dolphinrc")) ||
                    IsFolder(p.DataHome + QStringLiteral("/kio"));
         }},
        {"Nautilus",
         [](const TFolderMenuPlaces& p) {
             return IsFolder(p.DataHome + QStringLiteral("/nautilus")) ||
                    IsFolder(p.ConfigHome + QStringLiteral("/nautilus"));
         }},
        {"Caja", [](const TFolderMenuPlaces& p) { return IsFolder(p.ConfigHome + QStringLiteral("/caja")); }},
        {"Nemo",
         [](const TFolderMenuPlaces& p) {
             return IsFolder(p.DataHome + QStringLiteral("/nemo")) || IsFolder(p.ConfigHome + QStringLiteral("/nemo"));
         }},
        {"Thunar", [](const TFolderMenuPlaces& p) { return IsFolder(p.ConfigHome + QStringLiteral("/Thunar")); }},
    };
    return list;
}

bool Serves(const TFolderMenuPlaces& places, const char* name)
{
    for (const TFileManager& m : FileManagers())
        if (qstrcmp(m.Name, name) == 0) return m.Present(places);
    return false;
}

// A regular file (never a link) that holds the marker.
bool IsOurFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile()) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return f.read(64 * 1024).contains(Marker.toUtf8());
}

QStringList OurScripts(const QString& folder)
{
    QStringList found;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (IsOurFile(file.absoluteFilePath())) found << file.absoluteFilePath();
    return found;
}

QString ShellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A desktop entry's string value.
QString DesktopValue(const QString& value)
{
    QString out;
    for (QChar c : value) {
        if (c == QLatin1Char('\\')) out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n')) out += QStringLiteral("\\n");
        else out += c;
    }
    return out;
}

// The launchers expand %f (quoted for their shell) inside the word, so the
// folder reaches the program as one argument "/dir:<folder>".
QString ExecValue(const QString& program)
{
    return DesktopValue(DesktopExecLine({program, QStringLiteral("/hide")}) + QStringLiteral(" /dir:%f"));
}

QByteArray DolphinText(const QString& program, const QString& caption)
{
    return QStringLiteral("# %1: written by the program's settings, removed with its box\n"
                          "[Desktop Entry]\nType=Service\nMimeType=inode/directory;\n"
                          "Actions=corvastaBackupFolder;\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\n\n"
                          "[Desktop Action corvastaBackupFolder]\nName=%2\nIcon=corvasta\nExec=%3\n")
        .arg(Marker, DesktopValue(caption), ExecValue(program))
        .toUtf8();
}

QByteArray NemoText(const QString& program, const QString& caption)
{
    return QStringLiteral("# %1: written by the program's settings, removed with its box\n"
                          "[Nemo Action]\nName=%2\nComment=%2\nExec=%3\nIcon-Name=corvasta\n"
                          "Selection=s\nExtensions=dir;\n")
        .arg(Marker, DesktopValue(caption), ExecValue(program))
        .toUtf8();
}

// The scripts folders pass the selected items as arguments, local ones
// relative to the folder shown (the working folder), and nothing when the
// menu is that folder's own.
QByteArray ScriptText(const QString& program)
{
    return QStringLiteral("#!/bin/sh\n# %1: written by the program's settings, removed with its box\n"
                          "[ $# -gt 0 ] || set -- \"$PWD\"\n"
                          "for item in \"$@\"; do\n"
                          "    case $item in /*) ;; *) item=$PWD/$item ;; esac\n"
                          "    [ -d \"$item\" ] && %2 /hide \"/dir:$item\"\n"
                          "done\nexit 0\n")
        .arg(Marker, ShellQuoted(program))
        .toUtf8();
}

QString WriteError(const QString& file, const QString& cause)
{
    return SafeFormat(Tr("Cannot write the folder menu entry \"%s\": %s"), file, cause);
}

// shared: a file the user's own entries are in too; any other file at the
// name that the program did not write is the user's, and stays. A shared
// file may be a link to where the user keeps their settings: it is written
// where the link leads, in the rights the user gave it. The program's own
// entries never follow a link, and have their rights before they are seen.
QString WriteEntry(const QString& file, const QByteArray& text, bool executable, bool shared = false)
{
    if (!shared && QFileInfo(file).isSymLink()) return WriteError(file, Tr("a link stands at its name"));
    if (!shared && QFileInfo::exists(file) && !IsOurFile(file))
        return WriteError(file, Tr("a file of the same name that the program did not write is there"));
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) return WriteError(file, Tr("its folder cannot be made"));
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return WriteError(file, out.errorString());
    if (!shared) {
        QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        // The file managers run only entries that may be run.
        if (executable) mode |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        if (!out.setPermissions(mode)) return WriteError(file, Tr("its rights cannot be set"));
    }
    if (out.write(text) != text.size() || !out.commit()) return WriteError(file, out.errorString());
    return QString();
}

QString RemoveEntry(const QString& file)
{
    if (!IsOurFile(file) || QFile::remove(file)) return QString();
    return SafeFormat(Tr("Cannot remove the folder menu entry \"%s\""), file);
}

// --- Thunar's list of custom actions, shared with the user's own ---------------

struct TActionSpan {
    qsizetype Begin = 0;
    qsizetype End = 0;
};

// Where the program's actions stand in the list's text, and where a new one
// goes (before the list's end tag). False when the text is no list. The
// program's actions are found by the id it gives them, in the form it
// writes them; the reader only proves that the list is whole.
bool ReadThunarActions(const QString& text, QList<TActionSpan>& ours, qsizetype& insertAt, QString& error)
{
    QXmlStreamReader xml(text);
    bool list = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && !list) {
            if (xml.name() != QLatin1String("actions")) break;
            list = true;
        }
    }
    insertAt = text.lastIndexOf(QStringLiteral("</actions>"));
    if (xml.hasError() || !list || insertAt < 0) {
        error = xml.hasError() ? xml.errorString() : Tr("no list of actions");
        return false;
    }
    const QString id = QStringLiteral("<unique-id>") + EntryName + QStringLiteral("</unique-id>");
    for (qsizetype at = text.indexOf(id); at >= 0; at = text.indexOf(id, at + id.size())) {
        const qsizetype begin = text.lastIndexOf(QStringLiteral("<action>"), at);
        const qsizetype end = text.indexOf(QStringLiteral("</action>"), at);
        if (begin < 0 || end < 0) continue;
        ours << TActionSpan{begin, end + 9};
    }
    return true;
}

QString ThunarActionText(const QString& program, const QString& caption)
{
    QString out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartElement(QStringLiteral("action"));
    xml.writeTextElement(QStringLiteral("icon"), QStringLiteral("corvasta"));
    xml.writeTextElement(QStringLiteral("name"), caption);
    xml.writeTextElement(QStringLiteral("unique-id"), EntryName);
    xml.writeTextElement(QStringLiteral("command"), ShellQuoted(program) + QStringLiteral(" /hide /dir:%f"));
    xml.writeTextElement(QStringLiteral("description"), caption);
    xml.writeTextElement(QStringLiteral("patterns"), QStringLiteral("*"));
    xml.writeEmptyElement(QStringLiteral("directories"));
    xml.writeEndElement();
    return out.trimmed() + QLatin1Char('\n');
}

QString UpdateThunarActions(const QString& file, bool remove, const QString& program, const QString& caption)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n");
    if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) return WriteError(file, in.errorString());
        text = QString::fromUtf8(in.readAll());
    } else if (remove) {
        return QString();
    }
    QList<TActionSpan> ours;
    qsizetype insertAt = 0;
    QString error;
    // The user's own actions are kept as they are written: a list that
    // cannot be read is not touched.
    if (!ReadThunarActions(text, ours, insertAt, error)) return WriteError(file, error);
    if (remove && ours.isEmpty()) return QString();
    QString updated = text;
    if (!remove) updated.insert(insertAt, ThunarActionText(program, caption));
    for (qsizetype i = ours.size() - 1; i >= 0; --i) {
        qsizetype end = ours[i].End;
        if (end < updated.size() && updated[end] == QLatin1Char('\n')) ++end;
        updated.remove(ours[i].Begin, end - ours[i].Begin);
    }
    return WriteEntry(file, updated.toUtf8(), false, true);
}

bool ThunarHasOurAction(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QList<TActionSpan> ours;
    qsizetype insertAt = 0;
    QString error;
    return ReadThunarActions(QString::fromUtf8(in.readAll()), ours, insertAt, error) && !ours.isEmpty();
}

QString ScriptFileName(const QString& caption)
{
    QString name = caption;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name;
}

}  // namespace

TFolderMenuPlaces UserFolderMenuPlaces()
{
    TFolderMenuPlaces p;
    p.DataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    p.ConfigHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    p.SystemDataFolders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    p.SystemDataFolders.removeAll(p.DataHome);
    return p;
}

QStringList FolderMenuFileManagers(const TFolderMenuPlaces& places)
{
    QStringList names;
    for (const TFileManager& m : FileManagers())
        if (m.Present(places)) names << QString::fromLatin1(m.Name);
    return names;
}

bool FolderMenuEntryExists(const TFolderMenuPlaces& p)
{
    return IsOurFile(DolphinEntry(p.DataHome)) || IsOurFile(NemoEntry(p.DataHome)) ||
           !OurScripts(NautilusScripts(p)).isEmpty() || !OurScripts(CajaScripts(p)).isEmpty() ||
           ThunarHasOurAction(ThunarActions(p.ConfigHome));
}

bool FolderMenuEntryForAllUsers(const TFolderMenuPlaces& places)
{
    for (const QString& folder : places.SystemDataFolders)
        if (QFileInfo::exists(DolphinEntry(folder)) || QFileInfo::exists(NemoEntry(folder))) return true;
    return false;
}

TFolderMenuBox FolderMenuBoxState(const TFolderMenuPlaces& places, const QString& DefaultTask)
{
    TFolderMenuBox box;
    const QStringList managers = FolderMenuFileManagers(places);
    if (FolderMenuEntryForAllUsers(places)) {
        box.Tip = Tr("The folder menu entry is installed for all users of this system");
        return box;
    }
    if (managers.isEmpty()) {
        box.Tip = Tr("No file manager found whose folder menu takes entries (Dolphin, Nautilus, Caja, Nemo, Thunar)");
        return box;
    }
    box.Enabled = true;
    box.Checked = FolderMenuEntryExists(places) && !DefaultTask.isEmpty() && QFileInfo::exists(DefaultTask);
    box.Tip = SafeFormat(Tr("Backs up a folder with the default backup task, from the folder menu of: %s"),
                         managers.join(QStringLiteral(", ")));
    return box;
}

QString SetFolderContextMenu(bool Remove, const TFolderMenuPlaces& p, const QString& Program, const QString& Caption)
{
    QStringList errors;
    const auto note = [&errors](const QString& error) {
        if (!error.isEmpty()) errors << error;
    };
    const QString script = ScriptFileName(Caption);
    // Removing takes every entry the program wrote, also for a file manager
    // the user no longer has; writing serves those the user has.
    if (Remove || !Serves(p, "Dolphin")) note(RemoveEntry(DolphinEntry(p.DataHome)));
    else note(WriteEntry(DolphinEntry(p.DataHome), DolphinText(Program, Caption), true));
    if (Remove || !Serves(p, "Nemo")) note(RemoveEntry(NemoEntry(p.DataHome)));
    else note(WriteEntry(NemoEntry(p.DataHome), NemoText(Program, Caption), false));
    const std::pair<const char*, QString> scripts[] = {{"Nautilus", NautilusScripts(p)}, {"Caja", CajaScripts(p)}};
    for (const auto& [name, folder] : scripts) {
        // A script written under the caption of another language goes too.
        for (const QString& old : OurScripts(folder))
            if (Remove || !Serves(p, name) || QFileInfo(old).fileName() != script) note(RemoveEntry(old));
        if (!Remove && Serves(p, name)) note(WriteEntry(folder + QLatin1Char('/') + script, ScriptText(Program), true));
    }
    if (Remove || Serves(p, "Thunar"))
        note(UpdateThunarActions(ThunarActions(p.ConfigHome), Remove, Program, Caption));
    return errors.join(QLatin1Char('\n'));
}

}  // namespace corvasta
