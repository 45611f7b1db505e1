/*
 * Keeps the podcast feed list and finds which feeds have new episodes. Adding, deleting, renaming
 * and merging edit frame_.podcast_feeds, save it, put the earlier list back if the save fails, and
 * then rebuild the list box through populate_podcast_feeds. The new-episode check runs on a worker
 * with copies of the feeds and the seen record; its result returns to finish_podcast_new_check,
 * which updates podcast_new_counts, the rows and the speech. Rows map to feeds through
 * visible_podcast_feed_items, so that vector and the list box have to be refilled together. The
 * counts and the seen record are keyed by feed URL, not by title or row.
 */
#include "mediacentre/mainwindow/podcast_feeds_task.h"

#include <algorithm>
#include <set>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/engine/key_tests.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/podcast_feeds.h"
#include "mediacentre/engine/station_files.h"
#include "mediacentre/engine/web_access.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/podcast_episodes_task.h"
#include "shell/background_task.h"
#include "shell/confirmation.h"
#include "shell/form_builder.h"
#include "shell/list_rows.h"
#include "shell/scheduler.h"
#include "shell/speech.h"

namespace quilmo::media {

using json = nlohmann::ordered_json;

namespace {

// Compared with the frame's current_task() and passed to show_task(), so it has to stay equal to
// the name the frame uses for this task.
const std::string PODCASTS_TASK = "Podcasts";

// Orders feeds by title without regard to case, so "apple" comes before "Banana". Feeds with equal
// titles keep their present order, which puts a feed just appended after an older one of the same
// title.
void sort_by_title(std::vector<PodcastFeed>& feeds) {
    std::stable_sort(feeds.begin(), feeds.end(), [](const PodcastFeed& a, const PodcastFeed& b) {
        return base::casefold(a.title) < base::casefold(b.title);
    });
}

// Compares exact lower-case prefixes at the very start of the text, which is why on_add_podcast
// trims what was typed before asking.
bool is_web_feed_address(const std::string& text) {
    return text.starts_with("http://") || text.starts_with("https://");
}

}  // namespace

// A modal prompt for one line of text. The caller reads value() after ShowModal returns wxID_OK
// and while the dialog object still exists, since the text lives in its control.
TextPromptDialog::TextPromptDialog(wxWindow* parent, const std::string& prompt,
                                   const std::string& title, const std::string& value)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition, wxSize(480, 160),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this);
    // Without wxTE_PROCESS_ENTER the control would not send wxEVT_TEXT_ENTER, and the handler
    // below that accepts the dialog would not run.
    text = form.text(prompt, value, wxTE_PROCESS_ENTER);
    form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    form.finish(prompt, media_help());
    SetEscapeId(wxID_CANCEL);
    SetSize(480, 160);
    text->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); });
    // With the offered value selected, typing replaces it at once; a rename starts this way with
    // the old title.
    text->SelectAll();
    text->SetFocus();
}

std::string TextPromptDialog::value() const { return text->GetValue().utf8_string(); }

