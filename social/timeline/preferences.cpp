/*
 * Repairs one account's settings, held as a JSON block, and derives from them what is shown,
 * spoken and played. Accessors built on member hand back a reference into the block, so a caller's
 * edit lands in the settings and even a read can add a default. The text functions consult the
 * reading options, while the speech and sound gates test the wider mutes before the timeline's own
 * switch.
 */
#include "social/timeline/preferences.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "social/core/constants.h"
#include "social/core/nickname_rules.h"
#include "social/core/post_text.h"

namespace quilmo::social {

namespace {

using Json = nlohmann::ordered_json;

// Indexing a missing key creates a null, whose type differs from the object and array fallbacks
// used here, so missing and mistyped values are repaired by one test. The returned reference
// points into the block, and ordered_json keeps members in a vector, so adding another key to the
// block can invalidate it.
Json& member(Json& block, const char* key, const Json& fallback) {
    if (!block.is_object()) block = Json::object();
    Json& value = block[key];
    if (value.type() != fallback.type()) value = fallback;
    return value;
}

// Tests presence alone, unlike member: a stored value of the wrong type stays, and code that reads
// it has to check the type.
void fill(Json& object, const char* key, const Json& fallback) {
    if (!object.contains(key)) object[key] = fallback;
}

bool listed(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

Json strings_json(const std::vector<std::string>& names) {
    Json array = Json::array();
    for (const auto& name : names) array.push_back(name);
    return array;
}

bool truthy(const Json& value) {
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    return !value.empty();
}

// Gives an empty string for a missing, non-string or blank warning, so callers need one test for
// all of these.
std::string content_warning(const StatusRecord& status) {
    if (!status.is_object()) return "";
    const auto it = status.find("spoiler_text");
    return it != status.end() && it->is_string()
               ? base::python_strip(speakable_text(it->get_ref<const std::string&>()))
               : "";
}

}  // namespace

Json& dynamic_timelines(Json& block) { return member(block, "dynamic_timelines", Json::object()); }
Json& timeline_positions(Json& block) {
    return member(block, "timeline_positions", Json::object());
}
Json& speech_timelines(Json& block) { return member(block, "speech_timelines", Json::object()); }
Json& last_seen_startup_items(Json& block) {
    return member(block, "last_seen_startup_items", Json::object());
}

std::map<std::string, std::string> timeline_labels(Json& block) {
    std::map<std::string, std::string> labels;
    for (const auto& [name, label] : member(block, "timeline_labels", Json::object()).items()) {
        if (!label.is_string()) continue;
        std::string trimmed = base::python_strip(label.get<std::string>());
        if (!trimmed.empty()) labels[name] = std::move(trimmed);
    }
    return labels;
}

// Cleans the labels afresh on each call; a blank or non-string label falls back to the timeline's
// own name.
std::string timeline_label(Json& block, std::string_view timeline) {
    const auto labels = timeline_labels(block);
    const auto it = labels.find(std::string(timeline));
    return it != labels.end() ? it->second : std::string(timeline);
}

std::vector<std::string> account_post_columns(Json& block) {
    Json& stored = member(block, "post_columns", strings_json(post_columns()));
    int version = 0;
    if (const auto it = block.find("post_columns_version"); it != block.end()) {
        // Clamping comes before the cast to int, because converting a double outside the range of
        // int is undefined. A stored 250.7 becomes 99 and 2.9 becomes 2, while infinity and NaN
        // leave the version at 0.
        if (it->is_number_integer())
            version = int(std::clamp<long long>(it->get<long long>(), 0, 99));
        else if (it->is_number_float() && std::isfinite(it->get<double>()))
            version = int(std::clamp(it->get<double>(), 0.0, 99.0));
        else if (it->is_string()) {
            try {
                // stoi reads the leading number, so "3 old" gives 3; it throws when there is none
                // or it does not fit an int, and the version is then 0.
                version = std::stoi(base::python_strip(it->get<std::string>()));
            } catch (...) {
                version = 0;
            }
        }
    }
    const auto choice = read_post_columns(stored, version);
    if (choice.store_back) {
        // The columns are written before the version, since adding the version key may move the
        // block's members and leave `stored` dangling.
        stored = strings_json(choice.columns);
        block["post_columns_version"] = POST_COLUMNS_VERSION;
    }
    return choice.columns.empty() ? post_columns() : choice.columns;
}

std::vector<int> selected_post_column_indices(Json& block) {
    std::vector<int> indices;
    const auto& all = post_columns();
    // Keeps the user's order: with a, b, c as the full list and c, a chosen, the result is 2, 0.
    for (const auto& name : account_post_columns(block))
        indices.push_back(int(std::find(all.begin(), all.end(), name) - all.begin()));
    return indices;
}

Json& local_filters(Json& block) { return member(block, "local_filters", Json::array()); }

void set_local_filters(Json& block, const Json& filters) {
    // The new array is complete before the block is touched, so `filters` may be the block's own
    // list. Anything but an array clears the filters.
    Json kept = Json::array();
    if (filters.is_array())
        for (const auto& filter : filters)
            if (filter.is_object()) kept.push_back(filter);
    member(block, "local_filters", Json::array()) = std::move(kept);
}

Json& nicknames(Json& block) { return member(block, "nicknames", Json::array()); }

void set_nicknames(Json& block, const Json& list) {
    member(block, "nicknames", Json::array()) = cleaned_nicknames(list);
}

Json& reading_settings(Json& block) {
    Json& reading = member(block, "reading", Json::object());
    fill(reading, "content_warning_mode", "text_only");
    fill(reading, "remove_unicode", false);
    fill(reading, "exclude_web_addresses_from_speech", false);
    fill(reading, "ctrl_enter_to_send", false);
    fill(reading, "sync_home_position", false);
    return reading;
}

Json& unified_view_settings(Json& block) {
    Json& unified = member(block, "unified_view", Json::object());
    // fill would keep a mistyped value, so the type is tested here. An empty array passes and
    // stays empty.
    if (!unified.contains("sources") || !unified["sources"].is_array())
        unified["sources"] = strings_json(unified_view_default_sources());
    return unified;
}

std::vector<std::string> unified_view_sources(Json& block,
                                              const std::vector<std::string>& available) {
    std::vector<std::string> sources;
    for (const auto& name : unified_view_settings(block)["sources"]) {
        if (!name.is_string()) continue;
        const std::string text = name.get<std::string>();
        // The merged view cannot be its own source, and a repeated name counts once. Names not in
        // `available` are skipped here but stay stored, so they count again once they are
        // available.
        if (text.empty() || text == UNIFIED_VIEW_NAME || !listed(available, text) ||
            listed(sources, text))
            continue;
        sources.push_back(text);
    }
    return sources;
}

std::vector<std::string> unified_source_choices(const std::vector<std::string>& order,
                                                const Account* account) {
    // A null account takes the default order. The given order is walked first and the defaults add
    // what it lacks: B, A followed by defaults A, C gives B, A, C.
    const bool bluesky = account && is_bluesky_account(*account);
    std::vector<std::string> choices;
    for (const auto* list :
         {&order, bluesky ? &bluesky_timeline_order() : &default_timeline_order()})
        for (const auto& name : *list) {
            if (name.empty() || name == UNIFIED_VIEW_NAME || listed(choices, name)) continue;
            if (bluesky && bluesky_unsupported_timelines().count(name)) continue;
            choices.push_back(name);
        }
    return choices;
}

// Reads the block without filling anything in. Names may repeat, which makes no difference to
// unified_view_sources, as it just tests whether a name is in its `available` list.
std::vector<std::string> stored_unified_source_choices(const Json& block) {
    std::vector<std::string> choices;
    if (block.is_object())
        if (const auto order = block.find("timeline_order");
            order != block.end() && order->is_array())
            for (const auto& name : *order)
                if (name.is_string())
                    choices.push_back(normalize_united_view_name(name.get<std::string>()));
    for (const auto& name : unified_view_default_sources()) choices.push_back(name);
    return choices;
}

Json& sound_settings(Json& block, const std::function<bool(std::string_view)>& pack_exists) {
    Json& sounds = member(block, "sounds", Json::object());
    fill(sounds, "muted", false);
    fill(sounds, "volume", 70);
    fill(sounds, "timelines", Json::object());
    // The outcome is stored even when the pack is not found, so later calls do not ask again. A
    // null callback counts as not found.
    if (!sounds.contains("pack"))
        sounds["pack"] = pack_exists && pack_exists("Default") ? "Default" : "";
    return sounds;
}

int sound_volume(const Json& sounds) {
    const auto it = sounds.find("volume");
    int volume = 0;
    if (it != sounds.end() && it->is_number()) {
        const double value = it->get<double>();
        // The cast drops the fraction after clamping: 250 gives 100, while -5 and 0.4 give 0 and
        // so end up as 70 below.
        volume = std::isfinite(value) ? int(std::clamp(value, 0.0, 100.0)) : 0;
    }
    return volume == 0 ? 70 : volume;
}

// The fallback covers a missing key or a value that is not an object. A key that is present with
// null gives false even when the fallback is true.
bool flag_value(const Json& object, std::string_view key, bool fallback) {
    if (!object.is_object()) return fallback;
    const auto it = object.find(std::string(key));
    return it == object.end() ? fallback : truthy(*it);
}

bool should_speak_timeline(Json& block, std::string_view timeline, bool app_muted) {
    // output_muted silences speech and sounds alike, speech_muted speech alone. A timeline with no
    // entry of its own is spoken.
    if (app_muted || flag_value(block, "output_muted") || flag_value(block, "speech_muted"))
        return false;
    return flag_value(speech_timelines(block), timeline, true);
}

bool should_play_sounds(Json& block, bool app_muted,
                        const std::function<bool(std::string_view)>& pack_exists) {
    if (app_muted || flag_value(block, "output_muted")) return false;
    return !flag_value(sound_settings(block, pack_exists), "muted");
}

bool should_play_timeline_sound(Json& block, std::string_view timeline, bool app_muted,
                                const std::function<bool(std::string_view)>& pack_exists) {
    if (!should_play_sounds(block, app_muted, pack_exists)) return false;
    const Json& timelines = sound_settings(block, pack_exists)["timelines"];
    // fill does not check types, so "timelines" may be something other than an object; the sound
    // then plays, as it does for a timeline without an entry.
    return !timelines.is_object() || flag_value(timelines, timeline, true);
}

std::string formatted_post_text(Json& block, const StatusRecord& status, bool condense_mentions,
                                bool multiline) {
    const Json& reading = reading_settings(block);
    std::string text = display_post_text(status, condense_mentions, multiline);
    if (const std::string warning = content_warning(status); !warning.empty()) {
        const auto mode = reading.find("content_warning_mode");
        const std::string chosen =
            mode != reading.end() && mode->is_string() ? mode->get<std::string>() : "";
        // Warning "Heat" and text "Hi" on one line give "Content warning: Heat. Hi"; the strip
        // removes the trailing gap when the text is empty. Any mode other than the two tested
        // here, "text_only" included, leaves the text without its warning.
        if (chosen == "warning_then_text")
            text = base::python_strip("Content warning: " + warning + "." +
                                      (multiline ? "\r\n\r\n" : " ") + text);
        else if (chosen == "warning_only")
            text = "Content warning: " + warning;
    }
    // Runs last so that it covers the warning as well as the text.
    if (flag_value(reading, "remove_unicode")) text = remove_non_ascii_text(text);
    return text;
}

std::string apply_nicknames(Json& block, std::string_view text) {
    // The rules run before the filter, so they see the original characters, and a nickname they
    // insert is filtered too.
    std::string result = apply_nickname_rules(text, nicknames(block));
    if (flag_value(reading_settings(block), "remove_unicode"))
        result = remove_non_ascii_text(result);
    return result;
}

std::string automatic_announcement_post_text(Json& block, std::string_view text) {
    if (flag_value(reading_settings(block), "exclude_web_addresses_from_speech"))
        return remove_web_addresses_from_text(text);
    return std::string(text);
}

std::string empty_dynamic_timeline_message(std::string_view kind, std::string_view value) {
    if (kind == "trending_hashtags") return "No trending hashtags were returned by this instance.";
    if (kind == "followed_hashtags") return "You are not following any hashtags for this account.";
    if (kind == "hashtag_timeline") {
        std::string tag(value);
        // One leading # is dropped because the message adds its own, so "#cats" and "cats" read
        // the same.
        if (!tag.empty() && tag.front() == '#') tag.erase(0, 1);
        return value.empty() ? "No hashtag posts were found."
                             : "No posts were found for hashtag #" + tag + ".";
    }
    if (kind == "trending_posts") return "No trending posts were returned by this instance.";
    if (kind == "trending_links") return "No trending links were returned by this instance.";
    if (kind == "search") return "No search results were found.";
    return "";
}

}  // namespace quilmo::social
