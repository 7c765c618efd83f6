// A webmain that is no web address: the boxes keep their texts, the log says why the site
// never opened.
#include <gtest/gtest.h>

#include "publish/PageAddresses.h"
#include "tests/app/WorkflowFixture.h"

namespace velomaris {
namespace {

TEST(WebAddressTest, OnlyHttpAndHttpsAddressesAreWebAddresses) {
    struct Row {
        const char* webmain;
        bool web;
    };
    const Row rows[] = {
        {"http://host/index.php", true},
        {"https://host/index.php", true},
        {"HTTP://host/", true},
        {"Https://host", true},
        {"www.example.com/index.php", false},
        {"127.0.0.1/index.php", false},
        {"ftp://host/index.php", false},
        {"http:/host", false},
        {"http//host", false},
        {" http://host", false},  // taken as read: the blank is part of it
        {"http:", false},
        {"", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsWebAddress(row.webmain), row.web) << "\"" << row.webmain << "\"";
    }
}

// The site check can only show that the site did not open; a user who wrote the address
// without "http://" once found no hint of why in the log.
TEST_F(WorkflowTest, AWebmainThatIsNoWebAddressIsLoggedWithTheCause) {
    struct Row {
        std::string webmain;
        bool cause;
    };
    const Row rows[] = {
        {"www.example.com/index.php", true},
        {"ftp://127.0.0.1/index.php", true},
        {http.Url(kPagePath), false},
    };
    ShowAndLogIn();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.webmain);
        WriteSetting(kSectionWeb, "webmain", row.webmain);
        form->sButton1.Click();
        BrowserShows(ErrorPage());
        harness.UserClick(form->Button1);
        harness.Advance(1000 + 15000);
        // The box is the one a site that does not open always gets.
        EXPECT_EQ(harness.Messages(), (std::vector<TMessageBoxRecord>{ErrorBox(kSiteGaveUpText)}));
        harness.ClearMessages();
        const std::string cause = "webmain is not an http:// or https:// address: " + row.webmain;
        EXPECT_EQ(dir.Read("velomaris.log").find(cause) != std::string::npos, row.cause);
    }
}

}  // namespace
}  // namespace velomaris
