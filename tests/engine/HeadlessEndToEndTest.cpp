// The real velomaris-headless as a site owner runs it: a setfile.ini beside it asks for the
// differential update at launch, with a period of one second, against a PHP page and an FTP
// server on 127.0.0.1. The first cycle uploads the page, a changed page is uploaded again,
// an unchanged one is not.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/Text.h"
#include "settings/PasswordCodec.h"
#include "settings/ProfileFile.h"
#include "tests/engine/HeadlessProgramSite.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/SlowHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextCount.h"

namespace velomaris {
namespace {

using namespace std::chrono_literals;
using testing::ReadBytes;

// Every request is counted in requests.log; the page is page.html as it stands.
const char* const kRouter = R"PHP(<?php
file_put_contents(__DIR__ . '/requests.log', $_SERVER['REQUEST_URI'] . "\n", FILE_APPEND | LOCK_EX);
header('Content-Type: text/html; charset=gbk');
readfile(__DIR__ . '/page.html');
)PHP";

// CR LF line breaks: the differential cycle stores the page with its line breaks made CR LF,
// so such a page arrives on the server byte for byte. "首页" in GBK.
const std::string kFirstPage =
    "<!DOCTYPE html>\r\n<html>\r\n<body>\r\n<h1>\xCA\xD7\xD2\xB3</h1>\r\n<p>one</p>\r\n"
    "</body>\r\n</html>\r\n";
const std::string kSecondPage =
    "<!DOCTYPE html>\r\n<html>\r\n<body>\r\n<h1>\xCA\xD7\xD2\xB3</h1>\r\n<p>two</p>\r\n"
    "</body>\r\n</html>\r\n";

// Replaces the file in one step, so the server never serves half of it.
void ReplaceFile(const TempDir& dir, const std::string& name, const std::string& bytes) {
    dir.Write(name + ".new", bytes);
    std::filesystem::rename(dir.File(name + ".new"), dir.File(name));
}

std::int64_t ModifiedNs(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

TEST(HeadlessEndToEndTest, ThePasswordHelperStoresAFormTheProgramDecodes) {
    TempDir dir;
    const std::string file = dir.File("setfile.ini");
    const TProfileFile settings(file);
    const std::string ftpSection = Utf8ToGbk("FTP参数");
    settings.WriteString(ftpSection, "ftpuser", "anna");
    for (const std::string password : {"", "密码 a;=b ", "secret"}) {
        ASSERT_EQ(StorePassword(file, password), 0) << password;
        EXPECT_EQ(DecodePassword(settings.ReadString(ftpSection, "ftppass", "")),
                  Utf8ToGbk(password))
            << password;
        EXPECT_EQ(settings.ReadString(ftpSection, "ftpuser", ""), "anna");
    }
    // Text that is not UTF-8 is refused, and the file keeps the last password.
    EXPECT_EQ(StorePassword(file, "\xFF\xFE"), 1);
    EXPECT_EQ(DecodePassword(settings.ReadString(ftpSection, "ftppass", "")), "secret");
    EXPECT_NE(StorePassword(dir.File("no-such-directory/setfile.ini"), "x"), 0);
}

TEST(HeadlessEndToEndTest, TheDifferentialUpdateUploadsTheFirstAndEveryChangedPageOnly) {
    LocalServers servers(kRouter);
    const std::string uploaded = servers.Uploaded();
    ReplaceFile(servers.site.Root(), "page.html", kFirstPage);
    const std::string requests = servers.site.Root().File("requests.log");
    auto requestCount = [&requests] { return CountOccurrences(ReadBytes(requests), "\n"); };

    HeadlessInstallation installed;
    SiteSettings settings = servers.Settings({{"difftime", "1000"}, {"diff", "1"}});
    settings.ftppass.reset();  // stored below, as a site owner stores it for the program
    installed.WriteSettings(settings);
    ASSERT_EQ(StorePassword(installed.File("setfile.ini"), servers.ftp.Password()), 0);

    ChildProcess program(installed.Run());
    // Each upload shows the differential result window, which the program prints with the
    // address of the uploaded page.
    const std::string pageAddress = servers.site.Url("/index.html");
    auto uploads = [&program, &pageAddress] {
        return CountOccurrences(program.Output(), pageAddress);
    };

    // Login, three seconds, one second, the check's five seconds: the first cycle uploads.
    ASSERT_TRUE(program.WaitUntil([&] { return uploads() >= 1; }, 120s)) << program.Output();
    EXPECT_EQ(ReadBytes(uploaded), kFirstPage);

    ReplaceFile(servers.site.Root(), "page.html", kSecondPage);
    ASSERT_TRUE(program.WaitUntil([&] { return uploads() >= 2; }, 90s)) << program.Output();
    EXPECT_EQ(ReadBytes(uploaded), kSecondPage);
    const std::int64_t uploadedAt = ModifiedNs(uploaded);

    // The next cycle fetches the same page again (newweb.html is rewritten by every fetch).
    // Once the request after that fetch has come, the browser check of the cycle after it,
    // that cycle is over: cycles never overlap.
    const std::string fetched = installed.File("newweb.html");
    const std::int64_t secondFetch = ModifiedNs(fetched);
    ASSERT_TRUE(program.WaitUntil([&] { return ModifiedNs(fetched) != secondFetch; }, 90s))
        << program.Output();
    const size_t afterThirdFetch = requestCount();
    ASSERT_TRUE(program.WaitUntil([&] { return requestCount() > afterThirdFetch; }, 60s))
        << program.Output();
    EXPECT_EQ(uploads(), 2u) << program.Output();
    EXPECT_EQ(ReadBytes(uploaded), kSecondPage);
    EXPECT_EQ(ModifiedNs(uploaded), uploadedAt);

    EXPECT_EQ(program.Stop(SIGTERM, 10s), 0);
    // Nothing failed on the way: no error box, no failure dialog.
    EXPECT_EQ(program.Output().find("(error)"), std::string::npos) << program.Output();
    EXPECT_EQ(program.Output().find("失败"), std::string::npos) << program.Output();
}

// A slow link: the page takes 12 s to arrive (2 KiB every 500 ms), more than two of the
// differential cycle's 5 s looks. The looks that find it still loading let it go on, so it opens
// with one navigation and is converted in the first cycle; before, each look started it over
// and a page slower than 5 s never opened.
TEST(HeadlessEndToEndTest, ASlowPageIsConvertedByTheDifferentialUpdateWithOneNavigation) {
    FtpServerFixture ftp;
    std::filesystem::create_directory(ftp.Home() + "www");
    const std::string uploaded = ftp.Home() + "www/index.html";
    const std::string page = "<html><body>" + std::string(48 * 1024 - 26, 'x') + "</body></html>";
    SlowHttpServer site(page, 2048, 500);

    HeadlessInstallation installed;
    installed.WriteSettings({.ftpaddr = "127.0.0.1:" + std::to_string(ftp.Port()),
                             .ftpuser = ftp.User(),
                             .ftppass = std::nullopt,  // stored below with the helper
                             .webmain = site.Url("index.php"),
                             .more = {{"difftime", "1000"}, {"diff", "1"}}});
    ASSERT_EQ(StorePassword(installed.File("setfile.ini"), ftp.Password()), 0);

    ChildProcess program(installed.Run());
    const std::string pageAddress = site.Url("index.html");
    // Start, 3 s, 1 s, the page's 12 s, the look at 15 s, the fetch's 12 s: about 32 s.
    ASSERT_TRUE(WaitForOccurrences(program, pageAddress, 1, 58s)) << program.Output();
    // The browser's one navigation and the fetch; the next cycle is a second away.
    EXPECT_LE(site.Requests(), 3);
    EXPECT_EQ(program.Stop(SIGTERM, 10s), 0);
    EXPECT_EQ(ReadBytes(uploaded), page);
    const std::string& log = program.Output();
    EXPECT_NE(log.find("still loading after"), std::string::npos) << log;
    EXPECT_EQ(CountOccurrences(log, "is still loading, letting it go on"), 2u) << log;
    EXPECT_EQ(log.find("opening it again"), std::string::npos) << log;
    EXPECT_EQ(log.find("(error)"), std::string::npos) << log;
}

// ftpsafe=1 in setfile.ini: the real program sends the page to its temporary name, checks its
// size and renames it over the page that was there; nothing else stays on the server.
TEST(HeadlessEndToEndTest, SafeUploadRenamesTheCheckedPageOverTheOldOne) {
    LocalServers servers(kRouter);
    const FtpServerFixture& ftp = servers.ftp;
    const std::string uploaded = servers.Uploaded();
    testing::WriteBytes(uploaded, "the old page");
    ReplaceFile(servers.site.Root(), "page.html", kFirstPage);

    HeadlessInstallation installed;
    installed.WriteSettings(
        servers.Settings({{"ftpsafe", "1"}, {"difftime", "1000"}, {"diff", "1"}}));

    ChildProcess program(installed.Run());
    ASSERT_TRUE(WaitForOccurrences(program, servers.site.Url("/index.html"), 1, 120s))
        << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 10s), 0);

    EXPECT_EQ(ReadBytes(uploaded), kFirstPage);
    EXPECT_FALSE(std::filesystem::exists(ftp.Home() + "www/.index.html.velomaris-part"));
    const std::string transcript = ftp.Transcript();
    const std::size_t stor = transcript.find("STOR .index.html.velomaris-part\n");
    const std::size_t size = transcript.find("SIZE .index.html.velomaris-part\n");
    const std::size_t rename =
        transcript.find("RNFR .index.html.velomaris-part\nRNTO index.html\n");
    EXPECT_NE(stor, std::string::npos) << transcript;
    EXPECT_TRUE(stor < size && size < rename && rename != std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("STOR index.html"), std::string::npos) << transcript;
    EXPECT_EQ(program.Output().find("(error)"), std::string::npos) << program.Output();
}

}  // namespace
}  // namespace velomaris
