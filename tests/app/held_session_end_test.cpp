// The end of the session held by a logon start that stays: an end taken on
// another thread runs the stay's action on the program's thread while the
// stay holds it, and nothing of a stay acts once it is over, also an end
// handed over just before.
#include "app/held_session_end.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <thread>

using namespace corvasta;

namespace {

// Takes the end on a thread of its own, as the signal thread does.
bool TakeElsewhere(THeldSessionEnd& held)
{
    bool taken = false;
    std::thread([&] { taken = held.Take(); }).join();
    return taken;
}

struct TStayActions {
    int Ran = 0;
    QThread* RanOn = nullptr;
    std::function<void()> Action()
    {
        return [this] {
            ++Ran;
            RanOn = QThread::currentThread();
        };
    }
};

TEST(HeldSessionEnd, AnEndTakenWhileHeldRunsTheStaysActionOnTheProgramsThread)
{
    THeldSessionEnd held;
    TStayActions stay;
    // Before any stay, and while a stay does not hold, the end goes on.
    EXPECT_FALSE(TakeElsewhere(held));
    held.Begin(stay.Action());
    EXPECT_FALSE(TakeElsewhere(held));
    held.Hold(true);
    EXPECT_TRUE(TakeElsewhere(held));
    EXPECT_EQ(stay.Ran, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(stay.Ran, 1);
    EXPECT_EQ(stay.RanOn, QCoreApplication::instance()->thread());
    held.Hold(false);
    EXPECT_FALSE(TakeElsewhere(held));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(stay.Ran, 1);
}

TEST(HeldSessionEnd, NothingOfAStayActsOnceItIsOver)
{
    TStayActions first, second;
    {
        THeldSessionEnd held;
        held.Begin(first.Action());
        held.Hold(true);
        // Handed over, and the stay ends before the program's thread gets to it.
        ASSERT_TRUE(TakeElsewhere(held));
        held.End();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(first.Ran, 0);
        // Nor does an end taken afterwards reach it, held or not.
        held.Hold(true);
        EXPECT_FALSE(TakeElsewhere(held));

        // A stay that follows runs its own action only.
        held.Begin(second.Action());
        held.Hold(true);
        ASSERT_TRUE(TakeElsewhere(held));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(first.Ran, 0);
        EXPECT_EQ(second.Ran, 1);
        // One still on its way when the whole start ends.
        ASSERT_TRUE(TakeElsewhere(held));
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(second.Ran, 1);
}

}  // namespace
