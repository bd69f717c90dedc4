/*
 * Pins the rules by which the sources, destination and options of a task are accepted, refused or
 * put to the user as a question. Task builds the settings from a layout number, source paths and a
 * destination, and FakeDrives tells from the path text alone which root and file system a path
 * belongs to, so no stick has to be mounted. Most tests run one rule over a table of such tasks.
 * The last one covers the questions and then ValidateTask, which applies the rules in a fixed
 * order and reports the first that fails.
 */
#include "task/task_checks.h"

#include "foundation/qstring_print.h"

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

// Two sticks mounted below /media, the rest is the local tree; the label
// "STICK" is mounted at /media/stick.
class FakeDrives : public TDriveQuery {
public:
    // The slash added before comparing makes the mount point itself count as part of its drive and
    // keeps longer names out: "/media/stick" matches as "/media/stick/", while "/media/sticky"
    // does not.
    QString DriveRoot(const QString& path) const override
    {
        for (const char* m : {"/media/stick/", "/media/other/", "/media/twin/"})
            if ((path + QLatin1Char('/')).startsWith(QString::fromLatin1(m))) return QString::fromLatin1(m);
        // Any other absolute path belongs to the local tree; a relative one has no root and gives
        // an empty string.
        return path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    }
    QString ResolveVolumePath(const QString& path) const override
    {
        // ":STICK:" is seven characters long, so mid(7) keeps the rest with its slash:
        // ":STICK:/x/b" becomes "/media/stick/x/b".
        if (path.startsWith(QLatin1String(":STICK:"))) return QStringLiteral("/media/stick") + path.mid(7);
        return path;
    }
    TFileSystem FileSystem(const QString& path) const override
    {
        return path.startsWith(QLatin1String("/media/")) ? fsFat : fsExt4;
    }
};

// Takes the layout as a plain number so that the tables stay short; the cast does not check its
// range. SPath and VPath get the same text, as if there were nothing to expand. An empty list
// gives a task without sources.
TTaskSettings Task(int destMode, std::initializer_list<const char*> sources, const char* dest = "/backup")
{
    TTaskSettings t;
    t.DestMode = static_cast<TDestMode>(destMode);
    t.Destination = QString::fromLatin1(dest);
    for (const char* s : sources) {
        TExtensionList e;
        e.SPath = e.VPath = QString::fromLatin1(s);
        t.Sources.push_back(e);
    }
    return t;
}

// It has no fields and only const methods, so one object can serve all the tests.
const FakeDrives Drives;

