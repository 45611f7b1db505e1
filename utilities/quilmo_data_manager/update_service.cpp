/*
 * Loads the PEM key that installer signatures are checked against, from disk on each call, so a
 * changed file or variable takes effect without a restart; a failed read gives an empty key, not
 * an exception.
 */
#include "utilities/quilmo_data_manager/update_service.h"

#include <filesystem>

#include <quilmo/platform/paths.h>

#include "base/files.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace quilmo::datamanager {

std::string update_signing_key() {
    const std::string named = base::env("QUILMO_UPDATE_SIGNING_KEY");
    const fs::path file = named.empty()
                              ? platform::executable_path().parent_path() / "update_signing_key.pem"
                              : fs::path(named);
    try {
        return base::read_file_bytes(file);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace quilmo::datamanager
