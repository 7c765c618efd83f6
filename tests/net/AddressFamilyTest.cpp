// IPv6 literals and names with several addresses: the order they are tried in, moving on after
// a refusal, and what the log says about each attempt.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/IdIOHandlerSocket.h"
#include "net/IdStack.h"
#include "net/IdWait.h"
#include "platform/Log.h"
#include "platform/WaitPulse.h"
#include "tests/support/ConditionWait.h"
#include "tests/support/HangingResolver.h"
#include "tests/support/LoopbackSocket.h"
#include "tests/support/TempDir.h"

namespace velomaris {
namespace {

// Puts a resolver of the test's own in place of the system's while it lives.
class ScopedResolver {
public:
    // Every name gets the same fixed answer. The lambda holds its own copy of the list, so the
    // hook outlives the constructor's argument.
    explicit ScopedResolver(std::vector<std::string> answer) {
        SetHostResolverForTesting([answer](const std::string&) { return answer; });
    }
    // Clearing the hook when the object is destroyed keeps the fixed answer from reaching later
    // tests.
    ~ScopedResolver() { SetHostResolverForTesting(nullptr); }
    // Copying is deleted, so exactly one object clears the hook.
    ScopedResolver(const ScopedResolver&) = delete;
    ScopedResolver& operator=(const ScopedResolver&) = delete;
};

// A listening socket on [::1] at the given port (0: one the system chooses).
class Ipv6Listener {
public:
    // With port 0 the kernel picks the port, and getsockname reads the chosen one back into
    // address.
    explicit Ipv6Listener(int port) {
        fd_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = htons(static_cast<std::uint16_t>(port));
        // length is both an input and an output: bind reads it, and getsockname writes it back.
        socklen_t length = sizeof address;
        // The first failing step ends the chain. The descriptor is closed before the throw, so no
        // half-made listener is left open.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (fd_ >= 0) {
                ::close(fd_);
            }
            throw std::runtime_error("no listening socket on [::1]");
        }
        // The port comes back in network byte order.
        port_ = ntohs(address.sin6_port);
    }
    ~Ipv6Listener() { ::close(fd_); }
    Ipv6Listener(const Ipv6Listener&) = delete;
    Ipv6Listener& operator=(const Ipv6Listener&) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Only a bare literal counts as IPv6, including one with a zone suffix such as "%lo". A bracketed
// literal does not count, but it loses its brackets when stripped. "[host]" keeps its brackets
// because its content is not IPv6. "1::2::3" has two "::" and is refused.
TEST(AddressFamilyTest, RecognisesIPv6LiteralsWithAndWithoutBrackets) {
    struct Row {
        const char* text;
        bool ipv6;
        const char* stripped;
        const char* bracketed;
    };
    const Row rows[] = {
        {"::1", true, "::1", "[::1]"},
        {"2001:db8::1", true, "2001:db8::1", "[2001:db8::1]"},
        {"::ffff:127.0.0.1", true, "::ffff:127.0.0.1", "[::ffff:127.0.0.1]"},
        {"fe80::1%lo", true, "fe80::1%lo", "[fe80::1%lo]"},
        {"[::1]", false, "::1", "[::1]"},
        {"127.0.0.1", false, "127.0.0.1", "127.0.0.1"},
        {"example.net", false, "example.net", "example.net"},
        {"host:21", false, "host:21", "host:21"},
        {"[host]", false, "[host]", "[host]"},
        {"1::2::3", false, "1::2::3", "1::2::3"},
        {"", false, "", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsIPv6Address(row.text), row.ipv6) << row.text;
        EXPECT_EQ(StripAddressBrackets(row.text), row.stripped) << row.text;
        EXPECT_EQ(BracketIPv6(StripAddressBrackets(row.text)), row.bracketed) << row.text;
    }
}

TEST(AddressFamilyTest, ResolvesIPv4AddressesFirstThenIPv6InTheResolversOrder) {
    struct Row {
        std::vector<std::string> answer;
        std::vector<std::string> tried;
    };
    const Row rows[] = {
        {{"::1", "127.0.0.1"}, {"127.0.0.1", "::1"}},
        {{"2001:db8::2", "192.0.2.7", "2001:db8::1", "192.0.2.5"},
         {"192.0.2.7", "192.0.2.5", "2001:db8::2", "2001:db8::1"}},
        {{"::1"}, {"::1"}},
        {{"127.0.0.1", "127.0.0.1", "::1", "::1"}, {"127.0.0.1", "::1"}},
    };
    SocketLayerReference layer;
    for (const Row& row : rows) {
        const ScopedResolver resolver(row.answer);
        EXPECT_EQ(layer.Stack().ResolveHost("dual.test"), row.tried);
        EXPECT_EQ(layer.Stack().LookupHost("dual.test"), row.tried.front());
    }
    // Literals and localhost are never looked up; a name without addresses does not exist.
    const ScopedResolver resolver({});
    for (const char* literal : {"::1", "[::1]", "2001:db8::1", "127.0.0.1"}) {
        EXPECT_EQ(layer.Stack().ResolveHost(literal),
                  std::vector<std::string>{StripAddressBrackets(literal)})
            << literal;
    }
    EXPECT_EQ(layer.Stack().ResolveHost("localhost"), std::vector<std::string>{"127.0.0.1"});
    try {
        layer.Stack().ResolveHost("dual.test");
        FAIL();
    } catch (const EIdSocketError& e) {
        EXPECT_EQ(e.ErrorCode(), kWsaHostNotFound);
    }
}

// A name server that never answers must not hold a fetch, a login or an alert past its bound,
// nor a program that is asked to end, nor a navigation that a new one replaces.
TEST(AddressFamilyTest, ALookupThatGetsNoAnswerEndsAtTheDeadlineATerminationOrAWakeUp) {
    using namespace std::chrono_literals;
    SocketLayerReference layer;
    // The eventfd passed to ResolveHost as its wake handle; writing an 8-byte count to it ends the
    // wait.
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(wake, 0);
    const std::uint64_t one = 1;
    struct Row {
        const char* what;
        // Ends the blocked lookup from another thread, once it is blocked; may do nothing.
        std::function<void()> end;
        const char* raised;  // the exception expected; nullptr: an empty answer (woken)
    };
    // In the first row the end does nothing, so the 400 ms deadline ends the lookup. The second
    // row raises a termination request. The third row wakes the lookup, which then returns an
    // empty list instead of throwing.
    const Row rows[] = {
        {"operation deadline", [] {}, "EIdOperationTimeout"},
        {"termination request", [] { RequestTermination(); }, "EIdTerminationRequested"},
        {"wake-up", [&] { ASSERT_EQ(::write(wake, &one, sizeof one), 8); }, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        HangingResolver resolver;
        int pulses = 0;
        // Counts the pulses the wait gives while it blocks; the final check requires at least one.
        const TWaitPulseScope pulse([&] { ++pulses; });
        // The ender acts only after the resolver reports a blocked lookup plus 150 ms, so every
        // row ends a wait that is already under way.
        std::thread ender([&] {
            testing::WaitFor([&] { return resolver.Blocked() > 0; }, 5s);
            std::this_thread::sleep_for(150ms);  // the wait is under way and has pulsed
            row.end();
        });
        const auto start = std::chrono::steady_clock::now();
        std::string raised = "nothing";
        try {
            // The deadline lives only inside the try block, so it bounds just this lookup.
            const TIdOperationDeadline deadline(400);
            EXPECT_TRUE(layer.Stack().ResolveHost("silent.test", wake).empty());
        } catch (const EIdOperationTimeout&) {
            raised = "EIdOperationTimeout";
        } catch (const EIdTerminationRequested&) {
            raised = "EIdTerminationRequested";
        }
        // The ender is joined first, so its termination request already exists when it is
        // withdrawn and cannot reach the next row.
        ender.join();
        WithdrawTerminationRequest();
        EXPECT_EQ(raised, row.raised != nullptr ? row.raised : "nothing");
        // Each row must end well before the ender's own 5-second wait could expire.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        EXPECT_GT(pulses, 0) << "the wait did not pulse";
        std::uint64_t drained = 0;
        // Only the wake-up row wrote to the eventfd. Reading the count back resets it for the next
        // use.
        if (row.raised == nullptr) {
            ASSERT_EQ(::read(wake, &drained, sizeof drained), 8);
        }
    }
    ::close(wake);
}

// statuses holds the texts from OnStatus, remote holds the connected address, and log holds the
// file's contents. error stays 0 on success.
struct Attempt {
    std::vector<std::string> statuses;
    std::string remote;
    std::string log;
    int error = 0;
};

// Connects to "dual.test" (answered by answer) at the port and records what happened.
Attempt ConnectThroughResolver(const std::vector<std::string>& answer, int port) {
    const ScopedResolver resolver(answer);
    const TempDir dir;
    Attempt attempt;
    {
        // The log scope closes with this block, before the file is read after it.
        const ScopedLogFile log(dir.File("velomaris.log"), nullptr);
        TIdIOHandlerSocket handler;
        handler.OnStatus = [&](TIdComponent*, TIdStatus, const std::string& text) {
            attempt.statuses.push_back(text);
        };
        handler.OpenEndpoint();
        try {
            handler.ConnectTo("dual.test", port, -1, "", 0);
            attempt.remote = handler.Endpoint()->RemoteAddress;
        } catch (const EIdSocketError& e) {
            attempt.error = e.ErrorCode();
        }
        handler.CloseEndpoint();
    }
    attempt.log = dir.Read("velomaris.log");
    return attempt;
}

TEST(AddressFamilyTest, ADualStackNameTriesIPv4FirstAndReachesAServerOnEitherFamily) {
    // Only on 127.0.0.1: the first address answers and IPv6 is never tried.
    LoopbackSocket v4;
    v4.Listen(4);
    Attempt only4 = ConnectThroughResolver({"::1", "127.0.0.1"}, v4.Port());
    EXPECT_EQ(only4.error, 0);
    EXPECT_EQ(only4.remote, "127.0.0.1");
    EXPECT_EQ(only4.statuses, (std::vector<std::string>{"Resolving hostname dual.test.",
                                                        "Connecting to 127.0.0.1."}));

    // Only on ::1 (the same port refuses on 127.0.0.1): IPv4 is tried first, then IPv6.
    LoopbackSocket refusing;
    const Ipv6Listener v6(refusing.Port());
    Attempt only6 = ConnectThroughResolver({"::1", "127.0.0.1"}, v6.Port());
    EXPECT_EQ(only6.error, 0);
    EXPECT_EQ(only6.remote, "::1");
    EXPECT_EQ(only6.statuses,
              (std::vector<std::string>{"Resolving hostname dual.test.", "Connecting to 127.0.0.1.",
                                        "Connecting to ::1."}));
    const std::string port = std::to_string(v6.Port());
    // The log numbers each attempt ("address 1 of 2") and writes an IPv6 address in brackets
    // before the port. The three positions must appear in order: attempt, refusal, next attempt.
    const std::size_t first =
        only6.log.find("Connecting to dual.test at 127.0.0.1:" + port + " (address 1 of 2)");
    const std::size_t refused =
        only6.log.find("dual.test at 127.0.0.1:" + port + " did not answer (Socket Error # 10061");
    const std::size_t second =
        only6.log.find("Connecting to dual.test at [::1]:" + port + " (address 2 of 2)");
    ASSERT_NE(first, std::string::npos) << only6.log;
    ASSERT_NE(refused, std::string::npos) << only6.log;
    ASSERT_NE(second, std::string::npos) << only6.log;
    EXPECT_LT(first, refused);
    EXPECT_LT(refused, second);
}

TEST(AddressFamilyTest, ARefusingFirstAddressMovesOnAndTheLastFailureIsRaised) {
    LoopbackSocket server;  // 127.0.0.1 only: 127.0.0.2 at the same port refuses
    server.Listen(4);
    Attempt next = ConnectThroughResolver({"127.0.0.2", "127.0.0.1"}, server.Port());
    EXPECT_EQ(next.error, 0);
    EXPECT_EQ(next.remote, "127.0.0.1");
    EXPECT_EQ(next.statuses,
              (std::vector<std::string>{"Resolving hostname dual.test.", "Connecting to 127.0.0.2.",
                                        "Connecting to 127.0.0.1."}));

    // With three refusing addresses there are four statuses: one for resolving and three for
    // connecting. The raised error comes from the last failure.
    LoopbackSocket unused;  // bound, never listening: every address refuses
    Attempt none = ConnectThroughResolver({"127.0.0.2", "127.0.0.1", "::1"}, unused.Port());
    EXPECT_EQ(none.error, kWsaeConnRefused);
    EXPECT_EQ(none.statuses.size(), 4u);
    EXPECT_NE(none.log.find("(address 3 of 3)"), std::string::npos) << none.log;
}

// The bare and the bracketed literal connect alike, and both the remote and the local address read
// back as ::1.
TEST(AddressFamilyTest, AnIPv6LiteralConnectsAsGivenAndReadsItsAddressesBack) {
    const Ipv6Listener v6(0);
    for (const char* host : {"::1", "[::1]"}) {
        TIdIOHandlerSocket handler;
        handler.OpenEndpoint();
        handler.ConnectTo(host, v6.Port(), -1, "", 0);
        EXPECT_EQ(handler.Endpoint()->IPVersion(), TIdIPVersion::Id_IPv6) << host;
        EXPECT_EQ(handler.Endpoint()->RemoteAddress, "::1") << host;
        EXPECT_EQ(handler.Endpoint()->RemotePort, v6.Port()) << host;
        EXPECT_EQ(handler.Endpoint()->IP, "::1") << host;
        handler.CloseEndpoint();
    }
}

}  // namespace
}  // namespace velomaris
