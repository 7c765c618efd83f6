/*
 * Holds the process-wide socket support: a per-thread pending and last error code, a mapping from
 * errno and getaddrinfo codes to Winsock-style numbers with their texts, IPv4 and IPv6 address
 * text helpers, and host resolution. Failing calls store a code with SetPendingSocketError, and
 * CheckSocketResult turns a -1 result into EIdSocketError carrying that code. ResolveHost runs
 * each real lookup on a detached thread that reports through an eventfd, so the caller's wait can
 * be woken. One TIdStack is shared by all live SocketLayerReference objects and is created and
 * destroyed with the first and last of them.
 */
#include "net/IdStack.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "net/IdWait.h"
#include "platform/Text.h"

namespace velomaris {

namespace {

// Per thread, so concurrent connections never see one another's codes. The pending code is set
// right after a failing call; the last code is the one CheckSocketResult examined most recently.
thread_local int tPendingSocketError = 0;
thread_local int tLastSocketError = 0;

// Guards both gLiveComponentCount and gSocketLayer.
std::mutex gSocketLayerLock;
int gLiveComponentCount = 0;
std::unique_ptr<TIdStack> gSocketLayer;

struct SocketErrorEntry {
    int code;
    const char* text;
};

constexpr SocketErrorEntry kSocketErrorTexts[] = {
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Access denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block. "},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send or receive after socket is closed."},
    {10059, "Too many references, cannot splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty"},
    {11001, "Host not found."},
};

// A code missing from the table gives an empty text.
const char* SocketErrorText(int code) {
    for (const SocketErrorEntry& entry : kSocketErrorTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return "";
}

}  // namespace

namespace {

struct NativeErrorEntry {
    int native;
    int winsock;
};

// EWOULDBLOCK equals EAGAIN on Linux. A send to a peer that has reset the connection fails
// with EPIPE once the reset has been seen; Windows reports that case as a reset (10054), and
// the send rules release the socket for it.
constexpr NativeErrorEntry kNativeErrors[] = {
    {EINTR, 10004},        {EBADF, 10009},           {EACCES, 10013},
    {EPERM, 10013},        {EFAULT, 10014},          {EINVAL, 10022},
    {EMFILE, 10024},       {ENFILE, 10024},          {EAGAIN, 10035},
    {EINPROGRESS, 10036},  {EALREADY, 10037},        {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},   {EPFNOSUPPORT, 10046},    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},
    {ENETUNREACH, 10051},  {ENETRESET, 10052},       {ECONNABORTED, 10053},
    {ECONNRESET, 10054},   {EPIPE, 10054},           {ENOBUFS, 10055},
    {ENOMEM, 10055},       {EISCONN, 10056},         {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},    {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061}, {ELOOP, 10062},           {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},
};

}  // namespace

// The first matching entry wins. An errno without an entry is passed through as its own number.
int WinsockErrorFromErrno(int nativeError) {
    for (const NativeErrorEntry& entry : kNativeErrors) {
        if (entry.native == nativeError) {
            return entry.winsock;
        }
    }
    return nativeError;
}

// EAI_SYSTEM carries its cause in errno, so the caller passes errno captured right after
// getaddrinfo. Unknown codes count as unrecoverable.
int WinsockErrorFromLookup(int lookupError, int nativeError) {
    switch (lookupError) {
        case EAI_NONAME:
            return kWsaHostNotFound;
#ifdef EAI_NODATA
        case EAI_NODATA:
            return kWsaNoData;
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:
            return kWsaNoData;
#endif
        case EAI_AGAIN:
            return kWsaTryAgain;
        case EAI_FAIL:
            return kWsaNoRecovery;
        case EAI_MEMORY:
            return 10055;
        case EAI_SYSTEM:
            return WinsockErrorFromErrno(nativeError);
        default:
            return kWsaNoRecovery;
    }
}

// For example, 10061 gives "Socket Error # 10061\r\nConnection refused.". An unlisted code leaves
// the text after the line break empty.
std::string TranslateSocketError(int code) {
    return "Socket Error # " + std::to_string(code) + "\r\n" + SocketErrorText(code);
}

namespace {

// Splits at the first three dots; the fourth field is the rest of the text.
bool SplitDotted(const std::string& text, std::string fields[4]) {
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t dot = text.find('.', start);
        if (dot == std::string::npos) {
            return false;
        }
        fields[i] = text.substr(start, dot - start);
        start = dot + 1;
    }
    fields[3] = text.substr(start);
    return true;
}

// Case-insensitive, and a trailing root dot is ignored: "Host.INVALID." and "invalid" match, while
// "xinvalid" and ".invalid" do not, since the suffix needs a label before it.
bool IsReservedInvalidName(const std::string& host) {
    std::string name = LowerAscii(host);
    if (!name.empty() && name.back() == '.') {
        name.pop_back();
    }
    const std::string suffix = ".invalid";
    return name == "invalid" ||
           (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0);
}

}  // namespace

