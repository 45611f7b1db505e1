// Where the suite's web services are reached: each service's public address, or the
// one its environment variable names (a test's loopback peer, a proxy), and the CA
// file that vouches for a peer with a certificate of its own.
#pragma once

#include <string>

namespace quilmo::shell {

struct WebService {
    const char* variable;    // e.g. QUILMO_ASSEMBLYAI_API_URL
    const char* public_url;  // scheme and host, no trailing slash
};

inline constexpr WebService ASSEMBLYAI_API{"QUILMO_ASSEMBLYAI_API_URL",
                                           "https://api.assemblyai.com"};
inline constexpr WebService OPENAI_API{"QUILMO_OPENAI_API_URL", "https://api.openai.com"};
/// The maker's update server (its manifests and installers).
inline constexpr WebService UPDATE_SERVER{"QUILMO_UPDATE_SERVER_URL", "https://updates.quilmo.org"};
/// The real-time API's WebSocket host (a peer of its own in the tests).
inline constexpr WebService OPENAI_REALTIME{"QUILMO_OPENAI_REALTIME_URL", "wss://api.openai.com"};

/// The service's address without a trailing slash: the variable's value when set.
std::string service_url(const WebService& service);

/// QUILMO_SERVICE_CA_FILE: the certificates trusted besides the system's (empty: none).
std::string service_ca_file();

}  // namespace quilmo::shell
