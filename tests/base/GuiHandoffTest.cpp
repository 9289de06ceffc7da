/*
 * Checks GuiHandoff::current(): a worker std::thread hands callables to run() and blocks until
 * they have run on the GUI thread, which here is the test's own thread. A call made on the GUI
 * thread runs inline. notify() wakes the GUI thread so its wait sees the worker's finished flag.
 * pumpUntil is checked for its deadline result.
 */
#include "base/GuiHandoff.h"
#include "support/WaitFor.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(GuiHandoff, RunsWorkerCallsOnTheGuiThreadInOrderAndBlocksUntilDone)
{
    GuiHandoff& handoff = GuiHandoff::current();
    // The test thread is the GUI thread that every hand-off must reach.
    QThread* gui = QThread::currentThread();
    // Written only by calls that run on the GUI thread, and read after join.
    std::vector<int> order;
    std::atomic<int> finished{0};
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            bool onGui = false;
            handoff.run([&] {
                onGui = QThread::currentThread() == gui;
                order.push_back(i);
            });
            // The call has run by the time run() returns.
            EXPECT_TRUE(onGui);
            EXPECT_EQ(int(order.size()), i + 1);
        }
        finished = 1;
        // Wakes the GUI thread, whose wait then sees finished set.
        handoff.notify();
    });
    // Waiting on the GUI thread is what lets the worker's 50 hand-offs run.
    ASSERT_TRUE(waitFor([&] { return finished.load() == 1; }));
    worker.join();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(GuiHandoff, WaitWhileDrainingLetsABlockedWorkerFinish)
{
    GuiHandoff& handoff = GuiHandoff::current();
    std::atomic<bool> ended{false};
    int calls = 0;
    std::thread worker([&] {
        handoff.run([&] { ++calls; });
        handoff.run([&] { ++calls; });
        ended = true;
        handoff.notify();
    });
    // Without draining here the worker would stay blocked in its first hand-off.
    handoff.waitWhileDraining([&] { return ended.load(); });
    worker.join();
    EXPECT_EQ(calls, 2);
}

TEST(GuiHandoff, RunsInlineOnTheGuiThread)
{
    int calls = 0;
    // On the GUI thread nothing is handed off: the call runs at once and run() returns true.
    EXPECT_TRUE(GuiHandoff::current().run([&] { ++calls; }));
    EXPECT_EQ(calls, 1);
}

TEST(EventPump, GivesUpAtTheDeadlineAndReportsTheCondition)
{
    // A false condition gives false after the deadline; a true one gives true even with a deadline
    // of 0.
    EXPECT_FALSE(pumpUntil([] { return false; }, 20));
    EXPECT_TRUE(pumpUntil([] { return true; }, 0));
}
