// A small file system that fills up: a tmpfs of a few pages mounted on a temporary directory,
// for tests of what a full disk does. Mounting needs root; elsewhere the test skips with the
// reason.
#pragma once

#include <cstddef>
#include <string>

#include "tests/support/TempDir.h"

namespace velomaris {

class SmallTmpfs {
public:
    // Mounts a tmpfs of this many bytes (rounded up to pages by the kernel) on a fresh
    // temporary directory.
    explicit SmallTmpfs(std::size_t bytes);
    // Unmounts it (lazily, should a process still use it) and removes the directory.
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool Mounted() const { return mounted_; }
    // Why there is no mount, for the skip message.
    const std::string& Reason() const { return reason_; }
    // The mounted directory with a trailing "/".
    const std::string& Path() const { return dir_.Path(); }
    std::string File(const std::string& name) const { return dir_.File(name); }

private:
    TempDir dir_;
    bool mounted_ = false;
    std::string reason_;
};

}  // namespace velomaris
