// The cookie store: storing, replacing, expiring, the "Cookie" value and its bounds.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "http/IdCookieManager.h"
#include "platform/Exception.h"
#include "tests/http/CookieTestSupport.h"

namespace velomaris {
namespace {

using cookietest::ManualClock;
using cookietest::ScopedTimeZone;

class CookieStore : public ::testing::Test {
protected:
    // The POSIX zone string "CST-8" puts local time eight hours ahead of UTC, which is why every
    // expiry text the store computes in these tests ends in +0800.
    ScopedTimeZone zone_{"CST-8"};
    ManualClock clock_;
    // The store reads time only through the manual clock, so expiry is decided by AdvanceSeconds
    // calls and never by how long the test takes.
    TIdCookieManager store_{clock_.Clock()};

    bool Store(const std::string& text, const std::string& host = "site") {
        // Every fixture store parses the text as an RFC 2109 cookie set by host "site" unless told
        // otherwise; the result is false when the cookie is refused.
        return store_.StoreCookie(text, host, TIdCookieClass::ccRFC2109);
    }
    std::string CookieFor(const std::string& host, const std::string& path) {
        // The false third argument leaves secure cookies out of the value, as the comparison with
        // the true call in the stored-but-never-sent test shows.
        return store_.BuildCookieValue(host, path, false);
    }
    std::string Date(double secondsFromNow) {
        // Now() counts in days, so seconds are divided by 86400: Date(3600) adds 3600 / 86400 ≈
        // 0.0417 days, one hour ahead, formatted as an internet date.
        return FormatInternetDate(clock_.Now() + secondsFromNow / 86400.0);
    }
};

TEST_F(CookieStore, LongerPathsFirstThenTheOrderOfStoring) {
    ASSERT_TRUE(Store("A=1; path=/"));
    ASSERT_TRUE(Store("B=2; path=/sub/"));
    // "/sub/" is longer than "/", so B is sent before A even though A was stored first.
    EXPECT_EQ(CookieFor("site", "/sub/x.php"), "B=2; A=1");
    EXPECT_EQ(CookieFor("site", "/x.php"), "A=1");
    // The path is a case-sensitive prefix.
    EXPECT_EQ(CookieFor("site", "/SUB/x.php"), "A=1");
    // An empty request path matches no cookie, not even one with path "/".
    EXPECT_EQ(CookieFor("site", ""), "");
}

TEST_F(CookieStore, SamePathSendsTheLaterStoredFirst) {
    Store("A=1; path=/");
    Store("B=2; path=/");
    // Equal paths fall back to storing order with the newest first, so B precedes A.
    EXPECT_EQ(CookieFor("site", "/"), "B=2; A=1");
    Store("C=3; path=/");
    Store("D=4; path=/sub/");
    // D's path "/sub/" is longer than "/", so it leads; the three "/" cookies follow newest first.
    EXPECT_EQ(CookieFor("site", "/sub/"), "D=4; C=3; B=2; A=1");
    // Paths compare ignoring case for the order (not for the match).
    Store("E=5; path=/S");
    Store("F=6; path=/sub");
    // "/Sub" begins with "/S" but not with "/sub", so E is sent and F and D are not.
    EXPECT_EQ(CookieFor("site", "/Sub"), "E=5; C=3; B=2; A=1");
    // For "/sub/" the case-sensitive match drops E; D with five characters precedes F with four,
    // then the "/" cookies.
    EXPECT_EQ(CookieFor("site", "/sub/"), "D=4; F=6; C=3; B=2; A=1");
}

TEST_F(CookieStore, DomainsGoInTheOrderTheyFirstAppeared) {
    ASSERT_TRUE(Store("X=1; path=/; domain=.example.test", "shop.example.test"));
    ASSERT_TRUE(Store("Y=2; path=/", "shop.example.test"));
    ASSERT_TRUE(Store("Z=3; path=/; domain=.example.test", "shop.example.test"));
    // Y has no domain attribute, so it is filed under the full host name, giving two domain
    // entries; X and Z share ".example.test".
    ASSERT_EQ(store_.Cookies().DomainCount(), 2);
    EXPECT_EQ(store_.Cookies().DomainAt(0), ".example.test");
    // The entry for the host was created second, after X made ".example.test", so it sits at index
    // 1.
    EXPECT_EQ(store_.Cookies().DomainAt(1), "shop.example.test");
    // Each domain's cookies from the last to the first, domain after domain.
    EXPECT_EQ(CookieFor("shop.example.test", "/"), "Z=3; X=1; Y=2");
    // A sibling host matches only the dotted parent domain, so Y, which is bound to
    // "shop.example.test", is not sent.
    EXPECT_EQ(CookieFor("other.example.test", "/"), "Z=3; X=1");
}

TEST_F(CookieStore, CookiesThatAreStoredButNeverSent) {
    EXPECT_TRUE(Store("NOPATH=abc"));
    EXPECT_TRUE(Store("EMPTY=; path=/"));
    EXPECT_TRUE(Store("SEC=abc; path=/; secure"));
    // All three are kept: storing does not check whether a cookie could ever be sent.
    EXPECT_EQ(store_.Cookies().Count(), 3);
    // NOPATH has an empty path, EMPTY an empty value and SEC the secure flag, so none goes into a
    // plain request.
    EXPECT_EQ(CookieFor("site", "/"), "");
    EXPECT_EQ(store_.BuildCookieValue("site", "/", true), "SEC=abc");
}

TEST_F(CookieStore, PastExpiryIsPurgedBeforeTheNextRequest) {
    EXPECT_TRUE(Store("SID=abc; path=/; expires=Thu, 01 Dec 1994 16:00:00 GMT"));
    EXPECT_TRUE(Store("KEEP=1; path=/"));
    // The long-past cookie still counts here because storing does not purge; only building a value
    // does.
    EXPECT_EQ(store_.Cookies().Count(), 2);
    EXPECT_EQ(CookieFor("site", "/"), "KEEP=1");
    // Building the value purged the expired cookie, leaving one cookie in the one domain list.
    EXPECT_EQ(store_.Cookies().Count(), 1);
    EXPECT_EQ(store_.Cookies().CookiesAt(0).Count(), 1);
}

TEST_F(CookieStore, UnreadableExpiryCountsAsLongPast) {
    Store("BAD=1; path=/; expires=someday");
    EXPECT_EQ(CookieFor("site", "/"), "");
    EXPECT_EQ(store_.Cookies().Count(), 0);
    // The purge empties the domain's list but keeps the domain entry itself.
    ASSERT_EQ(store_.Cookies().DomainCount(), 1);
    EXPECT_EQ(store_.Cookies().CookiesAt(0).Count(), 0);
}

TEST_F(CookieStore, ExpiryByMaxAgeOrDateFollowsTheClock) {
    struct Row {
        const char* what;
        std::string attribute;
        const char* expiresText;  // the expiry the store computes; nullptr: not looked at
        double stillSentAfter;    // seconds on, the cookie is still sent
        double goneAfterMore;     // this many seconds later it is not
    };
    const Row rows[] = {
        {"max-age", "max-age=60", "Mon, 8 Dec 2025 20:06:09 +0800", 59.5, 1},
        {"expires date", "expires=" + Date(3600), nullptr, 3599, 2},
    };
    // Each row gets its own clock and store, so one row's advances cannot expire the other's
    // cookie.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The date row was formatted from the fixture clock, so its 3599-second bound holds only
        // if this fresh clock starts at the same instant.
        ManualClock clock;
        TIdCookieManager store(clock.Clock());
        store.StoreCookie("SID=abc; path=/; " + row.attribute, "site", TIdCookieClass::ccRFC2109);
        ASSERT_EQ(store.Cookies().Count(), 1);
        if (row.expiresText != nullptr) {
            EXPECT_EQ(store.Cookies()[0].ExpiresText(), row.expiresText);
        }
        // Max-age=60: still sent 59.5 s on, gone after one more second (60.5 s); for the date row,
        // still sent at 3599 s and gone at 3601 s.
        clock.AdvanceSeconds(row.stillSentAfter);
        EXPECT_EQ(store.BuildCookieValue("site", "/", false), "SID=abc");
        clock.AdvanceSeconds(row.goneAfterMore);
        EXPECT_EQ(store.BuildCookieValue("site", "/", false), "");
        // The expired cookie is also removed from the store, not just left out of the value.
        EXPECT_EQ(store.Cookies().Count(), 0);
    }
}

TEST_F(CookieStore, ReplacementTakesTheValueAndDropsTheExpiry) {
    Store("SID=abc; path=/");
    Store("SID=xyz; path=/; expires=" + Date(3600));
    ASSERT_EQ(store_.Cookies().Count(), 1);
    // Replacing by name keeps a single entry that carries the new value.
    const TIdNetscapeCookie& stored = store_.Cookies()[0];
    EXPECT_EQ(stored.Value, "xyz");
    // The rebuilt text of an RFC 2109 cookie carries no expiry, so none is kept.
    EXPECT_EQ(stored.ExpiresText(), "");
    EXPECT_EQ(stored.CookieText(), "SID=xyz; path=/; domain=site");
    EXPECT_EQ(stored.Flavor, TIdNetscapeCookie::kRFC2109Flavor);
    // Two hours on is past the hour the dropped expiry would have allowed, yet the cookie is still
    // sent because it now has no expiry.
    clock_.AdvanceSeconds(7200);
    EXPECT_EQ(CookieFor("site", "/"), "SID=xyz");
}

TEST_F(CookieStore, ReplacementWithMaxAgeKeepsTheComputedExpiry) {
    Store("SID=abc; path=/");
    Store("SID=xyz; path=/; max-age=60");
    ASSERT_EQ(store_.Cookies().Count(), 1);
    // With max-age the cookie takes the plain flavour, whose rebuilt text carries the computed
    // date, so the expiry survives the replacement: now plus 60 s.
    EXPECT_EQ(store_.Cookies()[0].ExpiresText(), "Mon, 8 Dec 2025 20:06:09 +0800");
    EXPECT_EQ(store_.Cookies()[0].Flavor, TIdNetscapeCookie::kNetscapeFlavor);
    // 61 s is one second past the computed expiry, so the next value is empty.
    clock_.AdvanceSeconds(61);
    EXPECT_EQ(CookieFor("site", "/"), "");
}

TEST_F(CookieStore, NamesCompareIgnoringCaseAndKeepTheirPlace) {
    Store("A=0; path=/");
    Store("SID=1; path=/");
    Store("Z=9; path=/");
    Store("sid=2; path=/");
    ASSERT_EQ(store_.Cookies().Count(), 3);
    // The lower-case name matched "SID" and replaced it in place at index 1 instead of adding a
    // fourth cookie.
    const TIdNetscapeCookie& replaced = store_.Cookies()[1];
    // The replacement takes the spelling of the new name.
    EXPECT_EQ(replaced.CookieName, "sid");
    EXPECT_EQ(replaced.Value, "2");
    EXPECT_EQ(replaced.CookieText(), "sid=2; path=/; domain=site");
    // Because the replaced cookie keeps its place, it is still sent between Z and A in
    // newest-first order.
    EXPECT_EQ(CookieFor("site", "/"), "Z=9; sid=2; A=0");
    // Replacing with an empty value keeps the name (the cookie is then not sent).
    Store("SID=; path=/");
    EXPECT_EQ(store_.Cookies()[1].CookieName, "SID");
    EXPECT_EQ(CookieFor("site", "/"), "Z=9; A=0");
}

TEST_F(CookieStore, HostsMaySetOnlyTheirOwnCookies) {
    EXPECT_TRUE(Store("A=1; path=/; domain=site", "site"));
    // A plain domain without a leading dot must equal the host exactly, so a subdomain may not set
    // it.
    EXPECT_FALSE(Store("B=1; path=/; domain=site", "shop.site"));
    EXPECT_TRUE(Store("C=1; path=/; domain=.example-domain", "shop.example-domain"));
    // A dotted domain is accepted only when it is the host's own parent, one label up; a host two
    // labels below is refused.
    EXPECT_FALSE(Store("D=1; path=/; domain=.example-domain", "a.shop.example-domain"));
    EXPECT_FALSE(Store("E=1; path=/; domain=example-domain", "shop.example-domain"));
    EXPECT_TRUE(Store("F=1; path=/", "127.0.0.1"));
    // An IP address may set cookies for itself only; a trailing part of it is no domain.
    EXPECT_FALSE(Store("G=1; path=/; domain=.0.0.1", "127.0.0.1"));
    // Only A, C and F were accepted.
    EXPECT_EQ(store_.Cookies().Count(), 3);
    EXPECT_EQ(CookieFor("127.0.0.1", "/"), "F=1");
    EXPECT_EQ(CookieFor("shop.example-domain", "/"), "C=1");
}

TEST(CookieDomainMatch, HostIsTheDomainOrBelowItAtALabelBoundary) {
    struct Case {
        const char* host;
        const char* domain;
        bool matches;
    };
    const Case cases[] = {
        {"example.test", "example.test", true},
        {"www.example.test", "example.test", true},
        {"www.example.test", ".example.test", true},
        {"example.test", ".example.test", true},
        {"EXAMPLE.Test", "example.TEST", true},
        // A bare substring was a leak: "ample.test" must not reach "example.test".
        {"example.test", "ample.test", false},
        {"xexample.test", "example.test", false},
        {"example.test.evil", "example.test", false},
        {"example.test", "www.example.test", false},
        {"10.0.0.1", "10.0.0.1", true},
        {"10.0.0.1", "0.0.1", false},
        {"10.0.0.1", ".0.0.1", false},
        {"::1", "::1", true},
        {"::ffff:10.0.0.1", "::ffff:10.0.0.1", true},
        {"::ffff:10.0.0.1", "0.0.1", false},
        {"::ffff:10.0.0.1", ".0.1", false},
        {"site", "", false},
        {"site.", ".", false},
    };
    // The streamed host and domain identify which row failed.
    for (const Case& c : cases) {
        EXPECT_EQ(CookieDomainMatches(c.host, c.domain), c.matches)
            << "host " << c.host << " domain " << c.domain;
    }
}

TEST_F(CookieStore, CookieOfOneSiteNeverReachesASiteWhoseNameMerelyContainsIt) {
    // Without a domain attribute the cookie is filed under the host "ample.test".
    ASSERT_TRUE(Store("SID=leak; path=/", "ample.test"));
    // "example.test" ends in "ample.test" but not after a dot, so nothing is sent.
    EXPECT_EQ(CookieFor("example.test", "/"), "");
    EXPECT_EQ(CookieFor("ample.test", "/"), "SID=leak");
    // Matching ignores case and accepts any host below the domain at a label boundary.
    EXPECT_EQ(CookieFor("WWW.Ample.Test", "/"), "SID=leak");
}

TEST_F(CookieStore, ResponseStoresSetCookieThenSetCookie2InHeaderOrder) {
    TIdHeaderList headers;
    headers.Add("set-cookie2: V2=1; path=/; Port=\"80\"");
    headers.Add("Set-Cookie: A=1; path=/");
    headers.Add("Content-Type: text/html");
    headers.Add("SET-COOKIE: B=2;");
    headers.Add(" path=/");  // a continuation line belongs to the value
    // Set-Cookie headers are stored before Set-Cookie2 ones whatever their order in the list;
    // header names compare ignoring case and Content-Type is skipped.
    store_.StoreResponseCookies(headers, "site");
    ASSERT_EQ(store_.Cookies().Count(), 3);
    EXPECT_EQ(store_.Cookies()[0].CookieName, "A");
    EXPECT_EQ(store_.Cookies()[1].CookieName, "B");
    // B's path comes from the continuation line, which is joined to the preceding Set-Cookie
    // value.
    EXPECT_EQ(store_.Cookies()[1].Path, "/");
    EXPECT_EQ(store_.Cookies()[2].CookieName, "V2");
    // The Set-Cookie2 value becomes an RFC 2965 cookie, whose quoted Port list is read into
    // PortList.
    const auto* rfc2965 = dynamic_cast<const TIdCookieRFC2965*>(&store_.Cookies()[2]);
    ASSERT_NE(rfc2965, nullptr);
    EXPECT_EQ(rfc2965->PortList, std::vector<std::int32_t>{80});
    EXPECT_EQ(dynamic_cast<const TIdCookieRFC2965*>(&store_.Cookies()[0]), nullptr);
    // V2 was stored last, so it is sent first among the equal "/" paths.
    EXPECT_EQ(CookieFor("site", "/"), "V2=1; B=2; A=1");
}

TEST_F(CookieStore, BadPortListFailsAndKeepsWhatWasStoredBefore) {
    TIdHeaderList headers;
    headers.Add("Set-Cookie: A=1; path=/");
    headers.Add("Set-Cookie2: BAD=1; path=/; Port=\"80,x\"");
    headers.Add("Set-Cookie2: LATER=1; path=/");
    try {
        // The bad Port list throws out of StoreResponseCookies, so LATER, which follows it, is
        // never stored.
        store_.StoreResponseCookies(headers, "site");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x' is not a valid integer value");
    }
    // A was stored before the failure and stays; BAD and LATER are absent.
    ASSERT_EQ(store_.Cookies().Count(), 1);
    EXPECT_EQ(CookieFor("site", "/"), "A=1");
}

TEST_F(CookieStore, OneResponseStoresAtMostFiftyCookies) {
    TIdHeaderList headers;
    for (int i = 0; i < 60; ++i) {
        headers.Add("Set-Cookie: C" + std::to_string(i) + "=v; path=/");
    }
    headers.Add("Set-Cookie2: LAST=v; path=/");
    store_.StoreResponseCookies(headers, "site");
    // Only the first 50 Set-Cookie values are stored; the remaining ten and LAST are dropped.
    ASSERT_EQ(store_.Cookies().Count(), 50);
    EXPECT_EQ(store_.Cookies()[0].CookieName, "C0");
    EXPECT_EQ(store_.Cookies()[49].CookieName, "C49");

    // The bound counts Set-cookie2 values too.
    TIdCookieManager other(clock_.Clock());
    TIdHeaderList mixed;
    for (int i = 0; i < 49; ++i) {
        mixed.Add("Set-Cookie: M" + std::to_string(i) + "=v; path=/");
    }
    mixed.Add("Set-Cookie2: N0=v; path=/");
    mixed.Add("Set-Cookie2: N1=v; path=/");
    other.StoreResponseCookies(mixed, "site");
    ASSERT_EQ(other.Cookies().Count(), 50);
    // 49 Set-Cookie values plus N0 reach the bound of 50, so N1 is dropped.
    EXPECT_EQ(other.Cookies()[49].CookieName, "N0");
}

TEST_F(CookieStore, ADomainKeepsItsNewestFiftyCookies) {
    for (int response = 0; response < 3; ++response) {
        TIdHeaderList headers;
        for (int i = 0; i < 50; ++i) {
            headers.Add("Set-Cookie: R" + std::to_string(response) + "_" + std::to_string(i) +
                        "=v; path=/");
        }
        store_.StoreResponseCookies(headers, "site");
    }
    // Each response stores 50, and the domain evicts its oldest, so after three responses only the
    // 50 from the last remain.
    ASSERT_EQ(store_.Cookies().Count(), 50);
    ASSERT_EQ(store_.Cookies().CookiesAt(0).Count(), 50);
    EXPECT_EQ(store_.Cookies()[0].CookieName, "R2_0");
    EXPECT_EQ(store_.Cookies()[49].CookieName, "R2_49");
    // Replacing a known name evicts nothing.
    Store("R2_0=new; path=/");
    EXPECT_EQ(store_.Cookies().Count(), 50);
    EXPECT_EQ(store_.Cookies()[0].Value, "new");
}

TEST_F(CookieStore, NameOrValueWithAControlByteIsIgnored) {
    // Sent back, such a byte would break the "Cookie" header of every later request.
    EXPECT_FALSE(Store(std::string("NUL=a\0b; path=/", 15)));
    EXPECT_FALSE(Store("CR=a\rb; path=/"));
    EXPECT_FALSE(Store("DEL=a\x7F; path=/"));
    EXPECT_FALSE(Store("N\x01=v; path=/"));
    // A tab and bytes above 0x7F are accepted; only other bytes below 0x20 and 0x7F are refused.
    EXPECT_TRUE(Store("TAB=a\tb; path=/"));
    EXPECT_TRUE(Store("GBK=\xD6\xD0; path=/"));
    EXPECT_EQ(CookieFor("site", "/"), "GBK=\xD6\xD0; TAB=a\tb");
}

TEST_F(CookieStore, NewCookieHandlerMayVeto) {
    std::vector<std::string> offered;
    // The handler sees each cookie that passed the host check; returning false refuses it and
    // Store then returns false.
    store_.OnNewCookie = [&](const TIdNetscapeCookie& cookie) {
        offered.push_back(cookie.CookieName);
        return cookie.CookieName != "TRACK";
    };
    EXPECT_TRUE(Store("SID=1; path=/"));
    EXPECT_FALSE(Store("TRACK=1; path=/"));
    // The domain check fails first, so the handler is never offered X.
    EXPECT_FALSE(Store("X=1; path=/; domain=elsewhere"));  // refused before the handler
    EXPECT_EQ(offered, (std::vector<std::string>{"SID", "TRACK"}));
    EXPECT_EQ(CookieFor("site", "/"), "SID=1");
}

TEST_F(CookieStore, WriterOfTheStoreMayBuildTheValueWithoutDeadlock) {
    // Building the value purges under the write lock and then reads; a thread that already
    // holds the write lock (a store shared between clients, say) must get through.
    Store("A=1; path=/");
    Store("OLD=1; path=/; expires=Thu, 01 Dec 1994 16:00:00 GMT");
    // This thread now holds the store's write lock for the rest of the test.
    WriteLockGuard hold(store_.Cookies().Lock());
    // The purge of OLD and the read both succeed while the lock is held, so the lock is taken
    // again by its owner instead of blocking.
    EXPECT_EQ(CookieFor("site", "/"), "A=1");
    EXPECT_EQ(store_.Cookies().Count(), 1);
}

TEST_F(CookieStore, ConcurrentStoringAndBuildingStayConsistent) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        // Each thread stores one name 200 times, so replacement leaves one cookie per thread
        // whatever the interleaving.
        threads.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i) {
                store_.StoreCookie("T" + std::to_string(t) + "=" + std::to_string(i) + "; path=/",
                                   "site", TIdCookieClass::ccRFC2109);
                store_.BuildCookieValue("site", "/", false);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_EQ(store_.Cookies().Count(), 3);
    const std::string value = CookieFor("site", "/");
    // The order of T0 to T2 depends on which thread stored first, so only the presence of each
    // final value is checked.
    for (const char* pair : {"T0=199", "T1=199", "T2=199"}) {
        EXPECT_NE(value.find(pair), std::string::npos) << value;
    }
    // The length check rules out any duplicate or leftover pair beside the three expected ones.
    EXPECT_EQ(value.size(), std::string("T0=199; T1=199; T2=199").size()) << value;
}

