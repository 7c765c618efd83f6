// The cheapest a 10 ms clock watch can be on this machine: a thread that does nothing but
// sleep 10 ms on a futex word and wake, for ever. bench/run measures its CPU beside the idle
// program, so the program's figure can be read against what the wake-ups alone cost here.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <ctime>

int main() {
    std::atomic<std::uint32_t> word{0};
    const timespec tick{0, 10'000'000};
    for (;;) {
        ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, 0, &tick,
                  nullptr, 0);
    }
}
