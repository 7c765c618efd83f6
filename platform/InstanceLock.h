// One running program per settings file: an advisory lock (flock) on a small file in the
// settings file's directory. The holder writes its process id into the file, so a program that
// does not get the lock can say who has it. The system releases the lock when the holder's
// process ends, however it ends, so a lock is never left behind by a crash; the file itself
// stays (removing it could let two programs lock two different files of the same name).
#pragma once

#include <sys/types.h>

#include <string>

namespace velomaris {

class TInstanceLock {
public:
    // Tries once, without waiting, to take the lock on the file (GBK path, created when
    // missing, mode 0644). Raises EFOpenError "Cannot open file "%s". %s" when the file cannot
    // be opened, EFCreateError "Cannot lock file "%s". %s" when the system cannot lock it.
    explicit TInstanceLock(const std::string& gbkPath);
    // Releases the lock (when held).
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    bool Held() const { return held_; }
    // For a lock held by another process: the process id its holder wrote, or 0 when none could
    // be read (a holder that could not write it).
    pid_t HolderPid() const { return holder_; }

private:
    int fd_ = -1;
    bool held_ = false;
    pid_t holder_ = 0;
};

}  // namespace velomaris
