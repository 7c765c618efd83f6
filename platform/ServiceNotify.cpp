#include "platform/ServiceNotify.h"

#include <systemd/sd-daemon.h>

namespace velomaris {

bool NotifyServiceManager(const std::string& state) {
    // 0 keeps NOTIFY_SOCKET, so every later message finds the socket too.
    return sd_notify(0, state.c_str()) > 0;
}

std::uint64_t ServiceWatchdogUsec() {
    std::uint64_t usec = 0;
    return sd_watchdog_enabled(0, &usec) > 0 ? usec : 0;
}

}  // namespace velomaris
