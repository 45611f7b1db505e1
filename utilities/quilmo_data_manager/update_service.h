// Where the maker's update server is reached: its public address, or the one
// QUILMO_UPDATE_SERVER_URL names (a test's loopback server), and the CA file that
// vouches for a server with a certificate of its own.
#pragma once

#include <filesystem>
#include <string>

namespace quilmo::datamanager {

inline constexpr const char* UPDATE_SERVER_VARIABLE = "QUILMO_UPDATE_SERVER_URL";
inline constexpr const char* UPDATE_SERVER_PUBLIC_URL = "https://updates.quilmo.org";

/// The update server's address without a trailing slash.
std::string update_server_url();

/// QUILMO_SERVICE_CA_FILE: certificates trusted besides the system's (empty: none).
std::string service_ca_file();

/// The maker's public key that every installer must be signed with: the file
/// "update_signing_key.pem" beside the program, or the one QUILMO_UPDATE_SIGNING_KEY
/// names. Empty when there is none, so that nothing verifies.
std::string update_signing_key();

}  // namespace quilmo::datamanager
