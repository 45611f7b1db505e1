/*
 * Lets the user find podcasts in an online directory, preview and add them, and moves feed lists
 * in and out of the program. A search fills the results and the list rows together; choosing a row
 * fetches a preview, and confirming it passes the result to a callback, which merges it into the
 * main window's feeds. The dialogs therefore never touch the subscriptions themselves. The import
 * commands gather feeds first and announce a count after the list has been updated. Failures in
 * fetching, reading or saving end in an error box, and the command stops there.
 */
#include "mediacentre/mainwindow/podcast_directory.h"

#include <algorithm>
#include <filesystem>

#include <quilmo/platform/paths.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/files.h"
#include "base/text.h"
#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/engine/key_tests.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/opml.h"
#include "mediacentre/engine/podcast_feeds.h"
#include "mediacentre/engine/podcast_search.h"
#include "mediacentre/engine/station_files.h"
#include "mediacentre/engine/web_access.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/podcast_feeds_task.h"
#include "shell/clipboard.h"
#include "shell/form_builder.h"
#include "shell/help_text.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace directory_parts {

constexpr long PODCAST_DIRECTORY_DIALOG_STYLE = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER;
const char* const SEARCH_PODCASTS_TITLE = "Search Podcasts";
const char* const PODCAST_PREVIEW_TITLE = "Podcast Preview";
const char* const OPML_FILE_TYPES =
    "OPML files (*.opml)|*.opml|XML files (*.xml)|*.xml|All files (*.*)|*.*";

// Looked up on each call, so a file dialog starts from the folder that the system names at that
// moment.
std::string documents_folder() {
    return platform::known_folder(platform::KnownFolder::Documents).string();
}

}  // namespace directory_parts

// ---- the search dialog ----

PodcastSearchDialog::PodcastSearchDialog(wxWindow* parent, shell::Speaker& speaker, AddResult add)
    : wxDialog(parent, wxID_ANY, directory_parts::SEARCH_PODCASTS_TITLE, wxDefaultPosition,
               wxSize(560, 420), directory_parts::PODCAST_DIRECTORY_DIALOG_STYLE),
      speaker_(speaker),
      add_(std::move(add)) {
    shell::Form form(this);
    form.label("Search");
    shell::FormLine line = form.line();
    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER, and Enter would not
    // start the search bound below.
    search_text = line.text("Search", "", wxTE_PROCESS_ENTER);
    search_button = line.button("&Search");
    results_list = form.list("Results", {}, -1, 1);
    // The returned buttons are used by position, so preview_button and copy_button depend on the
    // order of this list. Cancel needs no handler: wxDialog closes itself on wxID_CANCEL.
    auto buttons = form.buttons({{wxID_ANY, "&Preview", ""},
                                 {wxID_ANY, "Copy Feed &URL", ""},
                                 {wxID_CANCEL, "&Cancel", ""}});
    preview_button = buttons[0];
    copy_button = buttons[1];
    form.finish(shell::help_lines(
                    {"Use this dialog to search the podcast directory.", "", "Type a search term.",
                     "Enter starts the search.", "Use the results list to choose a result.",
                     "Press Enter or Space on Preview to preview the selected result.",
                     "Press Control+C on the results list to copy the selected podcast feed URL.",
                     "Press Enter or Space on Copy Feed URL to copy the selected podcast feed "
                     "URL."}),
                media_help());
    SetEscapeId(wxID_CANCEL);
    SetSize(560, 420);
    search_text->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_search(); });
    search_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_search(); });
    preview_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_add(); });
    copy_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_copy_feed_url(); });
    // The hook sees a key before the list and the dialog's default button do. Skip() passes on
    // whatever on_results_key did not use; without it the arrow keys would stop working in the
    // list.
    results_list->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (!on_results_key(event.GetKeyCode(), event.GetModifiers())) event.Skip();
    });
    shell::open_row_on_activation(results_list, [this] { on_add(); });
    search_text->SetFocus();
}

