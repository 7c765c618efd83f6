// The publishing pipeline on its own: a real HTTP server (PHP) serves the page, a fake target
// receives the uploads, and no window exists.
#include "publish/PagePublisher.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "tests/app/WorkflowHttpServer.h"
#include "tests/publish/FakeUploadTarget.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextCount.h"

namespace velomaris {
namespace {

constexpr char kFirstRun[] = "first run";

class PagePublisherTest : public ::testing::Test {
protected:
    PagePublisherTest() {
        http.SetPage("page.php", "<html>one</html>");
        publisher.SetSource({http.Url("page.php"), "index", dir.Path(), dir.File("newweb.html")});
    }

    std::string Log() const { return FileExists(dir.File("test.log")) ? dir.Read("test.log") : ""; }
    std::string PageFile() const { return dir.Read("index.html"); }

    TempDir dir;
    VirtualClock clock;
    ScopedLogFile log{dir.File("test.log"), &clock};
    WorkflowHttpServer http;
    TIdHTTP client;
    FakeUploadTarget target;
    TPagePublisher publisher{client, target, clock};
};

TEST_F(PagePublisherTest, StoresTheRawBodyAndUploadsThatVersion) {
    http.SetPage("page.php", "<html>\nraw\n</html>");
    publisher.LogIn();
    publisher.FetchAndStore();
    EXPECT_EQ(PageFile(), "<html>\nraw\n</html>");
    EXPECT_TRUE(publisher.UploadPending());

    publisher.Upload();
    EXPECT_EQ(target.files["index.html"], "<html>\nraw\n</html>");
    EXPECT_FALSE(publisher.UploadPending());
    EXPECT_EQ(CountOccurrences(Log(), "uploaded 18 bytes to site/index.html"), 1u) << Log();
    EXPECT_EQ(CountOccurrences(Log(), "FAKE login: tester at fake"), 1u) << Log();
}

TEST_F(PagePublisherTest, AFailedFetchLeavesThePageFileAndUploadsNothing) {
    dir.Write("index.html", "old page");
    http.FailNext("page.php", 1);
    EXPECT_THROW(publisher.FetchAndStore(), EIdHTTPProtocolException);
    EXPECT_EQ(PageFile(), "old page");
    EXPECT_FALSE(publisher.UploadPending());
    EXPECT_EQ(target.uploads, 0);
    EXPECT_NE(Log().find("failed: EIdProtocolReplyError: 500"), std::string::npos) << Log();
}

TEST_F(PagePublisherTest, ComparisonOutcomes) {
    struct Row {
        const char* what;
        const char* stored;  // nullptr: no page file yet
        const char* served;
        bool pendingBefore;  // an earlier upload of the stored version failed
        TPagePublisher::TComparison outcome;
        bool firstRun;
        const char* pageFileAfter;
    };
    using C = TPagePublisher::TComparison;
    const Row rows[] = {
        {"first run", nullptr, "<p>a</p>", false, C::Changed, true, "<p>a</p>"},
        {"first run, page equal to the first-run text", nullptr, kFirstRun, false, C::Unchanged,
         true, nullptr},
        {"same text", "<p>a</p>\r\n", "<p>a</p>\r\n", false, C::Unchanged, false, "<p>a</p>\r\n"},
        {"only the line breaks differ", "a\r\nb\r\n", "a\nb\n", false, C::Unchanged, false,
         "a\r\nb\r\n"},
        {"changed, stored with CR LF", "a\r\n", "a\nb\n", false, C::Changed, false, "a\r\nb\r\n"},
        {"same text, never uploaded", "a\r\n", "a\r\n", true, C::NotUploadedYet, false, "a\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir files;
        FakeUploadTarget freshTarget;
        TPagePublisher fresh{client, freshTarget, clock};
        fresh.SetSource({http.Url("page.php"), "index", files.Path(), files.File("newweb.html")});
        if (row.pendingBefore) {
            // A version stored and never uploaded: the upload fails for good.
            http.SetPage("page.php", row.stored);
            fresh.FetchAndStore();
            freshTarget.uploadFailures.push_back(Refused550());
            EXPECT_THROW(fresh.Upload(), EIdProtocolReplyError);
        } else if (row.stored != nullptr) {
            files.Write("index.html", row.stored);
        }
        http.SetPage("page.php", row.served);
        const TPagePublisher::TCompared compared = fresh.FetchAndCompare(kFirstRun);
        EXPECT_EQ(compared.outcome, row.outcome);
        EXPECT_EQ(compared.firstRun, row.firstRun);
        // The fetch file always holds the raw body of the latest fetch.
        EXPECT_EQ(files.Read("newweb.html"), row.served);
        if (row.pageFileAfter == nullptr) {
            EXPECT_FALSE(FileExists(files.File("index.html")));
        } else {
            EXPECT_EQ(files.Read("index.html"), row.pageFileAfter);
        }
        if (compared.outcome != C::Unchanged) {
            fresh.Upload();
            EXPECT_EQ(freshTarget.files["index.html"], files.Read("index.html"));
        }
    }
}

TEST_F(PagePublisherTest, LoggingInAgain) {
    struct Row {
        const char* what;
        bool loggedIn;
        std::string deadReason;
        std::vector<std::function<void()>> uploadFailures;
        std::vector<std::function<void()>> loginFailures;  // of the new logins
        bool uploaded;
        int logins;  // after the first
        int uploads;
    };
    const Row rows[] = {
        {"a live session uploads at once", true, "", {}, {}, true, 0, 1},
        {"a dead session is replaced first", true, "the session is closed", {}, {}, true, 1, 1},
        {"a connection failure gets one new login and one more attempt",
         true,
         "",
         {ConnectionReset()},
         {},
         true,
         1,
         2},
        {"a second connection failure fails the upload",
         true,
         "",
         {ConnectionReset(), ConnectionReset()},
         {},
         false,
         1,
         2},
        {"a refusal is not retried", true, "", {Refused550()}, {}, false, 0, 1},
        {"a failed new login fails the upload",
         true,
         "",
         {ConnectionReset()},
         {ConnectionReset()},
         false,
         1,
         1},
        {"without a login that worked nothing logs in by itself",
         false,
         "the session is closed",
         {ConnectionReset()},
         {},
         false,
         0,
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeUploadTarget fake;
        TPagePublisher fresh{client, fake, clock};
        fresh.SetSource(publisher.Source());
        if (row.loggedIn) {
            fresh.LogIn();
        }
        fresh.FetchAndStore();
        fake.deadReason = row.deadReason;
        fake.uploadFailures.assign(row.uploadFailures.begin(), row.uploadFailures.end());
        fake.loginFailures.assign(row.loginFailures.begin(), row.loginFailures.end());
        const int loginsBefore = fake.logins;
        if (row.uploaded) {
            EXPECT_NO_THROW(fresh.Upload());
            EXPECT_EQ(fake.files["index.html"], "<html>one</html>");
        } else {
            EXPECT_ANY_THROW(fresh.Upload());
            EXPECT_TRUE(fresh.UploadPending());
        }
        EXPECT_EQ(fake.logins - loginsBefore, row.logins);
        EXPECT_EQ(fake.uploads, row.uploads);
    }
    EXPECT_NE(Log().find("FAKE: logging in again (the session is closed)"), std::string::npos);
    EXPECT_NE(Log().find("FAKE: logging in again (the connection failed during the upload)"),
              std::string::npos);
    EXPECT_NE(Log().find("FAKE login again failed: EIdSocketError"), std::string::npos);
}

TEST_F(PagePublisherTest, AFailedLoginIsLoggedAndLeavesNoSession) {
    target.loginFailures.push_back(Refused550());
    EXPECT_THROW(publisher.LogIn(), EIdProtocolReplyError);
    EXPECT_FALSE(publisher.LoggedIn());
    EXPECT_NE(Log().find("FAKE login failed: EIdProtocolReplyError: 550"), std::string::npos);
    publisher.LogIn();
    EXPECT_TRUE(publisher.LoggedIn());
}

TEST_F(PagePublisherTest, APageNameThatIsNoPlainFileNameIsNeverUsed) {
    for (const char* name : {"../index", "", "a/b", ".."}) {
        SCOPED_TRACE(name);
        publisher.SetSource({http.Url("page.php"), name, dir.Path(), dir.File("newweb.html")});
        EXPECT_FALSE(publisher.PageNamePublishable());
        EXPECT_THROW(publisher.RemoteName(), Exception);
        EXPECT_ANY_THROW(publisher.FetchAndStore());
    }
    EXPECT_EQ(http.Requests("page.php"), 0);
    EXPECT_NE(Log().find("page name refused"), std::string::npos);
}

}  // namespace
}  // namespace velomaris
