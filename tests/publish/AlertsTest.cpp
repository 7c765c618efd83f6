// The alerts against a webhook receiver of the test's own and a real command: when they are
// sent (failure after N, quiet while failures go on, one recovery, uploads), what they carry,
// and that a receiver that is not there or never answers costs a run nothing.
#include "publish/Alerts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Exception.h"
#include "platform/Log.h"
#include "tests/support/HangingResolver.h"
#include "tests/support/LoopbackSocket.h"
#include "tests/support/TempDir.h"
#include "tests/support/WebhookReceiver.h"

namespace velomaris {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TPublishEvent Event(TPublishEventKind kind, const std::string& cause = "") {
    TPublishEvent event;
    event.kind = kind;
    event.mode = "differential";
    event.ok = kind != TPublishEventKind::RunFailed;
    event.cause = cause;
    return event;
}

TAlertSettings WebhookSettings(const WebhookReceiver& receiver, std::int64_t after) {
    TAlertSettings settings;
    settings.url = receiver.Url();
    settings.after = after;
    return settings;
}

std::vector<json> Received(const WebhookReceiver& receiver) {
    std::vector<json> out;
    for (const std::string& body : receiver.Bodies()) {
        out.push_back(json::parse(body));
    }
    return out;
}

// Captures the log's lines while it lives.
class LogCapture {
public:
    LogCapture() { ProgramLog().EchoTo(&lines_); }
    ~LogCapture() { ProgramLog().EchoTo(nullptr); }
    std::string Text() const { return lines_.str(); }

private:
    std::ostringstream lines_;
};

TEST(AlertsTest, FailureAfterNThenQuietThenOneRecovery) {
    struct Row {
        std::int64_t after;
        std::string runs;                   // F failed, S succeeded
        std::vector<std::string> expected;  // event:failures
    };
    const Row rows[] = {
        {1, "FFFSS", {"failure:1", "recovery:3"}},
        {3, "FFSFFFFFS", {"failure:3", "recovery:5"}},
        {3, "FFS", {}},
        {2, "FFSFFS", {"failure:2", "recovery:2", "failure:2", "recovery:2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.runs + " after " + std::to_string(row.after));
        WebhookReceiver receiver;
        VirtualClock clock;
        {
            TAlerts alerts(clock, 0);
            alerts.Configure(WebhookSettings(receiver, row.after), "http://site.test/index.php",
                             "/srv/velomaris/setfile.ini");
            for (char run : row.runs) {
                alerts.OnPublishEvent(Event(
                    run == 'F' ? TPublishEventKind::RunFailed : TPublishEventKind::RunSucceeded,
                    "site check: http://site.test/index.php did not open"));
                alerts.Flush();
            }
        }
        std::vector<std::string> got;
        for (const json& alert : Received(receiver)) {
            got.push_back(alert["event"].get<std::string>() + ":" +
                          std::to_string(alert["failures"].get<std::int64_t>()));
        }
        EXPECT_EQ(got, row.expected);
    }
}

TEST(AlertsTest, AFailureAlertCarriesSiteSettingsModeTimeAndCauseButNoPassword) {
    WebhookReceiver receiver;
    VirtualClock clock;
    clock.SetLocalTime({2026, 12, 13, 8, 5, 2, 0});
    ProgramLog().SetSecret("s3cretpw");
    TAlerts alerts(clock, 0);
    alerts.Configure(WebhookSettings(receiver, 1), "http://anna:s3cretpw@site.test/index.php",
                     "/srv/velomaris/setfile.ini");
    TPublishEvent failed =
        Event(TPublishEventKind::RunFailed, "FTP login failed: 530 no such user s3cretpw");
    failed.utcMs = clock.UtcNowMs();
    alerts.OnPublishEvent(failed);
    alerts.Flush();
    ProgramLog().SetSecret("");
    ASSERT_EQ(receiver.Bodies().size(), 1u);
    EXPECT_EQ(receiver.Bodies()[0].find("s3cretpw"), std::string::npos);
    EXPECT_NE(receiver.Heads()[0].find("Content-Type: application/json"), std::string::npos);
    const json alert = json::parse(receiver.Bodies()[0]);
    EXPECT_EQ(alert["event"], "failure");
    EXPECT_EQ(alert["site"], "http://site.test/index.php");
    EXPECT_EQ(alert["settings"], "/srv/velomaris/setfile.ini");
    EXPECT_EQ(alert["mode"], "differential");
    EXPECT_EQ(alert["time"], "2026-12-13T08:05:02+08:00");
    EXPECT_EQ(alert["utc_ms"], failed.utcMs);
    EXPECT_EQ(alert["failures"], 1);
    EXPECT_EQ(alert["cause"], "FTP login failed: 530 no such user ***");
    EXPECT_FALSE(alert.contains("bytes"));
}

TEST(AlertsTest, UploadsAreSentOnlyWhenAskedAndCarrySizeDigestAndPlace) {
    for (bool uploads : {false, true}) {
        SCOPED_TRACE(uploads);
        WebhookReceiver receiver;
        VirtualClock clock;
        TAlerts alerts(clock, 0);
        TAlertSettings settings = WebhookSettings(receiver, 1);
        settings.uploads = uploads;
        alerts.Configure(settings, "http://site.test/index.php", "setfile.ini");
        TPublishEvent uploaded = Event(TPublishEventKind::Uploaded);
        uploaded.mode = "timed";
        uploaded.bytes = 48213;
        uploaded.sha256 = std::string(64, 'a');
        uploaded.where = "ftp://127.0.0.1/www/index.html";
        alerts.OnPublishEvent(uploaded);
        alerts.OnPublishEvent(Event(TPublishEventKind::RunSucceeded));
        alerts.Flush();
        const std::vector<json> got = Received(receiver);
        if (!uploads) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0]["event"], "upload");
        EXPECT_EQ(got[0]["mode"], "timed");
        EXPECT_EQ(got[0]["bytes"], 48213);
        EXPECT_EQ(got[0]["sha256"], std::string(64, 'a'));
        EXPECT_EQ(got[0]["where"], "ftp://127.0.0.1/www/index.html");
        EXPECT_EQ(got[0]["failures"], 0);
        EXPECT_FALSE(got[0].contains("cause"));
    }
}

// Failures counted before a restart (the state file's count) are not announced again, and
// the recovery that follows them is.
TEST(AlertsTest, TheCountOfTheStateFileCarriesTheAlertOverARestart) {
    WebhookReceiver receiver;
    VirtualClock clock;
    TAlerts alerts(clock, 4);
    alerts.Configure(WebhookSettings(receiver, 3), "http://site.test/", "setfile.ini");
    alerts.OnPublishEvent(Event(TPublishEventKind::RunFailed, "again"));
    alerts.OnPublishEvent(Event(TPublishEventKind::RunSucceeded));
    alerts.Flush();
    const std::vector<json> got = Received(receiver);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["event"], "recovery");
    EXPECT_EQ(got[0]["failures"], 5);
}

