/*
 * Lets the user add, edit, preview and delete sound packs, which are folders of WAV files, one per
 * sound event, under the Sounds folder. The manager lists the packs and opens the editor modally,
 * then reloads its list when the editor ends with wxID_OK. The editor keeps one path text per
 * event in event_paths_ while a single text field shows the current event's path, so the field
 * must be stored before the event changes or the paths are used. Nothing reaches the disk until
 * Save, and saves and deletions share one set of failure reports.
 */
#include "social/ui/sound_pack_dialogs.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <quilmo/platform/accessibility.h>

#include "base/files.h"
#include "base/text.h"
#include "shell/data_files.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/speech_ui.h"
#include "social/core/constants.h"
#include "social/core/sound_manager.h"
#include "social/core/storage.h"
#include "social/ui/activation.h"
#include "social/ui/dialog_help.h"
#include "social/ui/speaker.h"

namespace fs = std::filesystem;

namespace quilmo::social {

namespace {

void information(wxWindow* parent, const std::string& text) {
    shell::show_information_box(parent, text, APP_NAME);
}

void error(wxWindow* parent, const std::string& text) {
    shell::show_error_box(parent, text, APP_NAME);
}

// The sound packs' saves of the whole run: a folder that keeps failing is told in
// a box once, and then in a few words, so no second box takes the keys.
shell::SaveReports& pack_save_reports() {
    static shell::SaveReports reports(
        [](const std::string& text) { shell::set_top_window_status_text(text); },
        shell::SaveReports::Scope::File, [](const std::string& text) { speaker().speak(text); });
    return reports;
}

bool is_navigation_key(int code) {
    return code == WXK_UP || code == WXK_DOWN || code == WXK_HOME || code == WXK_END ||
           code == WXK_PAGEUP || code == WXK_PAGEDOWN || code == WXK_NUMPAD_UP ||
           code == WXK_NUMPAD_DOWN || code == WXK_NUMPAD_HOME || code == WXK_NUMPAD_END ||
           code == WXK_NUMPAD_PAGEUP || code == WXK_NUMPAD_PAGEDOWN;
}

// A pack name made of dots alone would name Sounds itself or the data folder.
bool only_dots(const std::string& name) {
    // "." and "..." give true, ".a" gives false. An empty name also gives false, so a caller that
    // must refuse it tests for that separately.
    return !name.empty() && name.find_first_not_of('.') == std::string::npos;
}

// Rows count from 0 but are spoken from 1: row 2 of 5 ends in "3 of 5". With nothing selected, the
// total and `plural` stand in, as in "5 events".
std::string list_report(wxListBox* list, const std::string& prefix, const std::string& name,
                        const std::string& plural) {
    const int count = int(list->GetCount());
    const int selection = list->GetSelection();
    if (selection == wxNOT_FOUND)
        return prefix + ", " + name + ", " + std::to_string(count) + " " + plural;
    return prefix + ", " + name + ", " + list->GetString(unsigned(selection)).utf8_string() + ", " +
           std::to_string(selection + 1) + " of " + std::to_string(count);
}

}  // namespace

// ---- the editor ----

SoundpackEditorDialog::SoundpackEditorDialog(wxWindow* parent, SoundManager& sounds,
                                             const std::string& pack)
    : wxDialog(parent, wxID_ANY, shell::wx(pack.empty() ? "Add Soundpack" : "Edit " + pack),
               wxDefaultPosition, wxSize(760, 560), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      sounds_(sounds) {
    const fs::path default_pack = sounds_.sounds_dir() / "Default";
    const fs::path opened = sounds_.sounds_dir() / pack;
    // event_names_ and event_labels_ are filled together, so a row in the events list indexes
    // both. Adding to one alone would pair labels with the wrong events.
    for (const SoundEvent& event : labelled_sound_events()) {
        event_names_.push_back(event.name);
        event_labels_.push_back(event.label);
        const std::string file = std::string(event.file_stem) + ".wav";
        fs::path path = default_pack / file;
        std::error_code ec;
        // Each event starts from the Default pack's file, and the opened pack's own file replaces
        // it where there is one. For a new pack `opened` is the Sounds folder itself, so the empty
        // test keeps WAV files lying loose there from being taken.
        if (!pack.empty() && fs::is_regular_file(opened / file, ec)) path = opened / file;
        event_paths_[event.name] = path.string();
    }
    // front() needs at least one labelled sound event; an empty list would be undefined behaviour.
    current_event_ = event_names_.front();

    shell::Form form(this);
    name_ = form.text("Soundpack name", pack);
    events_ = form.list("Sound events", event_labels_, -1, 1);
    events_->SetSelection(0);
    file_name_ = form.text("", "", 0, "Name of WAV file");
    file_name_->SetToolTip("Name of WAV file");
    path_ = form.text("Path to sound file", "");
    path_->SetToolTip("Path to sound file");
    const auto actions =
        form.buttons({{wxID_ANY, "Browse", ""}, {wxID_ANY, "Preview", ""}}, shell::ButtonRow::Left);
    const auto closing = form.buttons({{wxID_SAVE, "&Save", ""}, {wxID_CANCEL, "&Cancel", ""}});
    form.finish();
    closing[0]->SetDefault();
    // Fills both fields for the first row, since SetSelection in code sends no selection event. It
    // has to follow the creation of file_name_ and path_.
    choose_event(0);

    actions[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse(); });
    actions[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_preview(); });
    closing[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_save(); });
    events_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        // The order matters: choose_event changes current_event_ and overwrites the field, so text
        // typed for the old event would be lost if it were not stored first.
        store_path_field();
        choose_event(events_->GetSelection());
    });
    events_->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& event) {
        // Handles keyboard moves in the list as well. If the selection event has already dealt
        // with the row, this stores and shows the same text again.
        if (is_navigation_key(event.GetKeyCode())) {
            store_path_field();
            choose_event(events_->GetSelection());
        }
        event.Skip();
    });
    bind_dialog_where_am_i(this, [this] { where_am_i(); });
    SetSize(760, 560);
    CentreOnParent();
    focus_when_shown(this, name_);
}

