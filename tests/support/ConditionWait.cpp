/*
 * Helpers that let a test wait for a state instead of sleeping for a guessed time. WaitFor polls a
 * caller's predicate, PeerCloseArrived asks poll() for the peer's half-close, and BlockedInAPoll
 * reads the kernel's per-thread syscall file to see whether a thread sits in one of the poll or
 * select calls. CurrentThreadId supplies the kernel thread id that this file is keyed by.
 */
#include "tests/support/ConditionWait.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

namespace velomaris::testing {

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    // The steady clock keeps a wall-clock change from moving the deadline. With a limit of 0 the
    // condition is still checked once before false is returned.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool PeerCloseArrived(int socketFd, std::chrono::milliseconds limit) {
    // Only POLLRDHUP is requested, so data waiting to be read does not end the wait, and nothing
    // is consumed. The revents check rejects a wake-up for POLLERR or POLLHUP alone, which poll
    // reports even unasked.
    pollfd entry{socketFd, POLLRDHUP, 0};
    return ::poll(&entry, 1, static_cast<int>(limit.count())) == 1 &&
           (entry.revents & POLLRDHUP) != 0;
}

bool BlockedInAPoll(pid_t pid, pid_t tid) {
    // The first field is the number of the system call the thread is blocked in ("running"
    // while it runs, -1 when it is blocked outside one).
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) +
                       "/syscall");
    std::string first;
    // A leading '-' covers the "-1" that a thread blocked outside a system call shows.
    if (!(file >> first) || first.empty() || first == "running" || first[0] == '-') {
        return false;
    }
    const long number = std::stol(first);
    // SYS_poll and SYS_select exist only on some architectures (x86_64 has them, aarch64 does
    // not), hence the guards.
    const long waits[] = {
#ifdef SYS_poll
        SYS_poll,
#endif
#ifdef SYS_select
        SYS_select,
#endif
        SYS_ppoll,
        SYS_pselect6,
    };
    for (const long wait : waits) {
        if (number == wait) {
            return true;
        }
    }
    return false;
}

pid_t CurrentThreadId() {
    // The kernel thread id, not std::thread::id, because /proc/PID/task/ is indexed by it.
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

}  // namespace velomaris::testing
