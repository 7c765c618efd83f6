// Authentication challenges through the HTTP client against a scripted server: a declined
// challenge raises the protocol error and leaves its authenticator attached for later requests.
#include <gtest/gtest.h>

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

TEST(AuthClient, BasicChallengeFailsAndEveryLaterRequestCarriesAnEmptyBasicAuthorization) {
    for (const char* header :
         {"WWW-Authenticate: Basic realm=\"x\"", "WWW-Authenticate: basic realm=\"x\"",
          "WWW-Authenticate: Digest realm=\"d\", nonce=\"n\"\r\nWWW-Authenticate: Basic "
          "realm=\"x\""}) {
        SCOPED_TRACE(header);
        ScriptedPeer peer;
        ScriptedPeer otherHost;
        peer.Accept()
            .ExpectBytes(RequestHead(peer, "/"))
            .Send(Challenge(401, header))
            .ExpectBytes(RequestHead(peer, "/", "Authorization: Basic Og==\r\n"))
            .Send(Ok())
            .ExpectEof();
        // Another port is another server: the authenticator goes along all the same.
        otherHost.Accept()
            .ExpectBytes(RequestHead(otherHost, "/", "Authorization: Basic Og==\r\n"))
            .Send(Ok())
            .ExpectEof();
        peer.Start();
        otherHost.Start();
        TIdHTTP http;
        const EIdHTTPProtocolException error = FetchExpectingProtocolError(http, Url(peer));
        EXPECT_EQ(error.ReplyCode(), 401);
        EXPECT_EQ(error.Message(), "HTTP/1.1 401 Unauthorized");
        EXPECT_EQ(error.ErrorBody(), "denied");
        ASSERT_TRUE(http.Request().Authenticator);
        EXPECT_EQ(http.Request().Authenticator->ClassName(), "TIdBasicAuthentication");
        EXPECT_EQ(Get(http, Url(peer)), "ok");
        EXPECT_EQ(Get(http, Url(otherHost)), "ok");
        http.CloseConnection();
        EXPECT_TRUE(peer.Finish());
        EXPECT_TRUE(otherHost.Finish());
    }
}

TEST(AuthClient, UnregisteredSchemeAttachesNothing) {
    ScriptedPeer peer;
    peer.Accept()
        .ExpectBytes(RequestHead(peer, "/"))
        .Send(Challenge(401, "WWW-Authenticate: Digest realm=\"d\", nonce=\"n\""))
        .ExpectBytes(RequestHead(peer, "/"))
        .Send(Ok())
        .ExpectEof();
    peer.Start();
    TIdHTTP http;
    EXPECT_EQ(FetchExpectingProtocolError(http, Url(peer)).ReplyCode(), 401);
    EXPECT_FALSE(http.Request().Authenticator);
    EXPECT_EQ(Get(http, Url(peer)), "ok");
    http.CloseConnection();
    EXPECT_TRUE(peer.Finish());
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

TEST(AuthClient, ProxyChallengeIsHandledTheSameWayForTheProxySide) {
    ScriptedPeer peer;
    peer.Accept()
        .ExpectBytes(RequestHead(peer, "/"))
        .Send(Challenge(407, "Proxy-Authenticate: Basic realm=\"proxy\""))
        .ExpectBytes(RequestHead(peer, "/", "Proxy-Authorization: Basic Og==\r\n"))
        .Send(Ok())
        .ExpectEof();
    peer.Start();
    TIdHTTP http;
    http.ProxyParams.ProxyUsername = "user";
    http.ProxyParams.ProxyPassword = "secret";
    const EIdHTTPProtocolException error = FetchExpectingProtocolError(http, Url(peer));
    EXPECT_EQ(error.ReplyCode(), 407);
    EXPECT_EQ(error.Message(), "HTTP/1.1 407 Proxy Authentication Required");
    // The proxy password is dropped by the challenge; the new authenticator is unconfigured.
    EXPECT_EQ(http.ProxyParams.ProxyPassword, "");
    ASSERT_TRUE(http.ProxyParams.ProxyAuthenticator);
    EXPECT_FALSE(http.Request().Authenticator);
    EXPECT_EQ(Get(http, Url(peer)), "ok");
    http.CloseConnection();
    EXPECT_TRUE(peer.Finish());
}

TEST(AuthClient, ProxyChallengeWithAnUnregisteredSchemeAttachesNothing) {
    ScriptedPeer peer;
    peer.Accept()
        .ExpectBytes(RequestHead(peer, "/"))
        .Send(Challenge(407, "Proxy-Authenticate: Negotiate"))
        .ExpectBytes(RequestHead(peer, "/"))
        .Send(Ok())
        .ExpectEof();
    peer.Start();
    TIdHTTP http;
    EXPECT_EQ(FetchExpectingProtocolError(http, Url(peer)).ReplyCode(), 407);
    EXPECT_FALSE(http.ProxyParams.ProxyAuthenticator);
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
