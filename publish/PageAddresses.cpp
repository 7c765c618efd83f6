/*
 * Turns the address texts of the settings into a host and a port for FTP or SFTP, and tells the
 * site address of a page address and whether it is a web address. SplitSftpAddress strips the
 * scheme and passes the rest to SplitFtpAddress on port 22. All parsing works on byte views and
 * copies only the parts it returns.
 */
#include "publish/PageAddresses.h"

#include <algorithm>
#include <optional>

#include "net/IdException.h"
#include "net/IdSFTP.h"
#include "net/IdStack.h"

#include "platform/Text.h"
#include "settings/FtpAddress.h"

namespace velomaris {

TFtpEndpoint SplitFtpAddress(std::string_view address, std::int32_t defaultPort) {
    // An IPv6 address in brackets, with or without a port after it ("[::1]:2121").
    const std::size_t close = address.find(']');
    // "[::1]:2121" gives host "::1" on port 2121, and "[::1]" gives host "::1" on defaultPort.
    // Text after the bracket that is neither empty nor ":digits", as in "[::1]x", falls through to
    // the plain split, where the second ":" keeps the whole text as the host.
    if (address.starts_with('[') && close != std::string_view::npos &&
        IsIPv6Address(std::string(address.substr(1, close - 1)))) {
        const std::string host(address.substr(1, close - 1));
        const std::string_view rest = address.substr(close + 1);
        if (rest.empty()) {
            return TFtpEndpoint{host, defaultPort};
        }
        if (rest.size() > 1 && rest.front() == ':' &&
            std::all_of(rest.begin() + 1, rest.end(), IsAsciiDigit)) {
            const std::optional<std::int64_t> port = TryParseDecimalInt64(rest.substr(1));
            if (!port || *port < 1 || *port > 65535) {
                throw EIdInvalidPort(std::string(rest.substr(1)));
            }
            return TFtpEndpoint{host, static_cast<std::int32_t>(*port)};
        }
    }
    // "ftp.example.org:2121" gives the host before the colon and port 2121. ":21" (empty host) and
    // "::1" (two colons) stay whole on defaultPort.
    const TFtpEndpoint whole{std::string(address), defaultPort};
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        address.find(':', colon + 1) != std::string_view::npos) {
        return whole;
    }
    const std::string_view digits = address.substr(colon + 1);
    // Digits only: a sign makes no port.
    if (digits.empty() || !IsAsciiDigit(digits.front())) {
        return whole;
    }
    // A number that is no port is refused before anything connects: taken as part of the
    // host name it would only fail later with a misleading lookup error.
    if (!std::all_of(digits.begin(), digits.end(), IsAsciiDigit)) {
        return whole;
    }
    // An empty parse result raises the same error as 0 or 70000 do.
    const std::optional<std::int64_t> port = TryParseDecimalInt64(digits);
    if (!port || *port < 1 || *port > 65535) {
        throw EIdInvalidPort(std::string(digits));
    }
    return TFtpEndpoint{std::string(address.substr(0, colon)), static_cast<std::int32_t>(*port)};
}

TFtpEndpoint SplitSftpAddress(std::string_view address) {
    const std::string_view rest = WithoutSftpScheme(address);
    if (rest.empty()) {
        throw EIdSFTPError("The SFTP address " + std::string(address) + " names no host");
    }
    if (rest.find('/') != std::string_view::npos) {
        throw EIdSFTPError("The SFTP address " + std::string(address) +
                           " holds a path; the directory belongs in ftpdir");
    }
    return SplitFtpAddress(rest, 22);
}

std::string SiteAddressOf(std::string_view webmain) {
    // GBK trail bytes lie in 0x40..0xFE, so a "/" byte is always the character "/".
    const std::size_t slash = webmain.rfind('/');
    if (slash == std::string_view::npos) {
        return std::string(webmain);
    }
    const std::size_t scheme = webmain.find("://");
    if (scheme != std::string_view::npos && slash == scheme + 2) {
        return std::string(webmain);
    }
    return std::string(webmain.substr(0, slash));
}

bool IsWebAddress(std::string_view webmain) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (webmain.size() >= scheme.size() &&
            std::equal(scheme.begin(), scheme.end(), webmain.begin(), [](char a, char b) {
                return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
            })) {
            return true;
        }
    }
    return false;
}

}  // namespace velomaris