// The search runs within this call, so the dialog doesn't respond until it has returned or failed.
// A term of nothing but spaces is ignored without a message.
void PodcastSearchDialog::on_search() {
    const std::string query = base::trim(search_text->GetValue().utf8_string());
    if (query.empty()) return;
    // Collected in a local, so after a failed search the earlier results and their rows are still
    // there and still match.
    std::vector<PodcastSearchResult> found;
    try {
        found = search_itunes_podcasts(query);
    } catch (const std::exception& error) {
        shell::show_error_box(this, "Could not search podcasts. " + describe_url_error(error),
                              directory_parts::SEARCH_PODCASTS_TITLE);
        return;
    }
    // Results and rows are replaced together, because row i of the list stands for results[i].
    // Sorting or filtering one without the other would make Preview and Copy act on the wrong
    // podcast.
    results = std::move(found);
    wxArrayString rows;
    for (const auto& r : results) rows.Add(wxString::FromUTF8(r.display_name()));
    results_list->Set(rows);
    // With no hits the list is emptied and the focus stays where it was, so another term can be
    // typed at once after Enter.
    if (!results.empty()) {
        results_list->SetSelection(0);
        results_list->SetFocus();
    }
}

// Returns true for a key it has used up; the caller passes the others on. The modifiers must match
// exactly, so Control+Shift+C is not taken as Copy. The key hook reports letters in upper case,
// hence 'C'.
bool PodcastSearchDialog::on_results_key(int key_code, int modifiers) {
    if (modifiers == wxMOD_NONE && is_enter_key(key_code)) {
        on_add();
        return true;
    }
    if (modifiers == wxMOD_CONTROL && key_code == 'C') {
        copy_selected_feed_url();
        return true;
    }
    return false;
}

// Returns a copy, which stays valid when a later search replaces the results. No selection, or a
// row beyond the results, gives no value.
std::optional<PodcastSearchResult> PodcastSearchDialog::get_selected_result() const {
    const int row = results_list->GetSelection();
    if (row == wxNOT_FOUND || row >= static_cast<int>(results.size())) return std::nullopt;
    return results[row];
}

// Serves both the button and Control+C. The member is overwritten even when nothing is selected,
// so an earlier choice can't be copied by mistake. Speech confirms the copy only after the
// clipboard has accepted the text.
void PodcastSearchDialog::copy_selected_feed_url() {
    selected_result = get_selected_result();
    if (!selected_result) {
        shell::show_information_box(this, "No podcast selected.",
                                    directory_parts::SEARCH_PODCASTS_TITLE);
        return;
    }
    if (!shell::set_unicode_clipboard_text(selected_result->feed_url,
                                           media_centre_variant().clipboard)) {
        shell::show_error_box(this, "Could not copy feed URL to the clipboard.",
                              directory_parts::SEARCH_PODCASTS_TITLE);
        return;
    }
    speaker_.say("Feed URL copied.");
}

void PodcastSearchDialog::on_copy_feed_url() { copy_selected_feed_url(); }

// Despite its name it previews first: nothing is added until the preview is confirmed with its Add
// button. Without a selection it returns silently.
void PodcastSearchDialog::on_add() {
    selected_result = get_selected_result();
    if (!selected_result) return;
    // A local copy keeps the preview, its dialog and the callback on one result, whatever happens
    // to the member in between.
    const PodcastSearchResult result = *selected_result;
    PodcastPreview preview;
    try {
        preview = fetch_podcast_preview(result.feed_url);
    } catch (const std::exception& error) {
        shell::show_error_box(this, "Could not preview this podcast. " + describe_url_error(error),
                              directory_parts::PODCAST_PREVIEW_TITLE);
        return;
    }
    // The answer is declared outside the block so that it outlives the dialog: the preview is
    // already destroyed when the callback runs, which may open an error box of its own.
    int answer = wxID_CANCEL;
    {
        PodcastPreviewDialog dialog(this, result, preview);
        answer = dialog.ShowModal();
    }
    if (answer != wxID_OK) return;
    // The feed's own title is preferred, and the directory's title fills in when that is empty.
    // The address is always the one from the search result, since that is what the preview was
    // fetched from.
    add_(PodcastSearchResult{preview.title.empty() ? result.title : preview.title, result.feed_url,
                             result.artist, preview.description});
    // The search dialog stays open after an addition, and the focus returns to the list for the
    // next choice.
    if (results_list->GetCount() > 0) results_list->SetFocus();
}

