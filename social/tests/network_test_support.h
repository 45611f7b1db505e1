// What the network tests share: a certificate for 127.0.0.1 made by openssl
// once per run (the layer's CA bundle is pointed at it), and the loopback
// Mastodon server with an account signed in.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "social/core/http_layer.h"
#include "social/core/mastodon_client.h"
#include "tests/peers/mastodon/mastodon_peer.h"

namespace quilmo::social::testing {

struct TestCertificate {
    std::string cert;
    std::string key;
};

inline const TestCertificate& test_certificate() {
    static const TestCertificate made = [] {
        const auto folder = std::filesystem::temp_directory_path() /
                            ("quilmo-social-cert-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        TestCertificate c{(folder / "cert.pem").string(), (folder / "key.pem").string()};
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout " +
                                    c.key + " -out " + c.cert +
                                    " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                                    ">/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl req failed");
        set_ca_bundle(c.cert);
        return c;
    }();
    return made;
}

/// The loopback Mastodon server over TLS with one signed-in account "reader".
struct MastodonServer {
    MastodonServer()
        : peer(quilmo::testing::MastodonPeer::Options{test_certificate().cert,
                                                      test_certificate().key}) {
        peer.start();
        reader_id = peer.add_account("reader", "Reader");
        token = peer.issue_token(reader_id);
        MastodonClient::clear_instance_cache();
    }
    std::shared_ptr<SharedAccount> account() const {
        return std::make_shared<SharedAccount>(
            Account{peer.url(), "client", "secret", token, "reader", "", "mastodon"});
    }
    quilmo::testing::MastodonPeer peer;
    std::string reader_id;
    std::string token;
};

}  // namespace quilmo::social::testing
