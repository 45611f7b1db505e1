/*
 * Loads one podcast's episodes on a worker, compares them with the record of seen ones and shows
 * them through a filter. all_visible_episodes holds what was loaded, in display order;
 * frame_.visible_episodes holds what passes the filter, row for row with the list box. Changes
 * therefore go into the first, and apply_episode_filter rebuilds the second along with the rows
 * and the notes. open_feed names the feed on show from a successful load until the view is closed.
 * Seen addresses and new counts are shared with the feeds task, whose list is refilled when they
 * change.
 */
#include "mediacentre/mainwindow/podcast_episodes_task.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/processes.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/text.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/key_tests.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/podcast_feeds.h"
#include "mediacentre/engine/podcast_text.h"
#include "mediacentre/engine/show_notes.h"
#include "mediacentre/engine/web_access.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/podcast_feeds_task.h"
#include "shell/background_task.h"
#include "shell/clipboard.h"
#include "shell/diagnostics.h"
#include "shell/list_rows.h"
#include "shell/scheduler.h"
#include "shell/speech.h"

namespace quilmo::media {

using json = nlohmann::ordered_json;

// The controls must exist before this runs, since the handlers are bound to them here. The view
// and the range dialog have separate loading tasks, so closing the view cancels its own load and
// leaves a range load running.
PodcastEpisodesTask::PodcastEpisodesTask(MainFrame& frame, shell::Scheduler& scheduler)
    : frame_(frame),
      scheduler_(scheduler),
      loading_(std::make_unique<shell::BackgroundTask>(scheduler,
                                                       shell::BackgroundTask::OnCancel::Abandon)),
      range_loading_(std::make_unique<shell::BackgroundTask>(
          scheduler, shell::BackgroundTask::OnCancel::Abandon)) {
    frame.episode_search_text->Bind(wxEVT_TEXT_ENTER,
                                    [this](wxCommandEvent&) { on_refresh_episodes(); });
    frame.episode_search_button->Bind(wxEVT_BUTTON,
                                      [this](wxCommandEvent&) { on_refresh_episodes(); });
    frame.podcast_close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_podcast_close(); });
    frame.show_notes_browser_button->Bind(wxEVT_BUTTON,
                                          [this](wxCommandEvent&) { on_show_notes_in_browser(); });
    frame.episode_filter_choice->Bind(wxEVT_CHOICE,
                                      [this](wxCommandEvent&) { apply_episode_filter(); });
    // A key that was not acted on is skipped, so the control still handles it; without that, the
    // arrow keys would stop working here. The episode list below follows the same rule.
    frame.episode_filter_choice->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (!handle_podcast_episode_filter_key(event.GetKeyCode(), event.GetModifiers()))
            event.Skip();
    });
    frame.episode_list->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (!on_episode_key(event.GetKeyCode(), event.GetModifiers())) event.Skip();
    });
    frame.episode_list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { update_episode_notes(); });
    frame.episode_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_play_episode(); });
    frame.play_episode_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_play_episode(); });
    frame.download_episode_button->Bind(wxEVT_BUTTON,
                                        [this](wxCommandEvent&) { on_download_episode(); });
    frame.download_episode_range_button->Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_download_episode_range(); });
    frame.episode_list->Bind(wxEVT_CONTEXT_MENU,
                             [this](wxContextMenuEvent&) { show_episode_status_menu(); });
    frame.episode_notes_text->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        // Compares the whole set of three modifiers, so Ctrl+Alt+L works but Ctrl+Alt+Shift+L is
        // passed on.
        const int mods = event.GetModifiers() & (wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT);
        if (mods == (wxMOD_CONTROL | wxMOD_ALT) && event.GetKeyCode() == 'L')
            speak_current_show_notes_line();
        else
            event.Skip();
    });
}

// ---- loading ----

