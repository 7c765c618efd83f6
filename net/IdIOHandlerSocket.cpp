/*
 * Implements the socket IO handler around one owned TIdSocketHandle. OpenEndpoint creates the
 * handle or resets it, and ConnectTo resolves the host and tries its addresses in turn through
 * ConnectToAddresses. ReceiveData, SendData and WaitReadable check the handle first and then pass
 * straight to it. CloseEndpoint shuts the socket but keeps the handle object, so a later
 * OpenEndpoint reuses it.
 */
#include "net/IdIOHandlerSocket.h"

#include <vector>

#include "platform/Log.h"

namespace velomaris {

void TIdIOHandlerSocket::CloseEndpoint() {
    if (endpoint_) {
        endpoint_->ShutAndClose();
    }
}

void TIdIOHandlerSocket::ConnectTo(const std::string& host, int port, int /*timeoutMs*/,
                                   const std::string& boundIP, int boundPort) {
    // Every connect blocks until the system decides; no caller asks for a shorter limit.
    ConnectToAddresses(host, port, boundIP, boundPort, -1, -1);
}

namespace {

// Failures that say "not at this address", after which another address of the name may answer.
bool TriesNextAddress(int code) {
    switch (code) {
        case kWsaeConnRefused:
        case kWsaeTimedOut:
        case 10047:  // the family is not supported here (IPv6 switched off)
        case 10049:  // the address cannot be reached from here
        case 10050:
        case 10051:
        case 10064:
        case 10065:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool TIdIOHandlerSocket::ConnectToAddresses(const std::string& host, int port,
                                            const std::string& boundIP, int boundPort,
                                            int connectTimeoutMs, int wakeFd) {
    // A connect without a prior OpenEndpoint creates the handle here, because the loop below
    // dereferences endpoint_ on every attempt.
    if (!endpoint_) {
        OpenEndpoint();
    }
    // Brackets are stripped first so that "[::1]" counts as a literal; only real names report the
    // resolving status.
    const std::string literal = StripAddressBrackets(host);
    if (!IsDottedAddress(literal) && !IsIPv6Address(literal)) {
        ReportStatus(TIdStatus::hsResolving, host);
    }
    const std::vector<std::string> addresses = Stack().ResolveHost(host, wakeFd);
    if (addresses.empty()) {
        return false;  // wakeFd ended the lookup
    }
    const bool several = addresses.size() > 1;
    // Each attempt creates a fresh socket of the address's own IP version and binds it again to
    // the same local address and port, so an IPv6 address that follows a failed IPv4 one gets a
    // matching socket.
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const std::string& address = addresses[i];
        endpoint_->CreateSocket(IPVersionOf(address));
        endpoint_->IP = boundIP;
        endpoint_->Port = boundPort;
        endpoint_->BindSocket();
        endpoint_->SetRemote(address, port);
        if (!UseNagle) {
            endpoint_->SetNoDelay();
        }
        ReportStatus(TIdStatus::hsConnecting, address);
        // For example, a name with two addresses logs "(address 1 of 2)" and then "(address 2 of
        // 2)"; a name with a single address logs nothing here.
        if (several) {
            LogEvent("Connecting to " + host + " at " + BracketIPv6(address) + ":" +
                     std::to_string(port) + " (address " + std::to_string(i + 1) + " of " +
                     std::to_string(addresses.size()) + ")");
        }
        const int result = endpoint_->ConnectSocket(connectTimeoutMs, wakeFd);
        // A woken wait ends the whole connect at once, and the remaining addresses are not tried.
        if (result == TIdSocketHandle::kConnectWoken) {
            return false;
        }
        if (result == 0) {
            return true;
        }
        const int code = PendingSocketError();
        // Only a listed code with addresses still left moves on. With three addresses, a refusal
        // on the first or second continues, while a refusal on the third, or any unlisted code,
        // goes to the result check below.
        if (i + 1 < addresses.size() && TriesNextAddress(code)) {
            LogEvent(host + " at " + BracketIPv6(address) + ":" + std::to_string(port) +
                     " did not answer (" + TranslateSocketError(code) +
                     "), trying the next address");
            continue;
        }
        Stack().CheckSocketResult(result);
    }
    return true;  // not reached: the last address either connects or raises
}

bool TIdIOHandlerSocket::IsConnected() const {
    return endpoint_ && endpoint_->IsOpen();
}

void TIdIOHandlerSocket::OpenEndpoint() {
    if (!endpoint_) {
        endpoint_ = std::make_unique<TIdSocketHandle>(Stack());
    } else {
        endpoint_->ShutAndClose();  // never leak a socket that is somehow still open
        endpoint_->ResetHandle();
    }
}

// Before any OpenEndpoint this reports a graceful close. ReceiveData and SendData instead test
// IsConnected, so they raise EIdClosedSocket both before the first open and after CloseEndpoint.
bool TIdIOHandlerSocket::WaitReadable(int timeoutMs) {
    if (!endpoint_) {
        throw EIdConnClosedGracefully();
    }
    return endpoint_->WaitReadable(timeoutMs);
}

int TIdIOHandlerSocket::ReceiveData(void* buffer, int count) {
    if (!IsConnected()) {
        throw EIdClosedSocket();
    }
    return endpoint_->ReceiveBytes(buffer, count);
}

int TIdIOHandlerSocket::SendData(const void* buffer, int count, int timeoutMs) {
    if (!IsConnected()) {
        throw EIdClosedSocket();
    }
    return endpoint_->SendBytes(buffer, count, timeoutMs);
}

}  // namespace velomaris
