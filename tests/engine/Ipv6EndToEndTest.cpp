// The real velomaris-headless --once over IPv6 only: the page of a PHP server on [::1] goes to
// pyftpdlib on ::1, with active (EPRT) and passive (EPSV) data connections.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Text.h"
#include "settings/PasswordCodec.h"
#include "settings/ProfileFile.h"
#include "tests/engine/HeadlessProgramCopy.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/PhpServerFixture.h"
#include "tests/support/TempDir.h"

namespace velomaris {
namespace {

using namespace std::chrono_literals;
using testing::ReadBytes;

TEST(Ipv6EndToEndTest, OncePublishesFromAndToServersOnIPv6Loopback) {
    std::unique_ptr<FtpServerFixture> ftp;
    std::unique_ptr<PhpServerFixture> site;
    try {
        ftp = std::make_unique<FtpServerFixture>(0, "::1");
        site =
            std::make_unique<PhpServerFixture>("<?php echo '<html>over IPv6</html>';", 1, "[::1]");
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no server can listen on ::1 here (IPv6 off?), so this test does not run: "
                     << e.what();
    }
    std::filesystem::create_directory(ftp->Home() + "www");
    const std::string uploaded = ftp->Home() + "www/index.html";
    struct Row {
        const char* passive;
        const char* command;   // the data connection's command in the transcript
        const char* ipv4Only;  // its IPv4 form, never sent
    };
    for (const Row& row : {Row{"0", "EPRT |2|::1|", "PORT "}, Row{"1", "EPSV", "PASV"}}) {
        SCOPED_TRACE(row.command);
        std::filesystem::remove(uploaded);
        const std::size_t transcriptBefore = ftp->Transcript().size();
        TempDir dir;
        CopyHeadlessProgram(dir);
        const TProfileFile settings(dir.File("setfile.ini"));
        const std::string ftpSection = Utf8ToGbk("FTP参数");
        settings.WriteString(ftpSection, "ftpaddr", "[::1]:" + std::to_string(ftp->Port()));
        settings.WriteString(ftpSection, "ftpuser", ftp->User());
        settings.WriteString(ftpSection, "ftppass", EncodePassword(ftp->Password()));
        settings.WriteString(ftpSection, "ftpdir", "www");
        settings.WriteString(ftpSection, "ftppasv", row.passive);
        settings.WriteString(Utf8ToGbk("WEB参数"), "webmain", site->Url("/index.php"));
        settings.WriteString(Utf8ToGbk("WEB参数"), "webfile", "index");

        ChildProcess::Options options;
        options.program = dir.File("velomaris-headless");
        options.arguments = {"--once"};
        options.stdoutTo = ChildProcess::Sink::Pipe;
        options.stderrTo = ChildProcess::Sink::Pipe;
        ChildProcess program(options);
        program.WaitUntil([] { return false; }, 60s);
        EXPECT_EQ(program.Stop(SIGKILL, 1s), 0) << program.Output();
        EXPECT_EQ(ReadBytes(uploaded), "<html>over IPv6</html>");
        const std::string transcript = ftp->Transcript().substr(transcriptBefore);
        EXPECT_NE(transcript.find(row.command), std::string::npos) << transcript;
        EXPECT_EQ(transcript.find(row.ipv4Only), std::string::npos) << transcript;
        const std::string log = ReadBytes(dir.File("velomaris.log"));
        EXPECT_NE(log.find("fetch http://[::1]:" + std::to_string(site->Port()) + "/index.php"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("at [::1]:" + std::to_string(ftp->Port())), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace velomaris
