// The lock that keeps a second program off a settings file: refused with the holder's process
// id while the holder lives, free again once it has died, however it died.
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Stream.h"
#include "tests/support/ConditionWait.h"
#include "tests/support/TempDir.h"

namespace velomaris {
namespace {

using namespace std::chrono_literals;

// A process that takes the lock and then waits to be killed; Wait() returns once it holds it.
class LockHolder {
public:
    // With execAfter, the holder then becomes another program (sleep) in the same process.
    LockHolder(const std::string& path, bool execAfter) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const TInstanceLock lock(path);
            const char held = lock.Held() ? 'y' : 'n';
            if (::write(ready[1], &held, 1) != 1) {
                ::_exit(2);
            }
            if (execAfter) {
                // The write end closes with the exec, which tells the test it has happened.
                ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::close(ready[1]);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char held = 0;
        held_ = ::read(ready[0], &held, 1) == 1 && held == 'y';
        if (execAfter) {
            char none = 0;
            // The end of the pipe: the exec has closed the write end.
            [[maybe_unused]] const ssize_t n = ::read(ready[0], &none, 1);
        }
        ::close(ready[0]);
    }
    ~LockHolder() { Kill(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool Held() const { return held_; }
    pid_t Pid() const { return pid_; }
    // Kills it without a chance to clean up, and reaps it.
    void Kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

TEST(InstanceLockTest, ASecondTakerIsRefusedWithTheHoldersIdUntilTheHolderDies) {
    TempDir dir;
    const std::string path = dir.File("velomaris.lock");
    LockHolder holder(path, false);
    ASSERT_TRUE(holder.Held());
    EXPECT_EQ(ReadWholeFile(path), std::to_string(holder.Pid()) + "\n");
    {
        const TInstanceLock second(path);
        EXPECT_FALSE(second.Held());
        EXPECT_EQ(second.HolderPid(), holder.Pid());
    }
    // Killed without any chance to release it: the system does.
    holder.Kill();
    const TInstanceLock next(path);
    EXPECT_TRUE(next.Held());
    EXPECT_EQ(ReadWholeFile(path), std::to_string(::getpid()) + "\n")
        << "the dead holder's id is replaced";
    // And while this process holds it, another open of the same file is refused too.
    const TInstanceLock again(path);
    EXPECT_FALSE(again.Held());
    EXPECT_EQ(again.HolderPid(), ::getpid());
}

// A program the holder starts (a browser's helper process) must not keep the lock alive: the
// lock is not handed on across an exec.
TEST(InstanceLockTest, TheLockIsNotHandedOnToAProgramTheHolderStarts) {
    TempDir dir;
    const std::string path = dir.File("velomaris.lock");
    LockHolder holder(path, true);
    ASSERT_TRUE(holder.Held());
    // The system closes the descriptor during the exec and lets the lock go as the exec
    // returns, a moment after the test learns of it.
    EXPECT_TRUE(testing::WaitFor([&] { return TInstanceLock(path).Held(); }, 5s))
        << "the process that exec'd still holds the lock";
    EXPECT_EQ(::waitpid(holder.Pid(), nullptr, WNOHANG), 0) << "the holder runs sleep now";
}

TEST(InstanceLockTest, AStaleIdInTheFileIsNeitherBelievedNorKept) {
    TempDir dir;
    const std::string path = dir.File("velomaris.lock");
    // What a holder that died left behind: its id, and no lock.
    dir.Write("velomaris.lock", "999999999\n");
    const TInstanceLock lock(path);
    EXPECT_TRUE(lock.Held());
    EXPECT_EQ(ReadWholeFile(path), std::to_string(::getpid()) + "\n");
}

TEST(InstanceLockTest, AFileThatCannotBeOpenedIsReportedWithItsName) {
    TempDir dir;
    const std::string path = dir.File("missing/velomaris.lock");
    try {
        const TInstanceLock lock(path);
        FAIL() << "a lock in a missing directory";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + path + "\". No such file or directory");
    }
}

}  // namespace
}  // namespace velomaris
