// The placeholder buttons of the service dialogs with the chooser the
// window start installs: they open the real placeholder dialog on the page
// that fits their field, and its choice lands in the field.
#include "app/forms/window_prompts.h"

#include "foundation/forms/gui_helpers.h"
#include "services/forms/ftp_dialog.h"
#include "services/forms/mail_dialog.h"
#include "services/forms/placeholder_button.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QStackedWidget>

namespace corvasta::testing {
namespace {

// Clicks button of dialog and, in the placeholder dialog it opens, item
// and OK; the page the placeholder dialog opened on.
QString ChooseIn(QDialog& dialog, const char* button, const char* item)
{
    QString page;
    WhenShown(QStringLiteral("PlaceHolderDialog"), [&page, item](QWidget* w) {
        page = w->findChild<QStackedWidget*>(QStringLiteral("PageControl"))->currentWidget()->objectName();
        w->findChild<QAbstractButton*>(QLatin1String(item))->click();
        w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    });
    dialog.findChild<QAbstractButton*>(QLatin1String(button))->click();
    return page;
}

class PlaceholderButtonsTest : public ::testing::Test {
protected:
    void SetUp() override { InstallPlaceholderButtons(); }
    void TearDown() override { InstallPlaceholderChooser({}); }
};

TEST_F(PlaceholderButtonsTest, TheMailSubjectGetsAMailPlaceholder)
{
    TMailDialog dialog;
    dialog.Load(QString(), TMailData(), mmNone);
    dialog.show();
    auto* subject = dialog.findChild<QComboBox*>(QStringLiteral("edSubject"));
    subject->setCurrentText(QStringLiteral("Backup "));
    EXPECT_EQ(ChooseIn(dialog, "btnPhSubject", "MaPlaceHolderRG_3"), QStringLiteral("tsMail"));
    EXPECT_EQ(subject->currentText(), QStringLiteral("Backup %start%"));
}

TEST_F(PlaceholderButtonsTest, TheFtpFolderOfABackupGetsADatePlaceholder)
{
    TFtpDialog dialog;
    TFtpParams par;
    par.Host = QStringLiteral("ftp.example.com");
    par.Username = QStringLiteral("backup");
    dialog.Prepare(par, true, 0);
    dialog.show();
    auto* dir = dialog.findChild<QComboBox*>(QStringLiteral("edDir"));
    dir->setCurrentText(QStringLiteral("daily/"));
    EXPECT_EQ(ChooseIn(dialog, "btnPhDir", "DaPlaceHolderRG_0"), QStringLiteral("tsDateTime"));
    EXPECT_TRUE(dir->currentText().startsWith(QStringLiteral("daily/%"))) << dir->currentText().toStdString();
    EXPECT_GT(dir->currentText().size(), QStringLiteral("daily/%").size());
}

}  // namespace
}  // namespace corvasta::testing
