#pragma once
// Per-user protection of stored secrets (access tokens, service keys), in the
// place of Windows' DPAPI: a protected blob is useless to other users and other
// machines. Secrets are never logged or shown.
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

/// Until the AES-256-GCM backend (a 0600 key file in the suite's config folder)
/// lands, the default one refuses with "Protected storage is not available."
std::string protect_secret(std::string_view secret);
std::optional<std::string> unprotect_secret(std::string_view protected_text);

}  // namespace quilmo::platform
