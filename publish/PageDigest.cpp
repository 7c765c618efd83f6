/*
 * Hashes a stream with OpenSSL's EVP SHA-256, reading 64 KiB blocks from position 0, and spells
 * the digest as lower-case hex. The context is freed by its unique pointer on every path, the
 * exception included.
 */
#include "publish/PageDigest.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "platform/Exception.h"

namespace velomaris {

std::string Sha256Hex(TStream& stream) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw Exception("SHA-256 is not available");
    }
    stream.SetPosition(0);
    char block[65536];
    for (;;) {
        const std::int64_t n = stream.Read(block, sizeof block);
        if (n <= 0) {
            break;
        }
        EVP_DigestUpdate(context.get(), block, static_cast<std::size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // Each byte gives two digits, high nibble first: 0xA7 becomes "a7", so SHA-256's 32 bytes give
    // 64 characters.
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

}  // namespace velomaris