// The frame's buttons and podcast list must already exist, because their events are bound here.
// The frame's episodes task is reached only when a handler runs, not during construction.
PodcastFeedsTask::PodcastFeedsTask(MainFrame& frame, shell::Scheduler& scheduler)
    : frame_(frame),
      scheduler_(scheduler),
      check_(std::make_unique<shell::BackgroundTask>(scheduler,
                                                     shell::BackgroundTask::OnCancel::Abandon)) {
    // The loaded record is the base, and entries left in the frame's user data fill in feeds it
    // lacks. Where both have a feed, the loaded entry wins.
    seen_episodes = load_seen_episodes();
    // A record the settings could not hand over at their load is still taken.
    if (const auto left = frame.user_data.find("seen_episodes");
        left != frame.user_data.end() && left->is_object())
        for (const auto& [feed, addresses] : left->items())
            if (!seen_episodes.contains(feed)) seen_episodes[feed] = addresses;
    auto button = [](wxButton* b, std::function<void()> fn) {
        b->Bind(wxEVT_BUTTON, [fn](wxCommandEvent&) { fn(); });
    };
    button(frame.check_new_podcasts_button, [this] { on_check_new_podcasts(); });
    button(frame.add_podcast_button, [this] { on_add_podcast(); });
    button(frame.delete_podcast_button, [this] { on_delete_podcast(); });
    // Keys with a modifier, and keys on_podcast_key declines, are skipped so that the list box
    // still gets them; without that, arrow keys and letter search would stop working.
    frame.podcast_list->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetModifiers() != 0 || !on_podcast_key(event.GetKeyCode())) event.Skip();
    });
    frame.podcast_list->Bind(wxEVT_LISTBOX_DCLICK,
                             [this](wxCommandEvent&) { frame_.episodes->on_refresh_episodes(); });
    // Escape reaches the window's own handling first unless the list takes it here.
    frame.podcast_list->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // on_podcast_key takes Escape just while the list is narrowed to feeds with new episodes.
        // At other times the event is skipped and the window's own Escape handling follows.
        if (event.GetKeyCode() != WXK_ESCAPE || event.GetModifiers() != 0 ||
            !on_podcast_key(WXK_ESCAPE))
            event.Skip();
    });
}

// The check's completion handler uses this object, so the check is cancelled before the members
// go.
PodcastFeedsTask::~PodcastFeedsTask() { check_->cancel(); }

// Writes the whole seen record and hands the outcome to the frame's report_save, whose result is
// returned.
bool PodcastFeedsTask::save_seen_episodes() {
    return frame_.report_save(write_seen_episodes(seen_episodes));
}

void PodcastFeedsTask::say_and_show(const std::string& message) {
    frame_.SetStatusText(wxString::FromUTF8(message));
    frame_.speaker.say(message);
}

// ---- the feed list ----

std::string PodcastFeedsTask::podcast_feed_display_name(const PodcastFeed& feed) const {
    // A feed with no count, or a count of zero or less, shows its plain display name. Otherwise
    // the count is added to the title: "News" with 3 becomes "News, 3 new episodes", and 1 has its
    // own singular wording.
    const auto found = podcast_new_counts.find(feed.url);
    if (found == podcast_new_counts.end() || found->second <= 0) return feed.display_name();
    if (found->second == 1) return feed.title + ", 1 new episode";
    return feed.title + ", " + std::to_string(found->second) + " new episodes";
}

// Returns the full list, or while showing_new_podcast_feeds is set just the feeds with a positive
// count, in the same order. The result is a copy, so later edits to the frame's feeds do not show
// until populate_podcast_feeds runs again.
std::vector<PodcastFeed> PodcastFeedsTask::visible_podcast_feeds() const {
    if (!showing_new_podcast_feeds) return frame_.podcast_feeds;
    std::vector<PodcastFeed> shown;
    for (const auto& feed : frame_.podcast_feeds) {
        const auto found = podcast_new_counts.find(feed.url);
        if (found != podcast_new_counts.end() && found->second > 0) shown.push_back(feed);
    }
    return shown;
}

std::optional<std::string> PodcastFeedsTask::selected_url() const {
    const auto feed = get_selected_podcast_feed();
    return feed ? std::optional(feed->url) : std::nullopt;
}

// Rebuilds the rows and picks the selection by URL. No argument keeps the feed now selected; an
// empty string matches no feed and so selects the first row; a URL that is not in the new rows
// also falls back to the first row.
void PodcastFeedsTask::populate_podcast_feeds(const std::optional<std::string>& select_url) {
    // The current selection has to be read before the next line replaces
    // visible_podcast_feed_items, because the selected row is an index into the old vector.
    const std::optional<std::string> wanted = select_url ? select_url : selected_url();
    visible_podcast_feed_items = visible_podcast_feeds();
    std::vector<std::string> rows;
    int selection = visible_podcast_feed_items.empty() ? wxNOT_FOUND : 0;
    bool found = false;
    for (std::size_t i = 0; i < visible_podcast_feed_items.size(); ++i) {
        rows.push_back(podcast_feed_display_name(visible_podcast_feed_items[i]));
        if (!found && wanted && !wanted->empty() && visible_podcast_feed_items[i].url == *wanted) {
            selection = static_cast<int>(i);
            found = true;
        }
    }
    // An empty list gets no selection at all, since there is no row 0 to select.
    shell::replace_items(
        frame_.podcast_list, rows,
        selection == wxNOT_FOUND ? std::nullopt : std::optional<size_t>(selection));
}

