// The external programs dialog, with programs picked through its real file
// chooser as a user would.
#include "tools/forms/external_viewer_dialog.h"

#include "foundation/forms/gui_helpers.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Creates an empty file along with its missing parent folders. Failures are only recorded, so the
// path comes back even then.
QString MakeFile(const QString& path, bool runnable)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    if (runnable) {
        EXPECT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    return path;
}

// Picks path in the chooser a browse button opens.
void Browse(QWidget* d, const char* button, const QString& path)
{
    // The answer has to be waiting before the click, since the click is what opens the chooser.
    // The path is captured by value, so the handler does not depend on Browse's argument.
    WhenShown(QStringLiteral("OpenProgram"), [path](QWidget* w) { AnswerFileChooser(w, path); });
    Child<QToolButton>(d, button)->click();
}

// Each test gets a fresh folder with two runnable programs and one file without the execute
// permission, which the dialog should refuse.
class ExternalViewerDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        merge_ = MakeFile(dir_.filePath(QStringLiteral("WinMerge/WinMergeU")), true);
        meld_ = MakeFile(dir_.filePath(QStringLiteral("bin/meld")), true);
        text_ = MakeFile(dir_.filePath(QStringLiteral("bin/readme.txt")), false);
    }
    QTemporaryDir dir_;
    QString merge_, meld_, text_;
};

TEST_F(ExternalViewerDialogTest, ChosenCompareProgramSetsItsOptions)
{
    // compare and options start with old values, so the checks at the end can tell replaced values
    // from untouched ones.
    QString viewer, compare = QStringLiteral("/old/compare"), options = QStringLiteral("-x"), afterMerge, afterMeld;
    WhenShown(QStringLiteral("ExternalViewerDialog"), [&](QWidget* d) {
        Browse(d, "btCompare", merge_);
        afterMerge = Child<QLineEdit>(d, "edOptions")->text();
        Browse(d, "btCompare", meld_);
        afterMeld = Child<QLineEdit>(d, "edOptions")->text();
        // After WinMergeU filled the options and meld emptied them, this third pick must fill them
        // again, and it is the state that Return confirms.
        Browse(d, "btCompare", merge_);
        PressKey(FocusIn(d), Qt::Key_Return);
    });
    ASSERT_TRUE(SelectExternalPrograms(viewer, compare, options));
    EXPECT_EQ(afterMerge, QStringLiteral("/e /x /s /u /wl /wr"));
    // Qt compares a null QString equal to an empty one, so this accepts any empty field.
    EXPECT_EQ(afterMeld, QString());
    EXPECT_TRUE(viewer.isEmpty());  // an empty viewer stays empty: files open as the desktop says
    EXPECT_EQ(compare, merge_);
    EXPECT_EQ(options, QStringLiteral("/e /x /s /u /wl /wr"));
}

TEST_F(ExternalViewerDialogTest, CancelAndRefusedFilesChangeNothing)
{
    QString viewer = QStringLiteral("/v"), compare = QStringLiteral("/c"), options = QStringLiteral("-o");
    QString message, field;
    WhenShown(QStringLiteral("ExternalViewerDialog"), [&](QWidget* d) {
        // Set up before the refused pick, because the message appears while that pick is being
        // handled.
        TakeMessage(&message);
        Browse(d, "btViewer", text_);
        // Read before the next pick overwrites the field, so it shows that the refused file left
        // "/v" standing.
        field = Child<QLineEdit>(d, "edViewer")->text();
        // Both picks are acceptable, so there are real changes for Escape to throw away; otherwise
        // the unchanged variables would prove nothing.
        Browse(d, "btViewer", meld_);
        Browse(d, "btCompare", merge_);
        PressKey(FocusIn(d), Qt::Key_Escape);
    });
    EXPECT_FALSE(SelectExternalPrograms(viewer, compare, options));
    EXPECT_TRUE(message.contains(text_)) << message.toStdString();
    EXPECT_EQ(field, QStringLiteral("/v"));
    EXPECT_EQ(viewer, QStringLiteral("/v"));
    EXPECT_EQ(compare, QStringLiteral("/c"));
    EXPECT_EQ(options, QStringLiteral("-o"));
}

}  // namespace
}  // namespace corvasta::testing
