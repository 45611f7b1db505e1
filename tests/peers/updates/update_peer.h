// The maker's update server on loopback for QuilmoDataManager's tests: the manifests
// and installers it is given, over TLS with the tests' certificate, every request
// logged; and the maker's side of the signatures, an Ed25519 key that signs
// installers.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::testing {

class UpdatePeer {
  public:
    struct LoggedRequest {
        std::string path;
        std::string user_agent;
    };

    UpdatePeer();
    ~UpdatePeer();
    UpdatePeer(const UpdatePeer&) = delete;
    UpdatePeer& operator=(const UpdatePeer&) = delete;

    /// "https://127.0.0.1:<port>".
    std::string url() const;
    /// What GET `path` answers: 200 with the body.
    void serve(const std::string& path, std::string body,
               std::string content_type = "application/json");
    std::vector<LoggedRequest> requests() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

/// The maker's signing key.
class UpdateSigner {
  public:
    UpdateSigner();  // a fresh key pair
    ~UpdateSigner();
    UpdateSigner(const UpdateSigner&) = delete;
    UpdateSigner& operator=(const UpdateSigner&) = delete;

    std::string public_key_pem() const;
    /// The 64-byte signature of `bytes`.
    std::string sign(std::string_view bytes) const;
    /// The same as Base64, as a manifest carries it.
    std::string sign_base64(std::string_view bytes) const;

  private:
    struct Key;
    std::unique_ptr<Key> key_;
};

}  // namespace quilmo::testing
