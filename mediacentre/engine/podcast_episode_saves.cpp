/*
 * Supports saving a batch of podcast episodes: it splits a list into ranges, words them for
 * display, and carries an episode's bookmarks, notes and listening position over to a saved copy.
 * Ranges are zero-based and half-open throughout, and become one-based only in text. For the
 * marks, episode_mark_source_keys lists the keys to look under in order of preference, and
 * copy_episode_marks takes that list and changes the user data in place, leaving saving to the
 * caller.
 */
#include "mediacentre/engine/podcast_episode_saves.h"

#include <algorithm>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace quilmo::media {

using json = nlohmann::ordered_json;

// The last range is cut to the count: if the range size were 10, 25 episodes would give (0,10),
// (10,20) and (20,25). A count of zero gives no ranges.
std::vector<std::pair<std::size_t, std::size_t>> podcast_episode_ranges(std::size_t count) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t start = 0; start < count; start += PODCAST_EPISODE_RANGE_SIZE)
        ranges.emplace_back(start, std::min(count, start + PODCAST_EPISODE_RANGE_SIZE));
    return ranges;
}

std::string padded_episode_number(std::size_t number, std::size_t total) {
    // Width follows the total, with at least two digits: 7 of 9 gives "07", 7 of 120 gives "007".
    const std::size_t width = std::max<std::size_t>(2, std::to_string(total).size());
    std::string text = std::to_string(number);
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

std::string podcast_episode_range_label(const std::vector<PodcastEpisode>& episodes,
                                        std::pair<std::size_t, std::size_t> range) {
    const auto [start, end] = range;
    std::string label =
        "Episodes " + std::to_string(start + 1) + " to " + std::to_string(end) + ", ";
    // Guards the indexing below: an empty range would make end - 1 wrong, and one past the list
    // would read beyond it.
    if (start >= end || end > episodes.size()) return label;
    const std::string& first = episodes[start].title;
    const std::string& last = episodes[end - 1].title;
    if (first == last || first.empty() || last.empty()) return label + first;
    return label + first + " through to " + last;
}

std::string podcast_episode_range_preview(
    const std::vector<PodcastEpisode>& episodes,
    const std::optional<std::pair<std::size_t, std::size_t>>& range) {
    if (!range) return "No episodes selected.";
    std::string text = "Selected episodes:";
    // The number is padded for the whole list, not the range, so numbers look the same whichever
    // range is chosen.
    for (std::size_t i = range->first; i < range->second && i < episodes.size(); ++i)
        text += "\r\n" + padded_episode_number(i + 1, episodes.size()) + ". " + episodes[i].title;
    return text;
}

std::vector<std::string> episode_mark_source_keys(const std::string& episode_key,
                                                  const std::string& copy_path_key) {
    std::vector<std::string> keys;
    // Order matters, since earlier keys win when marks are copied. The prefixed key is built only
    // from a non-empty path; otherwise a bare "podcast:" would be looked up.
    for (const std::string& key :
         {episode_key, copy_path_key,
          copy_path_key.empty() ? std::string() : base::casefold("podcast:" + copy_path_key)})
        if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    return keys;
}

namespace {

// A mark's time as a whole number: 0 when missing, empty or not a number.
long long mark_time(const json& mark) {
    const auto found = mark.find("time");
    if (found == mark.end()) return 0;
    // The fraction is cut off, so times 754.2 and 754.9 compare as equal when duplicates are
    // sought.
    if (found->is_number()) return static_cast<long long>(found->get<double>());
    if (found->is_string()) {
        try {
            return static_cast<long long>(std::stod(found->get<std::string>()));
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

std::string mark_text(const json& mark, const char* field) {
    const auto found = mark.find(field);
    if (found == mark.end() || found->is_null()) return "";
    // Other types are compared by their JSON text, so an id of 5 matches an id of "5".
    return base::casefold(found->is_string() ? found->get<std::string>() : found->dump());
}

// Takes the distinct object marks of `store` under the source keys, in order, and
// stores them under the target when any was found.
template <typename Identity>
void copy_mark_list(json& data, const char* store_name, const std::vector<std::string>& sources,
                    const std::string& target, Identity identity) {
    const auto store = data.find(store_name);
    if (store == data.end() || !store->is_object()) return;
    // Gathered apart from the store, because the target may itself be one of the sources and is
    // written only after all have been read.
    json taken = json::array();
    std::set<decltype(identity(json()))> seen;
    for (const auto& key : sources) {
        const auto list = store->find(key);
        if (list == store->end() || !list->is_array()) continue;
        for (const auto& mark : *list) {
            if (!mark.is_object()) continue;
            // The first mark with a given identity is kept; later ones are dropped even if their
            // other fields differ.
            if (!seen.insert(identity(mark)).second) continue;
            taken.push_back(mark);
        }
    }
    // Replaces any list already under the target, whose marks survive only if the target is among
    // the sources. With nothing found, the target stays untouched.
    if (!taken.empty()) (*store)[target] = std::move(taken);
}

}  // namespace

void copy_episode_marks(UserData& data, const std::vector<std::string>& source_keys,
                        const std::string& target_key) {
    if (source_keys.empty() || source_keys.front().empty() || target_key.empty()) return;
    copy_mark_list(data, "media_bookmarks", source_keys, target_key, [](const json& mark) {
        return std::make_tuple(mark_text(mark, "name"), mark_time(mark));
    });
    copy_mark_list(data, "media_notes", source_keys, target_key, [](const json& mark) {
        // The id is part of a note's identity, so two notes with the same name and time but
        // different ids are both copied.
        return std::make_tuple(mark_text(mark, "id"), mark_text(mark, "name"), mark_time(mark));
    });
    const auto positions = data.find("media_positions");
    if (positions == data.end() || !positions->is_object()) return;
    // Positions are not merged: the first source key that has one supplies it, and the search ends
    // there.
    for (const auto& key : source_keys) {
        const auto found = positions->find(key);
        if (found == positions->end()) continue;
        json position = *found;  // taken first: adding the target may move the entries
        (*positions)[target_key] = std::move(position);
        return;
    }
}

}  // namespace quilmo::media
