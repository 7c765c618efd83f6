/*
 * Three streams share one interface. A memory stream over TByteStorage keeps its own position,
 * which may lie past the end. A file stream reads and writes with pread and pwrite at its own
 * position. A replacing stream writes to a mkstemp file beside the target, then flushes it and
 * renames it over the target. Its first failure deletes the temporary file and is kept, and every
 * later call raises it again.
 */
#include "platform/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/Exception.h"
#include "platform/OsPath.h"

namespace velomaris {

TMemoryStream::TMemoryStream(std::string_view bytes) {
    data_.Append(bytes.data(), bytes.size());
}

// A negative size counts as 0; a position past the new end is pulled back to it.
void TMemoryStream::SetSize(std::int64_t size) {
    if (size < 0) {
        size = 0;
    }
    data_.Resize(static_cast<size_t>(size));
    if (position_ > size) {
        position_ = size;
    }
}

// Only negative positions are clamped. A position past the end makes Read return 0, and the next
// Write first zero-fills the gap.
void TMemoryStream::SetPosition(std::int64_t position) {
    position_ = std::max<std::int64_t>(0, position);
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0 || position_ >= Size()) {
        return 0;
    }
    // Size 10, position 7, count 8: n is 3.
    std::int64_t n = std::min(count, Size() - position_);
    std::memcpy(buffer, data_.Data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) {
        return 0;
    }
    const char* bytes = static_cast<const char*>(buffer);
    if (position_ > Size()) {
        data_.Resize(static_cast<size_t>(position_));
    }
    // The part that overwrites existing bytes is copied in place; the rest is appended, which
    // grows the storage geometrically and copies each byte once.
    const std::int64_t overlap = std::min(count, Size() - position_);
    // Grow runs before the copy, because a reallocation would move Data(), and Append then finds
    // room enough and never reallocates.
    Grow(position_ + count);
    std::memcpy(data_.Data() + position_, bytes, static_cast<size_t>(overlap));
    data_.Append(bytes + overlap, static_cast<size_t>(count - overlap));
    position_ += count;
    return count;
}

// Works only at the end, so the caller's bytes never overwrite content. The span lies in reserved
// but unused room, which the caller fills directly.
std::span<char> TMemoryStream::AppendRoom(std::int64_t count) {
    if (count <= 0 || position_ != Size()) {
        return {};
    }
    Grow(position_ + count);
    return {data_.Data() + position_, static_cast<size_t>(count)};
}

// The caller must not pass more than it filled or more than AppendRoom granted.
void TMemoryStream::AppendFilled(std::int64_t count) {
    if (count > 0) {
        data_.Extend(static_cast<size_t>(count));
        position_ += count;
    }
}

bool TMemoryStream::ReadyAhead(std::int64_t count) {
    return count > 0 && data_.ReadyAhead(static_cast<size_t>(count));
}

void TMemoryStream::Reserve(std::int64_t capacity) {
    Grow(capacity);
}

// The room at least doubles. With room 1000, a request for 1500 reserves 2000, while a request for
// 5000 reserves 5000.
void TMemoryStream::Grow(std::int64_t capacity) {
    const std::int64_t room = Capacity();
    if (capacity > room) {
        data_.Reserve(static_cast<size_t>(std::max(capacity, 2 * room)));
    }
}

// The content is copied before Release gives the room back, so the returned string does not depend
// on the freed storage.
std::string TMemoryStream::TakeBytes() {
    std::string bytes(Bytes());
    data_.Release();
    position_ = 0;
    return bytes;
}

void TMemoryStream::Clear() {
    data_.Clear();
    position_ = 0;
}

TFileStream::TFileStream(const std::string& gbkPath, TFileMode mode) : path_(gbkPath) {
    const std::string osPath = OsPath(gbkPath);
    int flags = O_CLOEXEC;
    switch (mode) {
        case TFileMode::fmOpenRead:
            flags |= O_RDONLY;
            break;
        case TFileMode::fmOpenWrite:
            flags |= O_WRONLY;
            break;
        case TFileMode::fmCreate:
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
    }
    // The mode 0644 (minus the umask) applies only when O_CREAT makes a new file.
    fd_ = ::open(osPath.c_str(), flags, 0644);
    if (fd_ < 0) {
        const std::string reason = std::strerror(errno);
        if (mode == TFileMode::fmCreate) {
            throw EFCreateError("Cannot create file \"" + gbkPath + "\". " + reason);
        }
        throw EFOpenError("Cannot open file \"" + gbkPath + "\". " + reason);
    }
    struct stat st {};
    // Opening a directory read-only succeeds, so a directory is refused here with EISDIR. A
    // failing fstat is not treated as an error.
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        const std::string reason = std::strerror(EISDIR);
        if (mode == TFileMode::fmCreate) {
            throw EFCreateError("Cannot create file \"" + gbkPath + "\". " + reason);
        }
        throw EFOpenError("Cannot open file \"" + gbkPath + "\". " + reason);
    }
}

