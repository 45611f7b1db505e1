// A short plain-language explanation of a start-up entry or an installed
// application from the OpenAI chat-completions service, with the user's own key
// and the account name masked in paths. Both QuilmoStartupManager and
// QuilmoAppRemover ask through here; the call blocks, so it runs on a worker.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/access_key.h"

namespace quilmo::startup_manager {

inline constexpr const char* EXPLANATION_MODEL = "gpt-4o-mini";
inline constexpr long EXPLANATION_TIMEOUT_S = 45;

/// A failure of the explanation; what() is the text for the error box.
struct ExplanationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The key file's rules for the explanation: its own four messages, the URL-safe
/// second reading, the parser's description for a file that is no INI.
shell::AccessKeyRules explanation_key_rules();
/// The user's key from the shared key file; throws ExplanationError.
std::string read_explanation_api_key(const std::filesystem::path& file = {});

/// The text with the account name masked: `\Users\<name>\`, the home folder and
/// `/home/<name>/` all become the `<user>` form.
std::string redact_private_paths(const std::string& text);

/// What one program asks: its instruction, its lead-in and the entry's details.
struct ExplanationQuery {
    std::string instruction;
    std::string lead_in;
    nlohmann::ordered_json details;
};

/// The request's JSON body.
nlohmann::ordered_json explanation_body(const ExplanationQuery& query);

/// Sends the query and gives the trimmed explanation; throws ExplanationError.
std::string request_explanation(const ExplanationQuery& query);

}  // namespace quilmo::startup_manager
