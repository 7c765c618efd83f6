// Authentication challenges through the HTTP client against a scripted server: a declined
// challenge raises the protocol error and leaves its authenticator attached for later requests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "http/IdAuthentication.h"
#include "http/IdHTTP.h"
#include "tests/http/HttpClientTestSupport.h"
#include "tests/support/ScriptedPeer.h"

namespace velomaris {
namespace {

using namespace httptest;

std::string Challenge(int code, const std::string& header) {
    const std::string reason = code == 401 ? "Unauthorized" : "Proxy Authentication Required";
    return "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\n" + header +
           "\r\nContent-Length: 6\r\n\r\ndenied";
}

// Fetches url and returns the protocol error it must raise; nothing reaches the stream.
EIdHTTPProtocolException FetchExpectingProtocolError(TIdHTTP& http, const std::string& url) {
    TMemoryStream stream;
    EIdHTTPProtocolException error = ExpectProtocolError([&] { http.GetToStream(url, stream); });
    EXPECT_EQ(stream.Size(), 0);
    return error;
}

// A server challenge (401) and a proxy challenge (407) go the same way, each on its own side:
// the refusal is raised, a basic challenge attaches an unconfigured authenticator to that
// side, and the next request carries its empty credentials.
struct ChallengeRow {
    const char* what;
    bool proxy;
    std::string challengeHeader;
    const char* answerHeader;  // what the next request carries; "" for nothing
};

std::shared_ptr<TIdAuthentication> AttachedOnTheSide(TIdHTTP& http, bool proxy) {
    return proxy ? http.ProxyParams.ProxyAuthenticator : http.Request().Authenticator;
}

TEST(AuthClient, BasicChallengeFailsAndEveryLaterRequestCarriesAnEmptyBasicAuthorization) {
    const ChallengeRow rows[] = {
        {"server, Basic", false, "WWW-Authenticate: Basic realm=\"x\"",
         "Authorization: Basic Og==\r\n"},
        {"server, basic in lower case", false, "WWW-Authenticate: basic realm=\"x\"",
         "Authorization: Basic Og==\r\n"},
        {"server, Basic after an unregistered scheme", false,
         "WWW-Authenticate: Digest realm=\"d\", nonce=\"n\"\r\nWWW-Authenticate: Basic "
         "realm=\"x\"",
         "Authorization: Basic Og==\r\n"},
        {"proxy, Basic", true, "Proxy-Authenticate: Basic realm=\"proxy\"",
         "Proxy-Authorization: Basic Og==\r\n"},
    };
    for (const ChallengeRow& row : rows) {
        SCOPED_TRACE(row.what);
        const int code = row.proxy ? 407 : 401;
        ScriptedPeer peer;
        ScriptedPeer otherHost;
        peer.Accept()
            .ExpectBytes(RequestHead(peer, "/"))
            .Send(Challenge(code, row.challengeHeader))
            .ExpectBytes(RequestHead(peer, "/", row.answerHeader))
            .Send(Ok())
            .ExpectEof();
        peer.Start();
        if (!row.proxy) {
            // Another port is another server: the authenticator goes along all the same.
            otherHost.Accept()
                .ExpectBytes(RequestHead(otherHost, "/", row.answerHeader))
                .Send(Ok())
                .ExpectEof();
            otherHost.Start();
        }
        TIdHTTP http;
        if (row.proxy) {
            http.ProxyParams.ProxyUsername = "user";
            http.ProxyParams.ProxyPassword = "secret";
        }
        const EIdHTTPProtocolException error = FetchExpectingProtocolError(http, Url(peer));
        EXPECT_EQ(error.ReplyCode(), code);
        EXPECT_EQ(error.Message(), row.proxy ? "HTTP/1.1 407 Proxy Authentication Required"
                                             : "HTTP/1.1 401 Unauthorized");
        EXPECT_EQ(error.ErrorBody(), "denied");
        const std::shared_ptr<TIdAuthentication> attached = AttachedOnTheSide(http, row.proxy);
        ASSERT_TRUE(attached);
        if (row.proxy) {
            // The proxy password is dropped by the challenge; the new authenticator is
            // unconfigured, and the server side gets none.
            EXPECT_EQ(http.ProxyParams.ProxyPassword, "");
            EXPECT_FALSE(http.Request().Authenticator);
        } else {
            EXPECT_EQ(attached->ClassName(), "TIdBasicAuthentication");
        }
        EXPECT_EQ(Get(http, Url(peer)), "ok");
        if (!row.proxy) {
            EXPECT_EQ(Get(http, Url(otherHost)), "ok");
        }
        http.CloseConnection();
        EXPECT_TRUE(peer.Finish());
        if (!row.proxy) {
            EXPECT_TRUE(otherHost.Finish());
        }
    }
}

TEST(AuthClient, UnregisteredSchemeAttachesNothing) {
    const ChallengeRow rows[] = {
        {"server, Digest", false, "WWW-Authenticate: Digest realm=\"d\", nonce=\"n\"", ""},
        {"proxy, Negotiate", true, "Proxy-Authenticate: Negotiate", ""},
    };
    for (const ChallengeRow& row : rows) {
        SCOPED_TRACE(row.what);
        const int code = row.proxy ? 407 : 401;
        ScriptedPeer peer;
        peer.Accept()
            .ExpectBytes(RequestHead(peer, "/"))
            .Send(Challenge(code, row.challengeHeader))
            .ExpectBytes(RequestHead(peer, "/", row.answerHeader))
            .Send(Ok())
            .ExpectEof();
        peer.Start();
        TIdHTTP http;
        EXPECT_EQ(FetchExpectingProtocolError(http, Url(peer)).ReplyCode(), code);
        EXPECT_FALSE(AttachedOnTheSide(http, row.proxy));
        EXPECT_EQ(Get(http, Url(peer)), "ok");
        http.CloseConnection();
        EXPECT_TRUE(peer.Finish());
    }
}

TEST(AuthClient, AuthenticatorSurvivesTheServerClosingTheConnection) {
    // The disconnect clean-up drops only an authenticator that has done all its steps; the
    // basic one never advances, so it stays.
    ScriptedPeer peer;
    peer.Accept()
        .ExpectBytes(RequestHead(peer, "/"))
        .Send(Challenge(401, "WWW-Authenticate: Basic realm=\"x\"\r\nConnection: close"))
        .Close()
        .Accept()
        .ExpectBytes(RequestHead(peer, "/", "Authorization: Basic Og==\r\n"))
        .Send(Ok())
        .ExpectEof();
    peer.Start();
    TIdHTTP http;
    EXPECT_EQ(FetchExpectingProtocolError(http, Url(peer)).ReplyCode(), 401);
    EXPECT_FALSE(http.IsConnected());
    EXPECT_TRUE(http.Request().Authenticator);
    EXPECT_EQ(Get(http, Url(peer)), "ok");
    http.CloseConnection();
    EXPECT_TRUE(peer.Finish());
}

TEST(AuthClient, ChallengeIsNotConsultedOnceTheRetriesAreUsedUp) {
    ScriptedPeer peer;
    peer.Accept()
        .ExpectBytes(RequestHead(peer, "/"))
        .Send(Challenge(401, "WWW-Authenticate: Basic realm=\"x\""))
        .ExpectBytes(RequestHead(peer, "/"))
        .Send(Ok())
        .ExpectEof();
    peer.Start();
    TIdHTTP http;
    http.AuthRetries = 0;
    EXPECT_EQ(FetchExpectingProtocolError(http, Url(peer)).ReplyCode(), 401);
    EXPECT_FALSE(http.Request().Authenticator);
    EXPECT_EQ(Get(http, Url(peer)), "ok");
    http.CloseConnection();
    EXPECT_TRUE(peer.Finish());
}

TEST(AuthClient, CredentialsInTheUrlAreNeverSent) {
    ScriptedPeer peer;
    peer.Accept().ExpectBytes(RequestHead(peer, "/")).Send(Ok()).ExpectEof();
    peer.Start();
    TIdHTTP http;
    EXPECT_EQ(Get(http, "http://anna:secret@127.0.0.1:" + std::to_string(peer.Port()) + "/"), "ok");
    http.CloseConnection();
    EXPECT_TRUE(peer.Finish());
}

TEST(AuthClient, BasicAuthenticationFlagSendsTheRequestCredentials) {
    ScriptedPeer peer;
    peer.Accept()
        .ExpectBytes(RequestHead(peer, "/", "Authorization: Basic YW5uYTpzZWNyZXQ=\r\n"))
        .Send(Ok())
        .ExpectEof();
    peer.Start();
    TIdHTTP http;
    http.Request().BasicAuthentication = true;
    http.Request().Username = "anna";
    http.Request().Password = "secret";
    EXPECT_EQ(Get(http, Url(peer)), "ok");
    http.CloseConnection();
    EXPECT_TRUE(peer.Finish());
}

TEST(AuthClient, AuthorizationHandlerThatSuppliesCredentialsGetsTheRequestRetried) {
    ScriptedPeer peer;
    peer.Accept()
        .ExpectBytes(RequestHead(peer, "/"))
        .Send(Challenge(401, "WWW-Authenticate: Basic realm=\"x\""))
        .ExpectBytes(RequestHead(peer, "/", "Authorization: Basic YW5uYTpzZWNyZXQ=\r\n"))
        .Send(Ok())
        .ExpectEof();
    peer.Start();
    TIdHTTP http;
    int asked = 0;
    http.OnAuthorization = [&](TIdAuthentication& auth, bool& handled) {
        ++asked;
        auth.SetUsername("anna");
        auth.SetPassword("secret");
        handled = true;
    };
    EXPECT_EQ(Get(http, Url(peer)), "ok");
    EXPECT_EQ(asked, 1);
    http.CloseConnection();
    EXPECT_TRUE(peer.Finish());
}

}  // namespace
}  // namespace velomaris
