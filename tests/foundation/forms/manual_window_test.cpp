// The manual's own window: its pages' links are followed in it (to another
// page, to a place in one, back and forward), a page that is not there is
// named in a box while the page in front stays, and web addresses go to
// the desktop's opener.
#include "foundation/forms/manual_window.h"
#include "gui_helpers.h"
#include "support/url_recorder.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QTimer>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

using namespace corvasta;

namespace {

class ManualWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        Page("index.html", "Contents",
             "<p><a href=\"qx-info.html#license\">Licence</a> <a href=\"sub/../qx-info.html\">Info</a> "
             "<a href=\"gone.html\">Gone</a> <a href=\"https://example.org/manual\">Web</a></p>");
        Page("qx-info.html", "Files and licence",
             "<p><a href=\"index.html\">Contents</a></p><p style=\"margin-top:2000px\">"
             "<a name=\"license\"></a>The licence</p>");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &web_, "Open");
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    void Page(const char* name, const char* title, const char* body)
    {
        QFile file(dir_.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("<html><head><title>") + title + "</title></head><body>" + body + "</body></html>");
    }
    QUrl Url(const char* name) const { return QUrl::fromLocalFile(dir_.filePath(QString::fromLatin1(name))); }

    // The link as a person follows it: Tab from the page's start to the
    // link's turn, then Return.
    static void FollowLink(TManualWindow& window, int turn)
    {
        auto* browser = window.findChild<QTextBrowser*>(QStringLiteral("txtManual"));
        ASSERT_TRUE(browser);
        browser->setFocus();
        QTextCursor start = browser->textCursor();
        start.movePosition(QTextCursor::Start);
        browser->setTextCursor(start);
        for (int i = 0; i < turn; ++i) QTest::keyClick(browser, Qt::Key_Tab);
        QTest::keyClick(browser, Qt::Key_Return);
    }

    QTemporaryDir dir_;
    corvasta::testing::UrlRecorder web_;
};

TEST_F(ManualWindowTest, LinksLeadToPagesAndPlacesWithBackAndForward)
{
    TManualWindow window;
    ASSERT_TRUE(ShowActive(&window));
    ASSERT_TRUE(window.ShowPage(Url("index.html")));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Contents"));
    auto* back = Child<QPushButton>(&window, "btnBack");
    auto* forward = Child<QPushButton>(&window, "btnForward");
    auto* browser = Child<QTextBrowser>(&window, "txtManual");
    EXPECT_FALSE(back->isEnabled());

    // To a place on another page: the page, scrolled to the place.
    FollowLink(window, 1);
    EXPECT_EQ(window.Page().toLocalFile(), dir_.filePath(QStringLiteral("qx-info.html")));
    EXPECT_EQ(window.Page().fragment(), QStringLiteral("license"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Files and licence"));
    EXPECT_GT(browser->verticalScrollBar()->value(), 0);
    ASSERT_TRUE(back->isEnabled());

    back->click();
    EXPECT_EQ(window.Page(), Url("index.html"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Contents"));
    ASSERT_TRUE(forward->isEnabled());
    forward->click();
    EXPECT_EQ(window.Page().fileName(), QStringLiteral("qx-info.html"));

    // A path through another folder, relative to the page in front.
    back->click();
    FollowLink(window, 2);
    EXPECT_EQ(window.Page().toLocalFile(), dir_.filePath(QStringLiteral("qx-info.html")));
    EXPECT_FALSE(window.Page().hasFragment());
}

TEST_F(ManualWindowTest, AMissingPageIsNamedAndWebAddressesGoToTheDesktop)
{
    TManualWindow window;
    ASSERT_TRUE(ShowActive(&window));
    ASSERT_TRUE(window.ShowPage(Url("index.html")));
    QString told;
    TakeMessage(&told);
    FollowLink(window, 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }));
    EXPECT_TRUE(told.contains(dir_.filePath(QStringLiteral("gone.html")))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("not there"))) << told.toStdString();
    EXPECT_EQ(window.Page(), Url("index.html"));

    FollowLink(window, 4);
    EXPECT_EQ(web_.Urls, QList<QUrl>{QUrl(QStringLiteral("https://example.org/manual"))});
    EXPECT_EQ(window.Page(), Url("index.html"));
}

TEST_F(ManualWindowTest, OneWindowShowsEachPageAskedForAndNoneForAMissingOne)
{
    const auto manuals = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("ManualWindow") && w->isVisible()) ++n;
        return n;
    };
    QString told;
    TakeMessage(&told);
    ShowManualPage(Url("gone.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }));
    EXPECT_TRUE(told.contains(dir_.filePath(QStringLiteral("gone.html")))) << told.toStdString();
    EXPECT_EQ(manuals(), 0);

    ShowManualPage(Url("index.html"));
    ShowManualPage(QUrl(Url("qx-info.html").toString() + QStringLiteral("#license")));
    EXPECT_EQ(manuals(), 1);
    auto* window = static_cast<TManualWindow*>(ShownWindow(QStringLiteral("ManualWindow")));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Page().fileName(), QStringLiteral("qx-info.html"));
    EXPECT_EQ(window->Page().fragment(), QStringLiteral("license"));
    // Asked for from a modal window, the manual is that window's, so that
    // the modal window does not keep the person from reading it.
    QDialog modal;
    QPointer<QWidget> shownOver;
    QTimer::singleShot(0, &modal, [&] {
        ShowManualPage(Url("index.html"));
        shownOver = ShownWindow(QStringLiteral("ManualWindow"));
        modal.reject();
    });
    modal.exec();
    ASSERT_TRUE(shownOver);
    EXPECT_EQ(shownOver->parentWidget(), &modal);
    EXPECT_EQ(manuals(), 1);
    window = static_cast<TManualWindow*>(shownOver.data());

    // Closed, it is gone; the next page makes it again.
    QPointer<QWidget> closed(window);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
}

}  // namespace