void PodcastEpisodesTask::on_refresh_episodes() {
    PodcastFeedsTask& feeds = *frame_.podcasts;
    // Inside the episode view this searches or reloads the open feed; from the feed list it opens
    // the selected one.
    const std::optional<PodcastFeed> feed =
        frame_.podcast_episode_view_active ? open_feed : feeds.get_selected_podcast_feed();
    if (!feed) {
        frame_.speaker.say("No podcast selected.");
        return;
    }
    // A box holding only spaces becomes an empty query, which show_loaded_episodes treats as a
    // full listing.
    const std::string query = base::trim(frame_.episode_search_text->GetValue().utf8_string());
    frame_.SetStatusText(wxString::FromUTF8("Loading episodes for " + feed->title + "."));
    frame_.speaker.say("Loading episodes.");
    // The feed is read on a worker: the window answers its keys while a large or slow feed
    // comes (a request cannot be stopped, so a load given up is let go).
    loading_feed_ = feed;
    // Feed and query are copied into both halves, because the selection and the search box can
    // change while the worker runs.
    loading_->run(
        [feed = *feed, query](const shell::TaskContext&) {
            LoadedEpisodes loaded;
            try {
                loaded.fetched = fetch_podcast_episodes(feed, query);
            } catch (const std::exception& error) {
                loaded.failure = "Could not load podcast episodes. " + describe_url_error(error);
            }
            return loaded;
        },
        [this, feed = *feed, query](LoadedEpisodes loaded) {
            loading_feed_.reset();
            show_loaded_episodes(feed, query, std::move(loaded));
        });
}

// Updates the seen record, builds the full list, settles the new count and then opens the view. A
// failed load returns before any of this, so the previous view and its episodes stay as they were.
void PodcastEpisodesTask::show_loaded_episodes(const PodcastFeed& loaded_feed,
                                               const std::string& query, LoadedEpisodes loaded) {
    if (loaded.failure) {
        frame_.show_error(*loaded.failure);
        return;
    }
    PodcastFeedsTask& feeds = *frame_.podcasts;
    const std::optional<PodcastFeed> feed = loaded_feed;
    // Taken before the code below changes the map: the count from before this load decides whether
    // its episodes are now treated as seen.
    const auto counted = feeds.podcast_new_counts.find(feed->url);
    const int noted = counted == feeds.podcast_new_counts.end() ? 0 : counted->second;
    auto& [podcast_title, episodes] = loaded.fetched;

    json& seen_record = feeds.seen_episodes;
    if (!seen_record.is_object()) seen_record = json::object();
    std::set<std::string> seen;
    // Tests for the key and not for its content. A feed recorded with an empty list is known, so
    // its episodes count as new, while a feed without a record gets its first one below.
    const bool known = seen_record.contains(feed->url);
    if (known && seen_record[feed->url].is_array())
        for (const auto& a : seen_record[feed->url])
            if (a.is_string()) seen.insert(a.get<std::string>());
    // Only a full listing may update the record. A search returns part of the feed, and if that
    // became a feed's first record, the remaining episodes would show up as new on the next full
    // load.
    if (query.empty()) {
        std::set<std::string> listed;
        for (const auto& e : episodes) listed.insert(e.audio_url);
        // On the first full load the whole listing becomes the starting point, so a feed with 50
        // episodes opens with none marked new.
        if (!known) seen = listed;
        // Opening a feed that already had a count settles it. Say two unseen episodes arrive while
        // the count is 0: they are marked new and the count becomes 2. The next full load finds
        // that 2, adds the listing to the seen set, and nothing is new any more.
        if (noted > 0) seen.insert(listed.begin(), listed.end());
        seen_record[feed->url] = json(std::vector<std::string>(seen.begin(), seen.end()));
        feeds.save_seen_episodes();
    }

    all_visible_episodes.clear();
    int new_count = 0;
    all_visible_episodes.reserve(episodes.size());
    for (auto& episode : episodes) {
        // Judged against the set as updated above, so the order of the two steps decides what is
        // marked.
        episode.is_new = seen.count(episode.audio_url) == 0;
        episode.progress_percent = podcast_episode_progress_percent(episode.audio_url);
        new_count += episode.is_new;
        // Moving the elements out leaves the vector's length unchanged, which the closing message
        // relies on for its number.
        all_visible_episodes.push_back(std::move(episode));
    }
    // Turns round only the list for display; the seen record above does not depend on the order.
    if (base::json_string(frame_.user_data, "podcast_episode_order") == "Newest last")
        std::reverse(all_visible_episodes.begin(), all_visible_episodes.end());
    // The control has to be reset as well as the field, because apply_episode_filter reads the
    // filter from the control and overwrites the field.
    frame_.episode_filter_choice->SetStringSelection(ALL_EPISODES);
    current_episode_filter = ALL_EPISODES;

    if (query.empty()) {
        // A count that was there before is settled by this load. Otherwise the episodes just found
        // new are noted, and a feed with none has no entry.
        if (noted > 0) {
            feeds.podcast_new_counts.erase(feed->url);
            // Cleared when the last count goes, before the feed list is refilled below.
            if (feeds.podcast_new_counts.empty()) feeds.showing_new_podcast_feeds = false;
        } else if (new_count > 0) {
            feeds.podcast_new_counts[feed->url] = new_count;
        } else {
            feeds.podcast_new_counts.erase(feed->url);
        }
        feeds.populate_podcast_feeds(feed->url);
    }
    open_feed = feed;
    set_podcast_episode_view(true);
    // No address is given, so the selection starts on the first row.
    apply_episode_filter(std::nullopt, 0);
    if (!frame_.visible_episodes.empty()) {
        update_episode_notes();
        frame_.episode_list->SetFocus();
    } else {
        frame_.episode_notes_text->ChangeValue("");
    }
    const std::string message =
        std::to_string(episodes.size()) + " episodes for " + podcast_title + ".";
    frame_.SetStatusText(wxString::FromUTF8(message));
    frame_.speaker.say(message);
}

