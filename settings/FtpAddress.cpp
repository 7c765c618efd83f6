#include "settings/FtpAddress.h"

namespace velomaris {

bool IsSftpAddress(std::string_view address) {
    if (address.size() < kSftpScheme.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kSftpScheme.size(); ++i) {
        const char c = address[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kSftpScheme[i]) {
            return false;
        }
    }
    return true;
}

std::string_view WithoutSftpScheme(std::string_view address) {
    return IsSftpAddress(address) ? address.substr(kSftpScheme.size()) : address;
}

}  // namespace velomaris
