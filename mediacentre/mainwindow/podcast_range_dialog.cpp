/*
 * Saves one chosen range of a feed's episodes to disk, one after another. Choosing a row fills the
 * read-only field with a preview; a save then appends its progress lines below that text. The loop
 * runs on a worker that works from copies and reaches the window only through posted closures. The
 * downloading flag ties the parts together: it refuses a second save, keeps a preview from
 * replacing the log, and makes Escape and Close speak a message instead of ending the dialog.
 */
#include "mediacentre/mainwindow/podcast_range_dialog.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/engine/key_tests.h"
#include "mediacentre/engine/podcast_downloads.h"
#include "mediacentre/engine/podcast_episode_saves.h"
#include "mediacentre/engine/web_access.h"
#include "shell/background_task.h"
#include "shell/diagnostics.h"
#include "shell/form_builder.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace {

constexpr const char* STILL_SAVING = "Episodes are still being saved.";

const char* const RANGE_DIALOG_PURPOSE =
    "Use this dialog to save a manageable range of podcast episodes permanently.\n"
    "\n"
    "Up Arrow moves to the previous episode range.\n"
    "Down Arrow moves to the next episode range.\n"
    "Enter or Numpad Enter saves the selected range.\n"
    "Press Enter or Space on Save selected range to begin.\n"
    "The selected episodes and save results edit field lists the episodes in the selected "
    "range, then each success or failure.\n"
    "Escape closes this window when saving is not running.";

}  // namespace

// The parameters feed and episodes hide the members of the same names and are already moved from
// when the body runs, so the body reaches the episodes only through methods, which see the
// members.
PodcastEpisodeRangeDownloadDialog::PodcastEpisodeRangeDownloadDialog(
    wxWindow* parent, shell::Speaker& speaker, UserData& data, PodcastFeed feed,
    std::vector<PodcastEpisode> episodes, shell::Scheduler& scheduler)
    : wxDialog(parent, wxID_ANY, "Save Podcast Episodes", wxDefaultPosition, wxSize(760, 560),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      speaker(speaker),
      data(data),
      feed(std::move(feed)),
      episodes(std::move(episodes)),
      scheduler_(scheduler),
      // A download cannot be interrupted: a closing window lets it end alone.
      saving_(std::make_unique<shell::BackgroundTask>(scheduler,
                                                      shell::BackgroundTask::OnCancel::Abandon)) {
    shell::Form form(this);
    range_list = form.list("Episode ranges", {}, -1, 1);
    results_text =
        form.multiline("Selected episodes and save results", "", 160, wxTE_READONLY | wxHSCROLL, 1);
    const auto row =
        form.buttons({{wxID_ANY, "Save selected range", ""}, {wxID_CLOSE, "Close", ""}});
    download_button = row[0];
    close_button = row[1];
    form.finish(RANGE_DIALOG_PURPOSE, media_help());
    SetSize(wxSize(760, 560));

    range_list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { on_range_selected(); });
    download_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_download(); });
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_close(); });
    // A close that cannot be vetoed goes on to the default handling. Any other is vetoed and left
    // to on_close, which decides by the downloading flag whether the dialog ends.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (!event.CanVeto()) {
            event.Skip();
            return;
        }
        event.Veto();
        on_close();
    });
    // The hook sees keys before the focused control does. A key that on_key did not act on must be
    // skipped, or Tab and the arrow keys would stop working in the dialog.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (!on_key(event.GetKeyCode(), event.GetModifiers())) event.Skip();
    });

    populate_ranges();
    // SetSelection sends no list event, so the preview has to be filled by the call below. With no
    // ranges, no row is selected and the preview is built from an empty selection.
    if (!ranges.empty()) range_list->SetSelection(0);
    update_selected_episode_preview();
    range_list->SetFocus();
}

// Defined here, where BackgroundTask is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
PodcastEpisodeRangeDownloadDialog::~PodcastEpisodeRangeDownloadDialog() = default;

// Labels are added in the order of ranges, so a list row is also an index into ranges;
// selected_range depends on that.
void PodcastEpisodeRangeDownloadDialog::populate_ranges() {
    ranges = podcast_episode_ranges(episodes.size());
    wxArrayString labels;
    for (const auto& range : ranges)
        labels.Add(wxString::FromUTF8(podcast_episode_range_label(episodes, range)));
    range_list->Set(labels);
}

std::optional<std::pair<std::size_t, std::size_t>>
PodcastEpisodeRangeDownloadDialog::selected_range() const {
    const int row = range_list->GetSelection();
    if (row == wxNOT_FOUND || row >= static_cast<int>(ranges.size())) return std::nullopt;
    return ranges[row];
}

// A range counts from zero and leaves out its end, while the returned number counts from one. The
// range (10, 20) gives the episodes at indexes 10 to 19 and the number 11. Without a selection the
// list is empty and the number is 0.
std::pair<std::vector<PodcastEpisode>, std::size_t>
PodcastEpisodeRangeDownloadDialog::selected_episodes_with_start() const {
    const auto range = selected_range();
    if (!range) return {{}, 0};
    return {std::vector<PodcastEpisode>(episodes.begin() + range->first,
                                        episodes.begin() + range->second),
            range->first + 1};
}

