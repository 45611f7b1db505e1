// Playing the selected episode, by streaming or from a temporary copy downloaded
// on a worker, and saving episodes as files: one at a time (keeping the copy with
// its marks when there is one) or a range through its own dialog.
#include <algorithm>
#include <filesystem>
#include <set>

#include <wx/listbox.h>
#include <wx/utils.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "mediacentre/engine/podcast_downloads.h"
#include "mediacentre/engine/podcast_episode_saves.h"
#include "mediacentre/engine/podcast_feeds.h"
#include "mediacentre/engine/web_access.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/podcast_episodes_task.h"
#include "mediacentre/mainwindow/podcast_feeds_task.h"
#include "mediacentre/mainwindow/podcast_range_dialog.h"
#include "mediacentre/player/media_keys.h"
#include "shell/background_task.h"
#include "shell/scheduler.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// The final error test is needed as well as the size: on failure file_size returns the largest
// possible number, which would pass as greater than zero. A zero-length file counts as no copy, so
// callers fetch the episode again.
bool is_nonempty_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && !error && fs::file_size(path, error) > 0 && !error;
}

// Episodes go through the same play_station call as other stations. The address is either the
// feed's audio address or the path of a local copy; name and category are the same for both.
Station episode_station(const PodcastEpisode& episode, const std::string& address) {
    Station station;
    station.name = episode.title;
    station.category = episode.podcast_title.empty() ? "Podcast" : episode.podcast_title;
    station.stream_url = address;
    station.source = "Podcast";
    return station;
}

/// What a copy download ends with: empty on success, else the readable reason.
struct CopyDownloadResult {
    std::string failure;
};

}  // namespace

// Defined where shell::BackgroundTask is a complete type, which the unique_ptr members need in
// order to delete their tasks.
PodcastEpisodesTask::~PodcastEpisodesTask() = default;

// ---- playing ----

void PodcastEpisodesTask::on_play_episode() {
    const auto episode = get_selected_episode();
    if (!episode) {
        frame_.speaker.say("No episode selected.");
        return;
    }
    // Done before the way of playing is chosen, so an episode counts as seen whether it is
    // streamed or downloaded first, and even if that download fails.
    mark_episode_seen(*episode);
    if (base::json_bool(frame_.user_data, "podcast_download_before_playing")) {
        play_episode_via_temporary_download(*episode);
        return;
    }
    frame_.tasks->play_station(episode_station(*episode, episode->audio_url), true);
}

// Adds the episode to the feed's seen record, then recounts what is still new and refreshes both
// lists. The record is keyed by feed address, so without an open feed there is nothing to file it
// under.
void PodcastEpisodesTask::mark_episode_seen(const PodcastEpisode& episode) {
    if (!open_feed) return;
    const std::string feed_url = open_feed->url;
    PodcastFeedsTask& feeds = *frame_.podcasts;
    json& record = feeds.seen_episodes;
    // Indexing a JSON value of another type by a string throws, so a damaged record starts again
    // as an empty object.
    if (!record.is_object()) record = json::object();
    // The set drops duplicates and gives a sorted array when written back; entries that are not
    // strings are lost in the rewrite.
    std::set<std::string> seen;
    if (const auto known = record.find(feed_url); known != record.end() && known->is_array())
        for (const auto& address : *known)
            if (address.is_string()) seen.insert(address.get<std::string>());
    seen.insert(episode.audio_url);
    record[feed_url] = json(std::vector<std::string>(seen.begin(), seen.end()));

    // With three new episodes, playing one leaves a count of 2. When the last one is played the
    // feed's entry is erased rather than stored as 0, because show_loaded_episodes tests whether
    // the whole map is empty.
    int still_new = 0;
    for (auto& loaded : all_visible_episodes) {
        if (loaded.audio_url == episode.audio_url) loaded.is_new = false;
        still_new += loaded.is_new;
    }
    // The rows come from all_visible_episodes, so they are rebuilt after the new marks change
    // there. Passing the address keeps the selection on the episode being played.
    apply_episode_filter(episode.audio_url);
    if (still_new > 0)
        feeds.podcast_new_counts[feed_url] = still_new;
    else
        feeds.podcast_new_counts.erase(feed_url);
    feeds.populate_podcast_feeds(feed_url);
    feeds.save_seen_episodes();
}

