#include "platform/ByteStorage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace velomaris {

namespace {

// A large room is written front to back into fresh memory; taking it in 2 MiB pages where the
// system allows it turns hundreds of page faults per megabyte into one. The advice covers the
// whole mapping, so it stays one mapping that mremap can grow (a mapping split by advice on a
// part of it cannot be remapped as one), and it moves with the mapping. It is a hint: a system
// that declines it works as before.
void AdviseLargePages(void* mapping, std::size_t length) {
    ::madvise(mapping, length, MADV_HUGEPAGE);
}

std::size_t WholePages(std::size_t bytes) {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

}  // namespace

TByteStorage::~TByteStorage() {
    Release();
}

TByteStorage::TByteStorage(TByteStorage&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      ready_(std::exchange(other.ready_, 0)),
      readyDeclined_(std::exchange(other.readyDeclined_, false)) {}

TByteStorage& TByteStorage::operator=(TByteStorage&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        ready_ = std::exchange(other.ready_, 0);
        readyDeclined_ = std::exchange(other.readyDeclined_, false);
    }
    return *this;
}

void TByteStorage::Reserve(std::size_t capacity) {
    if (capacity <= capacity_) {
        return;
    }
    if (capacity < kMappedFrom) {
        void* grown = std::realloc(data_, capacity);
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        data_ = static_cast<char*>(grown);
        capacity_ = capacity;
        return;
    }
    const std::size_t room = WholePages(capacity);
    void* grown;
    if (Mapped()) {
        grown = ::mremap(data_, capacity_, room, MREMAP_MAYMOVE);
    } else {
        grown = ::mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (grown != MAP_FAILED) {
            AdviseLargePages(grown, room);
            if (size_ > 0) {
                std::memcpy(grown, data_, size_);
            }
            std::free(data_);
        }
    }
    if (grown == MAP_FAILED) {
        throw std::bad_alloc();
    }
    data_ = static_cast<char*>(grown);
    capacity_ = room;
}

void TByteStorage::Resize(std::size_t size) {
    if (size > size_) {
        Reserve(size);
        std::memset(data_ + size_, 0, size - size_);
    }
    size_ = size;
}

void TByteStorage::Append(const char* bytes, std::size_t count) {
    if (count == 0) {
        return;
    }
    Reserve(size_ + count);
    std::memcpy(data_ + size_, bytes, count);
    size_ += count;
}

void TByteStorage::Extend(std::size_t count) {
    if (count > capacity_ - size_) {
        throw std::length_error("More bytes filled than the room holds");
    }
    size_ += count;
}

bool TByteStorage::ReadyAhead(std::size_t count) {
    if (!Mapped() || readyDeclined_) {
        return false;
    }
    // One large page at a time, so the caller can look for its bytes in between; never
    // further than count ahead of the content, so room the content may never reach is not
    // made resident.
    constexpr std::size_t kStep = 2 * 1024 * 1024;
    const std::size_t begin = WholePages(std::max(ready_, size_));
    const std::size_t end = std::min({capacity_, WholePages(size_ + count), begin + kStep});
    if (end <= begin) {
        return false;
    }
    // Systems before Linux 5.14 do not know the request; the room is then set up on first use.
    if (::madvise(data_ + begin, end - begin, MADV_POPULATE_WRITE) != 0) {
        readyDeclined_ = true;
        return false;
    }
    ready_ = end;
    return true;
}

void TByteStorage::Release() {
    if (Mapped()) {
        ::munmap(data_, capacity_);
    } else {
        std::free(data_);
    }
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    ready_ = 0;
    readyDeclined_ = false;
}

}  // namespace velomaris
