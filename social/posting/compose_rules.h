// The compose dialog's rules that need no window: the poll limits and checks, the
// schedule time, the account fragment before the caret, the mentions a spell
// check leaves alone, and the count of what will be sent.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::social {

/// A value the user must change before the post can go; what() is the sentence.
struct ComposeValidationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The server's poll limits, with 0 or absent read as the default (max_options 0
/// means no polls).
struct PollLimits {
    long long max_options = 4;
    long long max_characters_per_option = 50;
    long long min_expiration = 300;
    long long max_expiration = 2629746;
    bool polls_supported() const { return max_options > 0; }
};
/// The limits of a caller's map; the defaults for none.
PollLimits poll_limits_from(const nlohmann::ordered_json* limits);

struct PollRequest {
    std::vector<std::string> options;
    long long expires_in = 86400;
    bool multiple = false;
    bool hide_totals = false;
    bool operator==(const PollRequest&) const = default;
};

/// "1 day", "2 hours", "43829 minutes".
std::string format_duration(long long seconds);
/// Trimmed, case-folded, inner runs of blanks one space.
std::string normalise_poll_option(std::string_view option);
bool poll_option_exists(std::string_view value, const std::vector<std::string>& options);
/// The first option (as written) whose compare form came earlier; "" for none.
std::string first_duplicate_poll_option(const std::vector<std::string>& options);
/// Why Add Option refuses `value` with `listed` options; nothing when it may be added.
std::optional<std::string> poll_option_refusal(std::string_view value,
                                               const std::vector<std::string>& listed,
                                               const PollLimits& limits);
/// The poll of the listed options, the text still typed and the chosen duration
/// label; throws ComposeValidationError.
PollRequest checked_poll(const std::vector<std::string>& listed, std::string_view typed,
                         std::string_view duration_label, bool multiple, bool hide_totals,
                         const PollLimits& limits);

/// The scheduled time for the chosen ISO date, hour ("1" to "12"), minute and AM or
/// PM, at the local offset of that date; throws ComposeValidationError when a
/// choice is missing or the time is less than five minutes after `now`.
std::string checked_scheduled_at(std::string_view iso_date, std::string_view hour,
                                 std::string_view minute, std::string_view am_pm,
                                 std::chrono::system_clock::time_point now);

/// The @name being typed before the caret: the query and the range (from the "@"
/// to the caret) it replaces; an empty query and range at the caret when none.
struct AccountFragment {
    std::string query;
    std::size_t start = 0;
    std::size_t end = 0;
};
AccountFragment current_account_fragment(std::u32string_view text, std::size_t caret);
/// "Display Name @acct", or "@acct" when the name is empty or the acct itself.
std::string autocomplete_item_label(const nlohmann::ordered_json& account);

/// What an account search found, or why it could not search (a sentence).
struct AccountSearchOutcome {
    std::vector<nlohmann::ordered_json> accounts;
    std::string failure;
};
/// Starts a search for the accounts `query` names (the followed ones when empty);
/// `done` comes later on the UI thread, perhaps after the asking window has gone.
using AccountSearch =
    std::function<void(const std::string& query, std::function<void(AccountSearchOutcome)> done)>;

/// The leading mentions (each "@..." followed by blanks, blanks kept) and the rest.
struct SpellCheckParts {
    std::string prefix;
    std::string rest;
};
SpellCheckParts spell_check_text_parts(std::string_view text);
/// The leading "@" tokens of a text, trimmed ("@a @b" of "@a  @b hi").
std::string leading_mentions(std::string_view text);

/// Code points of a UTF-8 text.
std::size_t code_point_count(std::string_view text);

}  // namespace quilmo::social