// Looks the row up in visible_podcast_feed_items rather than in the frame's feeds, as the two
// differ while the list is filtered. It returns a copy, so callers can go on using its URL after
// they erase or sort the stored feeds.
std::optional<PodcastFeed> PodcastFeedsTask::get_selected_podcast_feed() const {
    const int row = frame_.podcast_list->GetSelection();
    if (row == wxNOT_FOUND || row >= static_cast<int>(visible_podcast_feed_items.size()))
        return std::nullopt;
    return visible_podcast_feed_items[row];
}

// Asks for list focus once per delay, in milliseconds; zero or less posts the request without a
// timer. The weak reference turns a request that fires after the frame is destroyed into a no-op.
void PodcastFeedsTask::schedule_podcast_feed_focus(const std::vector<int>& delays) {
    for (int delay : delays) {
        auto focus = [frame = wxWeakRef<MainFrame>(&frame_)] {
            if (frame) frame->focus_podcast_feed_list();
        };
        if (delay <= 0)
            scheduler_.post(focus);
        else
            scheduler_.call_later(shell::Milliseconds(delay), focus);
    }
}

// ---- the new-episode check ----

void PodcastFeedsTask::start_podcast_new_check(bool announce_result, bool update_status) {
    // One check at a time, and none after one has finished until podcast_new_check_done is
    // cleared. A request to announce that arrives during a silent check is not lost: it sets the
    // flag that finish_podcast_new_check reads.
    if (podcast_new_check_in_progress || podcast_new_check_done || frame_.podcast_feeds.empty()) {
        if (podcast_new_check_in_progress && announce_result)
            podcast_new_check_announce_result = true;
        return;
    }
    podcast_new_check_in_progress = true;
    podcast_new_check_announce_result = announce_result;
    if (update_status) frame_.SetStatusText("Checking podcast feeds for new episodes.");
    if (!seen_episodes.is_object()) seen_episodes = json::object();
    // The worker gets copies of the feeds and the record, because the window can change both while
    // the requests run. The result handler is what touches the members.
    check_->run([feeds = frame_.podcast_feeds, seen = seen_episodes](
                    const shell::TaskContext&) { return check_podcast_new_content(feeds, seen); },
                [this](PodcastNewCheckResult result) { finish_podcast_new_check(result); });
}

// Fetches the feeds one after another and sorts them into three outcomes: failed, first seen, or
// counted. It works from its arguments alone, so it needs no access to the window.
PodcastNewCheckResult PodcastFeedsTask::check_podcast_new_content(
    const std::vector<PodcastFeed>& feeds, const UserData& seen) {
    PodcastNewCheckResult result;
    for (const auto& feed : feeds) {
        std::vector<std::string> addresses;
        try {
            for (const auto& episode : fetch_podcast_episodes(feed).second)
                if (!episode.audio_url.empty()) addresses.push_back(episode.audio_url);
        } catch (const std::exception&) {
            // One unreadable feed is counted and passed over, so the remaining feeds are still
            // checked. It gets no entry in new_counts.
            ++result.failed;
            continue;
        }
        // A feed without a record has its present episodes taken as the starting point and reports
        // nothing new; otherwise its whole back catalogue would be announced.
        const auto known = seen.find(feed.url);
        if (known == seen.end()) {
            std::set<std::string> distinct(addresses.begin(), addresses.end());
            result.first_seen[feed.url] = {distinct.begin(), distinct.end()};
            continue;
        }
        // A record that is not an array leaves this set empty, so the feed's episodes then count
        // as new.
        std::set<std::string> seen_addresses;
        if (known->is_array())
            for (const auto& a : *known)
                if (a.is_string()) seen_addresses.insert(a.get<std::string>());
        // With a, b and c in the feed and a in the record, the count is 2. Zero is not stored, so
        // the size of new_counts is the number of feeds with something new.
        int count = 0;
        for (const auto& a : addresses) count += seen_addresses.count(a) == 0;
        if (count > 0) result.new_counts[feed.url] = count;
    }
    return result;
}

