/*
 * Turns stored JSON into a sorted list of notes, edits and exports that list, and picks the note
 * to announce as playback moves. read_audio_notes() and with_audio_note() both end in
 * sort_audio_notes(), and the two searches depend on that order: audio_note_near() for ties,
 * AudioNoteAnnouncer::check() to find the earliest note due. The announcer remembers the last
 * position and the notes already given out, so it must be told of a seek through seeked() before
 * the next check(). Times are in milliseconds.
 */
#include "mediacentre/engine/audio_notes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <tuple>

#include "base/text.h"
#include "mediacentre/engine/podcast_text.h"
#include "mediacentre/engine/time_texts.h"

namespace quilmo::media {

using json = nlohmann::ordered_json;

namespace {

// Fractions are cut towards zero, so 1999.9 gives 1999. Infinite values, NaN and anything that is
// not a number, even the string "5", give 0.
long long note_time_of(const json& value) {
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        return std::isfinite(d) ? static_cast<long long>(d) : 0;
    }
    return 0;
}

// A missing member, one that is not a string and one holding only whitespace all give "", so
// callers need a single test.
std::string note_text_of(const json& record, const char* member) {
    const auto found = record.find(member);
    if (found == record.end() || !found->is_string()) return "";
    return base::trim(found->get<std::string>());
}

bool is_note_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

// The order of keys matters: the first is the preferred place, and a note accepted from a later
// one sets changed. Entries that are not objects, or have neither name nor text, are skipped
// without setting it.
AudioNoteReading read_audio_notes(const json& media_notes, const std::vector<std::string>& keys) {
    AudioNoteReading reading;
    if (!media_notes.is_object()) return reading;
    std::set<std::tuple<std::string, long long, std::string>> seen;
    for (size_t k = 0; k < keys.size(); ++k) {
        const auto stored = media_notes.find(keys[k]);
        if (stored == media_notes.end() || !stored->is_array()) continue;
        for (const json& element : *stored) {
            if (!element.is_object()) continue;
            const auto time_member = element.find("time");
            const long long time = time_member == element.end() ? 0 : note_time_of(*time_member);
            const std::string name = note_text_of(element, "name");
            const std::string text = note_text_of(element, "text");
            if (name.empty() && text.empty()) continue;
            const long long floored = std::max(0LL, time);
            std::string id = note_text_of(element, "id");
            // A note stored without an id gets one built from its contents, so each read gives the
            // same result: "Intro" at 5000 becomes "5000:intro".
            if (id.empty()) id = std::to_string(floored) + ":" + base::casefold(name);
            // Id, time and name must all match, ignoring case, for a note to count as a duplicate.
            // The first one found stays, even if the texts differ.
            if (!seen.emplace(base::casefold(id), floored, base::casefold(name)).second) continue;
            reading.notes.push_back(
                {id, name.empty() ? std::string(AUDIO_NOTE_DEFAULT_NAME) : name, text, floored});
            if (k > 0) reading.changed = true;
        }
    }
    sort_audio_notes(reading.notes);
    return reading;
}

json audio_notes_to_json(const std::vector<AudioNote>& notes) {
    json list = json::array();
    for (const AudioNote& note : notes)
        list.push_back(
            json{{"id", note.id}, {"name", note.name}, {"text", note.text}, {"time", note.time}});
    return list;
}

// Names break ties in time, ignoring case; notes equal in both keep their order because the sort
// is stable.
void sort_audio_notes(std::vector<AudioNote>& notes) {
    std::stable_sort(notes.begin(), notes.end(), [](const AudioNote& a, const AudioNote& b) {
        if (a.time != b.time) return a.time < b.time;
        return base::casefold(a.name) < base::casefold(b.name);
    });
}

// Gives a random UUID as 32 lower-case hex digits without hyphens. Each thread has its own
// generator, so no lock is needed.
std::string new_audio_note_id() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    unsigned char bytes[16];
    for (int i = 0; i < 16; i += 8) {
        const unsigned long long value = generator();
        // Spreads each 64-bit value over eight bytes, lowest byte first.
        for (int j = 0; j < 8; ++j) bytes[i + j] = static_cast<unsigned char>(value >> (8 * j));
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    std::string id;
    // Two hex digits and the closing null.
    char digits[3];
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        id += digits;
    }
    return id;
}

// The name acts as the key: adding "intro" replaces "Intro", whatever their ids. The list is taken
// by value, so the caller's own copy changes only if the result is assigned back.
std::vector<AudioNote> with_audio_note(std::vector<AudioNote> notes, AudioNote note) {
    const std::string folded = base::casefold(note.name);
    std::erase_if(notes, [&](const AudioNote& n) { return base::casefold(n.name) == folded; });
    note.time = std::max(0LL, note.time);
    notes.push_back(std::move(note));
    sort_audio_notes(notes);
    return notes;
}

std::string audio_note_list_label(const AudioNote& note) {
    return note.name + ", " + format_spoken_milliseconds(note.time);
}

std::vector<std::string> note_list_labels(const std::vector<AudioNote>& notes) {
    std::vector<std::string> labels;
    for (const AudioNote& note : notes) labels.push_back(audio_note_list_label(note));
    return labels;
}

std::string audio_note_announcement_text(std::string_view name) {
    return name.empty() ? "Note." : "Note, " + std::string(name) + ".";
}