// Plays a finished copy at once; otherwise it joins a running download of the same file or starts
// one. The request waits in pending_copy_plays until the download's end picks it up on the
// completion side.
void PodcastEpisodesTask::play_episode_via_temporary_download(const PodcastEpisode& episode) {
    if (episode.audio_url.empty()) {
        frame_.speaker.say("No episode audio URL available.");
        return;
    }
    // Runs before the copy is looked for, so the test below sees what the cleanup left behind.
    cleanup_podcast_listening_cache();
    const fs::path copy = podcast_cache_destination(episode);
    if (is_nonempty_file(copy)) {
        play_cached_podcast_episode(episode, copy.string());
        return;
    }
    frame_.SetStatusText(wxString::FromUTF8("Preparing " + episode.title + " for playback."));
    frame_.speaker.say("Preparing podcast for playback.");
    // The destination path is the key of both maps, so two requests that lead to the same file
    // share one download.
    const std::string key = copy.string();
    // A copy already on its way is joined: its end plays the latest request.
    pending_copy_plays[key] = episode;
    // This test has to come before the indexing below, since operator[] would create the entry it
    // looks for.
    if (copy_downloads_.count(key)) return;
    auto& task = copy_downloads_[key];
    task = std::make_unique<shell::BackgroundTask>(scheduler_,
                                                   shell::BackgroundTask::OnCancel::Abandon);
    // The worker half captures copies and leaves the window alone. Exceptions become text here, so
    // the completion half can report them on the window's side.
    task->run(
        [episode, copy](const shell::TaskContext&) {
            try {
                download_episode(episode, copy);
                return CopyDownloadResult{};
            } catch (const std::exception& error) {
                return CopyDownloadResult{describe_url_error(error)};
            }
        },
        [this, key](CopyDownloadResult result) {
            const auto pending = pending_copy_plays.find(key);
            // Copied out before the entry is erased, as the iterator is dead afterwards. This may
            // be a newer request than the one that began the download.
            const PodcastEpisode requested = pending->second;
            pending_copy_plays.erase(pending);
            // The scheduler holds this call, so its task may go now.
            copy_downloads_.erase(key);
            // Both map entries are gone by now, so after a failure the same episode can be asked
            // for again and starts a fresh download.
            if (!result.failure.empty())
                finish_podcast_listening_download_error(result.failure);
            else
                play_cached_podcast_episode(requested, key);
        });
}

void PodcastEpisodesTask::play_cached_podcast_episode(const PodcastEpisode& episode,
                                                      const std::string& path) {
    // The station carries only the local path, so this map keeps the link back to the feed
    // address. It is filled in before playback starts, under the same key that
    // episode_local_file_key gives for the path elsewhere.
    frame_.podcast_cache_source_urls[episode_local_file_key(path)] = episode.audio_url;
    frame_.SetStatusText(wxString::FromUTF8("Playing " + episode.title + "."));
    // Applies to the next start, so it has to come before play_station.
    frame_.tasks->suppress_next_start_message_once();
    frame_.tasks->play_station(episode_station(episode, path), true);
}

void PodcastEpisodesTask::finish_podcast_listening_download_error(const std::string& reason) {
    frame_.show_error("Could not prepare podcast for playback. " + reason);
}

// ---- saving ----

void PodcastEpisodesTask::on_download_episode() {
    const auto episode = get_selected_episode();
    if (!episode) {
        frame_.speaker.say("No episode selected.");
        return;
    }
    // An episode already fetched for playback is copied from disk instead of being requested
    // again, and that route also carries its marks over.
    if (is_nonempty_file(podcast_cache_destination(*episode))) {
        keep_selected_episode_listening_copy();
        return;
    }
    // Points into open_feed and is null when no feed is open. It is used for the destination below
    // and is not captured by the worker, which could outlast the open feed.
    const PodcastFeed* feed = open_feed ? &*open_feed : nullptr;
    const fs::path target = podcast_keep_download_destination(frame_.user_data, feed, *episode);
    frame_.SetStatusText(wxString::FromUTF8("Saving " + episode->title + " permanently."));
    frame_.speaker.say("Saving episode permanently.");
    // Downloaded on a worker, as a playback copy is; the same place asked again joins it.
    const std::string key = target.string();
    // A repeated request has already renewed the status text and the spoken message above, but it
    // starts no second download.
    if (saves_.count(key)) return;
    auto& task = saves_[key];
    task = std::make_unique<shell::BackgroundTask>(scheduler_,
                                                   shell::BackgroundTask::OnCancel::Abandon);
    task->run(
        [episode = *episode, target](const shell::TaskContext&) -> std::optional<std::string> {
            try {
                download_episode(episode, target);
                return std::nullopt;
            } catch (const std::exception& error) {
                return describe_url_error(error);
            }
        },
        [this, key](std::optional<std::string> failure) {
            // The scheduler holds this call, so its task may go now.
            saves_.erase(key);
            // The entry in saves_ is removed before the outcome is looked at, so a failed save can
            // be tried again.
            if (failure) {
                frame_.show_error("Could not save episode. " + *failure);
                return;
            }
            frame_.SetStatusText(wxString::FromUTF8("Saved to " + key + "."));
            frame_.speaker.say("Episode saved.");
        });
}

