// The key the maker signs every installer with, configured beside the program.
#pragma once

#include <string>

namespace quilmo::datamanager {

/// The maker's public key (PEM): the file "update_signing_key.pem" beside the
/// program, or the one QUILMO_UPDATE_SIGNING_KEY names. Empty when there is none,
/// so that nothing verifies.
std::string update_signing_key();

}  // namespace quilmo::datamanager