// Takes in the worker's result. The seen record and counts are updated first, then the rows, then
// the speech, because the row texts come from the counts and the spoken message depends on the
// selected row.
void PodcastFeedsTask::finish_podcast_new_check(const PodcastNewCheckResult& result) {
    podcast_new_check_in_progress = false;
    podcast_new_check_done = true;
    const bool report = podcast_new_check_announce_result;
    if (!result.first_seen.empty()) {
        // Indexing by a string key throws on a JSON value such as an array, so a record of the
        // wrong kind is replaced by an empty object. A feed that gained a record while the worker
        // ran keeps it.
        if (!seen_episodes.is_object()) seen_episodes = json::object();
        for (const auto& [url, addresses] : result.first_seen)
            if (!seen_episodes.contains(url)) seen_episodes[url] = addresses;
        save_seen_episodes();
    }
    // The counts are replaced, not merged, so a feed missing from this result loses its earlier
    // count.
    podcast_new_counts = result.new_counts;
    populate_podcast_feeds();
    const bool move_focus = showing_new_podcast_feeds && !podcast_new_counts.empty();
    int total = 0;
    for (const auto& [url, count] : podcast_new_counts) total += count;
    if (total > 0) {
        const std::string message = std::to_string(total) + " new podcast episodes in " +
                                    std::to_string(podcast_new_counts.size()) + " feeds.";
        if (report) frame_.SetStatusText(wxString::FromUTF8(message));
        if (frame_.current_task() == PODCASTS_TASK && !frame_.is_player_only_session()) {
            // The selected feed's own count is preferred to the total. With 5 new episodes in 2
            // feeds and 3 of them in the selected one, "3 new episodes." is spoken; with no
            // selection, or a selected feed that has none, the total is. This speech does not
            // depend on the announce flag, unlike the status text above.
            const auto selected = get_selected_podcast_feed();
            const auto found =
                selected ? podcast_new_counts.find(selected->url) : podcast_new_counts.end();
            if (found == podcast_new_counts.end())
                frame_.speaker.say(message);
            else if (found->second == 1)
                frame_.speaker.say("1 new episode.");
            else
                frame_.speaker.say(std::to_string(found->second) + " new episodes.");
        }
    } else if (result.failed > 0 && report) {
        say_and_show("Podcast new episode check finished. Some feeds could not be checked.");
    } else if (report) {
        say_and_show("No new podcast episodes found.");
    }
    if (move_focus) schedule_podcast_feed_focus({150, 400, 900});
    // Cleared last, so that a later silent check does not inherit this request to announce.
    podcast_new_check_announce_result = false;
}

// Acts according to the state of the check: no feeds, running, not yet run, finished with nothing
// new, or finished with new episodes. The last two answer from the stored counts without going to
// the network.
void PodcastFeedsTask::on_check_new_podcasts() {
    if (frame_.current_task() != PODCASTS_TASK) frame_.show_task(PODCASTS_TASK);
    if (frame_.podcast_feeds.empty()) {
        showing_new_podcast_feeds = false;
        populate_podcast_feeds();
        say_and_show("No podcast feeds have been added.");
        return;
    }
    if (podcast_new_check_in_progress) {
        // The list is not rebuilt here, as the counts are not in yet; finish_podcast_new_check
        // does that and sees the filter set now.
        showing_new_podcast_feeds = true;
        podcast_new_check_announce_result = true;
        frame_.speaker.say("Checking podcast feeds.");
        return;
    }
    if (!podcast_new_check_done) {
        showing_new_podcast_feeds = true;
        start_podcast_new_check(true, true);
        return;
    }
    if (podcast_new_counts.empty()) {
        showing_new_podcast_feeds = false;
        populate_podcast_feeds();
        say_and_show("No new podcast episodes found.");
        return;
    }
    showing_new_podcast_feeds = true;
    // The empty string selects the first row of the narrowed list instead of following the earlier
    // selection.
    populate_podcast_feeds(std::string());
    const std::size_t rows = visible_podcast_feed_items.size();
    say_and_show(rows == 1 ? std::string("1 podcast feed with new episodes.")
                           : std::to_string(rows) + " podcast feeds with new episodes.");
    schedule_podcast_feed_focus({0, 100, 300});
}

