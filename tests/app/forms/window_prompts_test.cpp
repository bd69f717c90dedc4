// Runs with the progress window and the prompts the window start installs:
// a missing medium is asked for, and a time slot the command line leaves
// open is asked in its dialog.
#include "app/forms/window_prompts.h"

#include "engine/aes_stream.h"
#include "engine/restore_threads.h"
#include "foundation/destinations.h"
#include "foundation/forms/gui_helpers.h"
#include "run/forms/gui_run.h"
#include "run/forms/window_run_fixture.h"
#include "tools/password_loop.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace corvasta::testing {
namespace {

// Polls cond while the run holds the test's thread in its event loop and
// does action once when it holds; gives up after about ten seconds or when
// owner goes.
void WhenTrue(QObject* owner, std::function<bool()> cond, std::function<void()> action)
{
    auto* timer = new QTimer(owner);
    auto tries = std::make_shared<int>(0);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        const bool now = cond();
        if (now || ++*tries > 500) {
            timer->stop();
            timer->deleteLater();
            if (now) action();
        }
    });
    timer->start();
}

class WindowPromptsTest : public WindowRunFixture {
protected:
    void SetUp() override
    {
        WindowRunFixture::SetUp();
        InstallWindowPrompts(window);
    }
    void TearDown() override
    {
        InstallDestinationPrompts(nullptr);
        WindowRunFixture::TearDown();
    }

    void SaveTask(const QString& destination, int encrypt = 0)
    {
        TTaskSettings task = NewTask(dmOneDir);
        task.Destination = destination;
        task.Encrypt = encrypt;
        ASSERT_NO_FATAL_FAILURE(WindowRunFixture::SaveTask(task));
    }

    // A machine whose only removable volume, labelled "Stick", is mounted at
    // root/media/Stick once plugged in.
    VolumeResolver Machine() const
    {
        VolumeEnvironment env;
        env.mountinfo = "21 1 254:1 / / rw - ext4 /dev/vda1 rw\n";
        if (stickIn) env.mountinfo += QStringLiteral("50 21 8:65 / %1 rw - vfat /dev/sde1 rw\n").arg(stick).toUtf8();
        env.automountRoots = {root + QLatin1String("/media")};
        env.labelFolder = root + QLatin1String("/no-labels");
        env.sysRoot = root + QLatin1String("/no-sys");
        env.udevDataDir = root + QLatin1String("/no-udev");
        return VolumeResolver(env);
    }

    TBackupJobResult Job(TInteraction mode, bool onMachine, const TTimePeriod& period = TTimePeriod{tmOff})
    {
        TBackupJobEnv env = JobEnv();
        env.Cmd.CmdTmPeriod = period;
        if (onMachine) {
            // The installed prompts and share service, on the machine above.
            env.Services.Destinations = [this] {
                TDestinationEnv d = DefaultDestinationEnv();
                d.Volumes = [this] { return Machine(); };
                return d;
            };
        }
        CloseEndDisplay();
        return RunBackupJobInWindow(window, 0, mode, tpNormal, TaskFile(), env);
    }

    // Closes the end-of-run display, which after a failure waits for a click.
    void CloseEndDisplay()
    {
        WhenTrue(&window, [this] { return Button()->text().startsWith(QStringLiteral("Done")) && window.isVisible(); },
                 [this] { Button()->click(); });
    }

    QPushButton* Button() { return window.findChild<QPushButton*>(QStringLiteral("Button")); }

    TZeigFortschritt window;
    QString stick;
    bool stickIn = false;
};

QString BoxText(QWidget* box)
{
    return box->findChild<QLabel*>(QStringLiteral("Message"))->text();
}

