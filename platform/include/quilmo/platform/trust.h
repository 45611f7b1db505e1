#pragma once
// Whether a downloaded file comes from its maker: an Ed25519 signature over the
// file's bytes, checked with the maker's public key.
#include <filesystem>
#include <string_view>

namespace quilmo::platform {

/// Whether `signature` (the 64 bytes of an Ed25519 signature) signs the whole file
/// under the public key `public_key_pem` (PEM text). False for a malformed key or
/// signature; throws std::runtime_error naming the file when it cannot be read.
bool verify_publisher_signature(const std::filesystem::path& file, std::string_view signature,
                                std::string_view public_key_pem);

}  // namespace quilmo::platform
