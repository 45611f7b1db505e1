// Accounts and the active one as an older version left them: accounts.json with
// plain tokens as python3's json.dump writes it, and settings.json naming the
// active account.
#pragma once

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "social/core/accounts.h"
#include "social/tests/social_test_env.h"

namespace quilmo::social::testing {

inline void write_plain_accounts(const std::filesystem::path& data_folder,
                                 const std::vector<Account>& accounts, const Account& active) {
    // ordered_json keeps the keys in the order given here, where plain json would sort them by
    // name.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& a : accounts)
        list.push_back({{"instance", a.instance},
                        {"client_id", a.client_id},
                        {"client_secret", a.client_secret},
                        {"access_token", a.access_token},
                        {"display_name", a.display_name},
                        {"account_id", a.account_id},
                        {"platform", a.platform}});
    const auto settings = data_folder / "Settings";
    std::filesystem::create_directories(settings);
    write_all(settings / "accounts.source.json", list.dump());
    ASSERT_EQ(run_shell("python3 -c \"import json,sys; json.dump(json.load(open(sys.argv[1])), "
                        "open(sys.argv[2],'w'), indent=2)\" " +
                        quoted((settings / "accounts.source.json").string()) + " " +
                        quoted((settings / "accounts.json").string())),
              0);
    std::filesystem::remove(settings / "accounts.source.json");
    write_all(settings / "settings.json",
              nlohmann::ordered_json{{"active_account", account_key(active)}}.dump());
}

}  // namespace quilmo::social::testing