TEST(TaskChecks, SourcesAgainstTheLayout)
{
    // Layouts 1, 2 and 7 refuse sources from two drives, while 0 and 6 take them. Layouts 3 and 5
    // refuse two sources whose last folder names are equal, and case does not count: Docs and docs
    // collide. The root has no last name; 5 accepts it beside another source, 3 only alone.
    const struct {
        int layout;
        std::initializer_list<const char*> sources;
        bool ok;
    } cases[] = {
        {2, {"/home/a", "/media/stick/b"}, false},  // two drives
        {1, {"/home/a", "/srv/b"}, true},           // the local tree is one drive
        {4, {"/media/stick/a", "/media/stick/b"}, true},
        {7, {"/media/stick/a", "/media/other/b"}, false},
        {0, {"/home/a", "/media/stick/b"}, true},
        {6, {"/home/a", "/media/stick/b"}, true},
        {3, {"/home/Data/Docs", "/media/stick/Backup/docs"}, false},  // same last name
        {3, {"/home/Docs", "/home/Mail"}, true},
        {5, {"/home/Docs", "/srv/docs"}, false},
        {5, {"/home/Docs", "/"}, true},
        {3, {"/home/Docs", "/"}, false},  // the root would be the whole destination
        {3, {"/"}, true},
    };
    for (const auto& c : cases) {
        const TTaskSettings t = Task(c.layout, c.sources);
        const TCheckResult r = CheckSourceDrives(t, Drives);
        EXPECT_EQ(r.Ok, c.ok) << c.layout << " " << *c.sources.begin();
        if (!r.Ok) {
            EXPECT_FALSE(r.Message.isEmpty());
        }
    }
    // Without sources there is nothing that could disagree, so even a layout that wants a single
    // drive passes.
    EXPECT_TRUE(CheckSourceDrives(Task(2, {}), Drives).Ok);

    // Two sticks that carry the same label count as one volume.
    TTaskSettings twins = Task(2, {"/media/stick/a", "/media/twin/b"});
    EXPECT_FALSE(CheckSourceDrives(twins, Drives).Ok);
    // The labels differ in case only, and the two roots are still different, so the answer can
    // change only if labels are compared without regard to case.
    twins.Sources[0].VName = QStringLiteral("BACKUP");
    twins.Sources[1].VName = QStringLiteral("backup");
    EXPECT_TRUE(CheckSourceDrives(twins, Drives).Ok);
    EXPECT_TRUE(IsSingleSourceVolume(twins, Drives));

    // A new source, leaving one out.
    const TTaskSettings t = Task(3, {"/home/Docs", "/home/Mail"});
    // The last name docs collides with /home/Docs at index 0. With that index left out only
    // /home/Mail remains and the same path passes, which is what replacing a source needs.
    EXPECT_FALSE(CheckSourceDrives(t, Drives, "/srv/docs").Ok);
    EXPECT_TRUE(CheckSourceDrives(t, Drives, "/srv/docs", QString(), 0).Ok);
    EXPECT_FALSE(CheckSourceDrives(t, Drives, "/").Ok);
    const TTaskSettings one = Task(1, {"/home/a"});
    // The new path is on another drive than the only source. Leaving that source out removes what
    // it could conflict with.
    EXPECT_FALSE(CheckSourceDrives(one, Drives, "/media/stick/x").Ok);
    EXPECT_TRUE(CheckSourceDrives(one, Drives, "/media/stick/x", QString(), 0).Ok);
}

TEST(TaskChecks, SingleSourceVolumeAndItsFileSystem)
{
    // Starts with a value neither call is expected to give, so the first comparison proves that
    // the file system was written.
    TFileSystem fs = fsNotAvail;
    EXPECT_TRUE(IsSingleSourceVolume(Task(0, {"/media/stick/a", "/media/stick/b"}), Drives, &fs));
    EXPECT_EQ(fs, fsFat);
    EXPECT_FALSE(IsSingleSourceVolume(Task(0, {"/home", "/media/stick/b"}), Drives, &fs));
    // The file system is filled in even when the answer is false; here it is that of /home, the
    // first source.
    EXPECT_EQ(fs, fsExt4);
}