// Returns the text as it was typed or filled in, quotes and variables included; an unknown event
// gives an empty string.
std::string SoundpackEditorDialog::event_path(const std::string& event) const {
    const auto it = event_paths_.find(event);
    return it == event_paths_.end() ? std::string() : it->second;
}

// Turns the typed text into a usable path: outer spaces go first, then quotes at either end, then
// spaces that were inside the quotes, and variables are expanded last. The text `" C:\a.wav "`
// with its quotes becomes `C:\a.wav`. The stored text is left as it was.
std::string SoundpackEditorDialog::path_for_event(const std::string& event) const {
    std::string text = base::trim(event_path(event));
    while (text.size() >= 1 && text.front() == '"') text.erase(0, 1);
    while (!text.empty() && text.back() == '"') text.pop_back();
    return base::expand_environment_variables(base::trim(text));
}

void SoundpackEditorDialog::store_path_field() {
    if (!current_event_.empty()) event_paths_[current_event_] = path_->GetValue().utf8_string();
}

void SoundpackEditorDialog::choose_event(int index) {
    // wxNOT_FOUND is -1, so a list without a selection leaves the current event and both fields
    // alone.
    if (index < 0 || size_t(index) >= event_names_.size()) return;
    current_event_ = event_names_[size_t(index)];
    // ChangeValue, unlike SetValue, sends no text event, so filling the fields does not look like
    // typing.
    file_name_->ChangeValue(shell::wx(sound_event_file_stem(current_event_) + ".wav"));
    file_name_->SetInsertionPoint(0);
    path_->ChangeValue(shell::wx(event_path(current_event_)));
}

void SoundpackEditorDialog::on_browse() {
    shell::FileRequest request;
    request.title = "Choose WAV file";
    request.wildcard = "WAV files (*.wav)|*.wav";
    // A cancelled file choice gives nothing, and the field keeps its text.
    if (const auto chosen = shell::choose_open_file(this, request)) {
        path_->ChangeValue(shell::wx(*chosen));
        store_path_field();
    }
}

void SoundpackEditorDialog::on_preview() {
    // Takes in text just typed, so a path can be heard before the pack is saved.
    store_path_field();
    const std::string source = path_for_event(current_event_);
    if (source.empty()) {
        information(this, "No sound file is selected for this event.");
        return;
    }
    try {
        sounds_.queue_sound(source, 100);
    } catch (const std::exception& failure) {
        error(this, std::string("Could not preview sound. ") + failure.what());
    }
}

