/*
 * Turns bytes into lower-case hex text, the bytes coming either from OpenSSL's random generator or
 * from an EVP digest of the input. If OpenSSL reports failure, std::runtime_error is thrown, so a
 * caller never gets hex of an unfilled buffer.
 */
#include "base/digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace quilmo::base {

namespace {

std::string hex_of(const unsigned char* data, size_t size) {
    static const char* const digits = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // High half first: byte 0x4F gives '4' (0x4F >> 4), then 'f' (0x4F & 15 = 15).
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::vector<unsigned char> random_bytes(size_t count) {
    std::vector<unsigned char> raw(count);
    if (count > 0 && RAND_bytes(raw.data(), int(count)) != 1)
        throw std::runtime_error("No random numbers are available.");
    return raw;
}

}  // namespace

std::string random_hex(size_t bytes) {
    const auto raw = random_bytes(bytes);
    return hex_of(raw.data(), raw.size());
}

std::string uuid4_hex() {
    auto raw = random_bytes(16);
    // The version and variant bits are fixed: the 13th hex digit becomes 4 and the 17th one of 8,
    // 9, a or b, leaving 122 random bits.
    raw[6] = (raw[6] & 0x0F) | 0x40;
    raw[8] = (raw[8] & 0x3F) | 0x80;
    return hex_of(raw.data(), raw.size());
}

std::string sha256_hex(std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available.");
    return hex_of(out, size);
}

std::string sha1_hex(std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &size, EVP_sha1(), nullptr) != 1)
        throw std::runtime_error("SHA-1 is not available.");
    return hex_of(out, size);
}

}  // namespace quilmo::base