// Settings may hold the percentage as a number or as text. "42" gives 42, text without a leading
// number gives 0, 150 is held to 100, and other types count as 0. It searches with find, so
// reading adds no entry.
long long PodcastEpisodesTask::podcast_episode_progress_percent(const std::string& url) const {
    const auto progress = frame_.user_data.find("podcast_progress");
    if (progress == frame_.user_data.end() || !progress->is_object()) return 0;
    const auto entry = progress->find(url);
    if (entry == progress->end()) return 0;
    long long value = 0;
    if (entry->is_number())
        value = entry->get<long long>();
    else if (entry->is_string())
        try {
            value = std::stoll(entry->get<std::string>());
        } catch (const std::exception&) {
            value = 0;
        }
    return std::clamp(value, 0LL, 100LL);
}

// ---- the two views ----

void PodcastEpisodesTask::set_podcast_episode_view(bool active) {
    frame_.podcast_episode_view_active = active;
    for (wxWindow* w : frame_.podcast_feed_view_controls) w->Show(!active);
    for (wxWindow* w : frame_.podcast_episode_view_controls) w->Show(active);
    // A load can finish after the user has moved to another task. The task chooser is hidden or
    // shown only while the podcast panel is in front, so the other task keeps it.
    if (frame_.current_task() == "Podcasts" && frame_.podcast_panel->IsShown()) {
        frame_.task_label->Show(!active);
        frame_.task_choice->Show(!active);
    }
    frame_.podcast_panel->Layout();
    frame_.Layout();
    frame_.SendSizeEvent();
    // The layout is repeated from a posted call. The window may be gone by the time it runs, hence
    // the weak reference.
    scheduler_.post([frame = wxWeakRef<MainFrame>(&frame_)] {
        if (!frame) return;
        frame->podcast_panel->Layout();
        frame->Layout();
        frame->SendSizeEvent();
    });
}