// Works in three stages: the name is checked, then each event's source file, and only then are the
// files copied. A refusal or failed save returns with the dialog still open, so the user can
// correct the entries and try again.
void SoundpackEditorDialog::on_save() {
    store_path_field();
    const std::string name = clean_sound_pack_name(name_->GetValue().utf8_string());
    if (name.empty() || only_dots(name)) {
        information(this, "Enter a soundpack name.");
        return;
    }
    // The comparison ignores ASCII case because on a case-insensitive file system "DEFAULT" would
    // reach the same folder, whose files the constructor offers as the starting sounds of other
    // packs.
    if (base::to_lower_ascii(name) == "default") {
        information(this, "The Default soundpack cannot be changed here.");
        return;
    }
    // Every file is checked before anything is written, so a refused pack leaves no folder.
    std::vector<std::pair<std::string, std::string>> chosen;  // event, source file
    for (const std::string& event : event_names_) {
        const std::string source = path_for_event(event);
        // An empty path is allowed: the event is left out of the copy and of the count told at the
        // end.
        if (source.empty()) continue;
        std::error_code ec;
        if (!fs::is_regular_file(source, ec)) {
            // The message shows the text as typed, which the user can find in the field, though
            // the check used the expanded path.
            error(this, "Sound file could not be found: " + event_path(event));
            return;
        }
        // Lower-casing lets "PING.WAV" through. Only the extension is looked at, not the file's
        // contents.
        if (base::to_lower_ascii(fs::path(source).extension().string()) != ".wav") {
            error(this, "Only WAV files can be used in a soundpack.");
            return;
        }
        chosen.emplace_back(event, source);
    }
    const fs::path folder = sounds_.sounds_dir() / name;
    std::error_code exists_ec;
    // This must be known before the save creates the folder, because the clean-up below uses it to
    // tell a folder made by this save from one that was there already.
    const bool is_new = !fs::exists(folder, exists_ec);
    const shell::SaveResult saved = shell::run_save(folder, [&] {
        try {
            fs::create_directories(folder);
            for (const auto& [event, source] : chosen) {
                std::error_code ec;
                const fs::path target = folder / (sound_event_file_stem(event) + ".wav");
                // An edited pack's unchanged events have their own file in this folder as the
                // source, so source and target are the same file and copying is skipped.
                // equivalent() compares the files themselves, so two spellings of one path also
                // match.
                if (!fs::exists(target, ec) || !fs::equivalent(source, target, ec))
                    base::copy_file_keeping_times(source, target);
            }
        } catch (...) {
            std::error_code ec;
            // Only a new folder is removed; an existing pack keeps its folder and whatever was
            // copied before the failure. The error_code form does not throw for file system
            // errors, so the rethrow passes on the first failure, not one from the clean-up.
            if (is_new) fs::remove_all(folder, ec);
            throw;
        }
    });
    if (!pack_save_reports().report(this, saved, "Could not save the soundpack. {reason}")) return;
    const int count = int(chosen.size());
    speaker().speak(name + " soundpack saved");
    information(this, name + " soundpack saved. " + std::to_string(count) + " sounds configured.");
    shell::end_dialog(this, wxID_OK);
}

// Covers the controls whose report needs more than a name: the events list with its position, the
// file name with its value, and the path with its event's label. An empty result sends where_am_i
// to the common dialog report.
std::string SoundpackEditorDialog::where_am_i_text() {
    const std::string title = GetTitle().utf8_string();
    wxWindow* focus = wxWindow::FindFocus();
    if (focus == events_) return list_report(events_, title + " dialog", "Sound events", "events");
    if (focus == file_name_)
        return title + " dialog, Name of WAV file, " + file_name_->GetValue().utf8_string();
    if (focus == path_) {
        std::string label = "selected event";
        for (size_t i = 0; i < event_names_.size(); ++i)
            if (event_names_[i] == current_event_) label = event_labels_[i];
        return title + " dialog, Path to sound file for " + label;
    }
    return "";
}

void SoundpackEditorDialog::where_am_i() {
    const std::string text = where_am_i_text();
    if (text.empty())
        speak_dialog_where_am_i(this);
    else
        speaker().speak(text);
}

// ---- the manager ----

