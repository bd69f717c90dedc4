// The log offered after a run in the progress window, as its end-of-run
// display's "Log" asked: the log the run wrote opens in the text viewer
// (modal when no other window of the program is shown, so that a batch
// start does not end under it), and a run that wrote none says so.
#include "app/forms/main_window_start.h"
#include "foundation/forms/gui_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace corvasta {
namespace {

TEST(RunLogOffer, TheRunsLogOpensInTheViewerOrTheUserIsToldThereIsNone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("daily.log"));
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("12.12.2026 03:00 Backup task daily\r\n   all copied\r\n");
    }

    QString shown;
    bool modal = false;
    WhenShown(QStringLiteral("ShowTextDialog"), [&](QWidget* w) {
        modal = w->isModal() || QApplication::activeModalWidget() == w;
        shown = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo"))->toPlainText();
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    OfferRunLog(true, log);
    EXPECT_TRUE(modal) << "no window of the program was shown: the viewer must wait";
    EXPECT_TRUE(shown.contains(QStringLiteral("all copied"))) << shown.toStdString();

    // Not asked for: nothing opens.
    OfferRunLog(false, log);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Asked for, but the run wrote no log.
    QString told;
    TakeMessage(&told);
    OfferRunLog(true, QString());
    EXPECT_EQ(told, QStringLiteral("No log available!"));
}

}  // namespace
}  // namespace corvasta
