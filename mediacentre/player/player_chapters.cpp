// The item's chapter list: moves to the next and previous chapter, the chapter list
// dialog, and the edits of a local MP3's own chapters with the short preview.
#include <wx/textctrl.h>

#include "base/text.h"
#include "mediacentre/dialogs/bookmark_dialogs.h"
#include "mediacentre/dialogs/chapter_dialog.h"
#include "mediacentre/engine/chapter_rules.h"
#include "mediacentre/engine/id3_chapters.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/time_texts.h"
#include "mediacentre/player/player_frame.h"
#include "shell/confirmation.h"
#include "shell/diagnostics.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace fs = std::filesystem;

namespace chapter_edits {

// Moves playback between the entries of the chapters list and edits the chapters stored in a local
// MP3. An edit checks that the item may be changed, asks the user, builds a complete new list and
// hands it to write_own_chapters, which writes the file, reloads the list and reports. While
// chapters_are_suggested is set, renaming and deleting are closed; a successful write clears it.
// The preview plays from a chosen spot and goes back after a delay, with a token deciding whether
// that return still applies.
constexpr int PREVIEW_MS = 2000;
constexpr const char* NO_WRITE_PATH =
    "Embedded chapter writing is available for local MP3 files opened as audio files.";

}  // namespace chapter_edits

// ---- moving ----

void PlayerFrame::next_chapter() {
    if (!player || chapters.empty()) return show_status("No chapters found.");
    // The target is worked out from the player's clock rather than current_chapter_index, so it
    // also fits after a seek made by other means. An index outside the list is ignored by
    // seek_to_chapter.
    seek_to_chapter(next_chapter_index(chapters, time_and_length().first));
}

void PlayerFrame::previous_chapter() {
    if (!player || chapters.empty()) return show_status("No chapters found.");
    seek_to_chapter(previous_chapter_index(chapters, time_and_length().first));
}

std::string PlayerFrame::chapter_list_label(int index, const Chapter& chapter) const {
    // The media:: qualifier is needed: without it the name would find this method again and the
    // call would never end.
    return media::chapter_list_label(index, chapter);
}

// Gives -1 when there are no chapters. Without a player there is no clock to search by, so the
// last index is kept, raised to 0 if it was negative.
int PlayerFrame::current_chapter_index_for_time() const {
    if (chapters.empty()) return -1;
    if (!player) return std::max(0, current_chapter_index);
    return chapter_index_for_time(chapters, time_and_length().first);
}

void PlayerFrame::seek_to_chapter(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= chapters.size()) return;
    // A copy, so the label shown below does not depend on the list staying unchanged during the
    // seek.
    const Chapter chapter = chapters[static_cast<std::size_t>(index)];
    seek_to_time(chapter.start_ms, false);
    current_chapter_index = index;
    show_status(chapter_list_label(index, chapter));
}

// ---- the list ----

void PlayerFrame::on_chapter_list() {
    if (!player) return report("No file loaded.");
    if (chapters.empty()) {
        offer_suggested_chapters();
        return;
    }
    std::vector<std::string> labels;
    std::vector<bool> editable;
    // Empty for suggested chapters as well as for items that cannot be written, so in both cases
    // every entry below is marked as not editable.
    const bool can_change = quilmo_mp3_chapter_change_path().has_value();
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        labels.push_back(chapter_list_label(static_cast<int>(i), chapters[i]));
        editable.push_back(can_change && chapters[i].quilmo_created);
    }
    ChapterListDialog dialog(
        this, labels, 0, chapters_are_suggested ? "Suggested Chapters" : "Chapters", editable,
        chapters_are_suggested, [this](const std::string& text) { speaker.say(text); });
    if (dialog.ShowModal() != wxID_OK) return;
    // Making the chapters permanent concerns the whole list, so it is handled before a selection
    // is required. Rename and delete come with a selected index too and must be tested before the
    // final seek, or they would be taken for a jump.
    if (dialog.make_permanent_requested) return make_suggested_chapters_permanent();
    if (!dialog.selected_index) return;
    if (dialog.rename_requested) return rename_mp3_chapter_at(*dialog.selected_index);
    if (dialog.delete_requested) return delete_mp3_chapter_at(*dialog.selected_index);
    seek_to_chapter(*dialog.selected_index);
}

// ---- paths and checks ----

std::optional<fs::path> PlayerFrame::current_mp3_chapter_write_path() const {
    if (!station) return std::nullopt;
    return mp3_chapter_write_path(station->stream_url);
}

std::optional<fs::path> PlayerFrame::current_embedded_chapter_path() const {
    return current_mp3_chapter_write_path();
}

