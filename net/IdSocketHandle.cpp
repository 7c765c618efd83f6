#include "net/IdSocketHandle.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "net/IdWait.h"

namespace velomaris {

namespace {

// Records errno as the calling thread's pending socket error and returns -1.
int Failed() {
    SetPendingSocketError(WinsockErrorFromErrno(errno));
    return -1;
}

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    sockaddr* Raw() { return reinterpret_cast<sockaddr*>(&storage); }
};

// The address of the socket's family; empty ip: any local address. An address of the other
// family, or an IPv6 text that does not parse, fails with 10047 or 10049 as connect or bind
// would.
bool MakeAddress(TIdIPVersion version, const std::string& ip, int port, SocketAddress& out) {
    const auto networkPort = htons(static_cast<std::uint16_t>(port));
    if (version == TIdIPVersion::Id_IPv4) {
        if (IsIPv6Address(ip)) {
            errno = EAFNOSUPPORT;
            return false;
        }
        auto* address = reinterpret_cast<sockaddr_in*>(&out.storage);
        address->sin_family = AF_INET;
        address->sin_port = networkPort;
        address->sin_addr.s_addr = ip.empty() ? htonl(INADDR_ANY) : AddressFromText(ip);
        out.length = sizeof(sockaddr_in);
        return true;
    }
    if (ip.empty()) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&out.storage);
        address->sin6_family = AF_INET6;
        address->sin6_port = networkPort;
        address->sin6_addr = in6addr_any;
        out.length = sizeof(sockaddr_in6);
        return true;
    }
    if (!IsIPv6Address(ip)) {
        errno = IsDottedAddress(ip) ? EAFNOSUPPORT : EADDRNOTAVAIL;
        return false;
    }
    // getaddrinfo reads a zone ("fe80::1%eth0") as well as the address.
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* answer = nullptr;
    if (::getaddrinfo(ip.c_str(), nullptr, &hints, &answer) != 0 || answer == nullptr) {
        errno = EADDRNOTAVAIL;
        return false;
    }
    std::memcpy(&out.storage, answer->ai_addr, answer->ai_addrlen);
    out.length = answer->ai_addrlen;
    ::freeaddrinfo(answer);
    reinterpret_cast<sockaddr_in6*>(&out.storage)->sin6_port = networkPort;
    return true;
}

// The numeric text and port of a socket address of either family.
void AddressText(const sockaddr_storage& storage, std::string& ip, int& port) {
    if (storage.ss_family == AF_INET) {
        const auto* address = reinterpret_cast<const sockaddr_in*>(&storage);
        ip = TextFromAddress(address->sin_addr.s_addr);
        port = ntohs(address->sin_port);
        return;
    }
    char text[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&storage), sizeof(sockaddr_in6), text,
                      sizeof text, nullptr, 0, NI_NUMERICHOST) == 0) {
        ip = text;
    }
    port = ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
}

}  // namespace

TIdIPVersion IPVersionOf(const std::string& address) {
    return IsIPv6Address(address) ? TIdIPVersion::Id_IPv6 : TIdIPVersion::Id_IPv4;
}

TIdSocketHandle::~TIdSocketHandle() {
    ShutAndClose();
}

void TIdSocketHandle::CreateSocket(TIdIPVersion version) {
    ShutAndClose();
    version_ = version;
    // Close-on-exec: a program started later (a browser, xdg-open) must not inherit sockets.
    handle_ = ::socket(version == TIdIPVersion::Id_IPv6 ? AF_INET6 : AF_INET,
                       SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle_ < 0) {
        handle_ = -1;
        throw EIdInvalidSocket();
    }
    isOpen_ = true;
}

void TIdSocketHandle::BindSocket() {
    SocketAddress address;
    int result = -1;
    if (MakeAddress(version_, IP, Port, address)) {
        result = ::bind(handle_, address.Raw(), address.length);
    }
    if (result != 0) {
        result = Failed();
        if (PendingSocketError() == kWsaeAddrInUse) {
            throw EIdCouldNotBindSocket();
        }
        stack_.CheckSocketResult(result);
    }
    ReadAddressesBack(false);
}

void TIdSocketHandle::SetRemote(const std::string& address, int port) {
    RemoteAddress = address;
    RemotePort = port;
}