TFileStream::~TFileStream() {
    CloseHandle();
}

std::int64_t TFileStream::Size() const {
    struct stat st {};
    // The size is asked of the system each time, so it includes what others wrote to the file.
    if (::fstat(fd_, &st) != 0) {
        throw EReadError("Cannot read file \"" + path_ + "\". " + std::strerror(errno));
    }
    return static_cast<std::int64_t>(st.st_size);
}

void TFileStream::SetSize(std::int64_t size) {
    if (::ftruncate(fd_, std::max<std::int64_t>(0, size)) != 0) {
        throw EWriteError("Cannot write file \"" + path_ + "\". " + std::strerror(errno));
    }
    if (position_ > size) {
        position_ = size;
    }
}

void TFileStream::SetPosition(std::int64_t position) {
    position_ = std::max<std::int64_t>(0, position);
}

// pread leaves the descriptor's own offset alone, since the position lives in position_. A call
// interrupted by a signal is retried, and a short read is returned as it is.
std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0) {
        return 0;
    }
    for (;;) {
        ssize_t n = ::pread(fd_, buffer, static_cast<size_t>(count), position_);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw EReadError("Cannot read file \"" + path_ + "\". " + std::strerror(errno));
        }
        position_ += n;
        return n;
    }
}

int TFileStream::WriteAt(const void* buffer, std::int64_t count, std::int64_t offset) {
    const char* bytes = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    // Partial writes are continued. A write of 0 bytes is reported as EIO so the loop cannot spin
    // forever.
    while (done < count) {
        ssize_t n = ::pwrite(fd_, bytes + done, static_cast<size_t>(count - done), offset + done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        done += n;
    }
    return 0;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) {
        return 0;
    }
    if (const int error = WriteAt(buffer, count, position_); error != 0) {
        throw EWriteError("Cannot write file \"" + path_ + "\". " + std::strerror(error));
    }
    position_ += count;
    return count;
}

int TFileStream::CloseHandle() {
    // fd_ is cleared first, so a second call (the destructor, a replacing stream's Discard) closes
    // nothing.
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
}