// Returns true when the key was used, which tells the event handlers not to pass it on. Escape
// gives true just when it ends the filtered view.
bool PodcastFeedsTask::on_podcast_key(int key_code) {
    if (key_code == WXK_ESCAPE && showing_new_podcast_feeds) {
        showing_new_podcast_feeds = false;
        populate_podcast_feeds();
        say_and_show("All podcast feeds.");
        return true;
    }
    if (is_enter_key(key_code)) {
        frame_.episodes->on_refresh_episodes();
        return true;
    }
    if (key_code == WXK_DELETE) {
        on_delete_podcast();
        return true;
    }
    if (key_code == WXK_F2) {
        on_rename_podcast();
        return true;
    }
    return false;
}

// ---- adding, deleting, renaming ----

void PodcastFeedsTask::replace_by_address(const PodcastFeed& feed) {
    auto& feeds = frame_.podcast_feeds;
    // Every stored feed at the address goes, however its letters were cased: one stays.
    const std::string key = base::casefold(feed.url);
    // Feeds whose URLs differ only in letter case count as one here, and the new entry's title
    // replaces the old one. Appending breaks the title order, hence the sort afterwards.
    std::erase_if(feeds, [&](const PodcastFeed& f) { return base::casefold(f.url) == key; });
    feeds.push_back(feed);
    sort_by_title(feeds);
}

// Callers must copy the list before they change it and pass that copy in. On failure the copy is
// put back and the error reported, and callers stop before they touch the rows or say that it
// worked.
bool PodcastFeedsTask::save_feeds_or_restore(std::vector<PodcastFeed> before) {
    const shell::SaveResult saved = save_podcast_feeds(frame_.podcast_feeds);
    if (saved) return true;
    // The list shown stays the one in the file, so nothing looks kept that was not.
    frame_.podcast_feeds = std::move(before);
    return frame_.report_save(saved);
}

// Adds many feeds with a single save. Unlike save_feeds_or_restore it does not report a failure
// but throws with the save's reason, after putting the old list back, so the caller has to catch
// it.
void PodcastFeedsTask::merge_podcast_feeds(const std::vector<PodcastFeed>& added) {
    const auto keep = selected_url();
    std::vector<PodcastFeed> before = frame_.podcast_feeds;
    for (const auto& feed : added) replace_by_address(feed);
    const shell::SaveResult saved = save_podcast_feeds(frame_.podcast_feeds);
    if (!saved) {
        frame_.podcast_feeds = std::move(before);
        throw std::runtime_error(saved.reason());
    }
    // Lets the next check run again, since the finished one did not cover the feeds just merged.
    podcast_new_check_done = false;
    populate_podcast_feeds(keep);
}

