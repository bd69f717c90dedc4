// The "Insert placeholder" buttons of the FTP and mail dialogs, offscreen:
// with a placeholder chooser installed the chosen text lands in the field
// at the caret (over a selection), with the kind of placeholders the field
// takes; without one the button is hidden rather than left without effect.
#include "services/forms/ftp_dialog.h"
#include "services/forms/mail_dialog.h"
#include "services/forms/placeholder_button.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

namespace corvasta::testing {
namespace {

// Two of the tests walk one table of dialogs: each row builds a fresh dialog, finds its button and
// field by object name, and gives the placeholder kind the chooser must be asked for. The chooser
// is shared state set from outside the dialogs, so a test that needs one installs it before
// building the dialog, and the fixture removes it afterwards.
struct TButtonCase {
    const char* Name;
    std::function<std::unique_ptr<QDialog>()> Make;
    const char* Button;
    const char* Field;
    TServicePlaceholders Kind;
};

// The backup flag goes straight to Prepare and decides whether the folder's button shows: the
// table passes true, the last test false.
std::unique_ptr<QDialog> FtpForBackup(bool backup)
{
    auto d = std::make_unique<TFtpDialog>();
    TFtpParams par;
    par.Host = QStringLiteral("ftp.example.com");
    par.Username = QStringLiteral("backup");
    d->Prepare(par, backup, 0);
    return d;
}

std::unique_ptr<QDialog> Mail()
{
    auto d = std::make_unique<TMailDialog>();
    d->Load(QString(), TMailData(), mmNone);
    return d;
}

const TButtonCase Cases[] = {
    {"FtpDirectory", [] { return FtpForBackup(true); }, "btnPhDir", "edDir", TServicePlaceholders::DateTime},
    {"MailSubject", Mail, "btnPhSubject", "edSubject", TServicePlaceholders::Mail},
};

class PlaceholderButtonTest : public ::testing::Test {
protected:
    // The installed chooser would otherwise outlive the test, holding references to its locals,
    // and the test that expects no chooser would depend on the order of the run.
    void TearDown() override { InstallPlaceholderChooser({}); }
};

TEST_F(PlaceholderButtonTest, TheChosenPlaceholderGoesToTheCaretOfItsField)
{
    for (const TButtonCase& c : Cases) {
        SCOPED_TRACE(c.Name);
        // Stays empty until the chooser is called, so a click that never reaches it fails the
        // comparison with the row's kind.
        std::optional<TServicePlaceholders> asked;
        QString answer = QStringLiteral("%D%");
        // Captures by reference, so clearing the answer further down changes what the same chooser
        // returns.
        InstallPlaceholderChooser([&](QPoint, TServicePlaceholders kind) {
            asked = kind;
            return answer;
        });
        std::unique_ptr<QDialog> dialog = c.Make();
        dialog->show();
        auto* button = dialog->findChild<QAbstractButton*>(QLatin1String(c.Button));
        auto* box = dialog->findChild<QComboBox*>(QLatin1String(c.Field));
        ASSERT_TRUE(button && box);
        EXPECT_TRUE(button->isVisible());

        box->setCurrentText(QStringLiteral("backup-XX"));
        // Start 7, length 2 selects the "XX" after "backup-", so the insertion must replace it.
        box->lineEdit()->setSelection(7, 2);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(asked, c.Kind);
        EXPECT_EQ(box->currentText(), QStringLiteral("backup-%D%"));

        // Moving the caret drops any selection, so this click must insert only.
        box->lineEdit()->setCursorPosition(0);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(box->currentText(), QStringLiteral("%D%backup-%D%"));

        // Cancel in the chooser leaves the field alone.
        answer.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(box->currentText(), QStringLiteral("%D%backup-%D%"));
    }
}

TEST_F(PlaceholderButtonTest, WithoutAChooserTheButtonIsHidden)
{
    for (const TButtonCase& c : Cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<QDialog> dialog = c.Make();
        // A child of an unshown window is never visible, so without this the check below would
        // pass for the wrong reason.
        dialog->show();
        auto* button = dialog->findChild<QAbstractButton*>(QLatin1String(c.Button));
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->isVisible());
    }
}

TEST_F(PlaceholderButtonTest, OnlyABackupsFtpFolderTakesPlaceholders)
{
    // With a chooser in place, only the false backup flag can account for the hidden button.
    InstallPlaceholderChooser([](QPoint, TServicePlaceholders) { return QStringLiteral("%D%"); });
    std::unique_ptr<QDialog> dialog = FtpForBackup(false);
    dialog->show();
    auto* button = dialog->findChild<QAbstractButton*>(QStringLiteral("btnPhDir"));
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isVisible());
}

}  // namespace
}  // namespace corvasta::testing
