#include "tests/support/SmallTmpfs.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velomaris {

SmallTmpfs::SmallTmpfs(std::size_t bytes) {
    if (::geteuid() != 0) {
        reason_ = "mounting a small tmpfs needs root; this run is not root";
        return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", dir_.Directory().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.c_str()) != 0) {
        reason_ = std::string("mounting a small tmpfs failed: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallTmpfs::~SmallTmpfs() {
    if (mounted_) {
        // A child that still has a file open there must not keep the mount for ever.
        ::umount2(dir_.Directory().c_str(), MNT_DETACH);
    }
}

}  // namespace velomaris
