// The autostart entry is the program's, but not all of it: a desktop or the
// user adds keys (the desktop's own on/off switch, a delay, translations,
// other groups), and a rewrite for new start options keeps them.
#include "app/autostart_entry.h"
#include "foundation/display_texts.h"
#include "platform/desktop_links.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace corvasta;

namespace {

const QString EntryProgram = QStringLiteral("/opt/corvasta/corvasta");

QByteArray EntryBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void PutEntryBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A value as an entry holds it (a leading space escaped).
QByteArray EntryValue(const QString& value)
{
    return value.startsWith(QLatin1Char(' ')) ? "\\s" + value.mid(1).toUtf8() : value.toUtf8();
}

// The program's own lines as a rewrite for these options writes them.
QByteArray OwnEntryLines(const char* options, const char* lineEnd = "\n")
{
    QByteArray lines;
    for (const QByteArray& line :
         {QByteArray("Type=Application"), QByteArray("Version=1.0"), "Name=" + EntryValue(ProgramNameText(false)),
          "Comment=" + EntryValue(ProgramNameText(true)), "Exec=" + EntryProgram.toUtf8() + ' ' + options,
          "Path=" + QDir::homePath().toUtf8(), QByteArray("Icon=corvasta"), QByteArray("Terminal=false")})
        lines += line + lineEnd;
    return lines;
}

}  // namespace

TEST(AutostartEntryRewrite, ChangesOnlyTheProgramsOwnKeys)
{
    const QByteArray stale = "Type=Application\nVersion=1.0\nName=Old name\nComment=Old comment\n"
                             "Exec=/old/place/corvasta /auto\nPath=/home/old\nIcon=corvasta\nTerminal=false\n";
    const struct {
        const char* name;
        bool exists;
        QByteArray before;
        TAutostartWish wish;
        QByteArray after;
    } cases[] = {
        {"user and desktop keys, comments and other groups stay where they were", true,
         "# written by hand\n[Desktop Entry]\nType=Application\nVersion=1.0\nName=Old name\n"
         "Name[de]=Sicherung\nComment=Old comment\nComment[de]=Startet die Sicherungen\n"
         "Exec=/old/place/corvasta /auto\nPath=/home/old\nIcon=corvasta\nTerminal=false\n"
         "X-GNOME-Autostart-enabled=false\nX-GNOME-Autostart-Delay=10\n\n"
         "[Desktop Action Stay]\nName=Stay\nExec=/old/place/corvasta /stay\n",
         {false, true, EntryProgram},
         "# written by hand\n[Desktop Entry]\nType=Application\nVersion=1.0\nName=" +
             EntryValue(ProgramNameText(false)) + "\nName[de]=Sicherung\nComment=" + EntryValue(ProgramNameText(true)) +
             "\nComment[de]=Startet die Sicherungen\nExec=" + EntryProgram.toUtf8() +
             " /auto /stay\nPath=" + QDir::homePath().toUtf8() +
             "\nIcon=corvasta\nTerminal=false\n"
             "X-GNOME-Autostart-enabled=false\nX-GNOME-Autostart-Delay=10\n\n"
             "[Desktop Action Stay]\nName=Stay\nExec=/old/place/corvasta /stay\n"},
        {"missing own keys are added after the group's last key, a second Exec goes", true,
         "[Desktop Entry]\nExec=/old/place/corvasta\nX-KDE-autostart-phase=2\nExec=/elsewhere\n\n[Other]\nKey=1\n",
         {true, false, EntryProgram},
         "[Desktop Entry]\nExec=" + EntryProgram.toUtf8() + " /auto\nX-KDE-autostart-phase=2\n" +
             OwnEntryLines("/auto").replace("Exec=" + EntryProgram.toUtf8() + " /auto\n", "") + "\n[Other]\nKey=1\n"},
        {"a file kept with CR LF keeps them", true,
         "[Desktop Entry]\r\n" + QByteArray(stale).replace("\n", "\r\n") + "X-Mine=1\r\n",
         {true, false, EntryProgram}, "[Desktop Entry]\r\n" + OwnEntryLines("/auto", "\r\n") + "X-Mine=1\r\n"},
        {"without an entry group the program's comes first, the rest follows", true, "[Other]\nKey=1\n",
         {true, false, EntryProgram}, "[Desktop Entry]\n" + OwnEntryLines("/auto") + "\n[Other]\nKey=1\n"},
        {"a missing entry is made new", false, "", {true, false, EntryProgram},
         "[Desktop Entry]\n" + OwnEntryLines("/auto")},
        // The program's switch decides whether it starts: a rewrite after a
        // change of the start options no longer hides the entry.
        {"Hidden goes with a rewrite", true,
         "[Desktop Entry]\n" + stale + "Hidden=true\nX-GNOME-Autostart-Delay=10\n", {false, true, EntryProgram},
         "[Desktop Entry]\n" + OwnEntryLines("/auto /stay") + "X-GNOME-Autostart-Delay=10\n"},
        // ... but one set on the desktop after the last change made here
        // stays while the entry fits.
        {"an entry that fits is not touched, Hidden included", true,
         "[Desktop Entry]\n" + OwnEntryLines("/auto") + "Hidden=true\n", {true, false, EntryProgram},
         "[Desktop Entry]\n" + OwnEntryLines("/auto") + "Hidden=true\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("autostart/corvasta.desktop"));
        if (c.exists) PutEntryBytes(file, c.before);
        EXPECT_EQ(UpdateAutostartEntry(c.wish, file), QString());
        EXPECT_EQ(QString::fromUtf8(EntryBytes(file)), QString::fromUtf8(c.after));
        DesktopLink link;
        EXPECT_EQ(ReadDesktopLink(file, link), 0);
        EXPECT_EQ(link.target, EntryProgram);
        // Replaced in one step: no temporary is left beside it.
        EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("corvasta.desktop")});
    }
}

// The autostart folder may be a link (kept with the user's other settings
// elsewhere): the entry is written in the folder it leads to. A link
// standing at the entry's own name is replaced, never written through, and
// what it leads to is neither changed nor copied into the entry.
TEST(AutostartEntryRewrite, WritesIntoTheLinkedFolderButNeverThroughALinkAtItsName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = dir.filePath(QStringLiteral("dotfiles/autostart"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("config"))));
    const QString folder = dir.filePath(QStringLiteral("config/autostart"));
    ASSERT_TRUE(QFile::link(real, folder));
    const QString file = folder + QStringLiteral("/corvasta.desktop");

    const QString secret = dir.filePath(QStringLiteral("secret"));
    const QByteArray secretText = "[Desktop Entry]\nX-Token=do-not-copy\n";
    PutEntryBytes(secret, secretText);
    ASSERT_TRUE(QFile::link(secret, real + QStringLiteral("/corvasta.desktop")));

    EXPECT_EQ(UpdateAutostartEntry({true, false, EntryProgram}, file), QString());
    EXPECT_EQ(EntryBytes(secret), secretText);
    const QFileInfo entry(real + QStringLiteral("/corvasta.desktop"));
    EXPECT_FALSE(entry.isSymLink());
    EXPECT_TRUE(entry.isFile());
    EXPECT_EQ(EntryBytes(entry.filePath()), "[Desktop Entry]\n" + OwnEntryLines("/auto"));
    EXPECT_TRUE(QFileInfo(folder).isSymLink()) << "the folder's link stays";
    EXPECT_TRUE(entry.permissions().testFlag(QFileDevice::ExeOwner)) << "desktops run only executable entries";
}
