// The destination checks' questions asked from a run's worker thread: each
// box appears on the user-interface thread and its answer reaches the
// worker.
#include "foundation/forms/destination_prompts.h"

#include "foundation/forms/gui_helpers.h"

#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace corvasta;

// Runs question on a worker thread while this thread serves the boxes.
template <class F>
void OnWorker(F question)
{
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create(question));
    // Queued, so that a worker that ends before exec() begins still stops the loop: the quit waits
    // in this thread's event queue. A direct call at that point would be lost.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    // Serving events here is what lets the boxes appear. Blocking in wait() instead would leave
    // the worker waiting for an answer this thread could never give.
    loop.exec();
    // The finished signal comes shortly before the thread has really ended, and a QThread must not
    // be destroyed while running. After this, callers can read what question wrote through its
    // references.
    worker->wait();
}

TEST(DestinationPrompts, RetryOrCancelAnswersWithTheButtonPressed)
{
    TWindowDestinationPrompts prompts;
    EXPECT_TRUE(prompts.CanAsk());
    for (const char* button : {"Retry", "Cancel"}) {
        SCOPED_TRACE(button);
        QString text;
        // Has to be set up before OnWorker, which doesn't return until the box has been answered.
        WhenShown(QStringLiteral("MessageForm"), [&](QWidget* box) {
            text = box->findChild<QLabel*>(QStringLiteral("Message"))->text();
            box->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        });
        bool retry = false;
        OnWorker([&] { retry = prompts.RetryOrCancel(QStringLiteral("Volume \"X\" not found!\r\nPlease insert medium!")); });
        EXPECT_EQ(retry, QLatin1String(button) == QLatin1String("Retry"));
        // The message's "\r\n" arrives in the label as a plain "\n".
        EXPECT_EQ(text, QStringLiteral("Volume \"X\" not found!\nPlease insert medium!"));
    }
}

TEST(DestinationPrompts, APasswordIsAskedOnTheUserInterfaceThread)
{
    QThread* askedOn = nullptr;
    QString asked;
    // Stands in for the password window: it records its thread and texts, refuses when the prompt
    // is "refuse", and otherwise fills in a password.
    TWindowDestinationPrompts prompts([&](const QString& title, const QString& prompt, QString& password) {
        askedOn = QThread::currentThread();
        asked = title + QLatin1Char('|') + prompt;
        if (prompt == QLatin1String("refuse")) return false;
        password = QStringLiteral("s3cret");
        return true;
    });
    QString password = QStringLiteral("before");
    bool ok = false;
    OnWorker([&] { ok = prompts.AskPassword(QStringLiteral("Backup"), QStringLiteral("Password for the share"), password); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(password, QStringLiteral("s3cret"));
    EXPECT_EQ(asked, QStringLiteral("Backup|Password for the share"));
    // The call came from the worker, yet the prompt must run on the application's own thread,
    // where widgets are allowed.
    EXPECT_EQ(askedOn, QCoreApplication::instance()->thread());

    // A new value shows that a refusal leaves the caller's password as it was.
    password = QStringLiteral("kept");
    OnWorker([&] { ok = prompts.AskPassword(QStringLiteral("Backup"), QStringLiteral("refuse"), password); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(password, QStringLiteral("kept"));

    // Without a prompt handed in, nobody is asked and no password given.
    TWindowDestinationPrompts silent;
    // Called without a worker, since no box is expected to need serving.
    EXPECT_FALSE(silent.AskPassword(QStringLiteral("Backup"), QStringLiteral("Password"), password));
    EXPECT_EQ(password, QStringLiteral("kept"));
}

TEST(DestinationPrompts, AnErrorIsShownInABox)
{
    TWindowDestinationPrompts prompts;
    QString text;
    WhenShown(QStringLiteral("MessageForm"), [&](QWidget* box) {
        text = box->findChild<QLabel*>(QStringLiteral("Message"))->text();
        // Unless the button is pressed, the box stays open and OnWorker below doesn't come back.
        box->findChild<QPushButton*>(QStringLiteral("OK"))->click();
    });
    OnWorker([&] { prompts.ShowError(QStringLiteral("Share not reachable")); });
    EXPECT_EQ(text, QStringLiteral("Share not reachable"));
}

}  // namespace
