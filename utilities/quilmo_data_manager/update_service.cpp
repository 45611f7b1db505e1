#include "utilities/quilmo_data_manager/update_service.h"

#include <system_error>

#include <quilmo/platform/paths.h>

#include "base/files.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace quilmo::datamanager {

std::string update_server_url() {
    std::string url = base::env(UPDATE_SERVER_VARIABLE);
    if (url.empty()) url = UPDATE_SERVER_PUBLIC_URL;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string service_ca_file() { return base::env("QUILMO_SERVICE_CA_FILE"); }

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
