/*
 * Reads service settings from the environment, trimmed; a blank address falls back to the public
 * one, and trailing slashes are removed.
 */
#include "shell/service_addresses.h"

#include "base/text.h"

namespace quilmo::shell {

std::string service_url(const WebService& service) {
    std::string url = base::trim(base::env(service.variable));
    if (url.empty()) url = service.public_url;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string service_ca_file() { return base::trim(base::env("QUILMO_SERVICE_CA_FILE")); }

}  // namespace quilmo::shell