SoundpacksManagerDialog::SoundpacksManagerDialog(wxWindow* parent, SoundManager& sounds)
    : wxDialog(parent, wxID_ANY, "Soundpacks Manager", wxDefaultPosition, wxSize(700, 460),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      sounds_(sounds) {
    shell::Form form(this);
    add_ = form.button("&Add Soundpack");
    packs_ = form.list("Soundpacks", {}, -1, 1);
    const auto actions =
        form.buttons({{wxID_ANY, "&Edit Soundpack", ""}, {wxID_ANY, "&Delete Soundpack", ""}},
                     shell::ButtonRow::Left);
    const auto closing = form.buttons({{wxID_CLOSE, "&Close", ""}});
    form.finish();
    // Needs packs_ to exist and selects the first pack, so Edit and Delete have a row to act on
    // from the start.
    reload();

    add_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_add(); });
    actions[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_edit(); });
    actions[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_delete(); });
    closing[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); });
    // There is no Cancel button here, so Escape has to be tied to Close by its id.
    SetEscapeId(wxID_CLOSE);
    packs_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_edit(); });
    packs_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_DELETE || event.GetKeyCode() == WXK_NUMPAD_DELETE) {
            on_delete();
            return;
        }
        event.Skip();
    });
    bind_dialog_where_am_i(this, [this] { where_am_i(); });
    SetSize(700, 460);
    CentreOnParent();
    focus_when_shown(this, add_);
}

// Rebuilds the list from the packs on disk as the sound manager reports them. A `select` that is
// empty or no longer listed falls back to row 0, and an empty list returns early because it has no
// row to select.
void SoundpacksManagerDialog::reload(const std::string& select) {
    const auto packs = sounds_.available_packs();
    packs_->Clear();
    for (const auto& pack : packs) packs_->Append(shell::wx(pack));
    if (packs.empty()) return;
    int index = 0;
    for (size_t i = 0; i < packs.size(); ++i)
        if (packs[i] == select) index = int(i);
    packs_->SetSelection(index);
}

// An empty string means no selection; edit and delete both stop on it.
std::string SoundpacksManagerDialog::selected_pack() const {
    const int selection = packs_->GetSelection();
    return selection == wxNOT_FOUND ? std::string()
                                    : packs_->GetString(unsigned(selection)).utf8_string();
}

void SoundpacksManagerDialog::on_add() {
    SoundpackEditorDialog editor(this, sounds_);
    if (editor.ShowModal() == wxID_OK) reload();
}

void SoundpacksManagerDialog::on_edit() {
    const std::string pack = selected_pack();
    if (pack.empty()) return;
    if (base::to_lower_ascii(pack) == "default") {
        information(this, "The Default soundpack cannot be edited here.");
        return;
    }
    SoundpackEditorDialog editor(this, sounds_, pack);
    // The opened name is selected again even if the pack was saved under another one. Such a save
    // writes a second folder and leaves the opened pack in place, so that row still exists.
    if (editor.ShowModal() == wxID_OK) reload(pack);
}

void SoundpacksManagerDialog::on_delete() {
    const std::string pack = selected_pack();
    if (pack.empty()) return;
    if (base::to_lower_ascii(pack) == "default") {
        information(this, "The Default soundpack cannot be deleted.");
        return;
    }
    // The last argument makes No the default, so a stray Enter does not delete. With confirmations
    // switched off the call returns true unasked, and the checks below still apply.
    if (!confirmation_dialog(this, "Delete the " + pack + " soundpack?", "Delete Soundpack", true))
        return;
    // Only a pack folder directly in Sounds goes, never anything a name could reach.
    const fs::path sounds = sounds_.sounds_dir();
    const fs::path folder = sounds / pack;
    const shell::SaveResult removed = shell::run_save(folder, [&] {
        std::error_code ec;
        // The parent test refuses names that lead into a subfolder, and absolute paths, for which
        // operator/ drops Sounds altogether. It does not catch "..", because the parent of
        // "Sounds/.." is still Sounds; hence the separate test for dots. symlink_status does not
        // follow a symbolic link, so a linked folder does not count as a directory and is left
        // alone.
        if (!only_dots(pack) && pack.find('/') == std::string::npos &&
            folder.parent_path() == sounds && fs::is_directory(fs::symlink_status(folder, ec)))
            fs::remove_all(folder);
    });
    // The list is reloaded before the outcome is reported, so it already matches the disk if a
    // message box opens. After a failure the same pack stays selected for another try.
    reload(removed ? "" : pack);
    if (!pack_save_reports().report(this, removed,
                                    "Could not delete the " + pack + " soundpack. {reason}"))
        return;
    speaker().speak(pack + " soundpack deleted");
}

void SoundpacksManagerDialog::where_am_i() {
    // Only the packs list gets a report with its position; other controls use the common one.
    if (wxWindow::FindFocus() == packs_) {
        speaker().speak(
            list_report(packs_, "Soundpacks Manager dialog", "Soundpacks", "soundpacks"));
        return;
    }
    speak_dialog_where_am_i(this);
}

}  // namespace quilmo::social