TEST_F(WindowPromptsTest, AMissingMediumIsAskedForAndRetryFindsIt)
{
    MakeFile(QStringLiteral("a.txt"), "alpha");
    stick = root + QLatin1String("/media/Stick");
    QDir().mkpath(stick);
    SaveTask(QStringLiteral(":Stick:/backup"));
    QString asked;
    WhenShown(QStringLiteral("MessageForm"), [&](QWidget* box) {
        asked = BoxText(box);
        stickIn = true;
        box->findChild<QPushButton*>(QStringLiteral("Retry"))->click();
    });
    const TBackupJobResult r = Job(iaErrorPrompt, true);
    EXPECT_TRUE(asked.contains(QStringLiteral("Volume \"Stick\" not found!"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("Please insert medium!"))) << asked.toStdString();
    EXPECT_EQ(r.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(ReadBytes(stick + QLatin1String("/backup/a.txt")), QByteArray("alpha"));
}

// On the running system: the medium never comes, and Cancel ends the run as
// a destination that is not there.
TEST_F(WindowPromptsTest, CancelAtTheMediumPromptEndsWithTheDestinationsCode)
{
    MakeFile(QStringLiteral("a.txt"), "alpha");
    SaveTask(QStringLiteral(":CorvastaNoSuchMedium:/backup"));
    int asked = 0;
    WhenShown(QStringLiteral("MessageForm"), [&](QWidget* box) {
        ++asked;
        box->findChild<QPushButton*>(QStringLiteral("Cancel"))->click();
    });
    const TBackupJobResult r = Job(iaErrorPrompt, false);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r.ExitCode, 2) << LogText().toStdString();
    EXPECT_FALSE(window.isVisible());
}

// A destination on a medium whose mount point is there but empty (the
// medium not in): the window run asks for it; Retry after it came in backs
// up there, Cancel ends the run as a destination that is not there.
TEST_F(WindowPromptsTest, ADestinationDriveNotReadyIsAskedForUntilItComes)
{
    MakeFile(QStringLiteral("a.txt"), "alpha");
    stick = root + QLatin1String("/media/Stick");
    QDir().mkpath(stick);
    SaveTask(stick + QLatin1String("/backup"));
    for (const bool retry : {true, false}) {
        SCOPED_TRACE(retry ? "retry" : "cancel");
        stickIn = false;
        QString asked;
        WhenShown(QStringLiteral("MessageForm"), [&](QWidget* box) {
            asked = BoxText(box);
            stickIn = retry;
            box->findChild<QPushButton*>(QString::fromLatin1(retry ? "Retry" : "Cancel"))->click();
        });
        const TBackupJobResult r = Job(iaErrorPrompt, true);
        EXPECT_TRUE(asked.contains(QStringLiteral("Drive \"%1/backup\" not ready!").arg(stick))) << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("Please insert medium!"))) << asked.toStdString();
        if (retry) {
            EXPECT_EQ(r.ExitCode, 0) << LogText().toStdString();
            EXPECT_EQ(ReadBytes(stick + QLatin1String("/backup/a.txt")), QByteArray("alpha"));
        } else {
            EXPECT_EQ(r.ExitCode, 2) << LogText().toStdString();
        }
        QDir(stick + QLatin1String("/backup")).removeRecursively();
    }
}

