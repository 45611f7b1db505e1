/*
 * Runs the CD page of the main frame: it lists the drives, reads a disc into cd_tracks, lets the
 * user check and rename the tracks, and imports the checked ones on a background task. Row i of
 * the check list stands for cd_tracks[i], and its label is rebuilt whenever the track or its check
 * changes. An import works on copies of the drive and the chosen tracks, and its worker touches
 * the window only through posted calls: show_progress on the way, then finish, end_stopped or
 * fail. Those three close the progress window, clear cd_importing and enable the controls again.
 * Stopping is a request through the shared flag in stop_, which the worker keeps alive by its own
 * reference.
 */
#include "mediacentre/mainwindow/cd_import_task.h"

#include <cstdio>
#include <filesystem>

#include <quilmo/platform/automation.h>
#include <quilmo/platform/paths.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "mediacentre/dialogs/cd_import_dialog.h"
#include "mediacentre/engine/ffmpeg_tools.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/schedule_rules.h"
#include "shell/background_task.h"
#include "shell/diagnostics.h"
#include "shell/progress_window.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace fs = std::filesystem;

namespace {

// Text of only spaces comes back empty, so the fallbacks such as "Unknown Album" apply to it as
// well.
std::string field(wxTextCtrl* text) { return base::trim(text->GetValue().utf8_string()); }

std::string or_else(const std::string& value, const std::string& fallback) {
    return value.empty() ? fallback : value;
}

// Takes one surrounding pair of quotes off a path: "/music/cds" in quotes becomes /music/cds. A
// lone quote mark stays, as the length must be at least two.
std::string unquoted(std::string text) {
    text = base::trim(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

}  // namespace

// Track 3 titled Intro by Choir gives "Selected, 03. Intro, Choir"; without title and artist it
// gives "Selected, 03. Track 3". The check state is part of the text, so a label goes stale when
// the box changes and has to be built again.
std::string cd_track_label(const CdTrack& track, bool checked) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", track.number);
    std::string label = std::string(checked ? "Selected, " : "Not selected, ") + number + ". " +
                        or_else(track.title, "Track " + std::to_string(track.number));
    if (!track.artist.empty()) label += ", " + track.artist;
    return label;
}

// The handlers bound here hold `this`, so the task must live as long as the controls can send
// events. make_backend and confirm are plain function members, so the import reaches the disc and
// the dialog only through them.
CdImportTask::CdImportTask(MainFrame& frame, shell::Scheduler& scheduler)
    : frame_(frame), scheduler_(scheduler) {
    make_backend = [] { return cd_import_backend_for_method(CD_IMPORT_METHOD_ITUNES); };
    confirm = [this](const std::string& artist, const std::string& album,
                     int count) -> std::optional<std::pair<std::string, std::string>> {
        CDImportConfirmDialog dialog(&frame_, artist, album, count);
        if (dialog.ShowModal() != wxID_OK) return std::nullopt;
        return dialog.values();
    };
    MainFrame& f = frame_;
    auto on = [](wxWindow* w, auto fn) { w->Bind(wxEVT_BUTTON, [fn](wxCommandEvent&) { fn(); }); };
    on(f.cd_refresh_button, [this] { on_cd_refresh(true); });
    on(f.cd_read_disc_button, [this] { on_read_disc(); });
    on(f.cd_select_all_button, [this] { on_select_all(true); });
    on(f.cd_clear_all_button, [this] { on_select_all(false); });
    on(f.cd_output_browse_button, [this] { on_browse(); });
    on(f.cd_import_button, [this] { on_import(); });
    f.cd_track_list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { on_track_selected(); });
    // The event carries the row whose box changed, which need not be the selected row.
    f.cd_track_list->Bind(wxEVT_CHECKLISTBOX,
                          [this](wxCommandEvent& e) { on_track_checked(e.GetInt()); });
    for (wxTextCtrl* text : {f.cd_track_artist_text, f.cd_track_title_text}) {
        text->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { on_track_field_changed(); });
        text->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
            // Enter stores the fields and returns to the track list. Other keys must be skipped,
            // or the text field would never receive them.
            if (e.GetKeyCode() != WXK_RETURN && e.GetKeyCode() != WXK_NUMPAD_ENTER) return e.Skip();
            on_track_field_changed();
            frame_.cd_track_list->SetFocus();
        });
    }
}