TEST(TaskChecks, DestinationOnASourceRoot)
{
    // The source is /media/stick/data, so only the root of that stick can match, whether it is
    // given with a slash, without one or by its label. The last row names a root as well, but that
    // of the local tree, where this task has no source.
    const struct {
        int layout;
        const char* dest;
        bool onRoot;
    } cases[] = {
        {1, "/media/stick", true},
        {1, "/media/stick/", true},
        {1, ":STICK:/", true},
        {0, "/media/stick", false},  // drives are separated
        {6, "/media/stick", false},
        {1, "/media/stick/backup", false},
        {1, "/media/other", false},  // no source there
        {2, "/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDestOnSourceRoot(Task(c.layout, {"/media/stick/data"}, c.dest), Drives), c.onRoot) << c.dest;
    // Same layout and destination as the last row; only the source has moved to the local tree,
    // and that makes "/" its root.
    EXPECT_TRUE(IsDestOnSourceRoot(Task(2, {"/home/data"}, "/"), Drives));
}

TEST(TaskChecks, DestinationOverlap)
{
    // The two directions differ. A destination equal to a source or inside it fails in layouts 0,
    // 1 and 4 alike, while a source inside the destination fails in layout 1 and passes in 0 and
    // 4. A label is resolved before the paths are compared.
    const struct {
        int layout;
        const char* source;
        const char* dest;
        TDestVerdict verdict;
    } cases[] = {
        {0, "/data", "/data/backup", TDestVerdict::Error},  // inside a source: never
        {4, "/data", "/data", TDestVerdict::Error},
        {1, "/backup/docs", "/backup", TDestVerdict::Error},  // a source inside the destination
        {0, "/backup/docs", "/backup", TDestVerdict::Ok},
        {4, "/backup/docs", "/backup", TDestVerdict::Ok},
        {1, "/data", "/database", TDestVerdict::Ok},  // a prefix is not a folder
        {1, "/media/stick/x", ":STICK:/x/b", TDestVerdict::Error},
        {1, "/data", "", TDestVerdict::AskDestination},
    };
    for (const auto& c : cases) {
        // Kept as a variable because the check may rewrite the destination of the task it is
        // given.
        TTaskSettings t = Task(c.layout, {c.source}, c.dest);
        EXPECT_EQ(CheckTaskDestination(t, Drives).Verdict, c.verdict) << c.layout << " " << c.dest;
    }
    // A files source may hold the destination.
    TTaskSettings files = Task(1, {"/data"}, "/data/backup");
    files.Sources[0].SubDirMode = sdmFiles;
    EXPECT_EQ(CheckTaskDestination(files, Drives).Verdict, TDestVerdict::Ok);

    TTaskSettings none = Task(1, {});
    // A task without sources is an error even though its destination would pass.
    EXPECT_EQ(CheckTaskDestination(none, Drives).Verdict, TDestVerdict::Error);
    TTaskSettings ftp = Task(1, {"/data"}, "");
    // With FTP on, the empty destination no longer leads to AskDestination. The check asks for the
    // FTP settings instead, until host and user name are filled in; a password is not demanded.
    ftp.FtpBackup = true;
    EXPECT_EQ(CheckTaskDestination(ftp, Drives).Verdict, TDestVerdict::AskFtpSettings);
    ftp.FtpPar.Host = QStringLiteral("h");
    ftp.FtpPar.Username = QStringLiteral("u");
    EXPECT_EQ(CheckTaskDestination(ftp, Drives).Verdict, TDestVerdict::Ok);

    // The text is normalised on the way.
    TTaskSettings n = Task(0, {"/data"}, "/backups/New folder //x/");
    EXPECT_EQ(CheckTaskDestination(n, Drives).Verdict, TDestVerdict::Ok);
    EXPECT_EQ(n.Destination, QStringLiteral("/backups/New folder/NewDir/x"));
}

TEST(TaskChecks, DestinationTexts)
{
    // Spaces at the end of a folder name go, an empty name between two slashes becomes NewDir, and
    // a closing slash goes unless the path is "/" alone. The double slash that opens a share or
    // follows smb: is part of the prefix and not an empty name.
    const struct {
        const char* in;
        const char* out;
    } normal[] = {
        {"/backups/New folder //x", "/backups/New folder/NewDir/x"},
        {"/backups/", "/backups"},
        {"/", "/"},
        {"//server/share /dir ", "//server/share/dir"},
        {"smb://server/share//x", "smb://server/share/NewDir/x"},
        {":STICK:/Backup /", ":STICK:/Backup"},
        {"backup /x", "backup /x"},  // a relative start stays as typed
    };
    for (const auto& c : normal) EXPECT_EQ(MakeValidDestPath(c.in), QString::fromLatin1(c.out)) << c.in;

    // A colon is accepted around a label, after smb and before a numeric port of the server. So
    // server:4450 passes, while 44a is no number and share:4450 puts the port behind the share. An
    // empty text is legal here; asking for a destination is left to CheckTaskDestination.
    const struct {
        const char* path;
        bool legal;
    } legal[] = {
        {"", true},
        {"/mnt/backup/%date%", true},
        {"//server/share/dir", true},
        {"smb://server/share/dir", true},
        {"smb://server:4450/share/dir", true},
        {"//127.0.0.1:445/share", true},
        {"smb://server/share:4450/dir", false},
        {"smb://server:44a/share", false},
        {":USBDISK:/Backup", true},
        {"/mnt/a*b", false},
        {"/mnt/dir/con?", false},
        {"/mnt/a:b", false},
        {"/mnt/a\\b", false},
        {":US|B:/x", false},
        {"/mnt/tab\there", false},
    };
    for (const auto& c : legal) EXPECT_EQ(IsLegalDestination(c.path), c.legal) << c.path;
}

TEST(TaskChecks, OverlapLookup)
{
    // The first two sources are nested on purpose, so that /data/docs/x lies in both and the index
    // left out decides which one is found.
    TTaskSettings t = Task(1, {"/data/docs", "/data", "/srv/files"});
    t.Sources[2].SubDirMode = sdmFiles;
    EXPECT_EQ(FindSourceIndex(t, "/data/docs/x", false, -1), 0);
    // The last argument is the index to pass over, -1 for none. Without source 0 the search goes
    // on and finds /data at 1.
    EXPECT_EQ(FindSourceIndex(t, "/data/docs/x", false, 0), 1);
    EXPECT_EQ(FindSourceIndex(t, "/srv/files/a", false, -1), -1);  // a files source holds nothing
    EXPECT_EQ(FindSourceIndex(t, "/srv", false, -1), -1);
    EXPECT_EQ(FindSourceIndex(t, "/srv", true, -1), 2);             // but may lie inside
    // With source 1 passed over, "/" still contains 0 and 2, and the lower index is returned.
    EXPECT_EQ(FindOverlappingSource(t, "/", 1), 0);
    EXPECT_EQ(FindOverlappingSource(t, "/database", -1), -1);
}

TEST(TaskChecks, ConfirmationsAndTheOrderOfTheValidation)
{
    // The lambda holds both variables by reference: a later change of answer takes effect in the
    // same function, and asked collects each question in order.
    QStringList asked;
    bool answer = true;
    const TAskFunc ask = [&](const QString& text) {
        asked << text;
        return answer;
    };
    TTaskSettings update = Task(1, {"/data"});
    EXPECT_TRUE(ConfirmTaskOptions(update, "Save?", ask));
    EXPECT_TRUE(asked.isEmpty());

    TTaskSettings full = update;
    full.DeleteFile = true;
    full.ClearDest = true;
    full.ArchBit = true;
    EXPECT_TRUE(ConfirmTaskOptions(full, "Save?", ask));
    // An ASSERT, because the lines after it index the list. Deleting the sources is asked about
    // first, clearing the destination second.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].contains(QLatin1String("Delete source files after backup")));
    EXPECT_TRUE(asked[0].endsWith(QLatin1String("Save?")));
    EXPECT_TRUE(asked[1].contains(QLatin1String("delete the destination directory")));
    answer = false;
    asked.clear();
    EXPECT_FALSE(ConfirmTaskOptions(full, "Save?", ask));
    EXPECT_EQ(asked.size(), 1);  // the first No ends it

    // First failure wins: an illegal destination before anything else.
    TTaskSettings bad = Task(2, {"/home/a", "/media/stick/b"}, "/mnt/a*b");
    EXPECT_TRUE(ValidateTask(bad, Drives, "Save?", ask).Message.contains(QLatin1String("Illegal character")));
    // Each step takes away only the failure just reported, so the next rule gets to speak: illegal
    // character, root of a source drive, then more than one source drive. The two drives were
    // there from the start.
    bad.Destination = QStringLiteral("/media/stick");
    EXPECT_TRUE(ValidateTask(bad, Drives, "Save?", ask).Message.contains(QLatin1String("root directory")));
    bad.Destination = QStringLiteral("/backup");
    EXPECT_TRUE(ValidateTask(bad, Drives, "Save?", ask).Message.contains(QLatin1String("more than one source drive")));
    // This layout accepts sources from two drives, and no option is set that would need a
    // question, so the task passes.
    bad.DestMode = dmDrives;
    answer = true;
    EXPECT_EQ(ValidateTask(bad, Drives, "Save?", ask).Verdict, TDestVerdict::Ok);
    bad.DeleteFile = true;
    answer = false;
    const TDestCheck declined = ValidateTask(bad, Drives, "Save?", ask);
    EXPECT_EQ(declined.Verdict, TDestVerdict::Error);
    // A declined question gives an error without a message, which lets a caller tell a No from a
    // broken rule and show nothing more.
    EXPECT_TRUE(declined.Message.isEmpty());
}

}  // namespace
