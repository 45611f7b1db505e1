// The reading commands' texts and choices without the window: the copied form
// of a post, its poll and its links, finding a row, stepping through the
// spoken columns, the lists of who boosted or favourited, and which addresses
// may go to the web browser.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "social/core/post_html.h"
#include "social/timeline/row_text.h"

namespace quilmo::social {

/// The poll's lines joined by CR LF; empty when it is not a record.
std::string copyable_poll_text(const RowContext& context, const nlohmann::ordered_json& poll);
/// The post's full text over several lines, its poll after a blank line.
std::string copyable_status_body(const RowContext& context, const nlohmann::ordered_json& status);
/// A first line (who), a blank line and the body, CR LF line ends, nicknames applied.
/// `notification` is the row's notification record, or null.
std::string copyable_post_text(const RowContext& context, const nlohmann::ordered_json& status,
                               const nlohmann::ordered_json& notification = nullptr);

/// The row holding `text` (lower-cased on both sides), looked for from `start`
/// (after it with `start_after`) in the direction, wrapping, the start row last.
std::optional<int> find_matching_row(const std::vector<std::string>& rows, std::string_view text,
                                     int start, bool forward, bool start_after = true);

struct SpokenColumnStep {
    int column = 0;
    std::string prefix;  // "End of Columns", "Start of Columns" or empty
};
/// One column left (-1) or right (+1) of `current`, stopping at either end,
/// which is named each time it is reached.
SpokenColumnStep move_spoken_column(int current, int count, int direction);
/// "<column>: <value>" (the name alone for an empty value), after "<prefix>, ".
std::string spoken_column_message(std::string_view column, std::string_view value,
                                  std::string_view prefix = {});

/// Every chosen column with a text as "<column>: <text>", joined by ", ".
std::string full_row_text(const std::vector<std::string>& columns,
                          const std::vector<std::string>& texts);

/// "<label>:" and the names one a line, at most `limit` distinct ones, the
/// last with ", and <n> more" for the post's count beyond the names listed.
std::string format_reaction_accounts_line(nlohmann::ordered_json& block, std::string_view label,
                                          const nlohmann::ordered_json& accounts, long long count,
                                          int limit = 20);

/// The post a row shows: the boosted one for a boost.
const nlohmann::ordered_json& shown_status(const nlohmann::ordered_json& status);
/// "user", "hashtag", "link", "scheduled" or empty for a post.
std::string result_row_type(const nlohmann::ordered_json& status);
/// A result row's own address: the account's, the hashtag's or the link's url.
std::string result_row_url(const nlohmann::ordered_json& status);

/// What Copy Link offers: a result row's address, else the shown post's
/// external links (ordinary first), else its own address.
std::vector<Link> copy_link_candidates(const nlohmann::ordered_json& status);
/// The shown post's external links, ordinary first, hashtags after.
std::vector<Link> open_link_candidates(const nlohmann::ordered_json& status);
/// The one link opened without the list under the single-link option; nothing
/// when the list is to be shown.
std::optional<Link> single_link_to_open(const std::vector<Link>& ordered);
/// Only http and https addresses go to the browser.
bool is_web_address(std::string_view address);

}  // namespace quilmo::social