// Undoes what show_loaded_episodes set up. The cancel comes first, because a load that still
// delivered its result would open the view again.
void PodcastEpisodesTask::close_podcast_episode_view(bool set_focus) {
    loading_->cancel();
    loading_feed_.reset();
    all_visible_episodes.clear();
    frame_.visible_episodes.clear();
    open_feed.reset();
    current_episode_filter = ALL_EPISODES;
    frame_.episode_filter_choice->SetStringSelection(ALL_EPISODES);
    frame_.episode_list->Clear();
    // ChangeValue sends no text event, unlike SetValue, so clearing the fields sets off no
    // handlers.
    frame_.episode_notes_text->ChangeValue("");
    frame_.episode_search_text->ChangeValue("");
    set_podcast_episode_view(false);
    // Shown here without a condition, since set_podcast_episode_view touches the chooser only
    // while the podcast panel is in front.
    frame_.task_label->Show();
    frame_.task_choice->Show();
    frame_.Layout();
    frame_.SetStatusText("Podcast feeds.");
    if (set_focus) frame_.podcast_list->SetFocus();
}

void PodcastEpisodesTask::on_podcast_close() {
    // One button serves both views: with episodes open or still loaded it goes back to the feeds,
    // otherwise it closes the window.
    if (frame_.podcast_episode_view_active || !all_visible_episodes.empty())
        close_podcast_episode_view();
    else
        frame_.Close();
}

// Returns a copy, so callers can keep using the episode after a filter change has rebuilt
// visible_episodes. The upper bound guards against a row the vector does not have.
std::optional<PodcastEpisode> PodcastEpisodesTask::get_selected_episode() const {
    const int row = frame_.episode_list->GetSelection();
    if (row == wxNOT_FOUND || row >= static_cast<int>(frame_.visible_episodes.size()))
        return std::nullopt;
    return frame_.visible_episodes[row];
}

// ---- the filter ----

bool PodcastEpisodesTask::episode_matches_filter(const PodcastEpisode& episode,
                                                 const std::string& filter) {
    // The limits are exact: 0 is unplayed, 100 is played, and 1 to 99 is in progress. A filter
    // name not listed here lets everything through, which is how the filter for all episodes
    // works.
    const long long p = std::clamp(episode.progress_percent, 0LL, 100LL);
    if (filter == "Played episodes") return p == 100;
    if (filter == "Unplayed episodes") return p == 0;
    if (filter == "In progress episodes") return p > 0 && p < 100;
    return true;
}

// Translates by position, so the entries of the choice control must stand in the same order as
// PODCAST_EPISODE_FILTERS. No selection means all episodes.
std::string PodcastEpisodesTask::selected_episode_filter() const {
    const int row = frame_.episode_filter_choice->GetSelection();
    if (row == wxNOT_FOUND || row >= static_cast<int>(PODCAST_EPISODE_FILTERS.size()))
        return ALL_EPISODES;
    return PODCAST_EPISODE_FILTERS[row];
}