std::optional<AudioNote> audio_note_near(const std::vector<AudioNote>& notes, long long elapsed_ms,
                                         long long tolerance_ms) {
    if (elapsed_ms < 0) return std::nullopt;
    std::optional<AudioNote> best;
    long long best_distance = 0;
    for (const AudioNote& note : notes) {
        const long long distance = std::llabs(note.time - elapsed_ms);
        const bool behind = note.time <= elapsed_ms;
        // A note counts within the tolerance on either side, or further back up to
        // AUDIO_NOTE_BEHIND_MS. With a tolerance of 1000 at position 10000, a note at 11500 is
        // passed over, while one at 8500 counts if that limit is at least 1500.
        if (distance > tolerance_ms && !(behind && distance <= AUDIO_NOTE_BEHIND_MS)) continue;
        // Sorted by time: on equal distances the earlier note is already kept.
        if (!best || distance < best_distance) {
            best = note;
            best_distance = distance;
        }
    }
    return best;
}

std::string audio_note_review_text(const AudioNote& note) {
    return "Name: " + note.name + "\r\nPosition: " + format_milliseconds(note.time) + "\r\n\r\n" +
           note.text;
}

// The time is passed in rather than read from the clock, so the same input gives the same text.
std::string audio_notes_export_text(const std::vector<AudioNote>& notes,
                                    const std::optional<Station>& item, const std::tm& generated) {
    char when[64];
    // std::tm counts years from 1900 and months from 0, so 124 and 0 print as 2024-01.
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d", generated.tm_year + 1900,
                  generated.tm_mon + 1, generated.tm_mday, generated.tm_hour, generated.tm_min);
    std::vector<std::string> lines = {"Quilmo Media Centre Audio Notes",
                                      "",
                                      "Title: " + (item ? item->name : std::string("Audio")),
                                      "Source: " + (item ? item->stream_url : std::string()),
                                      std::string("Generated: ") + when,
                                      "Notes: " + std::to_string(notes.size()),
                                      ""};
    for (size_t i = 0; i < notes.size(); ++i) {
        lines.push_back("Note " + std::to_string(i + 1) + ": " + notes[i].name);
        lines.push_back("Position: " + format_milliseconds(notes[i].time));
        lines.push_back("");
        lines.push_back(notes[i].text);
        lines.push_back("");
    }
    // Breaks inside the notes are unified before LF becomes CR LF at the end; otherwise an
    // existing CR LF would gain a second CR. Trailing whitespace is cut so that the text ends in
    // exactly one line break.
    std::string text = base::join(lines, "\n");
    base::unify_line_breaks(text);
    while (!text.empty() && is_note_space(text.back())) text.pop_back();
    text += '\n';
    return base::replace_all(text, "\n", "\r\n");
}

// For an item that is a file on disk the export goes beside it: "Talk.mp3" gives "Talk Audio
// Notes.txt". Anything else goes to the data folder under the item's name. The folder is not
// created here.
std::filesystem::path default_audio_notes_export_path(const std::optional<Station>& item,
                                                      const std::filesystem::path& data_folder) {
    if (item && !item->stream_url.empty()) {
        std::error_code error;
        const std::filesystem::path file = item->stream_url;
        // The error_code form reports false instead of throwing when the address is no usable
        // path.
        if (std::filesystem::is_regular_file(file, error))
            return file.parent_path() / (file.stem().string() + " Audio Notes.txt");
    }
    const std::string name = safe_filename(item ? item->name : std::string("Audio Notes"));
    return data_folder / "Audio Notes" / (name + " Audio Notes.txt");
}

void AudioNoteAnnouncer::reset() {
    announced_.clear();
    last_check_.reset();
    seek_target_.reset();
}

// reset() must come first, because it also clears the target set on the next line.
void AudioNoteAnnouncer::seeked(long long target_ms, int stale_ticks) {
    reset();
    seek_target_ = target_ms;
    stale_ticks_left_ = stale_ticks;
}

// Gives at most one note per call, the earliest in the window not yet announced. A negative
// position is ignored and leaves the state alone.
std::optional<AudioNote> AudioNoteAnnouncer::check(const std::vector<AudioNote>& notes,
                                                   long long time_ms, bool enabled) {
    if (time_ms < 0) return std::nullopt;
    if (seek_target_) {
        // After a seek the player may still report the old position. With stale_ticks at 3, up to
        // three readings far from the target are dropped and the fourth is accepted; a reading
        // near the target ends the wait at once.
        if (std::llabs(time_ms - *seek_target_) > AUDIO_NOTE_LOOKAHEAD_MS &&
            stale_ticks_left_-- > 0)
            return std::nullopt;
        seek_target_.reset();
    }
    if (!enabled || notes.empty()) {
        // The position is still followed while announcements are off, so turning them on does not
        // bring up notes passed long before.
        last_check_ = time_ms;
        return std::nullopt;
    }
    // The window starts a little before the position on a first check or after a backward move. In
    // forward play it starts just before the previous check, so a note between two ticks is not
    // missed.
    long long from = std::max(0LL, time_ms - AUDIO_NOTE_LOOKAHEAD_MS);
    if (last_check_ && time_ms < *last_check_)
        announced_.clear();  // playback went backwards
    else if (last_check_)
        from = *last_check_ - AUDIO_NOTE_OVERLAP_MS;
    const long long to = time_ms + AUDIO_NOTE_LOOKAHEAD_MS;
    std::optional<AudioNote> due;
    for (const AudioNote& note : notes) {
        // Notes without an id are remembered by name.
        const std::string& identity = note.id.empty() ? note.name : note.id;
        if (announced_.count(identity) || note.time < from || note.time > to) continue;
        // Recorded at once, since the overlapping windows would otherwise give the same note again
        // on the next tick.
        announced_.insert(identity);
        due = note;
        break;
    }
    last_check_ = time_ms;
    return due;
}

}  // namespace quilmo::media