TEST(CookieClientStore, MadeOnTheFirstResponseOnlyWhenAllowed) {
    TIdHeaderList response;
    response.Add("Set-Cookie: SID=abc; path=/");

    TIdClientCookieStore refused;
    // With cookies not allowed and no store assigned, nothing is created and no value is built.
    refused.StoreResponseCookies(false, response, "site");
    EXPECT_EQ(refused.Manager(), nullptr);
    EXPECT_EQ(refused.CookieValueFor("site", "/"), "");

    TIdClientCookieStore allowed;
    EXPECT_EQ(allowed.CookieValueFor("site", "/"), "");
    // Even a response without cookies makes the store.
    allowed.StoreResponseCookies(true, TIdHeaderList(), "site");
    ASSERT_NE(allowed.Manager(), nullptr);
    EXPECT_TRUE(allowed.OwnsManager());
    TIdCookieManager* own = allowed.Manager();
    allowed.StoreResponseCookies(true, response, "site");
    // Later responses reuse the same store instead of making a new one.
    EXPECT_EQ(allowed.Manager(), own);
    EXPECT_EQ(allowed.CookieValueFor("site", "/"), "SID=abc");
    EXPECT_EQ(allowed.CookieValueFor("other", "/"), "");
}

TEST(CookieClientStore, AssignedStoreIsUsedRegardlessAndReplacesTheOwnOne) {
    TIdHeaderList response;
    response.Add("Set-Cookie: SID=abc; path=/");

    TIdClientCookieStore client;
    client.StoreResponseCookies(true, response, "site");
    ASSERT_TRUE(client.OwnsManager());

    TIdCookieManager shared;
    // Assigning a store discards the owned one together with its cookies, and the assigned store
    // stays owned by the caller.
    client.Assign(&shared);
    EXPECT_EQ(client.Manager(), &shared);
    EXPECT_FALSE(client.OwnsManager());
    // The own store is gone with its cookies; the assigned one is used even when cookies are
    // not allowed.
    EXPECT_EQ(client.CookieValueFor("site", "/"), "");
    // An assigned store takes cookies even when the flag says they are not allowed.
    client.StoreResponseCookies(false, response, "site");
    EXPECT_EQ(shared.Cookies().Count(), 1);
    EXPECT_EQ(client.CookieValueFor("site", "/"), "SID=abc");

    // Without a store again, the next allowed response makes a new own one.
    client.Assign(nullptr);
    EXPECT_EQ(client.CookieValueFor("site", "/"), "");
    client.StoreResponseCookies(true, TIdHeaderList(), "site");
    EXPECT_TRUE(client.OwnsManager());
    EXPECT_NE(client.Manager(), &shared);
    // The shared store is untouched by the new owned one and keeps its cookie.
    EXPECT_EQ(shared.Cookies().Count(), 1);
}

}  // namespace
}  // namespace velomaris
