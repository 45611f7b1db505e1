// Random identifiers and content hashes (OpenSSL).
#pragma once

#include <string>
#include <string_view>

namespace quilmo::base {

/// `bytes` random bytes from the system's generator as lower-case hex digits.
std::string random_hex(size_t bytes);

/// 32 lower-case hex digits of a random (version 4) UUID, as Python's uuid4().hex.
std::string uuid4_hex();

/// SHA-256 of the bytes as 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

/// SHA-1 of the bytes as 40 lower-case hex digits (names, not security).
std::string sha1_hex(std::string_view bytes);

}  // namespace quilmo::base