void PodcastFeedsTask::on_add_podcast() {
    std::string typed;
    {
        TextPromptDialog dialog(&frame_, "Type or paste the podcast feed URL.", "Add Podcast Feed");
        if (dialog.ShowModal() != wxID_OK) return;
        typed = base::trim(dialog.value());
    }
    if (!is_web_feed_address(typed)) {
        frame_.show_error("The podcast feed URL must begin with http or https.");
        return;
    }
    // The feed is read on a worker, so the window answers its keys while a slow server
    // is met (a request cannot be stopped: a close lets it go).
    const std::string key = base::casefold(typed);
    // The same address, whatever its letter case, is not fetched twice at once; a repeat is
    // dropped without a message until the first one ends.
    if (adds_.count(key)) return;
    auto& task = adds_[key];
    task = std::make_unique<shell::BackgroundTask>(scheduler_,
                                                   shell::BackgroundTask::OnCancel::Abandon);
    // The worker turns an exception into the sentence to show and returns it beside the title, so
    // the handler on the window's side tells success from failure by whether that second value is
    // set.
    task->run(
        [typed](const shell::TaskContext&) -> std::pair<std::string, std::optional<std::string>> {
            try {
                return {fetch_podcast_episodes(PodcastFeed{"Podcast", typed, ""}).first,
                        std::nullopt};
            } catch (const std::exception& error) {
                return {"", "Could not read this podcast feed. " + describe_url_error(error)};
            }
        },
        [this, key, typed](std::pair<std::string, std::optional<std::string>> read) {
            // The scheduler holds this call, so its task may go now.
            adds_.erase(key);
            const auto& [title, failure] = read;
            if (failure) {
                frame_.show_error(*failure);
                return;
            }
            const auto keep = selected_url();
            std::vector<PodcastFeed> before = frame_.podcast_feeds;
            // A feed that gives no title is stored as "Podcast". An address already in the list is
            // replaced, not doubled.
            replace_by_address(PodcastFeed{title.empty() ? "Podcast" : title, typed, ""});
            if (!save_feeds_or_restore(std::move(before))) return;
            podcast_new_check_done = false;
            populate_podcast_feeds(keep);
            frame_.speaker.say("Podcast added.");
        });
}

void PodcastFeedsTask::on_delete_podcast() {
    const auto feed = get_selected_podcast_feed();
    if (!feed) {
        frame_.speaker.say("No podcast selected.");
        return;
    }
    if (!shell::confirm_destructive_action("Delete " + feed->title + "?", "Delete Podcast", &frame_,
                                           media_centre_variant().confirmation))
        return;
    auto& feeds = frame_.podcast_feeds;
    std::vector<PodcastFeed> before = feeds;
    // The selected feed is a copy, so its URL stays valid while the stored entry is erased. The
    // seen record is left as it is: if the same URL is added again, just the episodes missing from
    // that record count as new.
    std::erase_if(feeds, [&](const PodcastFeed& f) { return f.url == feed->url; });
    if (!save_feeds_or_restore(std::move(before))) return;
    podcast_new_counts.erase(feed->url);
    populate_podcast_feeds(std::string());
    // The episode view is emptied along with the feed, in both the episode task's data and the
    // frame's list, so that no episode row is left without its data.
    frame_.episodes->all_visible_episodes.clear();
    frame_.episodes->open_feed.reset();
    frame_.visible_episodes.clear();
    frame_.episode_list->Clear();
    frame_.speaker.say("Podcast deleted.");
}

void PodcastFeedsTask::on_rename_podcast() {
    const auto feed = get_selected_podcast_feed();
    if (!feed) {
        frame_.speaker.say("No podcast selected.");
        return;
    }
    std::string name;
    {
        TextPromptDialog dialog(&frame_, "Type the new podcast feed name.", "Rename Podcast Feed",
                                feed->title);
        if (dialog.ShowModal() != wxID_OK) return;
        name = base::trim(dialog.value());
    }
    if (name.empty()) {
        frame_.show_error("The podcast feed name cannot be blank.");
        return;
    }
    // An unchanged name ends here, with no save and no message.
    if (name == feed->title) return;
    std::vector<PodcastFeed> before = frame_.podcast_feeds;
    for (auto& f : frame_.podcast_feeds)
        if (f.url == feed->url) f.title = name;
    sort_by_title(frame_.podcast_feeds);
    if (!save_feeds_or_restore(std::move(before))) return;
    // The new title may have moved the feed to another row, so it is selected again by URL. Its
    // new-episode count, also kept by URL, survives the rename.
    populate_podcast_feeds(feed->url);
    frame_.SetStatusText(wxString::FromUTF8("Podcast feed renamed to " + name + "."));
    frame_.speaker.say("Podcast renamed.");
}

}  // namespace quilmo::media
