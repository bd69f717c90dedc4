// A person sets up a backup to an FTP server in the task editor with keys:
// the server, the user and, through a click on the password field, the
// password, all typed. What was typed is what the run logs in with: a real server that
// lets the user in with that password alone takes the backup.
#include "e2e/journey_support.h"
#include "ftp_e2e_support.h"
#include "ftp_journey_support.h"
#include "task/task_file.h"

#include <gtest/gtest.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FtpTypedPasswordJourney : public JourneyOn<FtpE2EFixture<ProgramFixture>> {
protected:
    void SetUp() override
    {
        FtpE2EFixture<ProgramFixture>::SetUp();
        for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop"}) CORVASTA_REQUIRE_TOOL(tool);
    }

    // Closes the editor with its Close button and waits until the program
    // has ended, failing the test (the program killed) when it does not.
    void CloseEditor(const TXSession& x, const QString& editor, QProcess& program) const
    {
        ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+c")}));
        if (!WaitFor([&] { return program.state() == QProcess::NotRunning || program.waitForFinished(50); })) {
            program.kill();
            program.waitForFinished();
            FAIL() << "the editor did not end: " << program.readAll().toStdString();
        }
    }

    // The task run as a batch start without a display.
    ProgramRun RunWithoutDisplay(const QString& task) const
    {
        QProcessEnvironment batch = Environment();
        batch.remove(QStringLiteral("DISPLAY"));
        return RunProgramAs(ProgramFile(), batch, {QStringLiteral("/force"), task});
    }
};