// Suggested chapters are not in the file, so there is nothing there to rename or delete. Adding a
// chapter and making suggestions permanent use current_mp3_chapter_write_path instead, which does
// not look at that flag.
std::optional<fs::path> PlayerFrame::quilmo_mp3_chapter_change_path() const {
    if (chapters_are_suggested) return std::nullopt;
    return current_mp3_chapter_write_path();
}

// The gate in front of rename and delete: the selection, the chapter's origin and the file are
// checked in turn, and the first failure is spoken, so callers just return. The result is a copy,
// which keeps its title and element id usable after write_own_chapters has replaced the list.
std::optional<Chapter> PlayerFrame::selected_quilmo_chapter_or_say(std::optional<int> index) {
    if (!index || *index < 0 || static_cast<std::size_t>(*index) >= chapters.size()) {
        speaker.say("No chapter selected.");
        return std::nullopt;
    }
    const Chapter& chapter = chapters[static_cast<std::size_t>(*index)];
    if (!chapter.quilmo_created) {
        speaker.say("Only Quilmo-created MP3 chapters can be changed.");
        return std::nullopt;
    }
    if (!quilmo_mp3_chapter_change_path()) {
        speaker.say(
            "Embedded chapter changes are available for local MP3 files opened as audio files.");
        return std::nullopt;
    }
    return chapter;
}

// ---- writing ----

void PlayerFrame::write_own_chapters(const fs::path& path, const std::vector<Chapter>& list,
                                     const std::string& failure,
                                     const std::function<std::string()>& success) {
    std::vector<Chapter> written;
    fs::path backup;
    try {
        std::tie(written, backup) = write_mp3_chapters(path, list);
    } catch (const std::exception& error) {
        const std::string reason = shell::describe_error(error);
        // The text before the first colon and space is passed as the short reason, with the
        // exception's own message as the detail. When there is no such separator, find gives npos
        // and substr keeps the whole text.
        report_audio_edit_failure(failure, reason.substr(0, reason.find(": ")), error.what());
        return;
    }
    // Has to run before success() is called. The message is passed as a function so that it can be
    // built from the refreshed list, as make_suggested_chapters_permanent does when it counts the
    // chapters.
    refresh_embedded_chapters_after_write(path, written);
    report(success());
    // A list of one chapter is logged by its title and others by their size, so an empty list is
    // logged as count=0.
    const std::string what =
        list.size() == 1 ? "title=" + list.front().title : "count=" + std::to_string(list.size());
    shell::write_diagnostic(
        "MP3 chapter edit: file=" + path.string() + "; " + what + "; backup=" + backup.string(),
        true);
}

void PlayerFrame::refresh_embedded_chapters_after_write(const fs::path& path,
                                                        const std::vector<Chapter>& written) {
    std::vector<Chapter> reloaded;
    try {
        reloaded = parse_id3_chapters(path);
    } catch (const std::exception& error) {
        shell::write_diagnostic("Chapter reload failed for " + path.string() + ". " +
                                shell::describe_error(error));
    }
    // A failed read leaves reloaded empty, so the list that was just written stands in for it and
    // the player still shows the edit.
    chapters = reloaded.empty() ? written : reloaded;
    chapters_are_suggested = false;
    // Searched again in the new list, because adding or deleting a chapter can shift the old
    // index.
    current_chapter_index = current_chapter_index_for_time();
    update_control_visibility();
    if (!last_window_title.empty()) set_player_title(last_window_title);
}

void PlayerFrame::rename_mp3_chapter_at(int index) {
    const auto chapter = selected_quilmo_chapter_or_say(index);
    if (!chapter) return;
    const auto typed =
        shell::ask_text(this, "Type a new chapter title.", "Rename MP3 Chapter", chapter->title);
    if (!typed) return;
    const std::string title = base::trim(*typed);
    if (title.empty()) return speaker.say("Chapter not renamed.");
    // The path is dereferenced without a test because selected_quilmo_chapter_or_say returns a
    // chapter only after finding one. The chapter is identified by its element id, not by its
    // place in the list.
    write_own_chapters(*quilmo_mp3_chapter_change_path(),
                       own_chapters_renamed(chapters, chapter->element_id, title),
                       "Could not rename the MP3 chapter.",
                       [&] { return "Chapter " + title + " renamed."; });
}

void PlayerFrame::delete_mp3_chapter_at(int index) {
    const auto chapter = selected_quilmo_chapter_or_say(index);
    if (!chapter) return;
    if (!shell::confirm_destructive_action("Delete chapter " + chapter->title + "?",
                                           "Delete MP3 Chapter", this,
                                           media_centre_variant().confirmation))
        return;
    // The message takes the title from the copied chapter, since the list has already been
    // refreshed when it is built.
    write_own_chapters(*quilmo_mp3_chapter_change_path(),
                       own_chapters_without(chapters, chapter->element_id),
                       "Could not delete the MP3 chapter.",
                       [&] { return "Chapter " + chapter->title + " deleted."; });
}

