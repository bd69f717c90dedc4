#include "task/backup_wizard.h"

#include "foundation/qstring_print.h"

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

// The local tree is one drive; a stick is mounted at /media/stick.
class LabelDrives : public TDriveQuery {
public:
    QString DriveRoot(const QString& path) const override
    {
        // The added slash lets "/media/stick" itself match, while "/media/stick2" does not. The
        // stick is tested first because its paths also begin with "/". A relative or empty path
        // has no drive and gives an empty string.
        if ((path + QLatin1Char('/')).startsWith(QLatin1String("/media/stick/"))) return QStringLiteral("/media/stick/");
        return path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    }
    QString ResolveVolumePath(const QString& path) const override
    {
        // The label is seven characters long, so ":STICK:/Backup" becomes "/media/stick/Backup"
        // and a bare ":STICK:" becomes "/media/stick", without a closing slash.
        if (path.startsWith(QLatin1String(":STICK:"))) return QStringLiteral("/media/stick") + path.mid(7);
        return path;
    }
    TFileSystem FileSystem(const QString&) const override { return fsExt4; }
};
const LabelDrives Labelled;

// Fields other than the destination and the sources keep the defaults of TWizardChoices, so a test
// sets whatever else its case depends on.
TWizardChoices Choices(const char* dest, QStringList dirs)
{
    TWizardChoices c;
    c.TargetDir = QString::fromLatin1(dest);
    c.Dirs = std::move(dirs);
    return c;
}

TEST(BackupWizard, OpeningStateFollowsTheCallerAndTheSettings)
{
    TBackupTask given;
    given.TargetDir = QStringLiteral("/media/stick/old");
    given.FtpTarget = true;
    given.FtpSettings.Host = QStringLiteral("ftp.example");
    given.FtpSettings.Directory = QStringLiteral("elsewhere");
    // The day fraction is noon plus 61.5 minutes, minute 781.5 of the day; 781 is expected, so the
    // half minute is dropped.
    const TWizardChoices c = OpeningChoices(given, 2, 45000.5 + 61.5 / 1440);
    EXPECT_TRUE(c.Ftp);
    EXPECT_EQ(c.TargetDir, given.TargetDir);
    EXPECT_EQ(c.FtpPar.Host, given.FtpSettings.Host);
    // The server is taken over from the caller's task, but its folder "elsewhere" gives way to the
    // wizard's own default.
    EXPECT_EQ(c.FtpPar.Directory, QStringLiteral("Backup"));
    EXPECT_EQ(c.FileProc, wpGz);
    EXPECT_EQ(c.MinuteOfDay, 12 * 60 + 61);
    EXPECT_EQ(c.AutoNr, -1);
    // The second argument picks the file treatment: 0 copies, 1 zips, 2 above gave gz, and a
    // number outside these, such as 7, falls back to zip.
    EXPECT_EQ(OpeningChoices(given, 0, 0).FileProc, wpCopy);
    EXPECT_EQ(OpeningChoices(given, 1, 0).FileProc, wpZip);
    EXPECT_EQ(OpeningChoices(given, 7, 0).FileProc, wpZip);
}

TEST(BackupWizard, DestinationStep)
{
    // Only a bare drive root gets a Backup folder added; a folder below it stays as chosen. For
    // "/" the result must not start with two slashes.
    EXPECT_EQ(DestinationAfterBrowse(QStringLiteral("/media/stick"), Labelled), QStringLiteral("/media/stick/Backup"));
    EXPECT_EQ(DestinationAfterBrowse(QStringLiteral("/"), Labelled), QStringLiteral("/Backup"));
    EXPECT_EQ(DestinationAfterBrowse(QStringLiteral("/media/stick/b"), Labelled), QStringLiteral("/media/stick/b"));

    // Blanks count as no destination and stop the step, while a drive root only raises a question.
    // ":STICK:" shows up as a root only once the label is resolved, and "%date%" counts as a
    // folder below the root.
    const struct {
        const char* dest;
        bool error, question;
    } cases[] = {
        {"", true, false},
        {"  ", true, false},
        {"/media/stick", false, true},
        {"/media/stick/", false, true},
        {":STICK:", false, true},
        {"/", false, true},
        {"/media/stick/Backup", false, false},
        {"/media/stick/%date%", false, false},
    };
    for (const auto& c : cases) {
        const TWizardCheck r = CheckDestinationStep(Choices(c.dest, {}), Labelled);
        EXPECT_EQ(!r.Error.isEmpty(), c.error) << c.dest;
        EXPECT_EQ(!r.Question.isEmpty(), c.question) << c.dest;
    }
    // The local destination stays empty throughout, so the passing checks below also show that an
    // FTP target does not need one.
    TWizardChoices ftp = Choices("", {});
    ftp.Ftp = true;
    EXPECT_FALSE(CheckDestinationStep(ftp, Labelled).Error.isEmpty()) << "no server";
    ftp.FtpPar.Host = QStringLiteral("ftp.example");
    ftp.FtpPar.Directory = QStringLiteral("Backup");
    EXPECT_TRUE(CheckDestinationStep(ftp, Labelled).Error.isEmpty());
    EXPECT_TRUE(CheckDestinationStep(ftp, Labelled).Question.isEmpty());
    ftp.FtpPar.Directory.clear();
    EXPECT_FALSE(CheckDestinationStep(ftp, Labelled).Question.isEmpty()) << "the server's top folder";
}