// Reads the selection and tests the copy itself, so it does not depend on its caller having done
// so. The playback copy stays where it is; the saved file is a second one.
void PodcastEpisodesTask::keep_selected_episode_listening_copy() {
    const auto episode = get_selected_episode();
    if (!episode) {
        frame_.speaker.say("No episode selected.");
        return;
    }
    const fs::path copy = podcast_cache_destination(*episode);
    if (!is_nonempty_file(copy)) {
        speak_episode_status_change("No temporary playback copy found for this episode.");
        return;
    }
    try {
        const PodcastFeed* feed = open_feed ? &*open_feed : nullptr;
        const fs::path target = podcast_keep_download_destination(frame_.user_data, feed, *episode);
        // copy_file does not create missing folders. Without options it also refuses an existing
        // target by throwing, which the handler below reports.
        fs::create_directories(target.parent_path());
        fs::copy_file(copy, target);
        fs::permissions(target, fs::status(copy).permissions());
        // The saved file keeps the modification time of the playback copy, not the moment of
        // saving.
        fs::last_write_time(target, fs::last_write_time(copy));
        copy_episode_bookmarks_to_file(*episode, target.string());
    } catch (const std::exception& error) {
        frame_.show_error(std::string("Could not save podcast episode. ") + error.what());
        return;
    }
    speak_episode_status_change("Podcast episode saved.");
}

// An episode can have marks under two keys, one from its feed address and one from the path of its
// playback copy. Both are offered as sources, and the result is filed under the saved file's own
// key.
void PodcastEpisodesTask::copy_episode_bookmarks_to_file(const PodcastEpisode& episode,
                                                         const std::string& path) {
    const std::string source = episode_media_position_key(episode);
    const std::string target = episode_local_file_key(path);
    // An episode without an address or an empty path gives an empty key; then nothing is copied
    // and nothing is written.
    if (source.empty() || target.empty()) return;
    const std::string copy_key =
        episode_local_file_key(podcast_cache_destination(episode).string());
    copy_episode_marks(frame_.user_data, episode_mark_source_keys(source, copy_key), target);
    // Not the shown form: a failed write must stop the success message.
    save_user_data(frame_.user_data);
}

// An empty path stays an empty key, which callers can test for, instead of being resolved like a
// real path.
std::string PodcastEpisodesTask::episode_local_file_key(const std::string& path) {
    return path.empty() ? std::string() : resolved_path_key(path);
}

void PodcastEpisodesTask::on_download_episode_range() {
    // The open feed counts while its episodes are shown; from the feed list it is the selected
    // feed.
    const std::optional<PodcastFeed> feed = frame_.podcast_episode_view_active
                                                ? open_feed
                                                : frame_.podcasts->get_selected_podcast_feed();
    if (!feed) {
        frame_.speaker.say("No podcast selected.");
        return;
    }
    frame_.SetStatusText(wxString::FromUTF8("Loading episodes for " + feed->title + "."));
    frame_.speaker.say("Loading episodes.");
    // Read on a worker, as the episode view's own load: the dialog opens when they come.
    range_loading_->run(
        [feed = *feed](const shell::TaskContext&) {
            LoadedEpisodes loaded;
            try {
                // The query is empty whatever the search box holds, so the range is chosen from
                // the full listing and not from the last search.
                loaded.fetched = fetch_podcast_episodes(feed, "");
            } catch (const std::exception& error) {
                loaded.failure = "Could not load podcast episodes. " + describe_url_error(error);
            }
            return loaded;
        },
        [this, feed = *feed](LoadedEpisodes loaded) {
            if (loaded.failure) {
                frame_.show_error(*loaded.failure);
                return;
            }
            std::vector<PodcastEpisode> episodes = std::move(loaded.fetched.second);
            // The fetched order is turned round, so a feed that lists 3, 2, 1 reaches the dialog
            // as 1, 2, 3. The podcast_episode_order setting plays no part here, unlike in
            // show_loaded_episodes.
            std::reverse(episodes.begin(), episodes.end());
            if (episodes.empty()) {
                frame_.speaker.say("No episodes available.");
                return;
            }
            // The episodes are moved into the dialog, so the empty test has to come first.
            // ShowModal returns when the dialog closes, which keeps the dialog within this call.
            PodcastEpisodeRangeDownloadDialog dialog(&frame_, frame_.speaker, frame_.user_data,
                                                     feed, std::move(episodes), scheduler_);
            dialog.ShowModal();
        });
}

}  // namespace quilmo::media
