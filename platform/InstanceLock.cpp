#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>

#include "platform/Exception.h"
#include "platform/OsPath.h"

namespace velomaris {

namespace {

// The process id in the file: digits ending in a line break, so a number the holder is still
// writing is never taken for a whole one, of a process that exists, so the id of an earlier
// holder is never taken for the new one's before it has written its own. 0 when there is none.
pid_t ReadHolderPid(int fd) {
    char text[32];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 1 || text[n - 1] != '\n') {
        return 0;
    }
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text, text + n - 1, pid);
    if (error != std::errc() || end != text + n - 1 || pid <= 0) {
        return 0;
    }
    return ::kill(pid, 0) == 0 || errno == EPERM ? pid : 0;
}

}  // namespace

TInstanceLock::TInstanceLock(const std::string& gbkPath) {
    // Not inherited by the programs this one starts (a browser's helper processes): the lock
    // ends with this process.
    fd_ = ::open(OsPath(gbkPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) {
        throw EFOpenError("Cannot open file \"" + gbkPath + "\". " + std::strerror(errno));
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        // The id is a courtesy to the next program: a holder that cannot write it (a full disk)
        // still holds the lock, and the other program then names no id.
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd_, 0) == 0) {
            [[maybe_unused]] const ssize_t written = ::pwrite(fd_, pid.data(), pid.size(), 0);
        }
        return;
    }
    const int error = errno;
    if (error != EWOULDBLOCK) {
        ::close(fd_);
        fd_ = -1;
        throw EFCreateError("Cannot lock file \"" + gbkPath + "\". " + std::strerror(error));
    }
    // The holder writes its id right after taking the lock; a start at the same moment may
    // look in between, so it looks again for a little while.
    for (int attempt = 0; attempt < 50 && holder_ == 0; ++attempt) {
        holder_ = ReadHolderPid(fd_);
        if (holder_ == 0) {
            const timespec pause{0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
    ::close(fd_);
    fd_ = -1;
}

TInstanceLock::~TInstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace velomaris