TEST(BackupWizard, SourcesStep)
{
    QStringList dirs;
    EXPECT_TRUE(AddWizardSource(dirs, QStringLiteral("/home/me/Documents")));
    // A closing slash does not make a different folder, so this is a duplicate: it is refused and
    // the list stays at two entries.
    EXPECT_FALSE(AddWizardSource(dirs, QStringLiteral("/home/me/Documents/")));
    EXPECT_TRUE(AddWizardSource(dirs, QStringLiteral("/home/me/documents"))) << "names differ by case here";
    EXPECT_EQ(dirs.size(), 2);

    // Overlap is refused in both directions and on whole folder names, after the label is
    // resolved. The placeholder is kept as a name of its own: "/home/me/%date%" is not treated as
    // "/home/me", which would hold the source.
    const struct {
        const char* dest;
        QStringList dirs;
        bool ok;
    } cases[] = {
        {"/media/stick/Backup", {}, false},
        {"/media/stick/Backup", {"/home/me/Data"}, true},
        {"/home/me/Data/Backup", {"/home/me/Data"}, false},  // destination inside a source
        {"/home/me", {"/home/me/Data"}, false},              // a source inside the destination
        {"/home/me/Data", {"/home/me/Data"}, false},
        {"/home/me/DataCopy", {"/home/me/Data"}, true},      // only a name in common
        {":STICK:/Backup", {"/media/stick/Backup/x"}, false},
        {"/home/me/%date%", {"/home/me/Data"}, true},
        {"/home/me/Data/%date%", {"/home/me/Data"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckSourcesStep(Choices(c.dest, c.dirs), Labelled).Error.isEmpty(), c.ok) << c.dest;
    // The same pair of paths fails as a local destination in the table above, so only the Ftp flag
    // can make it pass.
    TWizardChoices ftp = Choices("/home/me/Data", {"/home/me/Data"});
    ftp.Ftp = true;
    EXPECT_TRUE(CheckSourcesStep(ftp, Labelled).Error.isEmpty()) << "an FTP server overlaps nothing here";
}

TEST(BackupWizard, MethodStep)
{
    // Two sources that share the last name "Work" rule out the root methods, and sources on two
    // drives rule out the single folder or single zip. These errors offer a switch of method; a
    // bad destination or a blank zip name does not. The wzRoot row passes without a name.
    const struct {
        const char* dest;
        QStringList dirs;
        bool zip;
        int method;
        const char* zipName;
        const char* error;  // the start of the message, empty: passes
        bool switched;
    } cases[] = {
        {"/media/stick/B", {"/home/a/Work", "/srv/b/Work"}, false, wmRoot, "", "The selected method", true},
        {"/media/stick/B", {"/home/a/Work", "/srv/b/Work"}, true, wzRoot, "", "The selected method", true},
        {"/srv/B", {"/home/a", "/media/stick/b"}, false, wmOneDir, "", "If a task contains", true},
        {"/srv/B", {"/home/a", "/media/stick/b"}, false, wmDrives, "", "", false},
        {"/srv/B", {"/home/a", "/media/stick/b"}, true, wzDrives, "x", "", false},
        {"/srv/B", {"/home/a", "/media/stick/b"}, true, wzOneZip, "x", "If a task contains", true},
        // The bare root of a source's drive, not a folder on it.
        {"/media/stick", {"/media/stick/data"}, false, wmOrigin, "", "Your destination is the root", false},
        {"/media/stick/Backup", {"/media/stick/data"}, false, wmOrigin, "", "", false},
        {"/media/stick", {"/media/stick/data"}, false, wmDrives, "", "", false},
        {"/srv/B", {"/home/a"}, true, wzOneZip, " ", "No name specified", false},
        {"/srv/B", {"/home/a"}, true, wzRoot, "", "", false},
    };
    for (const auto& c : cases) {
        TWizardChoices w = Choices(c.dest, c.dirs);
        // The method numbers live in two separate fields, and Zip decides which one counts; the
        // conditional picks the field to assign.
        w.Zip = c.zip;
        (c.zip ? w.ZipMethod : w.SingleMethod) = c.method;
        w.ZipName = QString::fromLatin1(c.zipName);
        const TWizardCheck r = CheckMethodStep(w, Labelled);
        // An empty expected text lets any message through here; the next check is what proves that
        // a passing row has no error.
        EXPECT_TRUE(r.Error.startsWith(QString::fromLatin1(c.error)) || *c.error == 0)
            << c.dest << " " << c.method << ": " << r.Error.toStdString();
        EXPECT_EQ(r.Error.isEmpty(), *c.error == 0) << c.dest << " " << c.method;
        EXPECT_EQ(r.SwitchMethod, c.switched) << c.dest << " " << c.method;
        // The offered switch must keep the kind of target: a zip task stays a zip task, now split
        // by drive.
        if (r.SwitchMethod) {
            SwitchToDriveMethod(w);
            EXPECT_EQ(WizardTargetMode(w), c.zip ? dmZipDir : dmDrives);
        }
    }
}

TEST(BackupWizard, PagesAndTheZipNameField)
{
    EXPECT_EQ(PreviousWizardStep(4), 3);
    EXPECT_EQ(PreviousWizardStep(2), 1);
    EXPECT_EQ(PreviousWizardStep(1), 1) << "the destination page has no Back";
    // The placeholder fills the field while it is disabled. Once another method enables the field,
    // the placeholder must vanish rather than be taken for a zip name, but a name the user typed
    // stays.
    const struct {
        int method;
        const char* text;
        bool enabled;
        QString shown;
    } cases[] = {
        {wzRoot, "all", false, QStringLiteral("<root directory>")},
        {wzOneZip, "<root directory>", true, QString()},
        {wzDrives, "all-%date%", true, QStringLiteral("all-%date%")},
        {wzOrigin, "", true, QString()},
    };
    for (const auto& c : cases) {
        const TZipNameField f = ZipNameFieldFor(c.method, QString::fromLatin1(c.text));
        EXPECT_EQ(f.Enabled, c.enabled) << c.method;
        EXPECT_EQ(f.Text, c.shown) << c.method;
    }
}

TEST(BackupWizard, AutomaticStart)
{
    // This is 9:41, minute 581 of the day. The fraction has no exact binary form, so the minute
    // read back must withstand a tiny rounding error.
    const TDateTime now = 45000 + (9 * 60 + 41) / 1440.0;
    TWizardChoices c;
    // A slot number of -1 means none is free: the call reports an error and leaves the automatic
    // start off.
    EXPECT_FALSE(ChooseAutomaticStart(c, true, -1, now).Error.isEmpty()) << "sixteen slots used";
    EXPECT_EQ(c.AutoNr, -1);
    EXPECT_EQ(c.AutoMode, asNone);
    EXPECT_TRUE(ChooseAutomaticStart(c, true, 3, now).Error.isEmpty());
    EXPECT_EQ(c.AutoNr, 3);
    EXPECT_TRUE(StartGroupEnabled(c));
    EXPECT_EQ(c.AutoMode, asDailyAt);
    EXPECT_EQ(c.MinuteOfDay, 9 * 60 + 41);
    // 127 has the seven lowest bits set, one for each day of the week.
    EXPECT_EQ(c.Days, 127u);
    EXPECT_TRUE(c.Resume);
    // The same choices pass through the mode changes below, so their order matters: each change
    // has to replace the days and the Resume flag left by the one before, as when asByRequest
    // brings Days back from 1 to 127.
    SetWizardStartMode(c, asLogoff, now);
    EXPECT_EQ(c.MinuteOfDay, 8 * 60);
    EXPECT_EQ(c.Days, 1u);
    EXPECT_FALSE(c.Resume);
    SetWizardStartMode(c, asByRequest, now);
    EXPECT_EQ(c.Days, 127u);
    EXPECT_FALSE(c.Resume);
    SetWizardStartMode(c, asWeekly, now);
    EXPECT_EQ(c.Days, 1u);
    EXPECT_TRUE(c.Resume);
    // Switching off gives up the slot even though a usable number, 3, is passed in.
    ChooseAutomaticStart(c, false, 3, now);
    EXPECT_EQ(c.AutoNr, -1);
    EXPECT_EQ(c.AutoMode, asNone);
}

TEST(BackupWizard, TheRecordAndTheTaskItMakes)
{
    // Target modes 0 to 3 are the file methods and 4 to 7 the zip methods. Only the file methods
    // turn FileProc into a compression option; the wzRoot row has wpGz and still expects none.
    const struct {
        bool zip;
        int method;
        int fileProc;
        int targetMode;
        uint32_t compression;
        const char* zipName;
    } cases[] = {
        {false, wmDrives, wpCopy, 0, 0, ""},      {false, wmOrigin, wpZip, 1, boZipComp, ""},
        {false, wmOneDir, wpGz, 2, boGzComp, ""}, {false, wmRoot, wpZip, 3, boZipComp, ""},
        {true, wzOneZip, wpZip, 4, 0, "all"},     {true, wzRoot, wpGz, 5, 0, ""},
        {true, wzDrives, wpZip, 6, 0, "all"},     {true, wzOrigin, wpZip, 7, 0, "all"},
    };
    for (const auto& c : cases) {
        // A blank and a comma in the folder names must survive being stored in the task and read
        // back by WizardSourceFolders.
        TWizardChoices w = Choices("/media/stick/B", {"/home/a b", "/srv/c,d"});
        w.Zip = c.zip;
        (c.zip ? w.ZipMethod : w.SingleMethod) = c.method;
        w.FileProc = c.fileProc;
        // The name is set in every row, so an empty name in the table means that the builder
        // dropped it.
        w.ZipName = QStringLiteral("all");
        w.Verify = true;
        const TBackupTask t = BuildBackupTask(w, QStringLiteral("/tasks/new.buj"));
        EXPECT_EQ(t.TargetMode, c.targetMode);
        EXPECT_EQ(t.Options, c.compression | boVerify) << c.targetMode;
        EXPECT_EQ(t.ZipName, QString::fromLatin1(c.zipName)) << c.targetMode;
        EXPECT_EQ(WizardSourceFolders(t), w.Dirs);

        TTaskSettings task = NewTaskSettings();
        ApplyBackupTask(t, task, ProgramSettings);
        EXPECT_EQ(task.DestMode, c.targetMode);
        EXPECT_EQ(task.Compress, c.compression != 0);
        EXPECT_EQ(task.CompressAsZip, c.compression == boZipComp);
        EXPECT_TRUE(task.Verify);
        EXPECT_EQ(task.Encrypt, 0);
        EXPECT_EQ(task.Destination, w.TargetDir);
        if (c.zip) {
            EXPECT_EQ(task.ZipName, c.targetMode == dmZipRoot ? QString() : QStringLiteral("all"));
        }
    }

    // Encryption with a fixed password; an FTP destination takes the FTP
    // buffer size and leaves the local destination alone.
    TWizardChoices w = Choices("/ignored", {"/home/a"});
    w.Ftp = true;
    w.FtpPar.Host = QStringLiteral("ftp.example");
    w.Encrypt = true;
    w.Pwd = QStringLiteral("secret12");
    w.AutoNr = 2;
    w.AutoMode = asDailyAt;
    w.MinuteOfDay = 3 * 60;
    // 0x1f sets the five lowest day bits, a pattern that no start mode above produced, so it must
    // come from the choices.
    w.Days = 0x1f;
    const TBackupTask t = BuildBackupTask(w, QStringLiteral("/tasks/ftp.buj"));
    EXPECT_EQ(t.AutoNr, 2);
    // Minute 180 of 1440 is stored as the day fraction 0.125.
    EXPECT_DOUBLE_EQ(t.AutoTime, 3.0 / 24);
    EXPECT_EQ(t.AutoDays, 0x1fu);
    TTaskSettings task = NewTaskSettings();
    // Set beforehand so that a local destination overwritten with "/ignored", or cleared, would be
    // noticed.
    task.Destination = QStringLiteral("/kept");
    ApplyBackupTask(t, task, ProgramSettings);
    EXPECT_TRUE(task.FtpBackup);
    EXPECT_EQ(task.FtpPar.Host, QStringLiteral("ftp.example"));
    EXPECT_EQ(task.BufferSize, ProgramSettings.CopySettings.FTPBufferSize);
    EXPECT_EQ(task.Destination, QStringLiteral("/kept"));
    EXPECT_EQ(task.Encrypt, 1);
    EXPECT_TRUE(task.FixPassword);
    EXPECT_EQ(task.Password, QStringLiteral("secret12"));
}

}  // namespace