TReplacingFileStream::TTemporary TReplacingFileStream::CreateTemporary(const std::string& gbkPath,
                                                                       mode_t newFileMode) {
    // The target's permission bits, setuid and sticky included, carry over to the new content.
    // newFileMode is used only when the target does not exist.
    TTemporary temporary{OsPath(gbkPath), std::string(), -1};
    mode_t mode = newFileMode;
    struct stat st {};
    if (::stat(temporary.osTarget.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    }
    // "/x/a.conf" gives "/x/a.conf.tmp-" plus six letters chosen by mkstemp. It sits in the same
    // directory, so the rename stays on one file system.
    std::string name = temporary.osTarget + ".tmp-XXXXXX";
    temporary.fd = ::mkstemp(name.data());
    if (temporary.fd < 0) {
        throw EFCreateError("Cannot create file \"" + gbkPath + "\". " + std::strerror(errno));
    }
    temporary.osTemporary = name;
    // mkstemp creates the file with mode 0600, so the mode has to be set explicitly. On failure
    // the half-made file is removed before raising.
    if (::fchmod(temporary.fd, mode) != 0) {
        const int error = errno;
        ::close(temporary.fd);
        ::unlink(name.c_str());
        throw EFCreateError("Cannot create file \"" + gbkPath + "\". " + std::strerror(error));
    }
    return temporary;
}

// Delegating makes the temporary file before the base class is constructed, because the base needs
// its descriptor.
TReplacingFileStream::TReplacingFileStream(const std::string& gbkPath, mode_t newFileMode,
                                           TReplacement replacement)
    : TReplacingFileStream(gbkPath, CreateTemporary(gbkPath, newFileMode), replacement) {}

TReplacingFileStream::TReplacingFileStream(const std::string& gbkPath, TTemporary temporary,
                                           TReplacement replacement)
    : TFileStream(gbkPath, temporary.fd),
      replacement_(replacement),
      osTarget_(std::move(temporary.osTarget)),
      osTemporary_(std::move(temporary.osTemporary)) {}

TReplacingFileStream::~TReplacingFileStream() {
    // Discard sets committed_, so a failed stream is not unlinked a second time.
    if (!committed_) {
        CloseHandle();
        ::unlink(osTemporary_.c_str());
    }
}

namespace {

std::string Quoted(const std::string& gbkPath) {
    return "\"" + gbkPath + "\"";
}

}  // namespace

void TReplacingFileStream::Discard() {
    // The temporary file goes at once, so a full disk has its room back before the failure is
    // reported (and logged).
    CloseHandle();
    ::unlink(osTemporary_.c_str());
    committed_ = true;  // nothing is left to remove
}

void TReplacingFileStream::RaiseKeptFailure() const {
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

std::int64_t TReplacingFileStream::Size() const {
    // Checked first, so a use after a failure raises that failure rather than "Bad file
    // descriptor".
    RaiseKeptFailure();
    return TFileStream::Size();
}

void TReplacingFileStream::SetSize(std::int64_t size) {
    RaiseKeptFailure();
    TFileStream::SetSize(size);
}

std::int64_t TReplacingFileStream::Read(void* buffer, std::int64_t count) {
    RaiseKeptFailure();
    return TFileStream::Read(buffer, count);
}

std::int64_t TReplacingFileStream::Write(const void* buffer, std::int64_t count) {
    RaiseKeptFailure();
    if (count <= 0) {
        return 0;
    }
    if (committed_) {
        throw EWriteError("Cannot write file " + Quoted(FileName()) +
                          ". Its new content is already in place");
    }
    // Fail raises, so Advance and the writeback only run after a complete write.
    if (const int error = WriteAt(buffer, count, Position()); error != 0) {
        Fail(EWriteError("Cannot write file " + Quoted(FileName()) + ". " + std::strerror(error)));
    }
    Advance(count);
    StartWriteback();
    return count;
}

void TReplacingFileStream::StartWriteback() {
    // Each full stretch goes to the disk while the rest is still being written, so Commit's
    // flush waits only for the last one. The request only starts the writing; a failure shows
    // at the flush.
    while (replacement_ == TReplacement::Durable &&
           Position() - writebackStart_ >= kWritebackStretch) {
        ::sync_file_range(Handle(), writebackStart_, kWritebackStretch, SYNC_FILE_RANGE_WRITE);
        // With 4 MiB stretches and the position at 9 MiB, requests go out for 0 and 4 MiB, and
        // writebackStart_ ends at 8 MiB. Scratch streams never ask.
        writebackStart_ += kWritebackStretch;
    }
}

void TReplacingFileStream::Commit() {
    // The close comes before the rename, so an error reported only at close stops the new content
    // from replacing the old.
    Flush();
    if (const int error = CloseHandle(); error != 0) {
        // A file system that writes late (NFS) reports a failed write only here.
        Fail(EWriteError("Cannot write file " + Quoted(FileName()) + " to disk. " +
                         std::strerror(error)));
    }
    Rename();
}

void TReplacingFileStream::CommitAndKeepOpen() {
    // A close can report only what the flush already reported on a local file system; the
    // handle closes with the stream.
    Flush();
    Rename();
    // committed_ is set, so Write and Flush now raise, while Read starts over from the beginning
    // of the new content.
    SetPosition(0);
}

void TReplacingFileStream::Flush() {
    RaiseKeptFailure();
    if (committed_) {
        throw EWriteError("Cannot write file " + Quoted(FileName()) +
                          ". Its new content is already in place");
    }
    // The data and the size are what a reader needs after a crash; the mode was set when the
    // file was made, so fdatasync is enough.
    if (replacement_ == TReplacement::Durable && ::fdatasync(Handle()) != 0) {
        const int error = errno;
        Fail(EWriteError("Cannot write file " + Quoted(FileName()) + " to disk. " +
                         std::strerror(error)));
    }
}

void TReplacingFileStream::Rename() {
    // The rename replaces the target in one step. On failure, Fail removes the temporary file and
    // the target keeps its old content.
    if (::rename(osTemporary_.c_str(), osTarget_.c_str()) != 0) {
        const int error = errno;
        Fail(EFCreateError("Cannot create file " + Quoted(FileName()) + ". " +
                           std::strerror(error)));
    }
    committed_ = true;
}

std::string ReadWholeFile(const std::string& gbkPath) {
    TFileStream file(gbkPath, TFileMode::fmOpenRead);
    std::string bytes;
    char block[65536];
    // Reads 64 KiB blocks until Read returns 0. A file that grows while it is being read is read
    // until it stops growing.
    for (;;) {
        std::int64_t n = file.Read(block, sizeof block);
        if (n == 0) {
            break;
        }
        bytes.append(block, static_cast<size_t>(n));
    }
    return bytes;
}

}  // namespace velomaris