TEST(AlertsTest, NothingSetSendsNothing) {
    VirtualClock clock;
    LogCapture log;
    TAlerts alerts(clock, 0);
    alerts.Configure(TAlertSettings{}, "http://site.test/", "setfile.ini");
    alerts.OnPublishEvent(Event(TPublishEventKind::RunFailed, "x"));
    alerts.OnPublishEvent(Event(TPublishEventKind::RunSucceeded));
    alerts.Flush();
    EXPECT_EQ(log.Text(), "");
}

// The run hands the alert over and goes on at once; the delivery ends within its bound, is
// logged, and is not tried again.
TEST(AlertsTest, AnUnreachableOrHangingWebhookCostsTheRunNothingAndIsDropped) {
    WebhookReceiver hanging(true);
    std::string closedUrl;
    {
        LoopbackSocket unused;  // bound, never listening: the connection is refused
        closedUrl = "http://127.0.0.1:" + std::to_string(unused.Port()) + "/hook";
    }
    struct Row {
        const char* what;
        std::string url;
        const char* logged;
    };
    // A name server that does not answer holds the lookup, which the bound ends too.
    const HangingResolver silentNameServer;
    const Row rows[] = {
        {"refused", closedUrl, "failure alert not sent to notifyurl, dropped"},
        {"hanging", hanging.Url(), "failure alert not sent to notifyurl, dropped"},
        {"name not answered", "http://hooks.example.com/hook",
         "failure alert not sent to notifyurl, dropped"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VirtualClock clock;
        LogCapture log;
        TAlerts alerts(clock, 0);
        alerts.SetBoundMs(400);
        TAlertSettings settings;
        settings.url = row.url;
        alerts.Configure(settings, "http://site.test/", "setfile.ini");
        const auto start = std::chrono::steady_clock::now();
        alerts.OnPublishEvent(Event(TPublishEventKind::RunFailed, "down"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms) << "the run waited";
        alerts.Flush();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << "the bound did not hold";
        EXPECT_NE(log.Text().find(row.logged), std::string::npos) << log.Text();
        EXPECT_EQ(log.Text().find(row.logged), log.Text().rfind(row.logged)) << "tried again";
    }
    EXPECT_EQ(hanging.Bodies().size(), 1u);
}

TEST(AlertsTest, TheCommandRunsWithoutAShellWithTheEventInItsEnvironment) {
    TempDir dir;
    VirtualClock clock;
    LogCapture log;
    TAlerts alerts(clock, 0);
    TAlertSettings settings;
    // The words are split here; the shell is the test's own choice of command.
    settings.command =
        "/bin/sh -c 'printf \"%s|%s|%s|%s|%s\" \"$VELOMARIS_EVENT\" "
        "\"$VELOMARIS_FAILURES\" \"$VELOMARIS_MODE\" \"$VELOMARIS_CAUSE\" "
        "\"$1\" > \"$0\"' " +
        dir.File("out") + " \"two words; $HOME\"";
    alerts.Configure(settings, "http://site.test/", "setfile.ini");
    alerts.OnPublishEvent(Event(TPublishEventKind::RunFailed, "site check failed"));
    alerts.Flush();
    EXPECT_EQ(dir.Read("out"), "failure|1|differential|site check failed|two words; $HOME");
    EXPECT_NE(log.Text().find("failure alert: notifycmd exit status 0"), std::string::npos)
        << log.Text();
}

TEST(AlertsTest, ACommandThatHangsIsKilledAtItsBound) {
    VirtualClock clock;
    LogCapture log;
    TAlerts alerts(clock, 0);
    alerts.SetBoundMs(300);
    TAlertSettings settings;
    settings.command = "sleep 30";
    alerts.Configure(settings, "http://site.test/", "setfile.ini");
    const auto start = std::chrono::steady_clock::now();
    alerts.OnPublishEvent(Event(TPublishEventKind::RunFailed, "down"));
    alerts.Flush();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_NE(log.Text().find("notifycmd killed after 0.3 s"), std::string::npos) << log.Text();
}

TEST(AlertsTest, ACommandThatCannotStartIsLoggedAndDropped) {
    VirtualClock clock;
    LogCapture log;
    TAlerts alerts(clock, 0);
    TAlertSettings settings;
    settings.command = "/nonexistent/notify 'unclosed";
    alerts.Configure(settings, "http://site.test/", "setfile.ini");
    alerts.OnPublishEvent(Event(TPublishEventKind::RunFailed, "down"));
    settings.command = "/nonexistent/notify";
    alerts.Configure(settings, "http://site.test/", "setfile.ini");
    alerts.OnPublishEvent(Event(TPublishEventKind::RunSucceeded));
    alerts.Flush();
    EXPECT_NE(log.Text().find("failure alert not given to notifycmd, dropped: Exception: "
                              "notifycmd: a ' is not closed"),
              std::string::npos)
        << log.Text();
    EXPECT_NE(log.Text().find("recovery alert not given to notifycmd, dropped: Exception: "
                              "notifycmd: cannot run /nonexistent/notify: No such file"),
              std::string::npos)
        << log.Text();
}

TEST(AlertsTest, CommandLinesSplitAsAShellWouldWithoutExpanding) {
    struct Row {
        const char* line;
        std::vector<std::string> words;
    };
    const Row rows[] = {
        {"notify", {"notify"}},
        {"  a   b\tc ", {"a", "b", "c"}},
        {"a 'b c' d", {"a", "b c", "d"}},
        {R"(a "b \"c\" \$HOME \n" d)", {"a", R"(b "c" $HOME \n)", "d"}},
        {R"(a\ b c\'d)", {"a b", "c'd"}},
        {"a'b'\"c\"d", {"abcd"}},
        {"a '' b", {"a", "", "b"}},
        {"$HOME `id` ;|&", {"$HOME", "`id`", ";|&"}},
        {"", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(SplitCommandLine(row.line), row.words);
    }
    for (const char* bad : {"a 'b", "a \"b", "a \\"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(SplitCommandLine(bad), Exception);
    }
}

TEST(AlertsTest, AddressesLoseTheirCredentials) {
    const std::pair<const char*, const char*> rows[] = {
        {"http://site.test/a@b", "http://site.test/a@b"},
        {"http://u:p@site.test/x", "http://site.test/x"},
        {"https://u@site.test:8443", "https://site.test:8443"},
        {"site.test/index.php", "site.test/index.php"},
    };
    for (const auto& [address, expected] : rows) {
        EXPECT_EQ(WithoutCredentials(address), expected);
    }
}

}  // namespace
}  // namespace velomaris
