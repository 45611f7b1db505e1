// The listening status of the episode view: played and unplayed marks, the saved
// position and the percentages the player saves.
#include <algorithm>

#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/podcast_episodes_task.h"
#include "shell/scheduler.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace {

// These texts are both what the menu shows and what run_episode_status_entry compares with, so a
// change of wording here reaches both sides.
const char* const MARK_PLAYED = "Mark as played";
const char* const MARK_UNPLAYED = "Mark as unplayed";
const char* const SAVE_EPISODE = "Save Episode Permanently";
const char* const CLEAR_POSITION = "Clear saved position";

}  // namespace

// The status bar changes at once and the speech follows 175 milliseconds later. The window may be
// destroyed in that time, so the delayed call holds it weakly and stays silent when it is gone.
void PodcastEpisodesTask::speak_episode_status_change(const std::string& message) {
    frame_.SetStatusText(wxString::FromUTF8(message));
    scheduler_.call_later(shell::Milliseconds(175),
                          [frame = wxWeakRef<MainFrame>(&frame_), message] {
                              if (frame) frame->speaker.say(message, true);
                          });
}

// Offers only the marks that would change something: 0 gives no unplayed entry, 100 no played
// entry, and 40 gives both. A value of 130 is treated as 100.
std::vector<std::string> PodcastEpisodesTask::episode_status_menu_entries(long long percent) {
    const long long p = std::clamp(percent, 0LL, 100LL);
    std::vector<std::string> entries;
    if (p < 100) entries.emplace_back(MARK_PLAYED);
    if (p > 0) entries.emplace_back(MARK_UNPLAYED);
    entries.emplace_back(SAVE_EPISODE);
    entries.emplace_back(CLEAR_POSITION);
    return entries;
}

void PodcastEpisodesTask::show_episode_status_menu() {
    const auto episode = get_selected_episode();
    if (!episode) {
        frame_.speaker.say("No episode selected.");
        return;
    }
    wxMenu menu;
    const auto entries = episode_status_menu_entries(episode->progress_percent);
    // Entry i gets the id wxID_HIGHEST + 1 + i, clear of the stock ids. The subtraction below must
    // mirror this sum to get the index back.
    for (std::size_t i = 0; i < entries.size(); ++i)
        menu.Append(wxID_HIGHEST + 1 + static_cast<int>(i), wxString::FromUTF8(entries[i]));
    const int chosen = frame_.episode_list->GetPopupMenuSelectionFromUser(menu);
    if (chosen == wxID_NONE) return;
    const int index = chosen - wxID_HIGHEST - 1;
    if (index >= 0 && index < static_cast<int>(entries.size()))
        run_episode_status_entry(entries[index]);
}

void PodcastEpisodesTask::run_episode_status_entry(const std::string& entry) {
    if (entry == MARK_PLAYED)
        set_selected_episode_play_status(100, "played");
    else if (entry == MARK_UNPLAYED)
        set_selected_episode_play_status(0, "unplayed");
    else if (entry == CLEAR_POSITION)
        clear_selected_episode_saved_position();
    else if (entry == SAVE_EPISODE)
        on_download_episode();
}

// Changes the full list and lets the filter rebuild the rows. Without an address to select, the
// old row number is kept: if an episode at row 2 is marked played under the unplayed filter, it
// leaves the list and the one after it takes row 2.
void PodcastEpisodesTask::show_progress(const std::string& audio_url, long long percent,
                                        const std::optional<std::string>& select_url) {
    // Read before apply_episode_filter replaces the rows and their selection.
    const int row = frame_.episode_list->GetSelection();
    for (auto& episode : all_visible_episodes)
        if (episode.audio_url == audio_url) episode.progress_percent = percent;
    apply_episode_filter(select_url, row == wxNOT_FOUND ? std::nullopt : std::optional(row));
}

void PodcastEpisodesTask::set_selected_episode_play_status(long long percent,
                                                           const std::string& action_word) {
    const auto episode = get_selected_episode();
    if (!episode) {
        frame_.speaker.say("No episode selected.");
        return;
    }
    const long long p = std::clamp(percent, 0LL, 100LL);
    UserData& data = frame_.user_data;
    nlohmann::ordered_json& progress = data["podcast_progress"];
    if (!progress.is_object()) progress = nlohmann::ordered_json::object();
    // Zero is stored as a missing entry, which podcast_episode_progress_percent reads back as 0.
    if (p == 0)
        progress.erase(episode->audio_url);
    else
        progress[episode->audio_url] = p;
    // Either mark also drops the saved position. The contains test comes first because indexing a
    // missing key would add an empty entry to the settings.
    if (data.contains("media_positions") && data["media_positions"].is_object())
        data["media_positions"].erase(episode_media_position_key(episode));
    frame_.save_settings();
    show_progress(episode->audio_url, p, std::nullopt);
    speak_episode_status_change(episode->title + " marked as " + action_word + ".");
}

// Removes the position but leaves the percentage alone, so the episode stays under the same
// filter. The number of entries erased decides which message is spoken.
void PodcastEpisodesTask::clear_selected_episode_saved_position() {
    const auto episode = get_selected_episode();
    if (!episode) {
        frame_.speaker.say("No episode selected.");
        return;
    }
    UserData& data = frame_.user_data;
    bool removed = false;
    if (data.contains("media_positions") && data["media_positions"].is_object())
        removed = data["media_positions"].erase(episode_media_position_key(episode)) > 0;
    frame_.save_settings();
    speak_episode_status_change(removed ? "Saved position cleared for " + episode->title + "."
                                        : "No saved position for " + episode->title + ".");
}

void PodcastEpisodesTask::update_podcast_progress_display(const std::string& audio_url,
                                                          long long percent) {
    if (audio_url.empty() || all_visible_episodes.empty()) return;
    // Progress for an episode of another feed ends here, before the rows are rebuilt for nothing.
    const bool loaded =
        std::any_of(all_visible_episodes.begin(), all_visible_episodes.end(),
                    [&](const PodcastEpisode& e) { return e.audio_url == audio_url; });
    if (!loaded) return;
    // Selects by address, unlike the marks set by hand, so the selection goes to this episode when
    // the filter shows it and otherwise falls back to the old row.
    show_progress(audio_url, std::clamp(percent, 0LL, 100LL), audio_url);
}

}  // namespace quilmo::media
