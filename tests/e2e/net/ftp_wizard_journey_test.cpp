// A person with a desktop makes an encrypted daily backup to an FTP server
// and later takes one file back, all from the control panel, keys only and
// with no detour: "New" opens the wizard, whose pages take the server and
// its password, the folder, the encryption password (typed once, where the
// wizard asks for it) and a daily start at a time typed over the proposed
// one. Escape in the panel leaves the program running in the notification
// area for that start. The panel's "Start backup" takes the folder to the server
// encrypted; the tools page's restore window, filled from that task, asks
// for the encryption password once and brings back the lost file, byte
// for byte, leaving the other as it is.
#include "e2e/journey_support.h"
#include "e2e/slot_support.h"
#include "ftp_e2e_support.h"
#include "ftp_journey_support.h"
#include "task/task_file.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QTime>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FtpWizardRestoreJourney : public JourneyOn<FtpE2EFixture<SlotFixture>> {
protected:
    void SetUp() override
    {
        FtpE2EFixture<SlotFixture>::SetUp();
        for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    }

    // The files on the server below its folder "backup", relative name to
    // contents.
    static QMap<QString, QByteArray> OnServer(const PyFtpServer& server)
    {
        return FilesBelow(server.Root() + QStringLiteral("/backup"));
    }

    // Waits until Done holds, then closes the run's window titled as
    // Progress (a regular expression) with Return when it waits at its end
    // and did not close by itself.
    static bool EndOfRun(const TXSession& x, const QString& Progress, const std::function<bool()>& Done)
    {
        return WaitFor(Done, 60000) && WaitFor(
                                           [&] {
                                               const QString shown = x.WaitForWindow(Progress, 100);
                                               if (shown.isEmpty()) return true;
                                               x.Keys(shown, {QStringLiteral("Return")});
                                               return false;
                                           },
                                           60000);
    }

    // The window asking for the password of the encrypted copies: it bears
    // the restore's title, so it is the visible window of that title other
    // than the restore window itself.
    static QString PasswordPrompt(const TXSession& x, const QString& RestoreWindow)
    {
        for (const QString& id : x.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                           QStringLiteral("Restore files from backup \\(User")}))
            if (id != RestoreWindow) return id;
        return QString();
    }

    // Answers a password prompt that shows with Password, counting it in
    // Asked.
    static void AnswerPrompt(const TXSession& x, const QString& RestoreWindow, const QString& Password, int& Asked)
    {
        const QString prompt = PasswordPrompt(x, RestoreWindow);
        if (prompt.isEmpty()) return;
        ++Asked;
        x.Type(prompt, Password);
        KeysThen(x, prompt, {QStringLiteral("Return")}, [&] { return PasswordPrompt(x, RestoreWindow).isEmpty(); },
                 "the password window's closing");
    }

    // The visible windows' names, for a step that found another one in front.
    static std::string Windows(const TXSession& x)
    {
        std::string names;
        for (const QString& id : x.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")}))
            names += x.Title(id).toStdString() + "\n";
        return names;
    }
};