// stop_ is null until the first import starts. Setting the flag asks a worker that is still
// running to end.
CdImportTask::~CdImportTask() {
    if (stop_) *stop_ = true;
}

// Only sets the flag; the page stays in its importing state until the worker posts how it ended.
void CdImportTask::on_cancel() {
    if (cd_importing && stop_) *stop_ = true;
}

// Progress is counted from the messages: each one that begins with "Importing track " starts
// another track, and the tracks before it count as done. With 4 tracks, the third such message
// gives done = 2 and a fraction of 0.5. A backend that words this message otherwise would leave
// the bar at zero.
void CdImportTask::show_progress(const std::string& message) {
    if (message.rfind("Importing track ", 0) == 0) ++tracks_started_;
    if (progress_) {
        const std::size_t done = tracks_started_ > 0 ? tracks_started_ - 1 : 0;
        progress_->update({import_count_ ? double(done) / double(import_count_) : 0.0, message,
                           done, import_count_});
    }
    set_status(message, true);
}

// Clearing the pointer keeps a later show_progress from updating a destroyed window, and makes a
// second call harmless.
void CdImportTask::close_progress() {
    if (progress_) progress_->Destroy();
    progress_ = nullptr;
}

void CdImportTask::set_status(const std::string& text, bool speak) {
    frame_.cd_status_text->SetLabel(wxString::FromUTF8(text));
    frame_.SetStatusText(wxString::FromUTF8(text));
    if (speak) frame_.speaker.say(text);
}

// Lists the drives anew, with choice row i standing for cd_drives[i]. A backend that throws is
// logged and then treated like one that finds no drive. The first drive becomes the selected one,
// so a caller that wants to keep the user's choice must restore it.
void CdImportTask::on_cd_refresh(bool speak) {
    MainFrame& f = frame_;
    f.user_data["cd_import_backend"] = "iTunes";
    f.save_settings();
    try {
        cd_drives = make_backend()->detect_drives();
    } catch (const std::exception& error) {
        shell::write_diagnostic(std::string("CD drives could not be listed: ") + error.what());
        cd_drives.clear();
    }
    f.cd_drive_choice->Clear();
    for (const auto& drive : cd_drives) {
        std::string row = or_else(drive.drive, "Audio CD drive");
        if (drive.track_count > 0) row += ", " + std::to_string(drive.track_count) + " tracks";
        if (!drive.backend_name.empty()) row += ", " + drive.backend_name;
        f.cd_drive_choice->Append(wxString::FromUTF8(row));
    }
    if (!cd_drives.empty()) {
        f.cd_drive_choice->SetSelection(0);
        set_status(std::to_string(cd_drives.size()) + " CD drive found.", speak);
    } else {
        set_status(NO_ITUNES_CD_FOUND_MESSAGE, speak);
    }
}

// The pointer leads into cd_drives and is valid only until the next refresh replaces that list. An
// empty list is refreshed first, with speech; no selection (-1) or a row out of range gives null.
const CdDrive* CdImportTask::selected_drive() {
    if (cd_drives.empty()) on_cd_refresh(true);
    const int at = frame_.cd_drive_choice->GetSelection();
    return at >= 0 && at < static_cast<int>(cd_drives.size())
               ? &cd_drives[static_cast<std::size_t>(at)]
               : nullptr;
}