// ---- the preview dialog ----

PodcastPreviewDialog::PodcastPreviewDialog(wxWindow* parent, const PodcastSearchResult& result,
                                           const PodcastPreview& preview)
    : wxDialog(parent, wxID_ANY, directory_parts::PODCAST_PREVIEW_TITLE, wxDefaultPosition,
               wxSize(640, 520), directory_parts::PODCAST_DIRECTORY_DIALOG_STYLE) {
    shell::Form form(this);
    title_text = form.note(preview.title.empty() ? result.title : preview.title);
    // A read-only text control still takes the focus and lets the cursor move through it, which a
    // plain label doesn't.
    constexpr long READ_ONLY = wxTE_READONLY | wxTE_WORDWRAP;
    description_text = form.multiline(
        "Description",
        preview.description.empty() ? "No description available." : preview.description, 120,
        READ_ONLY);
    samples_text = form.multiline("Sample episodes", sample_text(preview), -1, READ_ONLY, 1);
    // No handlers are needed: wxDialog ends the modal loop with the id of either button, and
    // on_add compares that id with wxID_OK.
    form.buttons({{wxID_OK, "&Add", ""}, {wxID_CANCEL, "&Cancel", ""}});
    form.finish(
        "Use this dialog to review a podcast description and sample episodes before adding the "
        "feed.",
        media_help());
    SetEscapeId(wxID_CANCEL);
    SetSize(640, 520);
    description_text->SetFocus();
}

// Each episode gives its title, its text if there is one, and an empty line as a separator. The
// episodes ("A", "x") and ("B", "") become "A", "x", an empty line and "B"; trim removes the
// separator after the last one. No episodes give an empty text.
std::string PodcastPreviewDialog::sample_text(const PodcastPreview& preview) {
    std::vector<std::string> lines;
    for (const auto& [title, text] : preview.episodes) {
        lines.push_back(title);
        if (!text.empty()) lines.push_back(text);
        lines.emplace_back();
    }
    return base::trim(base::join(lines, "\n"));
}

// ---- the main window's commands ----

PodcastDirectoryTask::PodcastDirectoryTask(MainFrame& frame) : frame_(frame) {
    // The button must exist before this task is constructed. The handler keeps a pointer to the
    // task, so the task has to live as long as the button can send events.
    frame.search_podcasts_button->Bind(wxEVT_BUTTON,
                                       [this](wxCommandEvent&) { on_search_podcast_directory(); });
}

// Takes two texts because the status bar can hold details, such as a source or a full path, that
// would be tedious to hear.
void PodcastDirectoryTask::say_and_show(const std::string& status, const std::string& spoken) {
    frame_.SetStatusText(wxString::FromUTF8(status));
    frame_.speaker.say(spoken);
}

void PodcastDirectoryTask::on_search_podcast_directory() {
    // Created on the heap because wxWidgets windows are disposed of with Destroy(), which delays
    // the deletion until pending events are dealt with. The callback's pointer to this task is
    // used only while ShowModal() runs.
    auto* dialog = new PodcastSearchDialog(
        &frame_, frame_.speaker,
        [this](const PodcastSearchResult& result) { add_podcast_search_result(result); });
    dialog->ShowModal();
    dialog->Destroy();
}

void PodcastDirectoryTask::add_podcast_search_result(const PodcastSearchResult& result) {
    // Addresses are compared without regard to case, so the same feed in different capitals counts
    // as subscribed. This has to be settled before the merge, after which the feed would be found
    // in either case.
    const std::string key = base::casefold(result.feed_url);
    const bool subscribed =
        std::any_of(frame_.podcast_feeds.begin(), frame_.podcast_feeds.end(),
                    [&](const PodcastFeed& f) { return base::casefold(f.url) == key; });
    try {
        // The merge runs for a subscribed feed too; the flag above affects nothing but the spoken
        // text.
        frame_.podcasts->merge_podcast_feeds({PodcastFeed{result.title, result.feed_url, ""}});
    } catch (const std::exception& error) {
        frame_.show_error("Could not save the podcast feeds. " + std::string(error.what()));
        return;
    }
    frame_.podcasts->populate_podcast_feeds(result.feed_url);
    frame_.speaker.say(subscribed ? "Podcast already subscribed." : "Podcast added.");
}