TEST_F(FtpWizardRestoreJourney, AnEncryptedDailyFtpBackupFromTheWizardAndOneFileRestored)
{
    const QString ftpPassword = QStringLiteral("Ftp-Door-7");
    const QString filePassword = QStringLiteral("Lock-Words-42");
    PyFtpServer server({QStringLiteral("--password"), ftpPassword});
    ASSERT_GT(server.Port(), 0);
    ASSERT_TRUE(QDir().mkpath(server.Root() + QStringLiteral("/backup")));
    const QByteArray letter = "dear reader,\nthe keys are under the mat.\n";
    Write(QStringLiteral("docs/letter.txt"), letter);
    Write(QStringLiteral("docs/notes/todo.txt"), "milk, bread");
    const QString docs = Path(QStringLiteral("docs"));
    const QString task = Path(QStringLiteral("daily.buj"));
    // Settings there already: no first-start question.
    WriteSettings({});
    // A time other than the proposed one (the current minute), typed as
    // four digits over the selected hours.
    const QTime typed = QTime::currentTime().hour() == 3 ? QTime(5, 47) : QTime(3, 47);

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    QString panel;
    ASSERT_NO_FATAL_FAILURE(OpenControlPanel(x, desktop, program, panel));
    const QString panelTitle = QStringLiteral("Control Panel");

    // "New" on the backup page opens the editor and its wizard.
    ASSERT_TRUE(WaitFor([&] { return desktop.Press(panelTitle, QStringLiteral("New"), QStringLiteral("push button")); }))
        << desktop.Problem().toStdString() << program.readAll().toStdString();
    const QString title = QStringLiteral("^Backup wizard$");
    const QString wizard = x.WaitForWindow(title);
    ASSERT_FALSE(wizard.isEmpty()) << program.readAll().toStdString();
    const auto keysFor = [&](const char* name, const char* role, const QStringList& keys) {
        return KeysFor(x, desktop, wizard, title, QString::fromLatin1(name), QString::fromLatin1(role), keys);
    };
    ASSERT_TRUE(keysFor("Start wizard", "push button", {QStringLiteral("alt+w")})) << program.readAll().toStdString();

    // Where: the server, its password typed in the window its settings
    // open.
    ASSERT_TRUE(keysFor("FTP server", "radio button", {QStringLiteral("alt+f")})) << program.readAll().toStdString();
    ASSERT_NO_FATAL_FAILURE(FillFtpSettings(x, desktop, program, server, ftpPassword));
    ASSERT_TRUE(keysFor("FTP settings", "push button", {QStringLiteral("alt+n")})) << program.readAll().toStdString();

    // What: the folder from the folder browser.
    ASSERT_TRUE(keysFor("Add directory ...", "push button", {QStringLiteral("alt+a")})) << program.readAll().toStdString();
    Browse(x, program, QStringLiteral("^Select directory to be backed up$"), docs);
    ASSERT_TRUE(keysFor("Add selected", "push button", {QStringLiteral("alt+n")})) << program.readAll().toStdString();

    // How: separate files, encrypted; the password is asked as the page
    // is left, once.
    ASSERT_TRUE(WaitFor([&] { return desktop.TakesKeys(title, QStringLiteral("Encrypt files"), QStringLiteral("check box")); }))
        << program.readAll().toStdString();
    ASSERT_TRUE(Tick(x, desktop, wizard, title, QStringLiteral("Encrypt files"), QStringLiteral("alt+e")))
        << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(wizard, {QStringLiteral("alt+n")}));
    const QString encryptionTitle = QStringLiteral("^File encryption$");
    const QString asking = x.WaitForWindow(encryptionTitle);
    ASSERT_FALSE(asking.isEmpty()) << program.readAll().toStdString();
    // The first field has the focus; Tab leads to the repetition.
    ASSERT_TRUE(x.Type(asking, filePassword));
    ASSERT_TRUE(x.Keys(asking, {QStringLiteral("Tab")}));
    ASSERT_TRUE(x.Type(asking, filePassword));
    ASSERT_TRUE(KeysThen(
        x, asking, {QStringLiteral("Return")}, [&] { return x.WaitForWindow(encryptionTitle, 100).isEmpty(); },
        "the password window's closing"));

    // When: daily, at the time typed over the proposed one, which the
    // choice selects for typing.
    ASSERT_TRUE(WaitFor([&] {
        return desktop.TakesKeys(title, QStringLiteral("Using following time schedule"), QStringLiteral("radio button"));
    })) << program.readAll().toStdString();
    ASSERT_TRUE(Tick(x, desktop, wizard, title, QStringLiteral("Using following time schedule"), QStringLiteral("alt+u"),
                     true, QStringLiteral("radio button")))
        << program.readAll().toStdString();
    const QString time = QStringLiteral("Start backup at");
    ASSERT_TRUE(WaitFor([&] { return desktop.HasFocus(title, time, QStringLiteral("spin box")); }))
        << desktop.Problem().toStdString() << " " << desktop.Names(title).join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(x.Type(wizard, typed.toString(QStringLiteral("HHmm"))));
    QStringList shown;
    EXPECT_TRUE(WaitFor([&] {
        shown = desktop.Names(title);
        return shown.contains(typed.toString(QStringLiteral("HH:mm")));
    })) << "the time field shows " << shown.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(x.Keys(wizard, {QStringLiteral("alt+d")}));
    const QString save = x.WaitForWindow(QStringLiteral("^Save current task$"));
    ASSERT_FALSE(save.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(save, {QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(x.Type(save, task));
    ASSERT_TRUE(x.Keys(save, {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(task); })) << program.readAll().toStdString();
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(title, 100).isEmpty(); }));
    // The editor shows the new task.
    const QString editor = x.WaitForWindow(QStringLiteral("Configure backup task"));
    ASSERT_FALSE(editor.isEmpty()) << program.readAll().toStdString();

    TTaskSettings made;
    ASSERT_TRUE(ReadTaskFile(task, made).Ok);
    ASSERT_EQ(made.Sources.size(), 1u);
    EXPECT_EQ(QDir::cleanPath(made.Sources[0].VPath), docs);
    EXPECT_TRUE(made.FtpBackup);
    EXPECT_EQ(made.FtpPar.Password, ftpPassword);
    EXPECT_NE(made.Encrypt, 0);
    EXPECT_EQ(made.Password, filePassword);
    // The first slot starts the task daily at the typed time.
    ASSERT_TRUE(WaitFor([&] {
        return QFileInfo::exists(SettingsFile()) &&
               Settings().ReadString(QStringLiteral("AutoTask0"), QStringLiteral("Name"), QString()) == task;
    })) << QString::fromUtf8(ReadFile(SettingsFile())).toStdString();
    {
        const TUnicodeIniFile ini = Settings();
        EXPECT_EQ(Key(ini, 0, "Mode"), int(asDailyAt));
        EXPECT_EQ(Key(ini, 0, "BackupTime"), typed.msecsSinceStartOfDay());
    }

    // The editor closed, the panel lists the task and starts it.
    ASSERT_TRUE(KeysThen(
        x, editor, {QStringLiteral("alt+c")}, [&] { return x.WaitForWindow(QStringLiteral("Configure backup task"), 100).isEmpty(); },
        "the editor's closing"));
    // Escape closes the panel but leaves the program running in the
    // notification area, for the daily start the wizard set: a plain second
    // start finds it there and brings the panel back.
    ASSERT_TRUE(KeysThen(
        x, panel, {QStringLiteral("Escape")}, [&] { return x.WaitForWindow(QStringLiteral("Control Panel"), 100).isEmpty(); },
        "the panel's closing"))
        << Windows(x);
    QProcess again;
    StartOn(again, x, desktop, {});
    // A second start that does not end became the panel itself: the first
    // program had ended.
    ASSERT_TRUE(again.waitForFinished(30000)) << "the program ended with its panel: " << program.readAll().toStdString();
    EXPECT_EQ(again.exitCode(), 0) << again.readAll().toStdString();
    EXPECT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();
    panel = x.WaitForWindow(QStringLiteral("Control Panel"));
    ASSERT_FALSE(panel.isEmpty()) << "the program ended with its panel: " << program.readAll().toStdString();
    ASSERT_TRUE(WaitFor([&] { return desktop.TakesKeys(panelTitle, QStringLiteral("Start backup"), QStringLiteral("push button")); }))
        << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("alt+s")}));
    // The run's window closes by itself once the run went well, or waits
    // for its Return.
    ASSERT_TRUE(EndOfRun(x, QStringLiteral(" => Backup task: .*daily\\.buj"),
                         [&] { return OnServer(server).size() == 2; }))
        << DefaultLog().toStdString() << Windows(x);
    const QMap<QString, QByteArray> uploaded = OnServer(server);
    ASSERT_EQ(uploaded.size(), 2) << QStringList(uploaded.keys()).join(QLatin1Char(' ')).toStdString() << Log().toStdString();
    EXPECT_TRUE(x.WaitForWindow(encryptionTitle, 100).isEmpty()) << "the run asked for the password again";
    for (auto it = uploaded.begin(); it != uploaded.end(); ++it) {
        EXPECT_FALSE(it.value().contains("keys are under") || it.value().contains("milk")) << it.key().toStdString();
    }

    // The letter lost, it alone is taken back through the restore window
    // the tools page fills from the task (the other file is there as it
    // was backed up, and stays as it is).
    ASSERT_TRUE(QFile::remove(Path(QStringLiteral("docs/letter.txt"))));
    ASSERT_TRUE(x.Keys(panel, {QStringLiteral("ctrl+r")}));
    ASSERT_TRUE(KeysFor(x, desktop, panel, panelTitle, QStringLiteral("New"), QStringLiteral("push button"),
                        {QStringLiteral("alt+w")}))
        << program.readAll().toStdString();
    const QString restoreTitle = QStringLiteral("Restore files from backup");
    const QString window = x.WaitForWindow(restoreTitle);
    ASSERT_FALSE(window.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(window, {QStringLiteral("alt+r")}));
    // The encryption password is asked once, before or after the list
    // of files.
    const QString listTitle = QStringLiteral("^Restore files( \\[.*)?$");
    int asked = 0;
    QString list;
    ASSERT_TRUE(WaitFor(
        [&] {
            AnswerPrompt(x, window, filePassword, asked);
            list = x.WaitForWindow(listTitle, 100);
            return !list.isEmpty();
        },
        60000))
        << program.readAll().toStdString() << DefaultLog().toStdString() << Windows(x);
    ASSERT_TRUE(KeysFor(x, desktop, list, listTitle, QStringLiteral("Yes"), QStringLiteral("push button"),
                        {QStringLiteral("alt+y")}))
        << Windows(x);
    const QString restored = Path(QStringLiteral("docs/letter.txt"));
    EXPECT_TRUE(EndOfRun(x, QStringLiteral(" => Restore"), [&] {
        AnswerPrompt(x, window, filePassword, asked);
        return QFileInfo::exists(restored) && ReadAll(restored).size() == letter.size();
    })) << DefaultLog().toStdString() << Windows(x) << desktop.Names(QStringLiteral("=> Restore|^Corvasta$|^Password|^File|Restore files")).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(asked, 1) << "the encryption password was asked " << asked << " times";
    EXPECT_TRUE(PasswordPrompt(x, window).isEmpty()) << "the password was asked again";
    EXPECT_EQ(ReadAll(restored), letter);
    EXPECT_EQ(ReadAll(Path(QStringLiteral("docs/notes/todo.txt"))), QByteArray("milk, bread"));

    program.kill();
    program.waitForFinished(10000);
}

}  // namespace
