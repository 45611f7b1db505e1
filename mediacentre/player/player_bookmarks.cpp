// Saved positions, podcast progress and named bookmarks of the item in the player.
#include <wx/button.h>

#include "base/text.h"
#include "mediacentre/dialogs/bookmark_dialogs.h"
#include "mediacentre/engine/saved_positions.h"
#include "mediacentre/engine/time_texts.h"
#include "mediacentre/player/player_frame.h"
#include "shell/diagnostics.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace saved_items {

// Keeps three records about the item being played in the user data: a saved position under its
// media key, a podcast's progress percent under its source URL, and named bookmarks under its
// bookmark keys. The saving methods read the player's clock through time_and_length, change the
// user data in memory and then have the main window save the settings. The bookmark commands share
// choose_bookmark, which hands back the list its dialog showed, so that a picked index is applied
// to that same list.
constexpr const char* NO_BOOKMARKS_HERE =
    "Bookmarks are available for local files and podcast temporary playback copies.";

// A missing or non-object value is replaced by an empty object, so callers can index the result by
// key. The reference points into the user data itself, so what is written through it is what gets
// saved.
nlohmann::ordered_json& object_at(UserData& data, const char* key) {
    if (!data[key].is_object()) data[key] = nlohmann::ordered_json::object();
    return data[key];
}

}  // namespace saved_items

void PlayerFrame::save_current_position() {
    // Podcast progress comes first and makes its own checks, so it is still recorded when the item
    // has no media key or position_to_store gives nothing.
    if (station && media_kind(*station) == MediaKind::Podcast) save_podcast_progress();
    if (!player || !current_media_key()) return;
    const auto [time, length] = time_and_length();
    if (const auto position = position_to_store(time, length)) save_position_value(*position);
}

void PlayerFrame::save_position_value(long long ms) {
    const auto key = current_media_key();
    if (!key) return;
    // A negative time is stored as 0, which on_resume_position reads as no saved position.
    const long long value = std::max(0LL, ms);
    saved_items::object_at(main_frame.user_data(), "media_positions")[*key] = value;
    if (station && media_kind(*station) == MediaKind::AudioFile)
        main_frame.save_active_folder_playback_position(station->stream_url, value, false);
    main_frame.save_settings();
}

void PlayerFrame::save_podcast_progress() {
    if (!station || media_kind(*station) != MediaKind::Podcast || !player) return;
    auto [time, length] = time_and_length();
    // A reading can be -1 when the player fails to answer, so the last known values fill in; a
    // time of 0 counts as missing too. With a time of -1 and a last_known_time of 1800000, the
    // percent is worked out from half an hour.
    if (time <= 0) time = last_known_time;
    if (length <= 0) length = last_known_length;
    bool ended = false;
    try {
        ended = media_finished || player->is_ended();
    } catch (const std::exception&) {
        ended = false;  // the time alone decides
    }
    const auto percent = podcast_progress_percent(time, length, ended);
    if (!percent) return;
    const std::string source = current_podcast_source_url();
    auto& progress = saved_items::object_at(main_frame.user_data(), "podcast_progress");
    // Zero progress removes the entry instead of storing a 0.
    if (*percent == 0)
        progress.erase(source);
    else
        progress[source] = *percent;
    main_frame.save_settings();
    main_frame.update_podcast_progress_display(source, *percent);
}

void PlayerFrame::on_resume_position() {
    const auto key = current_media_key();
    if (!key)
        return speaker.say("Saved positions are available for local files and podcast episodes.");
    const UserData& data = main_frame.user_data();
    long long position = 0;
    // Looked up with find on a const reference, so a missing or malformed table is left as it is
    // and the position stays 0.
    const auto positions = data.find("media_positions");
    if (positions != data.end() && positions->is_object()) {
        const auto found = positions->find(*key);
        if (found != positions->end() && found->is_number())
            position = std::max(0LL, found->get<long long>());
    }
    if (position == 0) return speaker.say("No saved position.");
    seek_to_time(position, true);
}

std::pair<std::optional<std::string>, std::vector<Bookmark>> PlayerFrame::get_current_bookmarks() {
    const std::vector<std::string> keys = current_bookmark_keys();
    if (keys.empty()) return {std::nullopt, {}};
    bool merged = false;
    std::vector<Bookmark> bookmarks = read_bookmarks(main_frame.user_data(), keys, &merged);
    // An item can have several keys. After a merge the combined list is stored under the first key
    // at once, the same key that is returned to the caller.
    if (merged) {
        store_bookmarks(main_frame.user_data(), keys.front(), bookmarks);
        main_frame.save_settings();
    }
    return {keys.front(), bookmarks};
}

void PlayerFrame::on_set_bookmark() {
    const auto key = current_bookmark_key();
    if (!key || !player) return speaker.say(saved_items::NO_BOOKMARKS_HERE);
    // Read before the name is asked for, so the bookmark marks the moment of the command even if
    // playback runs on while the user types.
    const long long time = time_and_length().first;
    if (time < 0) return speaker.say("Current time unknown.");
    const auto typed = shell::ask_text(this, "Type a bookmark name.", "Set Bookmark", "");
    if (!typed) return;
    const std::string name = base::trim(*typed);
    if (name.empty()) return;
    add_bookmark(main_frame.user_data(), *key, {name, time});
    if (main_frame.try_save_settings()) report("Bookmark " + name + " set.");
}

PlayerFrame::BookmarkChoice PlayerFrame::choose_bookmark(const std::string& title) {
    auto [key, bookmarks] = get_current_bookmarks();
    if (!key) {
        speaker.say(saved_items::NO_BOOKMARKS_HERE);
        return {};
    }
    if (bookmarks.empty()) {
        speaker.say("No bookmarks for this file.");
        return {};
    }
    std::vector<std::string> entries;
    for (const Bookmark& bookmark : bookmarks)
        entries.push_back(bookmark.name + ", " + format_spoken_milliseconds(bookmark.time_ms));
    BookmarkDialog dialog(this, title, entries);
    if (dialog.ShowModal() != wxID_OK || !dialog.selected_index) return {};
    return {dialog.selected_index, std::move(bookmarks), dialog.delete_requested};
}

void PlayerFrame::on_go_bookmark() {
    const BookmarkChoice choice = choose_bookmark("Go to Bookmark");
    if (!choice.index) return;
    // This dialog can also ask for a deletion, which has to be tested before the seek because it
    // carries an index as well.
    if (choice.delete_requested) return delete_bookmark_at(*choice.index, choice.shown);
    seek_to_time(choice.shown[static_cast<std::size_t>(*choice.index)].time_ms, true);
}

void PlayerFrame::on_delete_bookmark() {
    const BookmarkChoice choice = choose_bookmark("Delete Bookmark");
    if (choice.index) delete_bookmark_at(*choice.index, choice.shown);
}

// Writes the whole remaining list back under the current key: with three bookmarks and index 1,
// the first and third are stored. An index outside the list changes nothing.
void PlayerFrame::delete_bookmark_at(int index, const std::vector<Bookmark>& bookmarks) {
    const auto key = current_bookmark_key();
    if (!key || index < 0 || static_cast<std::size_t>(index) >= bookmarks.size()) return;
    std::vector<Bookmark> rest = bookmarks;
    // Copied before the erase, since the report still needs it afterwards.
    const std::string name = rest[static_cast<std::size_t>(index)].name;
    rest.erase(rest.begin() + index);
    store_bookmarks(main_frame.user_data(), *key, rest);
    if (main_frame.try_save_settings()) report("Bookmark " + name + " deleted.");
}

}  // namespace quilmo::media
