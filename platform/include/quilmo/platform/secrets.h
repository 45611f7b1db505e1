#pragma once
// Per-user protection of stored secrets (access tokens, service keys), in the
// place of Windows' DPAPI: a protected blob is useless to other users and other
// machines. Secrets are never logged or shown.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quilmo::platform {

/// The swappable secrets area (see testing.h).
class SecretsBackend {
  public:
    virtual ~SecretsBackend() = default;
    /// Text fit for a settings file; throws std::runtime_error when it cannot protect.
    virtual std::string protect(std::string_view secret) = 0;
    /// The secret back; nullopt when the blob is damaged or another user's.
    virtual std::optional<std::string> unprotect(std::string_view protected_text) = 0;
};

/// The default backend: AES-256-GCM under a per-user key, the 0600 file
/// secrets_key_file() (made on the first protect), the user id bound into each
/// blob. A key file owned by another user or readable by others is not used.
/// protect_secret throws "Protected storage is not available." when it cannot.
std::string protect_secret(std::string_view secret);
/// nullopt for a damaged blob, another user's, or plain text.
std::optional<std::string> unprotect_secret(std::string_view protected_text);
/// Whether the text has the protected form (a plain value of older files has not).
bool is_protected_secret(std::string_view text);

/// <config folder>/quilmo/secrets.key.
std::filesystem::path secrets_key_file();
std::shared_ptr<SecretsBackend> make_aes_gcm_secrets_backend(const std::filesystem::path& key_file);

}  // namespace quilmo::platform
