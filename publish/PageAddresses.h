// The addresses the publishing pipeline derives from the settings: where the FTP server listens and
// where the uploaded static page can be seen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velomaris {

struct TFtpEndpoint {
    std::string host;
    std::int32_t port = 0;

    bool operator==(const TFtpEndpoint&) const = default;
};

// The FTP server named by the trimmed address text. "host:port" names another port when the
// port is digits only and the host is not empty and holds no other ":"; such a port outside
// 1..65535 raises EIdInvalidPort. An IPv6 address may stand in brackets, alone ("[2001:db8::1]")
// or with such a port ("[::1]:2121"), and is then the host without them; a bare one ("::1")
// holds more than one ":" and so is the host on defaultPort. Every other text is the host as
// it stands, on defaultPort.
TFtpEndpoint SplitFtpAddress(std::string_view address, std::int32_t defaultPort);

// The SFTP server named by an address for which IsSftpAddress (settings/FtpAddress.h) holds: what
// follows "sftp://" is split as SplitFtpAddress splits an FTP address, on port 22 when it names
// none. EIdSFTPError when no host follows the scheme or a path does ("sftp://host/dir": the
// directory belongs in ftpdir), EIdInvalidPort for a port outside 1..65535.
TFtpEndpoint SplitSftpAddress(std::string_view address);

// The site address of a page address: the text before its last "/" (counted in bytes, so a
// double-byte character never hides it), or the whole address when it holds no "/". When the
// only "/" characters are the two after the scheme ("http://host"), the cut would leave
// "http:/", so the whole address is the site address.
std::string SiteAddressOf(std::string_view webmain);

// Whether the page address starts with "http://" or "https://" (the scheme in any case), the
// only addresses the page can be opened and fetched from; taken as read, without trimming.
bool IsWebAddress(std::string_view webmain);

}  // namespace velomaris