void CdImportTask::on_read_disc() {
    MainFrame& f = frame_;
    // The refresh puts the choice back on the first drive, so the row is noted before and restored
    // after, by position and only if the list still reaches that far.
    const int noted = f.cd_drive_choice->GetSelection();
    on_cd_refresh(false);
    if (noted >= 0 && noted < static_cast<int>(cd_drives.size()))
        f.cd_drive_choice->SetSelection(noted);
    const CdDrive* drive = selected_drive();
    if (!drive) {
        set_status("No audio CD drive is selected.", true);
        return;
    }
    CdDisc disc;
    try {
        disc = make_backend()->read_disc(*drive);
    } catch (const std::exception& error) {
        shell::write_diagnostic(std::string("CD could not be read: ") + error.what());
        set_status(error.what(), true);
        return;
    }
    if (disc.tracks.empty()) {
        set_status("No tracks could be read from the CD.", true);
        return;
    }
    // The album named by the tracks wins, then the text already in the field, then "Unknown
    // Album". list_tracks takes these values as defaults, so the fields are filled before it is
    // called.
    std::string album = cd_album_from_tracks(disc.tracks);
    if (album.empty()) album = or_else(field(f.cd_album_text), "Unknown Album");
    f.cd_album_text->ChangeValue(wxString::FromUTF8(album));
    f.cd_artist_text->ChangeValue(wxString::FromUTF8(cd_album_artist_from_tracks(disc.tracks)));
    list_tracks(disc.tracks, or_else(field(f.cd_album_text), "Unknown Album"),
                or_else(field(f.cd_artist_text), "Unknown Artist"));
}

// Fills the gaps in what the disc reported and shows the tracks, all checked. The order of the
// fallbacks matters: a third track with number 0 and no title first gets number 3 and then the
// title "Track 3", and the artist is settled before the album artist may fall back on it.
void CdImportTask::list_tracks(const std::vector<CdTrack>& reported, const std::string& album,
                               const std::string& album_artist) {
    MainFrame& f = frame_;
    cd_tracks.clear();
    for (std::size_t i = 0; i < reported.size(); ++i) {
        const int p = static_cast<int>(i) + 1;
        CdTrack t = reported[i];
        if (t.number <= 0) t.number = p;
        if (t.title.empty()) t.title = "Track " + std::to_string(t.number);
        if (t.artist.empty()) t.artist = album_artist;
        if (t.album.empty())
            t.album = or_else(album, or_else(field(f.cd_album_text), "Unknown Album"));
        if (t.album_artist.empty())
            t.album_artist = or_else(album_artist, or_else(t.artist, "Unknown Artist"));
        if (t.itunes_track_index <= 0) t.itunes_track_index = p;
        cd_tracks.push_back(t);
    }
    f.cd_track_list->Clear();
    for (std::size_t i = 0; i < cd_tracks.size(); ++i) {
        f.cd_track_list->Append(wxString::FromUTF8(cd_track_label(cd_tracks[i], true)));
        f.cd_track_list->Check(static_cast<unsigned>(i), true);
    }
    const bool any = !cd_tracks.empty();
    // The metadata fields are shown only while there are tracks; the Layout call below then gives
    // them their place in the panel.
    for (wxWindow* w : f.cd_album_metadata_controls) w->Show(any);
    for (wxWindow* w : f.cd_track_metadata_controls) w->Show(any);
    if (any) f.cd_track_list->SetSelection(0);
    // Selecting a row from code sends no selection event, so the fields are loaded by hand. With
    // an empty list this blanks them.
    load_track_fields();
    f.cd_panel->Layout();
    if (any) f.cd_track_list->SetFocus();
    set_status(std::to_string(cd_tracks.size()) + " tracks loaded.", true);
}

void CdImportTask::load_track_fields() {
    MainFrame& f = frame_;
    const int at = f.cd_track_list->GetSelection();
    const bool valid = at >= 0 && at < static_cast<int>(cd_tracks.size());
    // While this is set, on_track_field_changed does nothing. If it ran between the two lines
    // below, the title field would still hold the previous row's title and that would be written
    // into the newly selected track.
    updating_cd_track_fields = true;
    f.cd_track_artist_text->ChangeValue(valid ? wxString::FromUTF8(cd_tracks[at].artist) : "");
    f.cd_track_title_text->ChangeValue(valid ? wxString::FromUTF8(cd_tracks[at].title) : "");
    updating_cd_track_fields = false;
}

