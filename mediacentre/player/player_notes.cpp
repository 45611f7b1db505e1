// The player's audio notes: creating one at the current time, the list with its
// preview, deletion and export, the review of the note at the current position,
// and the announcement of notes as playback reaches them.
#include <ctime>

#include <wx/dialog.h>

#include "base/files.h"
#include "base/json.h"
#include "mediacentre/dialogs/audio_note_dialogs.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/time_texts.h"
#include "mediacentre/player/player_frame.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace player_notes_detail {

// Gives the fallback both when no player exists and when reading the time throws, so a caller that
// passes -1 can treat every negative result as "time unknown".
long long backend_time_or(const std::unique_ptr<LibVLCPlayer>& player, long long fallback) {
    if (!player) return fallback;
    try {
        return player->get_time();
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace player_notes_detail

// Looks for notes under all the keys of the current item, but hands back only the first key, which
// is the one to write to. No key at all gives nullopt, and callers rely on that to tell an item
// that cannot hold notes from one that has none yet.
std::pair<std::optional<std::string>, std::vector<AudioNote>>
PlayerFrame::get_current_audio_notes() {
    const std::vector<std::string> keys = current_bookmark_keys();
    if (keys.empty()) return {std::nullopt, {}};
    UserData& data = main_frame.user_data();
    const auto stored = data.find("media_notes");
    const AudioNoteReading reading =
        read_audio_notes(stored == data.end() ? nlohmann::ordered_json() : *stored, keys);
    // A read can therefore write: when the reading reports a change, the list is stored under the
    // first key straight away. The result of that save does not affect what is returned.
    if (reading.changed) save_current_audio_notes(keys.front(), reading.notes);
    return {keys.front(), reading.notes};
}

// Replaces the whole entry for the key, so callers must pass the complete list and not just the
// note that changed. The user data in memory is updated first; false means an empty key or
// settings that could not be saved, and callers then skip their success message.
bool PlayerFrame::save_current_audio_notes(const std::string& key,
                                           const std::vector<AudioNote>& notes) {
    if (key.empty()) return false;
    UserData& data = main_frame.user_data();
    auto& all = data["media_notes"];
    // A missing entry arrives here as null, and null is not an object either, so the first note
    // ever saved also takes this branch. Indexing any other kind of value by a string key would
    // throw.
    if (!all.is_object()) all = nlohmann::ordered_json::object();
    all[key] = audio_notes_to_json(notes);
    return main_frame.try_save_settings();
}

void PlayerFrame::on_create_audio_note() {
    const auto key = current_bookmark_key();
    // Both are needed: the key says where the note is stored, the player says which time it gets.
    if (!key || !player) return speaker.say(NO_AUDIO_NOTE_KEY_MESSAGE);
    // The time is taken before the dialog: the note is for where the key was pressed.
    const long long time = player_notes_detail::backend_time_or(player, -1);
    // Only a negative time is refused; 0 is a valid note at the very start.
    if (time < 0) return speaker.say("Current time unknown.");
    AudioNoteDialog dialog(this);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string name = dialog.note_name();
    if (name.empty()) return speaker.say("Audio note not created.");
    // The new note is added to the full current list, because the save replaces everything stored
    // under the key.
    auto notes = with_audio_note(get_current_audio_notes().second,
                                 {new_audio_note_id(), name, dialog.note_body(), time});
    if (!save_current_audio_notes(*key, notes)) return;
    report("Audio note " + name + " set.");
}

// One dialog serves three actions. Cancelling does nothing, export and delete are told apart by
// the dialog's flags, and a plain OK on a row previews that note.
void PlayerFrame::on_list_audio_notes() {
    auto [key, notes] = get_current_audio_notes();
    if (!key) return speaker.say(NO_AUDIO_NOTE_KEY_MESSAGE);
    if (notes.empty()) return speaker.say("No audio notes for this file.");
    AudioNoteListDialog dialog(this, note_list_labels(notes));
    if (dialog.ShowModal() != wxID_OK) return;
    // Export covers the whole list and needs no chosen row, so it is tested before the index
    // check, which would otherwise drop it when nothing is selected.
    if (dialog.export_requested) return export_audio_notes(notes);
    const int index = dialog.selected_index;
    if (index < 0 || index >= static_cast<int>(notes.size())) return;
    if (dialog.delete_requested) return delete_audio_note_at(*key, std::move(notes), index);
    play_audio_note_preview(notes[static_cast<size_t>(index)]);
}

// Works on its own copy of the list, to which the index refers. Nothing changes until the question
// is answered with yes, and success is reported only after the save.
void PlayerFrame::delete_audio_note_at(const std::string& key, std::vector<AudioNote> notes,
                                       int index) {
    if (index < 0 || index >= static_cast<int>(notes.size())) return;
    // Copied before the erase, since the name and id are still needed afterwards.
    const AudioNote note = notes[static_cast<size_t>(index)];
    if (!shell::ask_yes_no(this, "Delete audio note " + note.name + "?", "Audio Notes")) return;
    notes.erase(notes.begin() + index);
    if (!save_current_audio_notes(key, notes)) return;
    // Only after a successful save, so a note whose deletion failed keeps its state in the
    // announcer.
    audio_note_announcer.forget(note.id);
    const std::string message = "Audio note " + note.name + " deleted.";
    show_status(message);
    speaker.say(message, true);
}

// Seeks to the note, then leaves two delayed steps: one speaks or silences, the other pauses. The
// callbacks copy the id and name because the reference points into a list owned by the caller,
// which is gone by the time they run.
void PlayerFrame::play_audio_note_preview(const AudioNote& note) {
    seek_to_time(note.time, false);
    show_status(audio_note_list_label(note) + ".");
    after(AUDIO_NOTE_ANNOUNCE_DELAY_MS, [this, id = note.id, name = note.name] {
        announce_after_audio_note_list_selection(id, name);
    });
    // The key is taken now, so the delayed pause can tell whether the same item is still current.
    after(AUDIO_NOTE_PREVIEW_PAUSE_MS, [this, key = current_bookmark_key(), id = note.id] {
        pause_after_audio_note_preview(key, id);
    });
}

// Marks the note first, so that check_audio_note_announcements does not treat it as new when
// playback passes it. With announcements off, no name is spoken, but speech is still interrupted.
void PlayerFrame::announce_after_audio_note_list_selection(const std::string& identity,
                                                           const std::string& name) {
    audio_note_announcer.mark_announced(identity);
    if (base::json_bool(main_frame.user_data(), "announce_audio_notes", false))
        speaker.say(audio_note_announcement_text(name), true);
    else
        speaker.interrupt();
}

void PlayerFrame::pause_after_audio_note_preview(const std::optional<std::string>& key,
                                                 const std::string& /*identity*/) {
    // If another item was opened during the delay, the keys differ and its playback is left alone.
    if (!player || current_bookmark_key() != key) return;
    try {
        player->set_property("pause", true);
    } catch (const std::exception&) {
        return;  // a preview that cannot pause simply plays on
    }
    show_status("Audio note preview paused.");
}

std::optional<AudioNote> PlayerFrame::current_audio_note(long long tolerance_ms) {
    const auto notes = get_current_audio_notes().second;
    long long elapsed = player_notes_detail::backend_time_or(player, -1);
    // Without a usable time from the back-end, the last known position stands in, so the lookup
    // can still find a note.
    if (elapsed < 0) elapsed = last_known_time;
    return audio_note_near(notes, elapsed, tolerance_ms);
}

void PlayerFrame::on_read_audio_note() {
    const auto [key, notes] = get_current_audio_notes();
    if (!key) return speaker.say(NO_AUDIO_NOTE_KEY_MESSAGE);
    if (notes.empty()) return speaker.say("No audio notes for this file.");
    const auto note = current_audio_note();
    if (!note) return speaker.say("No audio note at the current position.");
    AudioNoteReadDialog dialog(this, "Audio Note, " + note->name, audio_note_review_text(*note));
    dialog.ShowModal();
}

std::filesystem::path PlayerFrame::default_audio_notes_export_path() const {
    return media::default_audio_notes_export_path(station, data_paths().user_data_dir);
}

void PlayerFrame::export_audio_notes(const std::vector<AudioNote>& notes) {
    const std::filesystem::path proposed = default_audio_notes_export_path();
    std::error_code ignored;
    // The proposed folder is made so that the dialog can start there. An error is ignored, because
    // the user may pick another folder, and a failure for the chosen path is caught and reported
    // below.
    std::filesystem::create_directories(proposed.parent_path(), ignored);
    const auto chosen = shell::prompts().choose_save_file(
        this, {"Export Audio Notes", proposed.parent_path().string(), proposed.filename().string(),
               "Text files (*.txt)|*.txt|All files (*.*)|*.*"});
    if (!chosen) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the caller's own struct instead of the shared buffer that plain localtime uses.
    localtime_r(&now, &local);
    try {
        const std::filesystem::path path = *chosen;
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
        base::atomic_write_file(path, audio_notes_export_text(notes, station, local));
    } catch (const std::exception& error) {
        speaker.say("Could not export audio notes.");
        shell::show_error_box(this, std::string("Could not export audio notes. ") + error.what(),
                              "Audio Notes");
        return;
    }
    report("Audio notes exported.");
}

// The notes are read only when announcements are on, but the announcer is called either way, so it
// also learns the time and the off state. At most one note is spoken per call.
void PlayerFrame::check_audio_note_announcements(long long time_ms) {
    const bool enabled = base::json_bool(main_frame.user_data(), "announce_audio_notes", false);
    const auto notes = enabled ? get_current_audio_notes().second : std::vector<AudioNote>{};
    const auto due = audio_note_announcer.check(notes, time_ms, enabled);
    if (due) speaker.say(audio_note_announcement_text(due->name), true);
}

}  // namespace quilmo::media
