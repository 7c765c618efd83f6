// The protocol ftpaddr names: "sftp://host[:port]" is an SFTP server, every other text an FTP
// server, so no address written before SFTP existed changes its meaning.
#pragma once

#include <string_view>

namespace velomaris {

inline constexpr std::string_view kSftpScheme = "sftp://";

// Whether the address (trimmed by the caller) starts with "sftp://", the scheme in any case.
bool IsSftpAddress(std::string_view address);

// The address without its "sftp://" (unchanged when it has none).
std::string_view WithoutSftpScheme(std::string_view address);

}  // namespace velomaris