// Needs a row within cd_tracks; it does no check of its own, so the callers make sure of it.
void CdImportTask::relabel(int row) {
    const bool checked = frame_.cd_track_list->IsChecked(static_cast<unsigned>(row));
    frame_.cd_track_list->SetString(static_cast<unsigned>(row),
                                    wxString::FromUTF8(cd_track_label(cd_tracks[row], checked)));
}

void CdImportTask::on_track_selected() { load_track_fields(); }

// The box has already changed when the event arrives, so IsChecked gives the new state. The row is
// then made the selected one, so that the artist and title fields edit the track just spoken.
void CdImportTask::on_track_checked(int row) {
    if (row < 0 || row >= static_cast<int>(cd_tracks.size())) return;
    relabel(row);
    const bool checked = frame_.cd_track_list->IsChecked(static_cast<unsigned>(row));
    set_status(cd_tracks[row].title + (checked ? " selected." : " not selected."), true);
    frame_.cd_track_list->SetSelection(row);
    load_track_fields();
}

// Writes both fields into the selected track on every edit. A title cleared while typing stays
// empty in cd_tracks, though its label shows "Track 3" or the like; on_import fills it in before
// the tracks are copied.
void CdImportTask::on_track_field_changed() {
    if (updating_cd_track_fields) return;
    const int at = frame_.cd_track_list->GetSelection();
    if (at < 0 || at >= static_cast<int>(cd_tracks.size())) return;
    cd_tracks[at].artist = field(frame_.cd_track_artist_text);
    cd_tracks[at].title = field(frame_.cd_track_title_text);
    relabel(at);
}

// Checking a box from code sends no event, so on_track_checked does not run and each label is
// renewed here.
void CdImportTask::on_select_all(bool checked) {
    for (std::size_t i = 0; i < cd_tracks.size(); ++i) {
        frame_.cd_track_list->Check(static_cast<unsigned>(i), checked);
        relabel(static_cast<int>(i));
    }
    set_status(checked ? "All tracks selected." : "All tracks cleared.", true);
    frame_.cd_track_list->SetFocus();
}

void CdImportTask::on_browse() {
    MainFrame& f = frame_;
    std::string start = field(f.cd_output_folder_text);
    // The dialog opens at the folder in the field, else at the default import folder, and at the
    // home folder if that one does not exist. Cancel leaves the field and the settings as they
    // were.
    if (start.empty()) start = cd_import_default_folder(&f.user_data).string();
    if (!is_existing_folder(start))
        start = platform::known_folder(platform::KnownFolder::Home).string();
    const auto chosen = shell::choose_existing_folder(&f, "Choose CD import folder", start);
    if (!chosen) return;
    f.cd_output_folder_text->SetValue(wxString::FromUTF8(*chosen));
    f.user_data["cd_import_folder"] = *chosen;
    f.save_settings();
    set_status("CD import folder changed.", true);
}

void CdImportTask::enable_controls(bool on) {
    MainFrame& f = frame_;
    // The list type is spelled out because the controls are of different classes and would not
    // deduce to one pointer type. With these disabled, the tracks, drive and output settings
    // cannot be edited on the page during an import.
    for (wxWindow* w : std::initializer_list<wxWindow*>{
             f.cd_method_choice, f.cd_drive_choice, f.cd_refresh_button, f.cd_artist_text,
             f.cd_album_text, f.cd_track_artist_text, f.cd_track_title_text, f.cd_read_disc_button,
             f.cd_track_list, f.cd_select_all_button, f.cd_clear_all_button, f.cd_format_choice,
             f.cd_output_folder_text, f.cd_output_browse_button, f.cd_import_button,
             f.cd_close_button})
        w->Enable(on);
}