// Rebuilds the rows from the full list and puts the selection back, first by address, then by row
// number. Callers that change episodes or the filter control use it to bring the window up to
// date.
void PodcastEpisodesTask::apply_episode_filter(const std::optional<std::string>& selected_url,
                                               std::optional<int> fallback_index, bool focus_list,
                                               bool speak) {
    current_episode_filter = selected_episode_filter();
    // The list's accessible name follows the filter, so a screen reader tells which episodes are
    // listed.
    platform::set_accessible_name(frame_.episode_list,
                                  wxString::FromUTF8(current_episode_filter == ALL_EPISODES
                                                         ? std::string("Podcast episodes")
                                                         : current_episode_filter + " list"));
    frame_.visible_episodes.clear();
    std::vector<std::string> rows;
    for (const auto& e : all_visible_episodes)
        if (episode_matches_filter(e, current_episode_filter)) {
            frame_.visible_episodes.push_back(e);
            rows.push_back(e.display_name());
        }
    const int count = static_cast<int>(frame_.visible_episodes.size());
    int selection = wxNOT_FOUND;
    if (selected_url)
        for (int i = 0; i < count && selection == wxNOT_FOUND; ++i)
            if (frame_.visible_episodes[i].audio_url == *selected_url) selection = i;
    // Used when no address was given or the filter hides it. With 5 rows, a fallback of 7 selects
    // row 4, a negative one row 0, and a missing one row 0. An empty list keeps no selection.
    if (selection == wxNOT_FOUND && count > 0)
        selection = std::clamp(fallback_index.value_or(0) < 0 ? 0 : fallback_index.value_or(0), 0,
                               count - 1);
    shell::replace_items(
        frame_.episode_list, rows,
        selection == wxNOT_FOUND ? std::nullopt : std::optional<size_t>(selection));
    // Selecting a row from code sends no list event, so the notes are refreshed by hand; with no
    // selection they are cleared.
    update_episode_notes();
    const std::string message = current_episode_filter + ". " + std::to_string(count) +
                                (count == 1 ? " episode." : " episodes.");
    frame_.SetStatusText(wxString::FromUTF8(message));
    if (speak) frame_.speaker.say(message);
    if (focus_list) frame_.episode_list->SetFocus();
}

void PodcastEpisodesTask::set_episode_filter(const std::string& filter, bool focus_list,
                                             bool speak) {
    const bool known = std::find(PODCAST_EPISODE_FILTERS.begin(), PODCAST_EPISODE_FILTERS.end(),
                                 filter) != PODCAST_EPISODE_FILTERS.end();
    // The episode and its row are read before the rows are rebuilt, so the selection can follow
    // the episode into the new filter or stay near its old place.
    const auto selected = get_selected_episode();
    const int row = frame_.episode_list->GetSelection();
    // Setting the choice from code sends no choice event, so the filter is applied by the call
    // below. An unknown name falls back to all episodes.
    frame_.episode_filter_choice->SetStringSelection(
        wxString::FromUTF8(known ? filter : ALL_EPISODES));
    apply_episode_filter(selected ? std::optional(selected->audio_url) : std::nullopt,
                         row == wxNOT_FOUND ? std::nullopt : std::optional(row), focus_list, speak);
}

std::optional<std::string> PodcastEpisodesTask::podcast_episode_filter_from_key(int key_code,
                                                                                int modifiers) {
    // Ctrl must be the only one of the three modifiers held.
    if ((modifiers & (wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT)) != wxMOD_CONTROL)
        return std::nullopt;
    const auto digit = key_event_digit(key_code);
    // Limits the digit to the four filters, which keeps the index below in range: Ctrl+2 gives
    // index 1.
    if (!digit || *digit < '1' || *digit > '4') return std::nullopt;
    return PODCAST_EPISODE_FILTERS[*digit - '1'];
}

// Returns false outside the episode view, so the caller passes the key on to the control.
bool PodcastEpisodesTask::handle_podcast_episode_filter_key(int key_code, int modifiers) {
    if (!frame_.podcast_episode_view_active) return false;
    const auto filter = podcast_episode_filter_from_key(key_code, modifiers);
    if (!filter) return false;
    set_episode_filter(*filter, true, true);
    return true;
}

// The result tells the key handler whether to let the list have the key. Filter keys are tried
// first, as they work from the filter control too.
bool PodcastEpisodesTask::on_episode_key(int key_code, int modifiers) {
    if (handle_podcast_episode_filter_key(key_code, modifiers)) return true;
    const int mods = modifiers & (wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT);
    if (mods == wxMOD_CONTROL && key_code == 'C') {
        copy_selected_episode_title();
        return true;
    }
    if ((mods == 0 && (key_code == WXK_MENU || key_code == WXK_WINDOWS_MENU)) ||
        (mods == wxMOD_SHIFT && key_code == WXK_F10)) {
        show_episode_status_menu();
        return true;
    }
    if (mods == 0 && is_enter_key(key_code)) {
        on_play_episode();
        return true;
    }
    return false;
}