// Exactly three dots are split on, and each of the four fields must read as an integer from 0 to
// 255.
bool IsDottedAddress(const std::string& text) {
    std::string fields[4];
    if (!SplitDotted(text, fields)) {
        return false;
    }
    for (const std::string& field : fields) {
        std::optional<std::int32_t> value = TryStrToInt(field);
        if (!value || *value < 0 || *value > 255) {
            return false;
        }
    }
    return true;
}

std::uint32_t AddressFromText(const std::string& dotted) {
    std::string fields[4];
    if (!SplitDotted(dotted, fields)) {
        throw EConvertError("'" + dotted + "' is not a valid IPv4 address");
    }
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i) {
        std::int32_t value = StrToInt(fields[i]);
        if (value < 0 || value > 255) {
            throw EConvertError("'" + dotted + "' is not a valid IPv4 address");
        }
        bytes[i] = static_cast<unsigned char>(value);
    }
    std::uint32_t address;
    std::memcpy(&address, bytes, 4);
    return address;
}

// The inverse of AddressFromText: the four bytes as they lie in memory, joined by dots.
std::string TextFromAddress(std::uint32_t networkOrderAddress) {
    unsigned char bytes[4];
    std::memcpy(bytes, &networkOrderAddress, 4);
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

int PendingSocketError() {
    return tPendingSocketError;
}

void SetPendingSocketError(int code) {
    tPendingSocketError = code;
}

// Any result other than -1 returns false and leaves both codes untouched. On -1, the pending code
// becomes the last error; a code listed in ignored returns true, and any other code throws.
bool TIdStack::CheckSocketResult(int result, std::initializer_list<int> ignored) {
    if (result != -1) {
        return false;
    }
    const int code = PendingSocketError();
    tLastSocketError = code;
    for (int candidate : ignored) {
        if (candidate == code) {
            return true;
        }
    }
    ThrowSocketError(code);
}

void TIdStack::ThrowSocketError(int code) {
    throw EIdSocketError(code, TranslateSocketError(code));
}

int TIdStack::LastSocketError() const {
    return tLastSocketError;
}

std::string TIdStack::LookupHost(const std::string& host) {
    return ResolveHost(host).front();
}

namespace {

// The override installed by SetHostResolverForTesting. ResolveHost copies it under this lock, so a
// lookup already running keeps the resolver it started with.
std::mutex gResolverLock;
THostResolver gResolver;

// The system resolver's answer for both families, as numeric texts in its order.
std::vector<std::string> SystemResolve(const std::string& host, int& failure) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo would list each address once per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &answer);
    if (rc != 0) {
        failure = WinsockErrorFromLookup(rc, errno);
        return {};
    }
    // Frees the list on every exit, including an exception from emplace_back.
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> owner(answer, ::freeaddrinfo);
    std::vector<std::string> addresses;
    for (const addrinfo* entry = answer; entry != nullptr; entry = entry->ai_next) {
        char text[NI_MAXHOST];
        // Entries of other families, and any that getnameinfo cannot render, are left out.
        if ((entry->ai_family == AF_INET || entry->ai_family == AF_INET6) &&
            ::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0,
                          NI_NUMERICHOST) == 0) {
            addresses.emplace_back(text);
        }
    }
    return addresses;
}

}  // namespace

// An empty resolver brings back the system lookup, because Run checks whether a resolver was
// given.
void SetHostResolverForTesting(THostResolver resolver) {
    std::lock_guard<std::mutex> lock(gResolverLock);
    gResolver = std::move(resolver);
}

