// Waiting for what a test needs to be true, instead of for a guessed time: a close that has
// reached a socket, a thread that has gone into its wait for input.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace velomaris::testing {

// Checks the condition every 2 ms until it holds (true) or the limit is up (false).
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// Whether the peer's close (FIN) has reached this socket, waiting for it up to the limit. The
// bytes waiting in the socket are left where they are.
bool PeerCloseArrived(int socketFd, std::chrono::milliseconds limit);

// Whether the thread (of this or another process) is blocked in a wait for its sockets right
// now (poll, ppoll, select, pselect6), as /proc/PID/task/TID/syscall shows it.
bool BlockedInAPoll(pid_t pid, pid_t tid);

// The calling thread's id, for BlockedInAPoll.
pid_t CurrentThreadId();

}  // namespace velomaris::testing