// ---- show notes and the title ----

void PodcastEpisodesTask::update_episode_notes() {
    const auto episode = get_selected_episode();
    if (!episode) {
        frame_.episode_notes_text->ChangeValue("");
        return;
    }
    // Trimming serves the test alone: notes made only of blanks get the message, and other notes
    // are shown with their spacing kept.
    const std::string notes = base::trim(episode->description).empty() ? "No show notes available."
                                                                       : episode->description;
    frame_.episode_notes_text->ChangeValue(
        wxString::FromUTF8(format_show_notes_for_edit_control(notes)));
    // Puts the caret at the top, so reading starts with the first line of the newly selected
    // episode.
    frame_.episode_notes_text->SetInsertionPoint(0);
}

void PodcastEpisodesTask::speak_current_show_notes_line() {
    const std::string text = frame_.episode_notes_text->GetValue().utf8_string();
    if (text.empty()) {
        frame_.speaker.say("No show notes.");
        return;
    }
    // The control counts characters, not bytes: find the line on the wide text.
    const wxString wide = frame_.episode_notes_text->GetValue();
    const long caret = std::clamp<long>(frame_.episode_notes_text->GetInsertionPoint(), 0,
                                        static_cast<long>(wide.length()));
    // Looks back from the character before the caret. At caret 0 that would be -1, which as an
    // unsigned position means searching from the end of the text, so this case is handled apart.
    const size_t start = caret == 0 ? 0 : wide.rfind('\n', caret - 1);
    const size_t from = start == wxString::npos || caret == 0 ? 0 : start + 1;
    // For "ab", a newline and "cd" with the caret at 4, the search back finds the newline at 2, so
    // the line starts at 3. No newline follows, the end is 5, and "cd" is spoken. A caret just
    // before the newline still belongs to "ab".
    size_t end = wide.find('\n', caret);
    if (end == wxString::npos) end = wide.length();
    const std::string line = base::trim(wide.Mid(from, end - from).utf8_string());
    // An empty line is spoken as a word, so the key gives an answer there too.
    frame_.speaker.say(line.empty() ? "Blank." : line);
}

void PodcastEpisodesTask::on_show_notes_in_browser() {
    const auto episode = get_selected_episode();
    if (!episode) {
        frame_.speaker.say("No episode selected.");
        return;
    }
    // Either form of the notes is enough to build a page; only when both are blank is there
    // nothing to open.
    if (base::trim(episode->html_description).empty() && base::trim(episode->description).empty()) {
        frame_.speaker.say("No show notes available.");
        return;
    }
    const std::filesystem::path page = data_paths().show_notes_file;
    try {
        std::filesystem::create_directories(page.parent_path());
        // The same file is used for each episode, so the page of the last one opened is replaced.
        // It is complete on disk before the browser is asked to open it.
        base::atomic_write_file(page, build_show_notes_html(*episode));
    } catch (const std::exception& error) {
        frame_.show_error(std::string("Could not open show notes. ") + error.what());
        return;
    }
    if (!platform::open_with_shell(page.string())) {
        frame_.show_error("Could not open show notes in a web browser.");
        return;
    }
    frame_.SetStatusText("Show notes opened in browser.");
    frame_.speaker.say("Show notes opened.");
}

void PodcastEpisodesTask::copy_selected_episode_title() {
    const auto episode = get_selected_episode();
    // Returns without speaking, unlike the other commands on the selected episode.
    if (!episode) return;
    shell::set_unicode_clipboard_text(episode->title, media_centre_variant().clipboard);
}

std::string PodcastEpisodesTask::episode_media_position_key(
    const std::optional<PodcastEpisode>& episode) {
    if (!episode || episode->audio_url.empty()) return "";
    return base::casefold("podcast:" + episode->audio_url);
}

}  // namespace quilmo::media