bool IsIPv6Address(const std::string& text) {
    if (text.find(':') == std::string::npos) {
        return false;
    }
    const std::string address = text.substr(0, text.find('%'));
    in6_addr parsed{};
    return ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

// Brackets are removed only around an IPv6 literal: "[::1]" gives "::1", while "[host]" and "[]"
// come back unchanged.
std::string StripAddressBrackets(const std::string& text) {
    if (text.size() > 2 && text.front() == '[' && text.back() == ']' &&
        IsIPv6Address(text.substr(1, text.size() - 2))) {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

std::string BracketIPv6(const std::string& host) {
    return IsIPv6Address(host) ? "[" + host + "]" : host;
}

namespace {

// One lookup on a thread of its own. getaddrinfo() cannot be interrupted, and the system
// resolver may take tens of seconds for a name server that does not answer: the caller waits
// for this lookup as for a socket, so the operation's deadline, a termination request and the
// caller's own wake-up end its wait. A lookup whose caller has gone finishes in the background
// and frees what it holds.
class TPendingLookup {
public:
    // A non-blocking, close-on-exec counter that the lookup thread writes once to signal
    // completion. Failure to create it throws std::system_error.
    TPendingLookup() : doneFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (doneFd_ < 0) {
            throw std::system_error(errno, std::generic_category(), "eventfd");
        }
    }
    ~TPendingLookup() { ::close(doneFd_); }
    TPendingLookup(const TPendingLookup&) = delete;
    TPendingLookup& operator=(const TPendingLookup&) = delete;

    // Runs on the lookup's thread.
    void Run(const THostResolver& resolver, const std::string& host) noexcept {
        try {
            // SystemResolve sets failure_ only when getaddrinfo fails. Otherwise failure_ keeps
            // its default, which ResolveHost reports when no usable address came back.
            answer_ = resolver ? resolver(host) : SystemResolve(host, failure_);
        } catch (...) {
            error_ = std::current_exception();
        }
        const std::uint64_t one = 1;
        // The eventfd's write and the caller's poll order the answer before its reading.
        [[maybe_unused]] const ssize_t written = ::write(doneFd_, &one, sizeof one);
    }

    // Waits for the answer; false when wakeFd ended the wait.
    bool Wait(int wakeFd) {
        for (;;) {
            // No time limit here: only the done signal or wakeFd ends the wait. An exception from
            // the resolver is rethrown on the caller's thread.
            switch (WaitForSocket(doneFd_, POLLIN, -1, wakeFd)) {
                case TIdWaitResult::Ready:
                    if (error_) {
                        std::rethrow_exception(error_);
                    }
                    return true;
                case TIdWaitResult::Woken:
                    return false;
                case TIdWaitResult::TimedOut:
                case TIdWaitResult::Failed:
                    break;  // poll failed for want of resources: it is asked again
            }
        }
    }

    std::vector<std::string>& Answer() { return answer_; }
    int Failure() const { return failure_; }

private:
    int doneFd_;
    std::vector<std::string> answer_;
    // Reported when an answer is empty with no lookup error, for example from a test resolver that
    // returns nothing.
    int failure_ = kWsaHostNotFound;
    std::exception_ptr error_;
};

}  // namespace

std::vector<std::string> TIdStack::ResolveHost(const std::string& host, int wakeFd) {
    if (SameTextAscii(host, "LOCALHOST")) {
        return {"127.0.0.1"};
    }
    const std::string literal = StripAddressBrackets(host);
    if (IsDottedAddress(literal) || IsIPv6Address(literal)) {
        return {literal};
    }
    if (IsReservedInvalidName(host)) {
        // RFC 6761 section 6.4: names under "invalid." never resolve, so none is looked up.
        SetPendingSocketError(kWsaHostNotFound);
        // With no ignored codes, this call always throws EIdSocketError carrying the
        // host-not-found code.
        CheckSocketResult(-1);
    }
    THostResolver resolver;
    {
        std::lock_guard<std::mutex> lock(gResolverLock);
        resolver = gResolver;
    }
    // Shared between the thread and this caller, so whichever finishes last frees the eventfd and
    // the answer. A caller that was woken can return while the thread still runs.
    const auto lookup = std::make_shared<TPendingLookup>();
    try {
        // The thread gets its own copies of the resolver and the host, so it outlives this call
        // safely.
        std::thread([lookup, resolver, host] { lookup->Run(resolver, host); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the lookup runs here, bounded by the system resolver alone.
        lookup->Run(resolver, host);
    }
    // A wake gives an empty list, not an exception.
    if (!lookup->Wait(wakeFd)) {
        return {};
    }
    const std::vector<std::string>& answer = lookup->Answer();
    const int failure = lookup->Failure();
    // IPv4 first, so a name that has both behaves as it did when only IPv4 was asked for; the
    // resolver's order holds within each family, and an address it repeats is tried once.
    std::vector<std::string> ordered;
    for (const bool wantIPv6 : {false, true}) {
        for (const std::string& address : answer) {
            if (IsIPv6Address(address) == wantIPv6 &&
                std::find(ordered.begin(), ordered.end(), address) == ordered.end()) {
                ordered.push_back(address);
            }
        }
    }
    // Nothing usable came back: this throws with the lookup's failure code.
    if (ordered.empty()) {
        SetPendingSocketError(failure);
        CheckSocketResult(-1);
    }
    return ordered;
}

// Null while no SocketLayerReference is alive.
TIdStack* SocketLayer() {
    std::lock_guard<std::mutex> lock(gSocketLayerLock);
    return gSocketLayer.get();
}

int LiveComponentCount() {
    std::lock_guard<std::mutex> lock(gSocketLayerLock);
    return gLiveComponentCount;
}

// The first live reference creates the shared stack and later ones reuse it. stack_ stays valid
// for as long as this reference lives.
SocketLayerReference::SocketLayerReference() {
    std::lock_guard<std::mutex> lock(gSocketLayerLock);
    if (gLiveComponentCount == 0) {
        gSocketLayer = std::make_unique<TIdStack>();
    }
    ++gLiveComponentCount;
    stack_ = gSocketLayer.get();
}

SocketLayerReference::~SocketLayerReference() {
    std::lock_guard<std::mutex> lock(gSocketLayerLock);
    // The last reference to go destroys the stack, so SocketLayer() returns null until a new
    // reference is made.
    if (--gLiveComponentCount == 0) {
        gSocketLayer.reset();
    }
}

}  // namespace velomaris