// Checks everything that can be refused before it changes the state: drive, tracks, selection,
// folder and the user's confirmation. Only then are cd_importing set, the controls disabled and
// the worker started. A second call during an import just speaks a message.
void CdImportTask::on_import() {
    MainFrame& f = frame_;
    if (cd_importing) {
        f.speaker.say(CD_IMPORT_RUNNING_MESSAGE);
        return;
    }
    const CdDrive* drive = selected_drive();
    if (!drive) {
        set_status("No audio CD drive is selected.", true);
        return;
    }
    if (cd_tracks.empty()) on_read_disc();
    // Reading the disc refreshes cd_drives, which leaves the earlier pointer dangling, so the
    // drive must be fetched again.
    drive = selected_drive();
    if (!drive) {
        set_status("No audio CD drive is selected.", true);
        return;
    }
    on_track_field_changed();
    std::vector<std::pair<int, CdTrack>> selected;
    for (std::size_t i = 0; i < cd_tracks.size(); ++i) {
        // Blank titles are filled in for unchecked tracks too, and before the copy below, so that
        // the worker gets the final title.
        if (cd_tracks[i].title.empty()) {
            cd_tracks[i].title = "Track " + std::to_string(cd_tracks[i].number);
            relabel(static_cast<int>(i));
        }
        if (f.cd_track_list->IsChecked(static_cast<unsigned>(i)))
            selected.emplace_back(static_cast<int>(i), cd_tracks[i]);
    }
    if (selected.empty()) {
        set_status("No tracks are selected.", true);
        return;
    }
    const std::string folder_text = unquoted(f.cd_output_folder_text->GetValue().utf8_string());
    if (folder_text.empty()) {
        set_status("No output folder is selected.", true);
        return;
    }
    // The settings keep the expanded path, not the text as typed.
    const fs::path root = base::expand_environment_variables(folder_text);
    const int format_at = f.cd_format_choice->GetSelection();
    const std::string format = format_at == wxNOT_FOUND
                                   ? std::string(DEFAULT_CD_IMPORT_FORMAT)
                                   : f.cd_format_choice->GetString(format_at).utf8_string();
    f.user_data["cd_import_folder"] = root.string();
    f.user_data["cd_import_format"] = format;
    f.save_settings();
    std::vector<CdTrack> chosen;
    for (const auto& [row, track] : selected) chosen.push_back(track);
    // The album offered for confirmation is the typed one, else the one the chosen tracks name,
    // else the one all the tracks name, else "Unknown Album".
    std::string album = field(f.cd_album_text);
    if (album.empty()) album = cd_album_from_tracks(chosen);
    if (album.empty()) album = cd_album_from_tracks(cd_tracks);
    if (album.empty()) album = "Unknown Album";
    if (field(f.cd_album_text).empty()) f.cd_album_text->ChangeValue(wxString::FromUTF8(album));
    const auto answer = confirm(or_else(field(f.cd_artist_text), "Unknown Artist"), album,
                                static_cast<int>(selected.size()));
    // Cancelling starts nothing, but the folder and format saved above stay saved.
    if (!answer) {
        f.cd_track_list->SetFocus();
        return;
    }
    const std::string artist = or_else(answer->first, "Unknown Artist");
    album = or_else(answer->second, "Unknown Album");
    f.cd_artist_text->ChangeValue(wxString::FromUTF8(artist));
    f.cd_album_text->ChangeValue(wxString::FromUTF8(album));
    // Changes only the copies that go to the worker; the rows in cd_tracks keep the album and
    // album artist they were read with. The artist of each single track is left alone.
    for (auto& [row, track] : selected) {
        track.album = album;
        track.album_artist = or_else(artist, or_else(track.album_artist, "Unknown Artist"));
    }
    fs::path album_folder;
    try {
        // An exception here comes before the import state is set. fail copes with that: there is
        // no progress window to close, and the controls are already enabled.
        album_folder =
            cd_import_final_folder(root, clean_filename_component(artist, "Unknown Artist"),
                                   clean_filename_component(album, "Unknown Album"));
    } catch (const std::exception& error) {
        fail(error.what());
        return;
    }
    cd_importing = true;
    enable_controls(false);
    set_status("CD import started.", true);
    // Each import gets a new flag, so a stop asked of an earlier run cannot end this one. The
    // progress window, this object and the worker share it.
    stop_ = std::make_shared<std::atomic<bool>>(false);
    import_count_ = selected.size();
    tracks_started_ = 0;
    // Cancel, Escape or closing it stops the import, as in every long task.
    progress_ = new shell::ProgressWindow(
        &f, "CD Import", stop_, "The CD import in progress. Press Cancel or Escape to stop it.",
        media_centre_variant().context_help);
    progress_->update({0.0, "", 0, import_count_});
    progress_->Show();
    worker_ = std::make_unique<shell::BackgroundTask>(scheduler_);
    std::shared_ptr<CDImportBackend> backend = make_backend();
    // The drive is copied because the pointer would not survive a refresh of cd_drives. The
    // closure's own reference to the flag keeps it alive for the session object, which holds only
    // a raw pointer.
    worker_->start([backend, drive = *drive, selected, album_folder, format, stop = stop_,
                    this](const shell::TaskContext& task) {
        // A cancel or closing the window stops the rip or conversion that runs.
        const platform::AutomationThread session(stop.get());
        try {
            // Holding `task` by reference works because the callback is used while import_album
            // runs. The message is copied into the posted call, which runs later.
            CdImportResult result = backend->import_album(
                drive, selected, album_folder, format, [&task, this](const std::string& message) {
                    task.post([this, message] { show_progress(message); });
                });
            task.post([this, result = std::move(result), album_folder]() mutable {
                finish(std::move(result), album_folder);
            });
        } catch (const CdDiscChanged& changed) {
            // The text gains a count only if something was finished, such as "2 of 10 tracks were
            // imported." This handler and the next must stand before the one for std::exception,
            // which would also catch types derived from it.
            std::string text = changed.what();
            if (!changed.imported.empty())
                text += " " + std::to_string(changed.imported.size()) + " of " +
                        std::to_string(selected.size()) + " tracks were imported.";
            task.post([this, text] { fail(text); });
        } catch (const CdImportStopped& stopped) {
            task.post([this, imported = stopped.imported.size()] { end_stopped(imported); });
        } catch (const std::exception& error) {
            // The text is copied because the exception no longer exists when the posted call runs.
            task.post([this, text = std::string(error.what())] { fail(text); });
        }
    });
}