// The time slot dialog's choice is the period the run selects by: only the
// file changed since the chosen day is copied.
TEST_F(WindowPromptsTest, AnOpenTimeSlotIsAskedAndTheChoiceSelectsTheFiles)
{
    MakeFile(QStringLiteral("old.txt"), "old", 1500000000);  // 2017
    MakeFile(QStringLiteral("new.txt"), "new", 1700000000);  // 2023
    SaveTask(dst);
    bool shown = false;
    WhenShown(QStringLiteral("TimeSlotDialog"), [&](QWidget* dialog) {
        shown = true;
        EXPECT_TRUE(dialog->findChild<QRadioButton*>(QStringLiteral("rbTmAll"))->isChecked());
        dialog->findChild<QRadioButton*>(QStringLiteral("rbTmNewer"))->click();
        dialog->findChild<QDateTimeEdit*>(QStringLiteral("FromDate"))->setDate(QDate(2020, 1, 1));
        dialog->findChild<QPushButton*>(QStringLiteral("OK"))->click();
    });
    const TBackupJobResult r = Job(iaErrorPrompt, false, TTimePeriod{tmPrompt});
    EXPECT_TRUE(shown);
    EXPECT_EQ(r.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/new.txt")), QByteArray("new"));
    EXPECT_FALSE(QFile::exists(dst + QLatin1String("/old.txt")));
}

TEST_F(WindowPromptsTest, CancelInTheTimeSlotDialogCancelsTheRun)
{
    MakeFile(QStringLiteral("a.txt"), "alpha");
    SaveTask(dst);
    bool shown = false;
    WhenShown(QStringLiteral("TimeSlotDialog"), [&](QWidget* dialog) {
        shown = true;
        dialog->findChild<QPushButton*>(QStringLiteral("Cancel"))->click();
    });
    const TBackupJobResult r = Job(iaErrorPrompt, false, TTimePeriod{tmPrompt});
    EXPECT_TRUE(shown);
    EXPECT_EQ(r.ExitCode, 4);
    EXPECT_FALSE(QFile::exists(dst + QLatin1String("/a.txt")));
}

// A task that stores no encryption password has it asked in the encryption
// password dialog: a short one is refused there, and what is typed twice
// encrypts the copies. Cancel copies nothing.
TEST_F(WindowPromptsTest, TheEncryptionPasswordIsAskedAndEncryptsTheCopies)
{
    MakeFile(QStringLiteral("a.txt"), QByteArray(4096, 'a'));
    SaveTask(dst, 3);
    QString prompt, refusal;
    WhenShown(QStringLiteral("CryptPwdDialog"), [&](QWidget* dialog) {
        prompt = dialog->findChild<QLabel*>(QStringLiteral("lblPrompt"))->text();
        auto* pwd = dialog->findChild<QLineEdit*>(QStringLiteral("edtPwd"));
        auto* rep = dialog->findChild<QLineEdit*>(QStringLiteral("edtRepPwd"));
        pwd->setText(QStringLiteral("short"));
        rep->setText(QStringLiteral("short"));
        TakeMessage(&refusal);
        dialog->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        pwd->setText(QStringLiteral("long enough"));
        rep->setText(QStringLiteral("long enough"));
        dialog->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    });
    TBackupJobResult r = Job(iaErrorPrompt, false);
    EXPECT_EQ(r.ExitCode, 0) << LogText().toStdString();
    EXPECT_TRUE(prompt.contains(QStringLiteral("uses file encryption!"))) << prompt.toStdString();
    EXPECT_EQ(refusal, QStringLiteral("Minimum length of password is 8 characters"));
    const QString enc = dst + QLatin1String("/a.txt.enc");
    ASSERT_TRUE(QFile::exists(enc)) << LogText().toStdString();
    const QString restored = root + QLatin1String("/restored.txt");
    auto key = std::make_shared<TEncryption>(PasswordBytes(QStringLiteral("long enough")), 0, 65536);
    TDecryptThread restore(enc, restored, key, 65536);
    restore.Start();
    restore.WaitUntilDone();
    EXPECT_EQ(restore.ErrorCode(), 0);
    EXPECT_EQ(ReadBytes(restored), QByteArray(4096, 'a'));

    QDir(dst).removeRecursively();
    WhenShown(QStringLiteral("CryptPwdDialog"), [&](QWidget* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("edtPwd"))->setText(QStringLiteral("never used"));
        dialog->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
    });
    r = Job(iaErrorPrompt, false);
    EXPECT_EQ(r.ExitCode, 5) << "cancelled at the password prompt";
    EXPECT_FALSE(QFile::exists(dst + QLatin1String("/a.txt.enc")));
    EXPECT_FALSE(QFile::exists(dst + QLatin1String("/a.txt")));
}

// The password of encrypted copies being restored or verified is asked
// once: a single right entry opens them.
TEST_F(WindowPromptsTest, ThePasswordToDecryptWithIsTypedOnce)
{
    bool repeatShown = true;
    QString refusal;
    WhenShown(QStringLiteral("CryptPwdDialog"), [&](QWidget* dialog) {
        repeatShown = dialog->findChild<QWidget*>(QStringLiteral("edtRepPwd"))->isVisible();
        dialog->findChild<QLineEdit*>(QStringLiteral("edtPwd"))->setText(QStringLiteral("right"));
        // A refusal would be a message box: taken if it comes.
        IfShown(QStringLiteral("MessageForm"), [&refusal](QWidget* box) {
            refusal = box->findChild<QLabel*>(QStringLiteral("Message"))->text();
            PressKey(FocusIn(box), Qt::Key_Escape);
        });
        dialog->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        if (dialog->isVisible()) dialog->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
    });
    TPasswordLoop passwords(QString(), &window, QStringLiteral("Restore"));
    QString pwd;
    EXPECT_EQ(passwords.Need(QStringLiteral("a.txt.enc"), QStringLiteral("Password of %s"), pwd), TPasswordAnswer::Use);
    EXPECT_EQ(pwd, QStringLiteral("right"));
    EXPECT_FALSE(repeatShown);
    EXPECT_EQ(refusal, QString());
}

}  // namespace
}  // namespace corvasta::testing