int TIdSocketHandle::ConnectSocket(int timeoutMs, int wakeFd) {
    // The connect runs without blocking, so that its wait is one of the network waits that a
    // deadline or a termination request ends.
    const int flags = ::fcntl(handle_, F_GETFL);
    if (flags < 0 || ::fcntl(handle_, F_SETFL, flags | O_NONBLOCK) < 0) {
        return Failed();
    }
    SocketAddress address;
    int error = 0;
    if (!MakeAddress(version_, RemoteAddress, RemotePort, address)) {
        error = errno;
        ::fcntl(handle_, F_SETFL, flags);
        errno = error;
        return Failed();
    }
    if (::connect(handle_, address.Raw(), address.length) != 0) {
        error = errno;
    }
    if (error == EINPROGRESS || error == EINTR) {
        // The outcome is the socket's pending error once it becomes writable (connect(2)).
        switch (WaitForSocket(handle_, POLLOUT, timeoutMs, wakeFd)) {
            case TIdWaitResult::Woken:
                return kConnectWoken;
            case TIdWaitResult::TimedOut:
                error = ETIMEDOUT;
                break;
            case TIdWaitResult::Failed:
                error = errno;
                break;
            case TIdWaitResult::Ready: {
                socklen_t length = sizeof error;
                if (::getsockopt(handle_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                    error = errno;
                }
                break;
            }
        }
    }
    // A peer that accepted and reset at once leaves its reset as the socket's pending error
    // by the time the wait ends: the connect itself succeeded, and the reset belongs to the
    // first receive or send, as it would after a blocking connect.
    if (error == ECONNRESET) {
        deferredError_ = error;
        error = 0;
    }
    if (error == 0 && ::fcntl(handle_, F_SETFL, flags) < 0) {
        error = errno;
    }
    if (error != 0) {
        errno = error;
        return Failed();
    }
    ReadAddressesBack(true);
    return 0;
}

void TIdSocketHandle::ListenSocket(int backlog) {
    int result = ::listen(handle_, backlog);
    stack_.CheckSocketResult(result == 0 ? 0 : Failed());
}

bool TIdSocketHandle::AcceptSocket(int listeningHandle) {
    ResetHandle();
    int accepted = ::accept4(listeningHandle, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0) {
        // An interrupted accept means "nothing accepted", as does a listener closed meanwhile.
        if (stack_.CheckSocketResult(Failed(), {kWsaeIntr, kWsaeNotSock})) {
            return false;
        }
    }
    handle_ = accepted;
    isOpen_ = true;
    ReadAddressesBack(true);
    return true;
}

int TIdSocketHandle::SendBytes(const void* buffer, int count, int timeoutMs) {
    if (TakeDeferredError()) {
        return Failed();
    }
    for (;;) {
        // Never blocking inside send: a peer that stops reading is waited for like any other.
        ssize_t sent =
            ::send(handle_, buffer, static_cast<size_t>(count), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            return static_cast<int>(sent);
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Each wait is for the first byte of room: any progress starts the limit again.
            switch (WaitForSocket(handle_, POLLOUT, timeoutMs)) {
                case TIdWaitResult::Failed:
                    return Failed();
                case TIdWaitResult::TimedOut:
                    throw EIdWriteTimeout();
                case TIdWaitResult::Ready:
                case TIdWaitResult::Woken:
                    break;
            }
            continue;
        }
        if (errno != EINTR) {
            return Failed();
        }
    }
}

bool TIdSocketHandle::TakeDeferredError() {
    if (deferredError_ == 0) {
        return false;
    }
    errno = deferredError_;
    deferredError_ = 0;
    return true;
}

int TIdSocketHandle::ReceiveBytes(void* buffer, int count) {
    if (TakeDeferredError()) {
        return Failed();
    }
    for (;;) {
        ssize_t received = ::recv(handle_, buffer, static_cast<size_t>(count), 0);
        if (received >= 0) {
            return static_cast<int>(received);
        }
        if (errno != EINTR) {
            return Failed();
        }
    }
}

bool TIdSocketHandle::WaitReadable(int timeoutMs) {
    if (!isOpen_) {
        throw EIdConnClosedGracefully();
    }
    if (deferredError_ != 0) {
        return true;  // the receive reports it
    }
    // A failing wait counts as not ready.
    return WaitForSocket(handle_, POLLIN, timeoutMs == -2 ? -1 : timeoutMs) == TIdWaitResult::Ready;
}

void TIdSocketHandle::ShutAndClose() {
    deferredError_ = 0;
    if (isOpen_) {
        isOpen_ = false;
        ::shutdown(handle_, SHUT_WR);
        ::close(handle_);
        handle_ = -1;
    }
}

void TIdSocketHandle::ResetHandle() {
    isOpen_ = false;
    deferredError_ = 0;
    handle_ = -1;
    IP.clear();
    Port = 0;
    RemoteAddress.clear();
    RemotePort = 0;
}

void TIdSocketHandle::SetNoDelay() {
    int on = 1;
    int result = ::setsockopt(handle_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    stack_.CheckSocketResult(result == 0 ? 0 : Failed());
}

void TIdSocketHandle::ReadAddressesBack(bool remoteToo) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(handle_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        AddressText(address, IP, Port);
    }
    if (remoteToo) {
        length = sizeof address;
        if (::getpeername(handle_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            AddressText(address, RemoteAddress, RemotePort);
        }
    }
}

}  // namespace velomaris
