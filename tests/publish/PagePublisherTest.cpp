// The publishing pipeline on its own: a real HTTP server (PHP) serves the page, a fake target
// receives the uploads, and no window exists.
#include "publish/PagePublisher.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/LineBreaks.h"
#include "platform/Log.h"
#include "publish/PublishState.h"
#include "tests/app/WorkflowHttpServer.h"
#include "tests/publish/FakeUploadTarget.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextCount.h"

namespace velomaris {
namespace {

// The text FetchAndCompare gets as its first-run text: on a first run, a served page equal to it
// counts as Unchanged and no page file is written.
constexpr char kFirstRun[] = "first run";

// Members are built in declaration order, and the initializers rely on it: dir before the log file
// placed in it, clock before the log and the publisher that take it, client and target before the
// publisher constructed with them.
class PagePublisherTest : public ::testing::Test {
protected:
    // The default page is the 16-byte "<html>one</html>"; the source names the page "index", so
    // the stored page file is index.html in dir and each raw fetch goes to newweb.html.
    PagePublisherTest() {
        http.SetPage("page.php", "<html>one</html>");
        publisher.SetSource({http.Url("page.php"), "index", dir.Path(), dir.File("newweb.html")});
    }

    // Empty when nothing has been logged yet, so find and CountOccurrences can run before the log
    // file exists.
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

// The body is kept byte for byte, LF breaks included: "<html>" 6 + LF + "raw" 3 + LF + "</html>" 7
// gives the 18 bytes the upload logs.
TEST_F(PagePublisherTest, StoresTheRawBodyAndUploadsThatVersion) {
    http.SetPage("page.php", "<html>\nraw\n</html>");
    publisher.LogIn();
    publisher.FetchAndStore();
    EXPECT_EQ(PageFile(), "<html>\nraw\n</html>");
    // Pending from the store until an upload of that version succeeds.
    EXPECT_TRUE(publisher.UploadPending());

    publisher.Upload();
    EXPECT_EQ(target.files["index.html"], "<html>\nraw\n</html>");
    EXPECT_FALSE(publisher.UploadPending());
    EXPECT_EQ(CountOccurrences(Log(), "uploaded 18 bytes to site/index.html"), 1u) << Log();
    EXPECT_EQ(CountOccurrences(Log(), "FAKE login: tester at fake"), 1u) << Log();
}

// One failed answer from the HTTP server, logged as a 500 reply; the failed fetch must neither
// overwrite the page file nor mark anything for upload.
TEST_F(PagePublisherTest, AFailedFetchLeavesThePageFileAndUploadsNothing) {
    dir.Write("index.html", "old page");
    http.FailNext("page.php", 1);
    EXPECT_THROW(publisher.FetchAndStore(), EIdHTTPProtocolException);
    EXPECT_EQ(PageFile(), "old page");
    EXPECT_FALSE(publisher.UploadPending());
    EXPECT_EQ(target.uploads, 0);
    EXPECT_NE(Log().find("failed: EIdProtocolReplyError: 500"), std::string::npos) << Log();
}

// Each row starts from a fresh directory, target and publisher, so the outcome depends only on the
// stored file, the served text and whether an earlier upload failed.
TEST_F(PagePublisherTest, ComparisonOutcomes) {
    struct Row {
        const char* what;
        const char* stored;  // nullptr: no page file yet
        const char* served;
        bool pendingBefore;  // an earlier upload of the stored version failed
        TPagePublisher::TComparison outcome;
        bool firstRun;
        // A changed page is stored with CR LF breaks, so the served "a\nb\n" becomes "a\r\nb\r\n"
        // in the page file.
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
        // The stored version comes from a real fetch here, and one queued 550 refusal makes its
        // only upload fail, so the publisher still holds it as pending when the same text is
        // served again.
        if (row.pendingBefore) {
            // A version stored and never uploaded: the upload fails for good.
            http.SetPage("page.php", row.stored);
            fresh.FetchAndStore();
            freshTarget.uploadFailures.push_back(Refused550());
            EXPECT_THROW(fresh.Upload(), EIdProtocolReplyError);
        } else if (row.stored != nullptr) {
            // Written directly, so the publisher meets a page file it never fetched itself.
            files.Write("index.html", row.stored);
        }
        http.SetPage("page.php", row.served);
        const TPagePublisher::TCompared compared = fresh.FetchAndCompare(kFirstRun);
        EXPECT_EQ(compared.outcome, row.outcome);
        EXPECT_EQ(compared.firstRun, row.firstRun);
        // The fetch file always holds the raw body of the latest fetch.
        EXPECT_EQ(files.Read("newweb.html"), row.served);
        // A first run whose page equals the first-run text writes no page file.
        if (row.pageFileAfter == nullptr) {
            EXPECT_FALSE(FileExists(files.File("index.html")));
        } else {
            EXPECT_EQ(files.Read("index.html"), row.pageFileAfter);
        }
        // The upload sends the page file as stored, so in the CR LF row the target gets
        // "a\r\nb\r\n", not the served bytes; the queued refusal was used up earlier, so the
        // NotUploadedYet row's upload goes through.
        if (compared.outcome != C::Unchanged) {
            fresh.Upload();
            EXPECT_EQ(freshTarget.files["index.html"], files.Read("index.html"));
        }
    }
}

// A connection failure earns one new login and one repeat, a refusal earns none, and a publisher
// whose login never worked does not log in on its own.
TEST_F(PagePublisherTest, LoggingInAgain) {
    struct Row {
        const char* what;
        bool loggedIn;
        // Empty for a live session; otherwise the reason the fake gives for its session being
        // gone, which appears in the "logging in again" log line.
        std::string deadReason;
        // Failures the fake raises on its upload attempts, one per attempt; once they run out an
        // attempt succeeds, as the row with one reset and two attempts shows.
        std::vector<std::function<void()>> uploadFailures;
        std::vector<std::function<void()>> loginFailures;  // of the new logins
        bool uploaded;
        // Counted from just before Upload, so the LogIn before the fetch is left out; in "a failed
        // new login" the count is 1 login and 1 upload, since the failed login stops the second
        // attempt.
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
        // The fixture's source, so every row fetches the default "<html>one</html>".
        fresh.SetSource(publisher.Source());
        if (row.loggedIn) {
            fresh.LogIn();
        }
        fresh.FetchAndStore();
        // The failures are set after the fetch, so only the upload and the logins it starts meet
        // them.
        fake.deadReason = row.deadReason;
        fake.uploadFailures.assign(row.uploadFailures.begin(), row.uploadFailures.end());
        fake.loginFailures.assign(row.loginFailures.begin(), row.loginFailures.end());
        const int loginsBefore = fake.logins;
        if (row.uploaded) {
            EXPECT_NO_THROW(fresh.Upload());
            EXPECT_EQ(fake.files["index.html"], "<html>one</html>");
        } else {
            EXPECT_ANY_THROW(fresh.Upload());
            // A failed upload keeps the version pending for a later cycle.
            EXPECT_TRUE(fresh.UploadPending());
        }
        EXPECT_EQ(fake.logins - loginsBefore, row.logins);
        EXPECT_EQ(fake.uploads, row.uploads);
    }
    // These lines come from different rows: the dead session, the reset during the upload, and the
    // failed new login, whose ConnectionReset is logged as an EIdSocketError.
    EXPECT_NE(Log().find("FAKE: logging in again (the session is closed)"), std::string::npos);
    EXPECT_NE(Log().find("FAKE: logging in again (the connection failed during the upload)"),
              std::string::npos);
    EXPECT_NE(Log().find("FAKE login again failed: EIdSocketError"), std::string::npos);
}

// The one queued refusal fails only the first LogIn; LoggedIn stays false after it, and the second
// LogIn then works.
TEST_F(PagePublisherTest, AFailedLoginIsLoggedAndLeavesNoSession) {
    target.loginFailures.push_back(Refused550());
    EXPECT_THROW(publisher.LogIn(), EIdProtocolReplyError);
    EXPECT_FALSE(publisher.LoggedIn());
    EXPECT_NE(Log().find("FAKE login failed: EIdProtocolReplyError: 550"), std::string::npos);
    publisher.LogIn();
    EXPECT_TRUE(publisher.LoggedIn());
}

// A name with a path part, an empty name and ".." are each refused by all three checks, and the
// server must have seen no request for any of them.
TEST_F(PagePublisherTest, APageNameThatIsNoPlainFileNameIsNeverUsed) {
    for (const char* name : {"../index", "", "a/b", ".."}) {
        SCOPED_TRACE(name);
        publisher.SetSource({http.Url("page.php"), name, dir.Path(), dir.File("newweb.html")});
        EXPECT_FALSE(publisher.PageNamePublishable());
        EXPECT_THROW(publisher.RemoteName(), Exception);
        EXPECT_ANY_THROW(publisher.FetchAndStore());
    }
    // Zero over all four names: the name is checked before the page is requested.
    EXPECT_EQ(http.Requests("page.php"), 0);
    EXPECT_NE(Log().find("page name refused"), std::string::npos);
}

// Going by the messages, TPageGate is given as {webmark, webrefuse, webminsize}; "<html>ok</html>"
// is 15 bytes, so webminsize 15 passes and 100 refuses.
TEST_F(PagePublisherTest, TheGateRefusesPagesThatMustNotReplaceTheHomePage) {
    struct Row {
        const char* what;
        std::string served;
        TPageGate gate;
        const char* refusal;  // nullptr: published
    };
    // The blank row holds space, CR, LF, tab, two spaces and LF, the 7 blanks of its message; in
    // the block-edge row 65533 x's put the 7-byte mark at offsets 65533 to 65539, 3 bytes ending
    // the first 64 KiB block and 4 starting the next.
    const Row rows[] = {
        {"an empty page", "", {}, "the page is empty"},
        {"only blanks", " \r\n\t  \n", {}, "the page is empty (it holds only 7 blanks)"},
        {"a real page", "<html>ok</html>", {}, nullptr},
        {"below webminsize", "<html>ok</html>", {"", "", 100}, "fewer than webminsize 100"},
        {"at webminsize", "<html>ok</html>", {"", "", 15}, nullptr},
        {"without webmark", "<html>cut", {"</html>", "", 0}, "does not contain webmark"},
        {"with webmark", "<html></html>", {"</html>", "", 0}, nullptr},
        {"with webrefuse",
         "<b>Fatal error</b>: Uncaught Error",
         {"", "Fatal error", 0},
         "contains webrefuse"},
        // A mark split across the 64 KiB blocks the gate reads is still found.
        {"webmark across a block edge",
         std::string(65536 - 3, 'x') + "</html>",
         {"</html>", "", 0},
         nullptr},
    };
    // The fixture's publisher is reused across rows; each row first puts the old page back, so a
    // refusal can be checked against it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        dir.Write("index.html", "old page");
        http.SetPage("page.php", row.served);
        TPageSource source = publisher.Source();
        source.gate = row.gate;
        publisher.SetSource(source);
        if (row.refusal == nullptr) {
            publisher.FetchAndStore();
            EXPECT_EQ(PageFile(), row.served);
            // A page that passes is stored raw but never uploaded, which the check after the loop
            // relies on.
            continue;
        }
        try {
            publisher.FetchAndStore();
            ADD_FAILURE() << "published";
        } catch (const EIdPageRefused& e) {
            EXPECT_NE(e.Message().find(row.refusal), std::string::npos) << e.Message();
        }
        // Nothing replaced the old page, and the refusal is the failure the run reports.
        EXPECT_EQ(PageFile(), "old page");
        // LastFailure carries the refusal text, the same as the exception's message.
        EXPECT_NE(publisher.LastFailure().find(row.refusal), std::string::npos);
        // The differential fetch refuses it the same way, and its fetch file stays as it was.
        dir.Write("newweb.html", "previous fetch");
        EXPECT_THROW(publisher.FetchAndCompare(kFirstRun), EIdPageRefused);
        EXPECT_EQ(dir.Read("newweb.html"), "previous fetch");
    }
    // No row uploads, so the target sees no upload at all.
    EXPECT_EQ(target.uploads, 0);
}

// After a restart, the record of the last upload decides whether the page file still has to go:
// an upload that failed (the server holding half a page) is repaired by the first cycle.
TEST_F(PagePublisherTest, TheStateFileRepairsAFailedUploadAfterARestart) {
    // The state file outlives each TPublishStateFile below and stands for what survives a restart.
    const std::string stateFile = dir.File("velomaris.state");
    TPublishEvents events;
    {
        // Subscribed to events, the state file records each upload the publisher reports.
        TPublishStateFile state(stateFile);
        events.Subscribe(state);
        publisher.SetEvents(&events, "differential");
        publisher.LogIn();
        // There is no page file in dir yet, so this is a first run and the page counts as changed.
        ASSERT_EQ(publisher.FetchAndCompare(kFirstRun).outcome,
                  TPagePublisher::TComparison::Changed);
        publisher.Upload();
        // "<html>one</html>" is 16 bytes; the SHA-256 is kept as 64 hex digits, and the
        // destination names the fake's user, host and remote file.
        EXPECT_EQ(state.State().lastUploadBytes, 16);
        EXPECT_EQ(state.State().lastUploadSha256.size(), 64u);
        EXPECT_EQ(state.State().lastUploadWhere, "FAKE tester at fake, index.html");
        // The page changes, and its upload fails for good.
        http.SetPage("page.php", "<html>two</html>");
        ASSERT_EQ(publisher.FetchAndCompare(kFirstRun).outcome,
                  TPagePublisher::TComparison::Changed);
        target.uploadFailures.push_back(Refused550());
        // The record still describes "<html>one</html>" while the page file now holds
        // "<html>two</html>", which is what the restart below finds.
        EXPECT_THROW(publisher.Upload(), EIdProtocolReplyError);
        // state ends with this block while events lives on, so it is taken off first.
        events.Unsubscribe(state);
    }
    // A new process: nothing in memory, only the files.
    for (const bool uploadedSince : {false, true}) {
        SCOPED_TRACE(uploadedSince ? "the repair was uploaded" : "after the restart");
        TPublishStateFile state(stateFile);
        ASSERT_TRUE(state.Existed());
        FakeUploadTarget fake;
        TPagePublisher restarted{client, fake, clock};
        restarted.SetSource(publisher.Source());
        // The record read from the file takes the place of the memory a restarted process lacks.
        restarted.SetRecord(&state.State());
        restarted.SetEvents(&events, "differential");
        events.Subscribe(state);
        const auto outcome = restarted.FetchAndCompare(kFirstRun).outcome;
        if (!uploadedSince) {
            EXPECT_EQ(outcome, TPagePublisher::TComparison::NotUploadedYet);
            restarted.Upload();
            EXPECT_EQ(fake.files["index.html"], "<html>two</html>");
        } else {
            EXPECT_EQ(outcome, TPagePublisher::TComparison::Unchanged);
        }
        // Unsubscribed before this pass's state is destroyed, as above.
        events.Unsubscribe(state);
    }
    // A state file that names another destination does not count as published there.
    TPublishState moved = ReadPublishState(stateFile);
    moved.lastUploadWhere = "FAKE tester at elsewhere, index.html";
    WritePublishState(stateFile, moved);
    TPublishStateFile state(stateFile);
    TPagePublisher elsewhere{client, target, clock};
    elsewhere.SetSource(publisher.Source());
    elsewhere.SetRecord(&state.State());
    EXPECT_EQ(elsewhere.FetchAndCompare(kFirstRun).outcome,
              TPagePublisher::TComparison::NotUploadedYet);
}

TEST_F(PagePublisherTest, TheStateFileKeepsEveryEventAndSkipsWhatItDoesNotKnow) {
    const std::string path = dir.File("velomaris.state");
    // A missing file reads as the default state, and Existed reports that no file was there.
    EXPECT_EQ(ReadPublishState(path), TPublishState{});  // no file: nothing has run
    TPublishStateFile file(path);
    EXPECT_FALSE(file.Existed());
    // Every event carries the same time and mode "timed"; only the kind and the fields set
    // afterwards vary.
    auto event = [](TPublishEventKind kind) {
        TPublishEvent e;
        e.kind = kind;
        e.utcMs = 1000;
        e.mode = "timed";
        return e;
    };
    file.OnPublishEvent(event(TPublishEventKind::ModeChanged));
    TPublishEvent failed = event(TPublishEventKind::RunFailed);
    // A cause with CR LF is stored on one line: each break character becomes a space, leaving two
    // spaces after the colon.
    failed.cause = "fetch failed:\r\n500";
    file.OnPublishEvent(failed);
    // The same failure twice makes consecutiveFailures 2.
    file.OnPublishEvent(failed);
    TPublishEvent next = event(TPublishEventKind::Scheduled);
    next.nextRunUtcMs = 86400000;
    file.OnPublishEvent(next);
    TPublishState read = ReadPublishState(path);
    // What the file holds reads back equal to the state in memory after every event so far.
    EXPECT_EQ(read, file.State());
    EXPECT_EQ(read.mode, "timed");
    EXPECT_EQ(read.consecutiveFailures, 2);
    EXPECT_EQ(read.lastRun, "failed");
    EXPECT_EQ(read.lastFailureCause, "fetch failed:  500");  // one line
    EXPECT_EQ(read.nextRunUtcMs, 86400000);
    // A success resets the failure count to 0.
    file.OnPublishEvent(event(TPublishEventKind::RunSucceeded));
    EXPECT_EQ(ReadPublishState(path).consecutiveFailures, 0);
    // A later version's keys and comments are skipped.
    dir.Write("velomaris.state",
              dir.Read("velomaris.state") + "# note\nfuture_key=1\nmode=single\n");
    // The last mode line wins over the "timed" written earlier.
    EXPECT_EQ(ReadPublishState(path).mode, "single");
}

TEST_F(PagePublisherTest, DiffIgnoreLeavesNoiseOutOfTheComparisonOnly) {
    struct Row {
        const char* what;
        const char* pattern;
        const char* stored;
        const char* served;
        TPagePublisher::TComparison outcome;
        std::int64_t line;  // of the first difference, when changed
    };
    using C = TPagePublisher::TComparison;
    // The timestamp rows differ only inside the ignored comment and in CR LF against LF, so they
    // compare equal; with "c" for "b" the third line differs; "(" is no valid expression, so it is
    // logged and every change counts.
    const Row rows[] = {
        {"a timestamp only", "<!-- generated [0-9:]+ -->",
         "a\r\n<!-- generated 08:00:01 -->\r\nb\r\n", "a\n<!-- generated 08:01:07 -->\nb\n",
         C::Unchanged, 0},
        {"a real change beside it", "<!-- generated [0-9:]+ -->",
         "a\r\n<!-- generated 08:00:01 -->\r\nb\r\n", "a\n<!-- generated 08:01:07 -->\nc\n",
         C::Changed, 3},
        {"a token and a version", "(csrf=\\w+|\\?ver=\\d+)", "x csrf=abc y?ver=1\r\n",
         "x csrf=zzz y?ver=22\r\n", C::Unchanged, 0},
        {"without diffignore every change counts", "", "t=1\r\n", "t=2\r\n", C::Changed, 1},
        {"an invalid expression is not used", "(", "t=1\r\n", "t=2\r\n", C::Changed, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir files;
        FakeUploadTarget fake;
        TPagePublisher fresh{client, fake, clock};
        TPageSource source{http.Url("page.php"), "index", files.Path(), files.File("newweb.html")};
        source.diffIgnore = row.pattern;
        fresh.SetSource(source);
        files.Write("index.html", row.stored);
        http.SetPage("page.php", row.served);
        const TPagePublisher::TCompared compared = fresh.FetchAndCompare(kFirstRun);
        EXPECT_EQ(compared.outcome, row.outcome);
        if (row.outcome == C::Changed) {
            ASSERT_TRUE(compared.difference.has_value());
            EXPECT_EQ(compared.difference->line, row.line);
            // The stored page is the fetched text whole, noise included.
            std::string expected = row.served;
            for (std::size_t at = expected.find('\n'); at != std::string::npos;
                 at = expected.find('\n', at + 2)) {
                if (at == 0 || expected[at - 1] != '\r') {
                    expected.insert(at, "\r");
                }
            }
            // The stored page keeps the new timestamp or token: diffignore affects only the
            // comparison.
            EXPECT_EQ(files.Read("index.html"), expected);
        }
    }
    EXPECT_NE(Log().find("diffignore is not used: diffignore is not a valid expression"),
              std::string::npos)
        << Log();
}

// "before" is the line's text up to the first differing character, cut to its last 40 characters,
// and each "after" runs from there to the line's end, cut to 80; "the time is 08:00" against
// "09:00" gives "the time is 0", "8:00" and "9:00".
TEST(FirstDifferenceTest, NamesTheLineAndTheTextAroundIt) {
    struct Row {
        const char* what;
        std::string oldText;
        std::string newText;
        std::optional<TTextDifference> expected;
    };
    const std::string longLine(200, 'a');
    const Row rows[] = {
        {"same", "a\r\nb", "a\nb", std::nullopt},
        {"third line", "one\r\ntwo\r\nthe time is 08:00\r\n", "one\ntwo\nthe time is 09:00\n",
         TTextDifference{3, "the time is 0", "8:00", "9:00"}},
        {"text added at the end", "a\r\n", "a\r\nb", TTextDifference{2, "", "", "b"}},
        {"long lines are cut", longLine + "X" + longLine, longLine + "Y" + longLine,
         TTextDifference{1, std::string(40, 'a'), "X" + std::string(79, 'a'),
                         "Y" + std::string(79, 'a')}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TMemoryStream oldStream(row.oldText);
        TMemoryStream newStream(row.newText);
        // Small blocks, so the difference is found across the readers' pieces.
        TNormalizedReader oldReader(oldStream, 7);
        TNormalizedReader newReader(newStream, 5);
        const std::optional<TTextDifference> found = FirstDifference(oldReader, newReader);
        // Both found or both absent; the fields are compared only when found.
        ASSERT_EQ(found.has_value(), row.expected.has_value());
        if (found) {
            EXPECT_EQ(found->line, row.expected->line);
            EXPECT_EQ(found->before, row.expected->before);
            EXPECT_EQ(found->oldAfter, row.expected->oldAfter);
            EXPECT_EQ(found->newAfter, row.expected->newAfter);
        }
    }
}

}  // namespace
}  // namespace velomaris
