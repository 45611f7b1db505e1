// An account's own preferences inside its settings block: each accessor fills
// in its default and replaces a value of the wrong type, in memory; the next
// settings save writes the change. Also the text rules the reading options
// apply and the sound and speech gates. Pure functions over the block.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "social/core/accounts.h"
#include "social/core/post_html.h"

namespace quilmo::social {

nlohmann::ordered_json& dynamic_timelines(nlohmann::ordered_json& block);
nlohmann::ordered_json& timeline_positions(nlohmann::ordered_json& block);
nlohmann::ordered_json& speech_timelines(nlohmann::ordered_json& block);
nlohmann::ordered_json& last_seen_startup_items(nlohmann::ordered_json& block);
/// Names with a non-empty trimmed label, as a cleaned copy.
std::map<std::string, std::string> timeline_labels(nlohmann::ordered_json& block);
std::string timeline_label(nlohmann::ordered_json& block, std::string_view timeline);

/// The columns in the user's order, upgraded to the current version (stored
/// back); all eight when the stored list is empty.
std::vector<std::string> account_post_columns(nlohmann::ordered_json& block);
/// Positions of the columns in the eight-column list.
std::vector<int> selected_post_column_indices(nlohmann::ordered_json& block);

nlohmann::ordered_json& local_filters(nlohmann::ordered_json& block);
void set_local_filters(nlohmann::ordered_json& block, const nlohmann::ordered_json& filters);
nlohmann::ordered_json& nicknames(nlohmann::ordered_json& block);
void set_nicknames(nlohmann::ordered_json& block, const nlohmann::ordered_json& nicknames);

nlohmann::ordered_json& reading_settings(nlohmann::ordered_json& block);
nlohmann::ordered_json& unified_view_settings(nlohmann::ordered_json& block);
/// `available` limits what counts as a source.
std::vector<std::string> unified_view_sources(nlohmann::ordered_json& block,
                                              const std::vector<std::string>& available);
/// What the active account can merge: its order, then its platform's default
/// order, each once, without the United View (and Local and Federated for Bluesky).
std::vector<std::string> unified_source_choices(const std::vector<std::string>& order,
                                                const Account* account);
/// For another account: its stored order and the four default sources.
std::vector<std::string> stored_unified_source_choices(const nlohmann::ordered_json& block);

/// `pack_exists("Default")` decides a new account's pack once.
nlohmann::ordered_json& sound_settings(nlohmann::ordered_json& block,
                                       const std::function<bool(std::string_view)>& pack_exists);
/// The volume to play at: a missing or zero volume counts as 70.
int sound_volume(const nlohmann::ordered_json& sounds);

bool flag_value(const nlohmann::ordered_json& object, std::string_view key, bool fallback = false);

bool should_speak_timeline(nlohmann::ordered_json& block, std::string_view timeline,
                           bool app_muted);
bool should_play_sounds(nlohmann::ordered_json& block, bool app_muted,
                        const std::function<bool(std::string_view)>& pack_exists);
bool should_play_timeline_sound(nlohmann::ordered_json& block, std::string_view timeline,
                                bool app_muted,
                                const std::function<bool(std::string_view)>& pack_exists);

/// The displayed text under the reading options: content warning mode and the
/// removal of characters outside ASCII.
std::string formatted_post_text(nlohmann::ordered_json& block, const StatusRecord& status,
                                bool condense_mentions, bool multiline);
/// The nickname rule, then the removal of characters outside ASCII when chosen.
std::string apply_nicknames(nlohmann::ordered_json& block, std::string_view text);
/// Web addresses left out when chosen.
std::string automatic_announcement_post_text(nlohmann::ordered_json& block, std::string_view text);

/// The message for an extra timeline of `kind` that loaded empty ("" for none).
std::string empty_dynamic_timeline_message(std::string_view kind, std::string_view value);

}  // namespace quilmo::social
