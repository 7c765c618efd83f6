// A slow site on the virtual clock: a page whose data is still arriving is not started over by
// the differential cycle's re-opened navigations, checkwait lets the check of every mode wait
// longer for it, and a server that never answers is given up at the usual poll whatever
// checkwait says. The scripted browser stands for the engine ("still receiving" or not).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "platform/Log.h"
#include "tests/app/WorkflowFixture.h"
#include "tests/support/TextCount.h"

namespace velomaris {
namespace {

enum class TMode { Single, Differential };

struct SlowPageRow {
    const char* what;
    TMode mode;
    int checkwait;  // seconds; 0: not in setfile.ini
    // How long the page takes after its navigation; none: the server never answers.
    std::optional<std::int64_t> loadMs;
    // Milliseconds after the first navigation at which the run ends, converted or given up.
    std::int64_t endMs;
    bool converted;
    std::size_t navigations;
};

void PrintTo(const SlowPageRow& row, std::ostream* out) {
    *out << row.what;
}

constexpr std::int64_t kPeriod = 10000;
constexpr std::int64_t kNever = 1000000000;

class WorkflowSlowCheckTest : public WorkflowTest {
protected:
    std::string Log() const {
        std::ifstream file(dir.File("test.log"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Whether the run has ended: the page uploaded, or a failure box.
    bool Ended() const { return FileExists(RemotePage()) || !harness.Messages().empty(); }

    ScopedLogFile log{dir.File("test.log"), nullptr};
};

class WorkflowSlowPageTest : public WorkflowSlowCheckTest,
                             public ::testing::WithParamInterface<SlowPageRow> {};

TEST_P(WorkflowSlowPageTest, TheRunEndsAtItsPollConvertedOrGivenUp) {
    const SlowPageRow& row = GetParam();
    if (row.checkwait != 0) {
        WriteSetting(kSectionStartup, "checkwait", std::to_string(row.checkwait));
    }
    WriteSetting(kSectionStartup, "difftime", std::to_string(kPeriod));
    if (row.loadMs) {
        page->RespondWith({kRealPageHtml, *row.loadMs, 1, true});
    } else {
        page->SetResponder([](const std::string&) { return std::nullopt; });
    }
    ShowAndLogIn();
    // Up to the first navigation.
    if (row.mode == TMode::Single) {
        harness.UserClick(form->Button1);
        harness.Advance(1000);
    } else {
        harness.UserClick(form->Button6);
        harness.Advance(kPeriod);
    }
    ASSERT_EQ(page->Navigations().size(), 1u);

    harness.Advance(row.endMs - 1);
    EXPECT_FALSE(Ended()) << Log();
    harness.Advance(1);
    ASSERT_TRUE(Ended()) << Log();
    if (row.converted) {
        EXPECT_EQ(ReadIfExists(RemotePage()), "<html>page</html>");
        EXPECT_TRUE(harness.Messages().empty()) << ToString(harness.Messages().front());
    } else {
        const char* text = row.mode == TMode::Single ? kSiteGaveUpText : kConversionFailedText;
        EXPECT_EQ(harness.Messages(), (std::vector<TMessageBoxRecord>{ErrorBox(text)}));
        EXPECT_FALSE(FileExists(RemotePage()));
        EXPECT_EQ(http.Requests(kPagePath), 0);
    }
    EXPECT_EQ(page->Navigations().size(), row.navigations);
    // A page on its way is told apart from a silent server in the log.
    const bool loading = row.loadMs.has_value() && *row.loadMs > 3000;
    EXPECT_EQ(Log().find("still loading after") != std::string::npos, loading) << Log();
}

// Single conversion: polls 3 s apart from the navigation, the fifth (15 s) gives up.
// Differential: looks 5 s apart, re-opens three times, the fourth look (20 s) gives up.
INSTANTIATE_TEST_SUITE_P(
    Rows, WorkflowSlowPageTest,
    ::testing::Values(
        // The usual timing stays as it was, for a fast, a slow and a silent site.
        SlowPageRow{"single, fast page", TMode::Single, 0, 100, 3000, true, 1},
        SlowPageRow{"single, 40 s page", TMode::Single, 0, 40000, 15000, false, 1},
        SlowPageRow{"single, silent server", TMode::Single, 0, std::nullopt, 15000, false, 1},
        SlowPageRow{"differential, fast page", TMode::Differential, 0, 100, 5000, true, 1},
        // Two re-opens let the page go on, so it opens at the third look with one navigation.
        SlowPageRow{"differential, 12 s page", TMode::Differential, 0, 12000, 15000, true, 1},
        SlowPageRow{"differential, 40 s page", TMode::Differential, 0, 40000, 20000, false, 1},
        SlowPageRow{"differential, silent server", TMode::Differential, 0, std::nullopt, 20000,
                    false, 4},
        // checkwait waits on for a page still loading, and only for one.
        SlowPageRow{"single, 40 s page, checkwait 60", TMode::Single, 60, 40000, 42000, true, 1},
        SlowPageRow{"differential, 40 s page, checkwait 60", TMode::Differential, 60, 40000, 45000,
                    true, 1},
        SlowPageRow{"single, silent server, checkwait 60", TMode::Single, 60, std::nullopt, 15000,
                    false, 1},
        SlowPageRow{"differential, silent server, checkwait 60", TMode::Differential, 60,
                    std::nullopt, 20000, false, 4},
        // The last poll falls within checkwait; more than the navigation bound counts as 120.
        SlowPageRow{"single, endless page, checkwait 60", TMode::Single, 60, kNever, 60000, false,
                    1},
        SlowPageRow{"differential, endless page, checkwait 500", TMode::Differential, 500, kNever,
                    120000, false, 1},
        // Below the usual timing, checkwait changes nothing.
        SlowPageRow{"single, 40 s page, checkwait 5", TMode::Single, 5, 40000, 15000, false, 1}));

// The retries a slow check used are not given back: a check that needed two looks leaves the
// fetch one retry, as for any check that needed two re-opened navigations.
TEST_F(WorkflowSlowCheckTest, ALetGoReopenCountsAsARetry) {
    WriteSetting(kSectionStartup, "difftime", std::to_string(kPeriod));
    page->RespondWith({kRealPageHtml, 12000, 1, true});
    http.FailNext(kPagePath, 2);
    ShowAndLogIn();
    harness.UserClick(form->Button6);
    harness.Advance(kPeriod + 10000);
    EXPECT_EQ(form->RetryCount, 2);
    harness.Advance(5000);
    // The first fetch failed, the one retry left failed too: the run is given up.
    EXPECT_EQ(http.Requests(kPagePath), 2);
    EXPECT_EQ(harness.Messages(),
              (std::vector<TMessageBoxRecord>{ErrorBox(kConversionFailedText)}));
    EXPECT_EQ(page->Navigations().size(), 1u);
    EXPECT_EQ(CountOccurrences(Log(), "is still loading, letting it go on"), 2u) << Log();
}

}  // namespace
}  // namespace velomaris