void PodcastEpisodeRangeDownloadDialog::update_selected_episode_preview() {
    set_results_text(podcast_episode_range_preview(episodes, selected_range()));
    results_text->SetInsertionPoint(0);
}

void PodcastEpisodeRangeDownloadDialog::set_results_text(const std::string& text) {
    results_text->ChangeValue(wxString::FromUTF8(text));
}

// The first text goes in alone, each later one on a new line. The caret moves to the end so that
// the newest line is the one in view.
void PodcastEpisodeRangeDownloadDialog::append_result(const std::string& text) {
    const wxString current = results_text->GetValue();
    results_text->ChangeValue(current.empty() ? wxString::FromUTF8(text)
                                              : current + "\r\n" + wxString::FromUTF8(text));
    results_text->SetInsertionPointEnd();
}

// The results field is left out, so the log can still be read while a save runs.
void PodcastEpisodeRangeDownloadDialog::set_controls_enabled(bool enabled) {
    range_list->Enable(enabled);
    download_button->Enable(enabled);
    close_button->Enable(enabled);
}

void PodcastEpisodeRangeDownloadDialog::on_range_selected() {
    if (!downloading) update_selected_episode_preview();
}

void PodcastEpisodeRangeDownloadDialog::on_download() {
    if (downloading) return;
    if (!selected_range()) {
        speaker.say("No episode range selected.");
        return;
    }
    auto [chosen, first] = selected_episodes_with_start();
    if (chosen.empty()) {
        speaker.say("No episodes in this range.");
        return;
    }
    // Flag and controls change before the worker starts; finish_download undoes both.
    downloading = true;
    set_controls_enabled(false);
    // With first 11 and ten chosen episodes the last number is 11 + 10 - 1 = 20, so the line reads
    // "Saving episodes 11 to 20."
    append_result("Saving episodes " + std::to_string(first) + " to " +
                  std::to_string(first + chosen.size() - 1) + ".");
    speaker.say("Saving episodes.");
    // The worker reads its own copy of the one setting it needs.
    UserData folder_setting = UserData::object();
    if (const auto found = data.find("podcast_download_folder"); found != data.end())
        folder_setting["podcast_download_folder"] = *found;
    // The total is the episode count of the whole feed, not of the range, so the padding of the
    // file name's number does not depend on which range is saved.
    saving_->start([chosen = std::move(chosen), first, total = episodes.size(), feed = feed,
                    folder_setting = std::move(folder_setting),
                    self = this](const shell::TaskContext& task) {
        int saved = 0;
        int failed = 0;
        // A stop request is looked at only between episodes; a download that has begun runs to its
        // end.
        for (std::size_t i = 0; i < chosen.size() && !task.stop_requested(); ++i) {
            const PodcastEpisode& episode = chosen[i];
            const std::size_t number = first + i;
            const std::string name = std::to_string(number) + ", " + episode.title;
            task.post([self, text = "Saving " + name + "."] { self->append_result(text); });
            std::string result;
            // Failures are caught for each episode, so one bad download is counted and logged and
            // the loop goes on to the next.
            try {
                const auto path =
                    download_episode(episode, podcast_keep_download_destination(
                                                  folder_setting, &feed, episode,
                                                  padded_episode_number(number, total) + " - "));
                ++saved;
                result = "Saved " + name + ". Saved as " + path.filename().string() + ".";
            } catch (const std::exception& error) {
                ++failed;
                const std::string reason = describe_url_error(error);
                shell::write_diagnostic("Podcast range download failed: title=" + episode.title +
                                        "; url=" + episode.audio_url + "; error=" + reason);
                result = "Failed " + name + ". " + reason;
            }
            task.post([self, result] { self->append_result(result); });
        }
        // Posted after the loop however it ended, since finish_download is what makes the dialog
        // usable again.
        task.post([self, saved, failed] { self->finish_download(saved, failed); });
    });
}

// One saved and two failed give "1 episode saved. 2 failed." Focus then moves to the log, where
// the reason for each failure stands.
void PodcastEpisodeRangeDownloadDialog::finish_download(int saved, int failed) {
    downloading = false;
    set_controls_enabled(true);
    const std::string summary = std::to_string(saved) + " episode" + (saved == 1 ? "" : "s") +
                                " saved. " + std::to_string(failed) + " failed.";
    append_result(summary);
    speaker.say(summary);
    results_text->SetFocus();
}

// Escape counts with any modifier, Enter only without Ctrl, Alt or Shift and only in the range
// list. Elsewhere Enter passes on, so a focused button still gets it.
bool PodcastEpisodeRangeDownloadDialog::on_key(int key_code, int modifiers) {
    if (key_code == WXK_ESCAPE) {
        if (downloading)
            speaker.say(STILL_SAVING);
        else
            shell::end_dialog(this, wxID_CANCEL);
        return true;
    }
    const bool plain = (modifiers & (wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT)) == 0;
    if (plain && is_enter_key(key_code) && FindFocus() == range_list) {
        on_download();
        return true;
    }
    return false;
}

void PodcastEpisodeRangeDownloadDialog::on_close() {
    if (downloading) {
        speaker.say(STILL_SAVING);
        return;
    }
    shell::end_dialog(this, wxID_OK);
}

}  // namespace quilmo::media
