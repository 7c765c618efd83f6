// A thread's wait pulse: every blocking network wait that lasts calls it about every
// kWaitPulseMs until the wait ends, however it ends; short waits and other threads never do.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "net/IdWait.h"
#include "platform/WaitPulse.h"

namespace velomaris {
namespace {

class WaitPulseTest : public ::testing::Test {
protected:
    WaitPulseTest() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
    ~WaitPulseTest() override {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

TEST_F(WaitPulseTest, ALongWaitCallsThePulseUntilItTimesOut) {
    int pulses = 0;
    TWaitPulseScope scope([&] { ++pulses; });
    EXPECT_EQ(WaitForSocket(fds[0], POLLIN, 6 * kWaitPulseMs), TIdWaitResult::TimedOut);
    // One call per full slice; a loaded machine may make a slice longer, never shorter.
    EXPECT_GE(pulses, 1);
    EXPECT_LE(pulses, 6);
}

TEST_F(WaitPulseTest, APulseThatMakesTheDataArriveEndsTheWaitAsReady) {
    // The peer answers only after the third pulse: the wait goes on through the pulses and
    // still sees the data.
    int pulses = 0;
    TWaitPulseScope scope([&] {
        if (++pulses == 3) {
            ASSERT_EQ(::write(fds[1], "x", 1), 1);
        }
    });
    EXPECT_EQ(WaitForSocket(fds[0], POLLIN, -1), TIdWaitResult::Ready);
    EXPECT_EQ(pulses, 3);
}

TEST_F(WaitPulseTest, AnOperationDeadlineStillEndsAPulsedWait) {
    int pulses = 0;
    TWaitPulseScope scope([&] { ++pulses; });
    TIdOperationDeadline deadline(3 * kWaitPulseMs);
    EXPECT_THROW(WaitForSocket(fds[0], POLLIN, -1), EIdOperationTimeout);
    EXPECT_GE(pulses, 1);
}

TEST_F(WaitPulseTest, ShortWaitsReadyDataAndOtherThreadsNeverPulse) {
    int pulses = 0;
    TWaitPulseScope scope([&] { ++pulses; });
    EXPECT_EQ(WaitForSocket(fds[0], POLLIN, kWaitPulseMs / 2), TIdWaitResult::TimedOut);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_EQ(WaitForSocket(fds[0], POLLIN, -1), TIdWaitResult::Ready);
    std::thread other([&] {
        EXPECT_FALSE(HasWaitPulse());
        EXPECT_EQ(WaitForSocket(fds[1], POLLIN, 3 * kWaitPulseMs), TIdWaitResult::TimedOut);
    });
    other.join();
    EXPECT_EQ(pulses, 0);
}

TEST_F(WaitPulseTest, APulseIsNotCalledFromInsideItselfAndWhatItRaisesReachesTheWait) {
    int depth = 0;
    int maxDepth = 0;
    int pulses = 0;
    TWaitPulseScope scope([&] {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        ++pulses;
        // The pulse waits itself: that inner wait does not pulse again.
        WaitForSocket(fds[0], POLLIN, 2 * kWaitPulseMs);
        --depth;
        if (pulses == 2) {
            throw EIdException("stop");
        }
    });
    EXPECT_THROW(WaitForSocket(fds[0], POLLIN, -1), EIdException);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(pulses, 2);
}

}  // namespace
}  // namespace velomaris
