// Contiguous bytes for a memory stream: they grow without zero-filling, and a large room is a
// mapping of its own, which the system grows by remapping its pages (mremap) instead of copying
// them, and which goes back to the system as a whole when it is freed.
#pragma once

#include <cstddef>

namespace velomaris {

class TByteStorage {
public:
    TByteStorage() = default;
    ~TByteStorage();
    TByteStorage(TByteStorage&& other) noexcept;
    TByteStorage& operator=(TByteStorage&& other) noexcept;
    TByteStorage(const TByteStorage&) = delete;
    TByteStorage& operator=(const TByteStorage&) = delete;

    char* Data() { return data_; }
    const char* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return capacity_; }

    // Room for at least capacity bytes; the content stays. Never shrinks. Raises
    // std::bad_alloc when the system has no memory for it.
    void Reserve(std::size_t capacity);
    // Bytes added are zeros; the room grows to fit.
    void Resize(std::size_t size);
    void Append(const char* bytes, std::size_t count);
    // The next count bytes of the room, already filled by the caller, become content.
    void Extend(std::size_t count);
    // Has the system set up (and zero) the next part of a large room (at most 2 MiB), as it
    // would on its first use, never further than count bytes past the content. For a writer
    // with time to spare while it waits for the bytes. False when there is nothing more to do
    // (or the system declines).
    bool ReadyAhead(std::size_t count);
    // No content; the room stays.
    void Clear() { size_ = 0; }
    // No content and no room.
    void Release();

private:
    bool Mapped() const { return capacity_ >= kMappedFrom; }

    // Rooms from this size on are mappings of their own.
    static constexpr std::size_t kMappedFrom = 1 << 20;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    // How far from the start the room is known to be set up by ReadyAhead.
    std::size_t ready_ = 0;
    // The system declined to ready memory ahead; the room is set up on first use instead.
    bool readyDeclined_ = false;
};

}  // namespace velomaris
