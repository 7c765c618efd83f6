// Seekable byte streams: in memory (a fetched page) or over a file (a page being uploaded).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ByteStorage.h"
#include "platform/Exception.h"

namespace velomaris {

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    virtual std::int64_t Size() const = 0;
    // Changing the size may move the position when it lies past the new end.
    virtual void SetSize(std::int64_t size) = 0;
    virtual std::int64_t Position() const = 0;
    virtual void SetPosition(std::int64_t position) = 0;
    // Reads up to count bytes at the position; returns how many were read (0 at the end).
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes count bytes at the position, growing the stream; returns how many were written.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // A hint that the stream is about to grow to this size: a stream that keeps its bytes in
    // memory sets the room aside once instead of growing step by step. Changes neither the
    // size nor the content.
    virtual void Reserve(std::int64_t /*capacity*/) {}
    // For a reader that can put bytes straight into memory (a socket receive), which saves
    // copying them through a buffer of its own: the stream's room for up to count bytes at its
    // end, or an empty span when the stream keeps no memory of its own or its position is not
    // at its end. AppendFilled(n) then makes the first n bytes of that room part of the stream
    // and moves the position behind them.
    virtual std::span<char> AppendRoom(std::int64_t /*count*/) { return {}; }
    virtual void AppendFilled(std::int64_t /*count*/) {}
    // For a reader with time to spare while it waits for the next bytes: lets the stream
    // prepare a part of its memory, never more than count bytes past its end, ahead of them.
    // False when there is nothing (more) to do.
    virtual bool ReadyAhead(std::int64_t /*count*/) { return false; }
    // Whether ReadyAhead can ever do anything, so a reader need not look for a wait otherwise.
    virtual bool ReadiesAhead() const { return false; }

    void WriteString(std::string_view bytes) {
        Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
};

// Grows geometrically; bytes a write is about to fill are never zero-filled first (only
// SetSize past the end and a write beyond the end fill the gap with zeros).
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string_view bytes);

    std::int64_t Size() const override { return static_cast<std::int64_t>(data_.Size()); }
    void SetSize(std::int64_t size) override;
    std::int64_t Position() const override { return position_; }
    void SetPosition(std::int64_t position) override;
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::span<char> AppendRoom(std::int64_t count) override;
    void AppendFilled(std::int64_t count) override;
    // Fresh memory is set up and zeroed by the system on its first use; done here, ahead.
    bool ReadyAhead(std::int64_t count) override;
    bool ReadiesAhead() const override { return true; }

    // The whole content, whatever the position; valid until the stream changes.
    std::string_view Bytes() const { return {data_.Data(), data_.Size()}; }
    // The content as a string (one copy); the stream is left empty and gives its room back.
    std::string TakeBytes();
    void Clear();
    // Room for at least capacity bytes. A request past the current room at least doubles it,
    // so a run of growing requests (one per chunk of a body) costs few reallocations.
    void Reserve(std::int64_t capacity) override;
    std::int64_t Capacity() const { return static_cast<std::int64_t>(data_.Capacity()); }

private:
    // Reserve's growth rule, for the stream's own writes (a subclass may watch Reserve).
    void Grow(std::int64_t capacity);

    TByteStorage data_;
    std::int64_t position_ = 0;
};

// How a file stream opens its file.
enum class TFileMode {
    fmOpenRead,   // existing file, read only, others may read and write meanwhile
    fmOpenWrite,  // existing file, write only
    fmCreate,     // create or truncate, read and write
};

// A stream over a file, named by its GBK path (converted to UTF-8 for the file system).
// Failing to open raises EFOpenError "Cannot open file "%s". %s" and failing to create
// raises EFCreateError "Cannot create file "%s". %s", with the full path and the system's text.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& gbkPath, TFileMode mode);
    ~TFileStream() override;

    std::int64_t Size() const override;
    void SetSize(std::int64_t size) override;
    std::int64_t Position() const override { return position_; }
    void SetPosition(std::int64_t position) override;
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;

    const std::string& FileName() const { return path_; }

protected:
    // Takes over a descriptor that is already open.
    TFileStream(std::string gbkPath, int fd) : path_(std::move(gbkPath)), fd_(fd) {}
    int Handle() const { return fd_; }
    // Closes the descriptor; returns the errno of a failed close, else 0.
    int CloseHandle();
    // Writes all count bytes at offset; returns 0, or the errno that stopped it.
    int WriteAt(const void* buffer, std::int64_t count, std::int64_t offset);
    void Advance(std::int64_t count) { position_ += count; }

private:
    std::string path_;
    int fd_ = -1;
    std::int64_t position_ = 0;
};

// The new content of a file, written to a temporary file in the same directory and put in the
// file's place by Commit as one step: the data is flushed to disk (fdatasync) and the temporary
// file renamed over the target, so a crash leaves either the old or the new content, never a
// mix. Destroyed without Commit, the temporary file is removed and the file stays as it was.
// A new file gets newFileMode; an existing one keeps its mode.
//
// Every failure names the target's path, the operation and the system's own text: making the
// temporary file or putting it in place raises EFCreateError "Cannot create file "%s". %s",
// writing it EWriteError "Cannot write file "%s". %s", flushing it to disk EWriteError
// "Cannot write file "%s" to disk. %s". A failure removes the temporary file at once (a full
// disk gets its room back) and is kept: every later use of the stream (Size, Read, Write,
// Commit, ...) raises that first failure again, never an error of the closed descriptor.
//
// A scratch file (TReplacement::Scratch) is renamed into place without waiting for the disk:
// the running program still sees the old or the new content whole, but after a system crash
// the file may be empty. Only for a file that is always written anew before it is read.
enum class TReplacement { Durable, Scratch };

class TReplacingFileStream : public TFileStream {
public:
    explicit TReplacingFileStream(const std::string& gbkPath, mode_t newFileMode = 0644,
                                  TReplacement replacement = TReplacement::Durable);
    ~TReplacingFileStream() override;

    std::int64_t Size() const override;
    void SetSize(std::int64_t size) override;
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    void Commit();
    // Commit, keeping the file open: the stream then reads the new content from its start, so
    // what was just written can be sent on without naming the file again. Further writes fail.
    void CommitAndKeepOpen();

private:
    struct TTemporary {
        std::string osTarget;
        std::string osTemporary;
        int fd;
    };
    static TTemporary CreateTemporary(const std::string& gbkPath, mode_t newFileMode);
    TReplacingFileStream(const std::string& gbkPath, TTemporary temporary,
                         TReplacement replacement);
    // Removes the temporary file, keeps the failure for every later use and raises it.
    template <class Failure>
    [[noreturn]] void Fail(Failure failure) {
        Discard();
        // The descriptor is closed now: whoever still uses the stream (a reader trimming what
        // it wrote, a caller asking its size) must meet this failure again, not "Bad file
        // descriptor".
        failure_ = std::make_exception_ptr(std::move(failure));
        std::rethrow_exception(failure_);
    }
    void Discard();
    // Raises the kept failure, if there is one.
    void RaiseKeptFailure() const;
    void StartWriteback();
    void Flush();
    void Rename();

    static constexpr std::int64_t kWritebackStretch = 4 << 20;
    TReplacement replacement_;
    std::string osTarget_;
    // Where the data not yet handed to the disk begins.
    std::int64_t writebackStart_ = 0;
    std::string osTemporary_;
    bool committed_ = false;
    std::exception_ptr failure_;
};

// Reads a whole file (GBK path); raises EFOpenError or EReadError.
std::string ReadWholeFile(const std::string& gbkPath);

}  // namespace velomaris
