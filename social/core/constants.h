// QuilmoSocial's fixed values in one place: identity and layout, sign-in
// constants, the vocabulary tables that the core, the dialogs and the main
// window share, and the command identifiers.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quilmo::social {

inline constexpr const char* APP_NAME = "QuilmoSocial";
/// Every run uses the installed layout mapped onto the suite's data root: a
/// build tree is not a place for user data here.
inline constexpr bool IS_FROZEN = true;
inline constexpr const char* INSTALLED_DEFAULT_DATA_DIR = R"(C:\QuilmoData\QuilmoSocial)";
inline constexpr const char* INSTALLED_POINTER_FILE =
    R"(C:\QuilmoData\QuilmoSocial\Settings\quilmo_social_location.json)";
inline constexpr const char* ACTIVATION_HOST = "127.0.0.1";
inline constexpr int ACTIVATION_PORT = 49731;
inline constexpr const char* DEFAULT_SCOPES = "read write follow";
inline constexpr const char* OOB_REDIRECT_URI = "urn:ietf:wg:oauth:2.0:oob";

/// The folder of the running executable.
std::filesystem::path app_dir();
/// <APP_DIR>/Data.
std::filesystem::path portable_default_data_dir();
/// The installed or the portable default, by IS_FROZEN, mapped to this machine.
std::filesystem::path default_data_dir();
/// Where the pointer file lives, by IS_FROZEN, mapped to this machine.
std::filesystem::path local_pointer_file();

// ---- timelines ----
inline constexpr std::array<const char*, 9> TIMELINES = {"Home",      "Mentions",  "Notifications",
                                                         "Messages",  "Sent",      "Local",
                                                         "Federated", "Bookmarks", "Favourites"};
const std::set<std::string>& base_timelines();
inline constexpr const char* UNIFIED_VIEW_NAME = "United View";
inline constexpr const char* LEGACY_UNIFIED_VIEW_NAME = "Unified View";
const std::set<std::string>& temporary_timelines();
const std::set<std::string>& required_timelines();
/// The order in which a lacking required timeline is appended.
inline constexpr std::array<const char*, 4> REQUIRED_TIMELINE_APPEND_ORDER = {
    "Home", "Mentions", "Notifications", "Sent"};
const std::vector<std::string>& default_timeline_order();
const std::vector<std::string>& bluesky_timeline_order();
const std::set<std::string>& bluesky_unsupported_timelines();
const std::set<std::string>& bluesky_supported_dynamic_timeline_kinds();
const std::vector<std::string>& unified_view_default_sources();
const std::vector<std::string>& preload_timelines();
const std::vector<std::string>& timeline_limit_choices();
const std::vector<std::string>& cache_display_limit_choices();
inline constexpr int MAX_CACHED_ITEMS_PER_TIMELINE = 2000;
inline constexpr int CACHE_FORMAT_VERSION = 2;
inline constexpr int TIMELINE_REFRESH_COOLDOWN_SECONDS = 300;
inline constexpr int DYNAMIC_TIMELINE_POLL_SECONDS = 60;
inline constexpr int FOLLOW_GRAPH_COMPARE_LIMIT = 2000;
inline constexpr std::array<int, 7> PENDING_QUOTE_REFRESH_DELAYS_MS = {1500,  3500,  7000,  15000,
                                                                       30000, 60000, 120000};
inline constexpr std::array<int, 6> PENDING_QUOTE_AREA_REFRESH_DELAYS_MS = {2500,  7000,  15000,
                                                                            30000, 60000, 120000};

// ---- post columns ----
const std::vector<std::string>& post_columns();
inline constexpr int POST_COLUMNS_VERSION = 3;
const std::vector<std::string>& post_columns_added_in_version_2();
const std::vector<std::string>& post_columns_added_in_version_3();

struct PostColumnsChoice {
    std::vector<std::string> columns;  // empty: all columns
    bool store_back = false;           // read from an older version
};
/// A stored choice: unknown names dropped, later versions' columns appended.
PostColumnsChoice read_post_columns(const nlohmann::ordered_json& stored, int stored_version);

// ---- labelled vocabularies, in the order shown ----
using LabelValue = std::pair<std::string, std::string>;
const std::vector<LabelValue>& visibility_choices();                      // label, value
const std::vector<LabelValue>& content_warning_choices();                 // label, mode
const std::vector<std::pair<std::string, int>>& poll_duration_choices();  // label, seconds
const std::vector<LabelValue>& search_choices();                          // label, type
const std::vector<LabelValue>& list_reply_policy_choices();               // label, value
const std::vector<LabelValue>& local_filter_categories();                 // key, label
const std::vector<LabelValue>& server_filter_contexts();                  // value, label
const std::vector<LabelValue>& server_filter_actions();                   // label, value
const std::set<std::string>& audio_url_extensions();

std::vector<std::string> visibility_labels();
/// The value for a label; nothing for an unknown label.
std::optional<std::string> visibility_value(std::string_view label);
std::vector<std::string> content_warning_labels();
/// The mode for a label; "text_only" for an unknown one.
std::string content_warning_mode(std::string_view label);
std::optional<std::string> search_type(std::string_view label);
std::optional<std::string> list_reply_policy_value(std::string_view label);
std::optional<std::string> list_reply_policy_name(std::string_view value);

// ---- timeline labels ----
std::string normalize_united_view_name(std::string_view timeline);
/// The user's label for the timeline (trimmed, non-empty), else its name.
std::string timeline_display_label(std::string_view timeline,
                                   const std::map<std::string, std::string>* labels);
std::vector<std::string> timeline_display_labels(const std::vector<std::string>& timelines,
                                                 const std::map<std::string, std::string>* labels);
/// Only user-opened timelines carry custom labels.
bool timeline_can_be_renamed(std::string_view timeline);

// ---- command identifiers ----
/// The main window's commands in their allocation order.
enum class CommandId : int {
#define QUILMO_SOCIAL_COMMAND(name) name,
#include "social/core/command_ids.inc"
#undef QUILMO_SOCIAL_COMMAND
    Count
};
inline constexpr int OPTIONS_TAB_ID_COUNT = 9;

/// The identifier's name as the command list writes it ("ID_REPLY").
std::string_view command_id_name(CommandId id);

/// The toolkit numbers of every command, allocated once at start in list order
/// (the Options tab keys last), so one build gives the same numbers on every run.
class CommandIdentifiers {
  public:
    explicit CommandIdentifiers(const std::function<int()>& new_id);
    int operator[](CommandId id) const { return ids_[size_t(id)]; }
    /// The Options dialog's tab keys Ctrl+Shift+1 to 9; `tab` from 0.
    int options_tab(int tab) const { return options_tabs_.at(size_t(tab)); }
    /// The command for a number; nothing for a number not allocated here.
    std::optional<CommandId> command_for(int number) const;

  private:
    std::array<int, size_t(CommandId::Count)> ids_{};
    std::array<int, OPTIONS_TAB_ID_COUNT> options_tabs_{};
};

}  // namespace quilmo::social
