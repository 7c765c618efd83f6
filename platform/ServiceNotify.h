// Telling the service manager how the program is doing (sd_notify(3)): ready, a status line,
// the watchdog's keep-alive, stopping. Without NOTIFY_SOCKET in the environment (not started by
// systemd as Type=notify) every call does nothing.
#pragma once

#include <cstdint>
#include <string>

namespace velomaris {

// Sends one or more "NAME=value" lines; false when nothing was sent (no service manager, or
// it could not be reached). Never raises.
bool NotifyServiceManager(const std::string& state);
// The watchdog interval the service manager expects keep-alives within (microseconds), 0 when
// it watches none (WATCHDOG_USEC unset, or meant for another process).
std::uint64_t ServiceWatchdogUsec();

}  // namespace velomaris
