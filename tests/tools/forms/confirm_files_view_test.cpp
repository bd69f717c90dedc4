// "View file" in the confirmation list: an encrypted backed-up copy is
// made readable, handed to the viewer of the settings (here a stand-in
// that records what it was given and stays open like a real one), and
// the readable copy is gone once the list is closed.
#include "tools/forms/confirm_files_dialog.h"

#include "engine/aes_stream.h"
#include "engine/file_copy_worker.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/unicode_ini_file.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// True only when write took every byte. The QFile closes at return, which flushes it, so the
// caller can read or run the file straight away.
bool PutBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A file that cannot be opened gives an empty array, just as an empty file does, so callers cannot
// tell the two apart.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ConfirmFilesView, AnEncryptedCopyIsViewedThroughAReadableCopyThatGoesWithTheList)
{
    QTemporaryDir dir;
    const QString pwd = QStringLiteral("correct horse");
    const QString plain = dir.filePath(QStringLiteral("letter.txt"));
    ASSERT_TRUE(PutBytes(plain, "dear reader"));
    const QString gze = plain + QStringLiteral(".gze");
    {
        // The encrypted copy is made by the program's own copy worker with the password that
        // call.CryptPwd carries later; with another one the list could not make the copy readable.
        TFileCopyWorker w(plain, gze, std::make_shared<TEncryption>(PasswordBytes(pwd), 0, 0x10000), {coCompress},
                         0x10000);
        w.Start();
        w.WaitUntilDone();
        ASSERT_EQ(w.ErrorCode(), 0);
    }
    const QString record = dir.filePath(QStringLiteral("record"));
    const QString viewer = dir.filePath(QStringLiteral("viewer.sh"));
    // The script writes its process id first, then collects the path it was given and that file's
    // text in a .tmp file. Only the final mv creates the record, so once the record exists it is
    // complete. exec lets sleep take over the shell's process id, so the id in .pid stays right.
    ASSERT_TRUE(PutBytes(viewer, QStringLiteral("#!/bin/sh\necho \"$$\" > '%1.pid'\nprintf '%s\\n' \"$1\" > '%1.tmp'\n"
                                               "cat \"$1\" >> '%1.tmp'\nmv '%1.tmp' '%1'\nexec sleep 60\n")
                                    .arg(record)
                                    .toUtf8()));
    // Without the execute permission the script could not be started as a program.
    QFile::setPermissions(viewer, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    {
        TMemIniFile settings(ini);
        settings.WriteString(QStringLiteral("Utilities"), QStringLiteral("Viewer"), viewer);
        settings.UpdateFile();
    }
    SetConfirmFilesIni(ini);

    TFileTransferList list;
    list.AddItem(QStringLiteral("Backup"), ftRoot, dir.path(), QString(), 0, 0);
    list.AddAndSelectItem(dir.filePath(QStringLiteral("p")), ftDir, dir.filePath(QStringLiteral("p")),
                          dir.filePath(QStringLiteral("out")), 0, 0);
    // The source is the encrypted .gze file while the destination carries the plain name.
    TFileTransferInfo e(ftFile, gze, dir.filePath(QStringLiteral("out/letter.txt")), 0, 0, 0, 11, 11, true, false,
                        true, true);
    list.AddItem(QStringLiteral("letter.txt"), e);
    TConfirmCall call;
    call.Mode = cmRestore;
    call.Context = cmAll;
    call.Source = dir.path();
    call.Dest = QStringLiteral("/restore");
    call.Anzahl = 1;
    call.CryptPwd = pwd;

    QString shown;
    // Registered before the list opens, because the menu comes up from inside the handler below.
    // Down moves to the first entry and Return triggers it.
    WhenShown(QStringLiteral("FilesMenu"), [](QWidget* menu) {
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    WhenShown(QStringLiteral("ConfirmFiles"), [&](QWidget* d) {
        auto* tree = d->findChild<QTreeView*>(QStringLiteral("tvFiles"));
        auto* rows = d->findChild<QTreeView*>(QStringLiteral("lvFiles"));
        ASSERT_TRUE(tree && rows);
        // The folder "p" below the root holds the file.
        tree->expandAll();
        const QModelIndex root = tree->model()->index(0, 0);
        // Takes the first folder below the root, or the root itself if it has none; the row count
        // checked next shows that the file list followed.
        tree->setCurrentIndex(tree->model()->rowCount(root) > 0 ? tree->model()->index(0, 0, root) : root);
        ASSERT_EQ(rows->model()->rowCount(), 1);
        // The signal is emitted directly, with the centre of the first row as its position, so the
        // request refers to the file without a real mouse click.
        emit rows->customContextMenuRequested(rows->visualRect(rows->model()->index(0, 0)).center());
        // The viewer runs on its own; the list stays open meanwhile.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 10000));
        shown = QString::fromLocal8Bit(ReadBytes(record));
        d->findChild<QPushButton*>(QStringLiteral("btNo"))->click();
    });
    EXPECT_FALSE(ConfirmFileList(call, list));
    // The text has no newline at its end, so a full record splits into two parts, the path and
    // "dear reader". An empty record gives one part and stops the test before lines[1] is read.
    const QStringList lines = shown.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2) << shown.toStdString();
    EXPECT_EQ(QFileInfo(lines[0]).fileName(), QStringLiteral("letter.txt"));
    EXPECT_NE(lines[0], gze);
    EXPECT_EQ(lines[1], QStringLiteral("dear reader"));
    // The viewer still holds it; the copy is gone all the same.
    EXPECT_FALSE(QFileInfo::exists(lines[0]));
    // Ends the sleep instead of leaving it to run out its 60 seconds; trimmed drops the newline
    // that echo wrote.
    QProcess::execute(QStringLiteral("kill"), {QString::fromLatin1(ReadBytes(record + QStringLiteral(".pid")).trimmed())});
    // The ini file is deleted with dir, so its path must not stay set after this test.
    SetConfirmFilesIni(QString());
}

}  // namespace
}  // namespace corvasta::testing
