// The real velomaris-headless with an https page and an FTPS server, both on 127.0.0.1: the
// page's certificate is trusted through SSL_CERT_FILE (the test CA, for this program run
// only), the FTP server's unknown-issuer certificate through its pinned fingerprint, and the
// upload goes over passive TLS data connections.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/engine/HeadlessProgramSite.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FtpsServerFixture.h"
#include "tests/support/HttpsServerFixture.h"
#include "tests/support/TlsTestCertificates.h"

namespace velomaris {
namespace {

using namespace std::chrono_literals;
using testing::ReadBytes;

TEST(SecureEndToEndTest, AnHttpsPageIsUploadedOverFtpsWithAPinnedServerCertificate) {
    TlsTestCertificates certificates;
    HttpsServerFixture site(certificates.CertFile("good"), certificates.KeyFile("good"));
    PyFtpdTlsServer ftp(certificates.CertFile("unknown"), certificates.KeyFile("unknown"));
    std::filesystem::create_directory(ftp.UploadPath() + "www");
    const std::string uploaded = ftp.UploadPath() + "www/index.html";

    HeadlessInstallation installed;
    installed.WriteSettings({.ftpaddr = "127.0.0.1:" + std::to_string(ftp.Port()),
                             .ftpuser = ftp.User(),
                             .ftppass = ftp.Password(),
                             .webmain = site.SecureUrl("/page"),
                             .more = {{"ftppasv", "1"},
                                      {"ftptls", "1"},
                                      {"ftpcert", certificates.Fingerprint("unknown")},
                                      {"difftime", "1000"},
                                      {"diff", "1"}}});

    ChildProcess program(installed.Run({}, {"SSL_CERT_FILE=" + certificates.CaFile()}));
    // The result window of the upload names the uploaded page's address.
    const std::string pageAddress =
        "https://localhost:" + std::to_string(site.SecurePort()) + "/index.html";
    ASSERT_TRUE(WaitForOccurrences(program, pageAddress, 1, 30s)) << program.Output() << "\n"
                                                                  << ftp.Log();
    EXPECT_EQ(ReadBytes(uploaded), "<html><body>PAGE over https</body></html>");

    EXPECT_EQ(program.Stop(SIGTERM, 10s), 0);
    EXPECT_EQ(program.Output().find("(error)"), std::string::npos) << program.Output();
    EXPECT_EQ(program.Output().find("失败"), std::string::npos) << program.Output();
}

}  // namespace
}  // namespace velomaris