void PlayerFrame::make_suggested_chapters_permanent() {
    if (!chapters_are_suggested || chapters.empty())
        return speaker.say("No suggested chapters are available.");
    // The change path would be empty here, as it is for any suggested list, so the plain write
    // path is asked for.
    const auto path = current_mp3_chapter_write_path();
    if (!path)
        return speaker.say(
            "Suggested chapters can only be made permanent when the current item is a local MP3 "
            "file.");
    if (!shell::ask_yes_no(this,
                           "Suggested chapters are approximate. Do you want to write them as "
                           "permanent MP3 chapters?",
                           "Make Chapters Permanent"))
        return;
    write_own_chapters(*path, suggested_as_own_chapters(chapters),
                       "Could not make the suggested chapters permanent.", [this] {
                           return std::to_string(chapters.size()) + " chapters made permanent.";
                       });
}

void PlayerFrame::on_add_mp3_chapter() {
    const auto path = current_mp3_chapter_write_path();
    if (!path) return speaker.say(chapter_edits::NO_WRITE_PATH);
    if (!player) return speaker.say("No file loaded.");
    long long position = time_and_length().first;
    // When the clock gives no answer the last known time is offered instead; only if that is
    // negative too is the command given up.
    if (position < 0) position = last_known_time;
    if (position < 0) return speaker.say("Current time unknown.");
    AddMP3ChapterDialog dialog(this, position);
    // On cancel the token below is not raised, so a preview still running returns to its earlier
    // position as usual.
    if (dialog.ShowModal() != wxID_OK) return;
    ++chapter_preview_token;  // a pending preview leaves playback where it is now
    const auto chosen = dialog.position_ms();
    if (!chosen) {
        speaker.say("Chapter not created.");
        return shell::show_error_box(this, "Type a valid time position.", "Add MP3 Chapter");
    }
    const std::string title = base::trim(dialog.title_field()->GetValue().utf8_string());
    if (title.empty()) return speaker.say("Chapter not created.");
    write_own_chapters(
        *path,
        own_chapters_with_added(chapters, chapters_are_suggested, title, std::max(0LL, *chosen)),
        "Could not write the MP3 chapter.", [&] { return "Chapter " + title + " written."; });
}

// ---- the preview ----

void PlayerFrame::set_player_paused(bool paused) {
    if (!player) return;
    try {
        player->set_property("pause", paused);
    } catch (const std::exception& error) {
        shell::write_diagnostic("Pause change failed. " + shell::describe_error(error));
    }
}

void PlayerFrame::preview_mp3_chapter_position(long long position_ms) {
    if (!player) return speaker.say("No file loaded.");
    // Read before the jump, as this is where playback returns to. If neither the clock nor the
    // last known time is usable, the return goes to the beginning.
    long long back_to = time_and_length().first;
    if (back_to < 0) back_to = last_known_time;
    if (back_to < 0) back_to = 0;
    // Each preview takes a new token. If one with token 4 is followed by another with token 5
    // inside the two seconds, the first timer finds 4 outdated and does nothing.
    const long long token = ++chapter_preview_token;
    const long long from = std::max(0LL, position_ms);
    try {
        player->set_time(from, false);
        // Playback may be paused when the preview is asked for, and then nothing would be heard.
        player->set_property("pause", false);
    } catch (const std::exception& error) {
        shell::write_diagnostic("Chapter preview failed. " + shell::describe_error(error));
        return speaker.say("Could not preview chapter position.");
    }
    show_status("Previewing from " + format_spoken_milliseconds(from) + ".");
    after(chapter_edits::PREVIEW_MS,
          [this, token, back_to] { finish_mp3_chapter_preview(token, back_to); });
}

void PlayerFrame::finish_mp3_chapter_preview(long long token, long long position_ms) {
    // The timer can fire after a newer preview, after a chapter was confirmed, or when the player
    // is gone; in those cases playback is left alone.
    if (token != chapter_preview_token || !player) return;
    try {
        player->set_time(position_ms, false);
        // The preview ends paused, whether or not the item was playing before it.
        player->set_property("pause", true);
    } catch (const std::exception& error) {
        shell::write_diagnostic("Chapter preview restore failed. " + shell::describe_error(error));
    }
}

// ---- main-window dialogs opened from the player ----

void PlayerFrame::on_recent_stations() { main_frame.open_recent_stations(); }
void PlayerFrame::on_song_history() { main_frame.open_song_history(); }

}  // namespace quilmo::media