void PodcastDirectoryTask::on_import_quilmocast_podcasts() {
    std::vector<PodcastFeed> read;
    try {
        // Reading and merging share one try, so if the reading fails the subscriptions are not
        // touched.
        read = import_quilmo_podcast_ini();
        frame_.podcasts->merge_podcast_feeds(read);
    } catch (const std::exception& error) {
        frame_.show_error("Could not import from the previous QuilmoCast interface. " +
                          std::string(error.what()));
        return;
    }
    // Counts the feeds that were read, not those that were new to the list.
    const std::string n = std::to_string(read.size());
    say_and_show(n + " podcast feeds imported from the previous QuilmoCast interface.",
                 n + " podcast feeds imported.");
}

void PodcastDirectoryTask::on_import_recommended_podcasts() {
    // Unlike the other imports, this one hands no feeds back for merging: the list is loaded again
    // after the import. The local keeps the present list in use unless both calls succeed.
    std::vector<PodcastFeed> reloaded;
    try {
        import_recommended_podcast_ini();
        reloaded = load_podcast_feeds();
    } catch (const std::exception& error) {
        frame_.show_error("Could not import Quilmo recommended podcasts. " +
                          describe_url_error(error));
        return;
    }
    frame_.podcast_feeds = std::move(reloaded);
    // Reset with the list, so that a check done for the previous feeds isn't taken as done for
    // these.
    frame_.podcasts->podcast_new_check_done = false;
    frame_.podcasts->populate_podcast_feeds();
    const std::string n = std::to_string(frame_.podcast_feeds.size());
    say_and_show(n + " Quilmo recommended podcast feeds imported.", n + " podcast feeds imported.");
}

void PodcastDirectoryTask::on_import_opml() {
    shell::FileRequest request;
    request.title = "Import podcast feeds from OPML";
    request.folder = directory_parts::documents_folder();
    request.wildcard = directory_parts::OPML_FILE_TYPES;
    const auto chosen = shell::choose_open_file(&frame_, request);
    // Cancelling the file dialog gives no value and ends the command without a message.
    if (!chosen) return;
    std::vector<PodcastFeed> read;
    try {
        // The whole file is parsed before the merge, so a malformed one adds nothing.
        read = parse_opml_feeds(std::filesystem::path(*chosen));
        frame_.podcasts->merge_podcast_feeds(read);
    } catch (const std::exception& error) {
        frame_.show_error("Could not import OPML podcast feeds. " + std::string(error.what()));
        return;
    }
    const std::string n = std::to_string(read.size());
    say_and_show(n + " podcast feeds imported from OPML.", n + " podcast feeds imported.");
}

void PodcastDirectoryTask::on_export_opml() {
    // Tested before the file dialog, so the user isn't asked for a name when there is nothing to
    // write.
    if (frame_.podcast_feeds.empty()) {
        frame_.speaker.say("No podcast feeds to export.");
        return;
    }
    shell::FileRequest request;
    request.title = "Export podcast feeds to OPML";
    request.folder = directory_parts::documents_folder();
    request.file_name = "Quilmo Podcast Feeds.opml";
    request.wildcard = directory_parts::OPML_FILE_TYPES;
    const auto chosen = shell::prompts().choose_save_file(&frame_, request);
    if (!chosen) return;
    // Made absolute so that the status message names the full location even if the dialog returned
    // a relative path.
    const std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(*chosen));
    try {
        // The text is built completely before the write begins, so a failure while building it
        // leaves an existing file as it was.
        base::atomic_write_file(path, build_opml(frame_.podcast_feeds));
    } catch (const std::exception& error) {
        frame_.show_error("Could not export OPML podcast feeds. " + std::string(error.what()));
        return;
    }
    say_and_show("Podcast feeds exported to " + path.string() + ".", "Podcast feeds exported.");
}

}  // namespace quilmo::media