TEST_F(FtpTypedPasswordJourney, ThePasswordTypedInTheFtpSettingsIsTheOneTheRunLogsInWith)
{
    const QString password = QStringLiteral("Wh1sper-42");
    PyFtpServer server({QStringLiteral("--password"), password});
    ASSERT_GT(server.Port(), 0);
    ASSERT_TRUE(QDir().mkpath(server.Root() + QStringLiteral("/backup")));
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString task = Path(QStringLiteral("ftp.buj"));
    const QString editorTitle = QStringLiteral("Configure backup task");

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    QString editor;
    ASSERT_NO_FATAL_FAILURE(OpenEditor(x, desktop, program, {QStringLiteral("/edit"), task}, editor));
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+k"), QStringLiteral("Tab"), QStringLiteral("space")}));
    Browse(x, program, QStringLiteral("^Select directory to be backed up$"), Path(QStringLiteral("src")));

    // The FTP choice, reached from the local one by its arrow key, shows
    // the server's settings first.
    const QString local = QStringLiteral("Local or network");
    const QString radio = QStringLiteral("radio button");
    // The window manager may leave no window active once the folder
    // browser closed, and a control of a window that is not active never
    // shows the focus: the editor is brought back first. The focus is
    // given and looked at in one step: a wait that gave it after its last
    // look ran out with the focus in place on a loaded machine.
    ASSERT_TRUE(WaitFor([&] {
        x.Activate(editor);
        return desktop.FocusOn(editorTitle, local, radio);
    })) << program.readAll().toStdString() << desktop.Problem().toStdString() << x.Describe(editor).toStdString() << "\n"
        << desktop.FocusReport().toStdString();
    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("Right")}));
    // The password field clicked, as a person does: it opens the window
    // that asks for the password, so nothing typed lands in the user name.
    ASSERT_NO_FATAL_FAILURE(FillFtpSettings(x, desktop, program, server, password, TPasswordBy::Click));

    ASSERT_TRUE(x.Keys(editor, {QStringLiteral("alt+s")}));
    TTaskSettings saved;
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(task) && ReadTaskFile(task, saved).Ok && saved.FtpBackup; }))
        << program.readAll().toStdString();
    EXPECT_EQ(saved.FtpPar.Host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(saved.FtpPar.Port, server.Port());
    EXPECT_EQ(saved.FtpPar.Username, server.User());
    EXPECT_EQ(saved.FtpPar.Password, password);
    EXPECT_FALSE(ReadFile(task).contains(password.toUtf8())) << "the password is stored protected";
    ASSERT_NO_FATAL_FAILURE(CloseEditor(x, editor, program));
    // No history (of user names or anything) keeps it in clear.
    for (QDirIterator it(Path(QStringLiteral("home")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString file = it.next();
        EXPECT_FALSE(ReadFile(file).contains(password.toUtf8())) << file.toStdString();
    }

    // The run logs in with the typed password and the file arrives.
    const ProgramRun run = RunWithoutDisplay(task);
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    QStringList arrived;
    for (QDirIterator it(server.Root() + QStringLiteral("/backup"), {QStringLiteral("a.txt")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        arrived << it.next();
    ASSERT_EQ(arrived.size(), 1) << Log().toStdString();
    EXPECT_EQ(ReadAll(arrived[0]), QByteArray("alpha"));
}


// The wizard's way to the same: FTP chosen on its first page, the
// password typed as above, and on the sources page the user folders left
// ticked as offered, without "Add selected": those folders are what the
// task backs up, and the run takes them to the server with that password.
TEST_F(FtpTypedPasswordJourney, TheWizardTakesTheTypedPasswordAndTheTickedUserFolders)
{
    const QString password = QStringLiteral("Qu1et-Words");
    PyFtpServer server({QStringLiteral("--password"), password});
    ASSERT_GT(server.Port(), 0);
    ASSERT_TRUE(QDir().mkpath(server.Root() + QStringLiteral("/backup")));
    // Of the folders ticked at the start only these two are there.
    Write(QStringLiteral("home/Documents/letter.txt"), "dear reader");
    Write(QStringLiteral("home/Pictures/beach.txt"), "sand");
    Write(QStringLiteral("home/Downloads/left.txt"), "not ticked");
    const QString task = Path(QStringLiteral("wizard.buj"));
    const QString title = QStringLiteral("^Backup wizard$");

    TXSession x;
    TAccessibleDesktop desktop;
    QProcess program;
    QString editor, wizard;
    ASSERT_NO_FATAL_FAILURE(OpenBackupWizard(x, desktop, program, editor, wizard));
    const auto keysFor = [&](const char* name, const char* role, const QStringList& keys) {
        return KeysFor(x, desktop, wizard, title, QString::fromLatin1(name), QString::fromLatin1(role), keys);
    };

    ASSERT_TRUE(keysFor("FTP server", "radio button", {QStringLiteral("alt+f")})) << program.readAll().toStdString();
    ASSERT_NO_FATAL_FAILURE(FillFtpSettings(x, desktop, program, server, password));
    ASSERT_TRUE(keysFor("FTP settings", "push button", {QStringLiteral("alt+n")})) << program.readAll().toStdString();

    // The sources page: nothing added, the ticked folders left as they are.
    ASSERT_TRUE(keysFor("Add selected", "push button", {QStringLiteral("alt+n")})) << program.readAll().toStdString();
    ASSERT_TRUE(keysFor("As separate files", "radio button", {QStringLiteral("alt+n")})) << program.readAll().toStdString();
    ASSERT_TRUE(keysFor("Using following time schedule", "radio button", {QStringLiteral("alt+d")}))
        << program.readAll().toStdString();
    const QString save = x.WaitForWindow(QStringLiteral("^Save current task$"));
    ASSERT_FALSE(save.isEmpty()) << program.readAll().toStdString();
    ASSERT_TRUE(x.Keys(save, {QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(x.Type(save, task));
    ASSERT_TRUE(x.Keys(save, {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(task); })) << program.readAll().toStdString();
    ASSERT_TRUE(WaitFor([&] { return x.WaitForWindow(title, 100).isEmpty(); }));

    TTaskSettings made;
    ASSERT_TRUE(ReadTaskFile(task, made).Ok);
    QStringList sources;
    for (const auto& s : made.Sources) sources << QDir::cleanPath(s.VPath);
    EXPECT_EQ(sources, QStringList({Path(QStringLiteral("home/Documents")), Path(QStringLiteral("home/Pictures"))}));
    EXPECT_TRUE(made.FtpBackup);
    EXPECT_EQ(made.FtpPar.Username, server.User());
    EXPECT_EQ(made.FtpPar.Password, password);

    ASSERT_NO_FATAL_FAILURE(CloseEditor(x, editor, program));

    const ProgramRun run = RunWithoutDisplay(task);
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    QMap<QString, QByteArray> arrived;
    for (QDirIterator it(server.Root() + QStringLiteral("/backup"), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString file = it.next();
        arrived.insert(QFileInfo(file).fileName(), ReadAll(file));
    }
    EXPECT_EQ(arrived.value(QStringLiteral("letter.txt")), QByteArray("dear reader")) << Log().toStdString();
    EXPECT_EQ(arrived.value(QStringLiteral("beach.txt")), QByteArray("sand")) << Log().toStdString();
    EXPECT_FALSE(arrived.contains(QStringLiteral("left.txt")));
}

}  // namespace
