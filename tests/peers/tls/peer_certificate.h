// The certificate the tests' loopback HTTPS servers present: one for 127.0.0.1, made
// by openssl once per test process and removed at its exit. A client trusts it
// through QUILMO_SERVICE_CA_FILE (the service addresses' CA file).
#pragma once

#include <string>

namespace quilmo::testing {

struct PeerCertificate {
    std::string cert_file;
    std::string key_file;
};

const PeerCertificate& peer_certificate();

}  // namespace quilmo::testing
