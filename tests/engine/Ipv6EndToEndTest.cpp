// The real velomaris-headless --once over IPv6 only: the page of a PHP server on [::1] goes to
// pyftpdlib on ::1, with active (EPRT) and passive (EPSV) data connections.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/engine/HeadlessProgramSite.h"
#include "tests/support/FileBytes.h"

namespace velomaris {
namespace {

using testing::ReadBytes;

TEST(Ipv6EndToEndTest, OncePublishesFromAndToServersOnIPv6Loopback) {
    std::unique_ptr<LocalServers> servers;
    try {
        servers = std::make_unique<LocalServers>("<?php echo '<html>over IPv6</html>';", 0, "::1");
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no server can listen on ::1 here (IPv6 off?), so this test does not run: "
                     << e.what();
    }
    const FtpServerFixture& ftp = servers->ftp;
    const std::string uploaded = servers->Uploaded();
    struct Row {
        const char* passive;
        const char* command;   // the data connection's command in the transcript
        const char* ipv4Only;  // its IPv4 form, never sent
    };
    for (const Row& row : {Row{"0", "EPRT |2|::1|", "PORT "}, Row{"1", "EPSV", "PASV"}}) {
        SCOPED_TRACE(row.command);
        std::filesystem::remove(uploaded);
        const std::size_t transcriptBefore = ftp.Transcript().size();
        HeadlessInstallation installed;
        installed.WriteSettings(servers->Settings({{"ftppasv", row.passive}}));
        std::string output;
        EXPECT_EQ(RunToEnd(installed.Run({"--once"}), output), 0) << output;
        EXPECT_EQ(ReadBytes(uploaded), "<html>over IPv6</html>");
        const std::string transcript = ftp.Transcript().substr(transcriptBefore);
        EXPECT_NE(transcript.find(row.command), std::string::npos) << transcript;
        EXPECT_EQ(transcript.find(row.ipv4Only), std::string::npos) << transcript;
        const std::string log = ReadBytes(installed.File("velomaris.log"));
        EXPECT_NE(
            log.find("fetch http://[::1]:" + std::to_string(servers->site.Port()) + "/index.php"),
            std::string::npos)
            << log;
        EXPECT_NE(log.find("at [::1]:" + std::to_string(ftp.Port())), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace velomaris