// The folder spoken is the one that holds the first imported file, and the requested album folder
// only if there is none. With failures the counts go into a warning box instead, as in "CD import
// complete, 9 tracks imported, 1 failed."
void CdImportTask::finish(CdImportResult result, const fs::path& album_folder) {
    close_progress();
    cd_importing = false;
    // Must come before SetFocus, as a disabled list cannot take the focus.
    enable_controls(true);
    const fs::path folder =
        result.imported.empty() ? album_folder : result.imported.front().parent_path();
    std::string message;
    if (!result.failures.empty()) {
        message = "CD import complete, " + std::to_string(result.imported.size()) +
                  " tracks imported, " + std::to_string(result.failures.size()) + " failed.";
        shell::show_warning_box(&frame_,
                                message + "\n\nDetails have been written to:\n" +
                                    shell::diagnostics().log_path().string(),
                                "CD Import");
    } else {
        message = "CD import complete. " + std::to_string(result.imported.size()) +
                  " tracks imported to " + folder.string() + ".";
    }
    set_status(message, true);
    frame_.cd_track_list->SetFocus();
}

// import_count_ still holds the number of tracks chosen at the start, so the message can set the
// finished ones against it.
void CdImportTask::end_stopped(std::size_t imported) {
    close_progress();
    cd_importing = false;
    enable_controls(true);
    set_status(cd_import_partly_done_message(imported, import_count_), true);
    frame_.cd_track_list->SetFocus();
}

// Serves both a worker that failed and an album folder that could not be settled before the start.
// The error goes to the log as well as to the user.
void CdImportTask::fail(const std::string& error) {
    close_progress();
    cd_importing = false;
    enable_controls(true);
    shell::write_diagnostic("CD import failed. " + error);
    frame_.show_error(CD_IMPORT_FAILED_PREFIX + error);
    frame_.cd_import_button->SetFocus();
}

}  // namespace quilmo::media
