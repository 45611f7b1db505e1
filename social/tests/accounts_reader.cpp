// Prints what the accounts file of the data folder given reads as, one JSON
// object: the accounts' tokens and the keys that need a new sign-in.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "social/core/accounts.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    quilmo::social::AccountsFile file{std::filesystem::path(argv[1])};
    const auto read = file.load();
    nlohmann::json out;
    out["tokens"] = nlohmann::json::array();
    for (const auto& account : read.accounts)
        out["tokens"].push_back({account.client_secret, account.access_token});
    out["need_sign_in"] = read.need_sign_in;
    std::puts(out.dump().c_str());
    return 0;
}
