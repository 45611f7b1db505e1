// The internal player window "Quilmo Media Player": one item at a time through
// the mpv back-end, its transport and level controls, the one-second tick and the
// per-item memory. Created once by the routing; closing it hides it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "mediacentre/dialogs/chapter_dialog.h"
#include "mediacentre/dialogs/playback_list_dialog.h"
#include "mediacentre/engine/audio_notes.h"
#include "mediacentre/engine/media_records.h"
#include "mediacentre/engine/mpv_player.h"
#include "mediacentre/engine/saved_positions.h"
#include "mediacentre/engine/web_access.h"
#include "mediacentre/player/audio_selection.h"
#include "mediacentre/player/item_levels.h"
#include "mediacentre/player/media_keys.h"
#include "mediacentre/player/player_host.h"

class wxButton;
class wxChoice;
class wxCloseEvent;
class wxCommandEvent;
class wxKeyEvent;
class wxPanel;
class wxSlider;
class wxStaticText;

namespace quilmo::shell {
class BackgroundTask;
class OneShotTimer;
class Scheduler;
class Speaker;
}  // namespace quilmo::shell

namespace quilmo::media {

class ManualRecording;

inline constexpr int PLAYER_TICK_MS = 1000;
/// From a station's start until one that cannot be reached has been said to be so.
inline constexpr std::chrono::milliseconds PLAYER_CONNECT_BOUND{15000};

class PlayerFrame : public wxFrame, public PlaybackListOwner, public ChapterPreviewer {
  public:
    /// Builds the hidden window; `host`, `speaker` and `scheduler` must outlive it.
    PlayerFrame(PlayerHost& host, shell::Speaker& speaker, shell::Scheduler& scheduler);
    ~PlayerFrame() override;

    /// The main window (the window itself has none, for its own taskbar entry).
    wxWindow* GetParent() const;

    // ---- the window ----
    PlayerHost& main_frame;
    shell::Speaker& speaker;
    int timer_interval_ms = 0;

    wxPanel* panel = nullptr;
    wxStaticText* time_text = nullptr;
    wxButton* play_pause_button = nullptr;
    wxButton* stop_button = nullptr;
    wxButton* mute_button = nullptr;
    wxButton* record_button = nullptr;
    wxButton* stop_recording_button = nullptr;
    wxButton* previous_track_button = nullptr;
    wxButton* next_track_button = nullptr;
    wxButton* back_button = nullptr;
    wxButton* forward_button = nullptr;
    wxButton* near_end_button = nullptr;
    wxButton* sleep_timer_button = nullptr;
    wxButton* queue_button = nullptr;
    wxButton* bookmarks_button = nullptr;
    wxButton* chapters_button = nullptr;
    wxStaticText* skip_label = nullptr;
    wxChoice* skip_choice = nullptr;
    wxStaticText* volume_label = nullptr;
    wxSlider* volume_slider = nullptr;
    wxStaticText* speed_label = nullptr;
    wxChoice* speed_choice = nullptr;
    wxStaticText* equalizer_label = nullptr;
    wxChoice* equalizer_choice = nullptr;
    wxStaticText* bass_label = nullptr;
    wxSlider* bass_slider = nullptr;
    wxStaticText* treble_label = nullptr;
    wxSlider* treble_slider = nullptr;

    void rebuild_accelerators();
    void start_player_timer(int interval_ms = PLAYER_TICK_MS);
    void stop_player_timer();
    void restore_player_timer_interval();
    bool is_seekable_media() const;
    bool equalizer_available() const { return is_seekable_media(); }
    bool is_radio_media() const;
    bool is_recording() const;
    // Manual recording of the playing station.
    std::unique_ptr<ManualRecording> manual_recording;
    void on_record();
    void on_toggle_recording();
    void on_stop_recording();
    void stop_recording(bool speak = true);
    void set_time_details(const std::string& message);
    bool copy_text_to_clipboard(const std::string& value);
    bool speech_messages_enabled() const;
    void speak_optional_player_status(const std::string& message);
    void update_control_visibility();
    std::string where_am_i_text(wxWindow* focus) const;
    void on_where_am_i();
    std::string context_help_text(wxWindow* focus) const;
    void on_context_help();
    /// The close request; true when it hid the window (to the tray or not).
    void on_close(wxCloseEvent* event, bool bypass_tray = false);
    void destroy_player();

    // ---- the start road ----
    std::optional<Station> station;
    bool loaded = false;
    std::unique_ptr<LibVLCPlayer> player;
    long long playback_start_token = 0;
    bool playback_started = false;
    bool podcast_certificate_help_shown = false;
    bool live_playback_retry_done = false;
    std::vector<Chapter> chapters;
    bool chapters_are_suggested = false;
    int current_chapter_index = -1;

    bool play_station(const Station& item, bool take_focus = true,
                      std::optional<long long> start_ms_override = std::nullopt);
    std::optional<long long> initial_auto_resume_position(const Station& item,
                                                          bool local_podcast_file) const;
    void resume_saved_position_after_start(long long position, const std::string& media_key);
    void ensure_podcast_playback_started(long long token);
    /// The start once the back-end has the item: timers, watchdogs, the saved position.
    void finish_start(long long token, bool take_focus, bool explicit_start,
                      std::optional<long long> start_point);
    /// Tells a failed start (its log line, speech and box).
    void report_playback_start_failure(const std::exception& failure);
    /// Asks where a podcast episode is, off the UI thread.
    std::unique_ptr<shell::BackgroundTask> podcast_address_task;
    void stabilise_live_playback();
    /// After the rebuild: once mpv gives the station up, finds out why and says it.
    void watch_live_connection(long long token, int checks_left, bool resolved);
    void on_live_stream_checked(long long token, const std::string& url, bool resolved,
                                const StreamReach& reach);
    std::unique_ptr<shell::BackgroundTask> live_stream_probe;
    void focus_player_window();
    void show_player_without_focus();
    bool maybe_show_podcast_certificate_help();

    // ---- transport and levels ----
    double current_rate = 1.0;
    std::optional<std::chrono::system_clock::time_point> sleep_timer_deadline;
    int sleep_timer_minutes = 0;

    void on_play_pause();
    void on_stop();
    void on_mute();
    void toggle_mute(bool speak = true);
    void on_previous_track();
    void on_next_track();
    void on_volume();
    void adjust_volume(int delta);
    void save_volume(int value);
    /// True when the key was used.
    bool on_volume_slider_key(const wxKeyEvent& event);
    void on_speed();
    void set_speed_label(const std::string& label, bool force_speak = false);
    void change_speed_by_step(int direction);
    void on_normal_speed();
    void reset_speed_to_normal(bool speak = true);
    std::pair<int, int> equalizer_values() const;
    void save_equalizer_settings();
    void apply_equalizer();
    void on_equalizer_preset();
    void on_equalizer_slider();
    bool on_equalizer_slider_key(wxSlider* slider, const wxKeyEvent& event);
    void on_back();
    void on_forward();
    void speak_position_after_skip();
    void on_skip_amount();
    void change_skip_amount_by_step(int direction);
    long long get_skip_amount() const;
    std::string get_skip_label() const;
    void on_jump_to_time();
    void jump_to_percentage(int percent);
    void on_near_end();
    void go_to_start();
    void restart_live_stream();
    /// Moves to `ms` (an ended item is reloaded there); "Moved to <time>." when `speak`.
    void seek_to_time(long long ms, bool speak);
    void on_sleep_timer();
    void on_chapter_list();

    // ---- the tick ----
    int title_poll_count = 0;
    long long last_known_time = 0;
    long long last_known_length = 0;
    bool media_finished = false;
    bool playlist_finish_handled = false;
    std::string last_window_title;

    void on_timer();
    /// mpv ended under the item: says so, keeps the position it had and plays the item
    /// in a new player that offers it.
    void recover_lost_player();
    bool playback_has_finished();
    void update_window_title();
    void set_player_title(const std::string& title);

    // ---- saved positions (what the start road and the tick need of them) ----
    void save_current_position();
    void save_position_value(long long ms);

    // ---- per-item volume and speed ----
    int max_volume() const;
    int clamp_volume(const nlohmann::ordered_json& value) const;
    std::optional<std::string> speed_setting_key() const;
    std::string speed_label_for_station(const Station& item) const;
    std::optional<std::string> volume_override_key_for_station(
        const std::optional<Station>& item) const;
    std::optional<std::string> speed_override_key_for_station(
        const std::optional<Station>& item) const;
    int volume_for_station(const Station& item) const;
    void on_remember_item_volume();
    void on_clear_item_volume();
    void on_remember_item_speed();
    void on_clear_item_speed();
    int refresh_volume_slider_for_station(const Station& item);
    void apply_volume_preferences();

    // ---- media keys ----
    std::optional<std::string> current_media_key() const;
    std::string current_podcast_source_url() const;
    bool current_podcast_is_local_file() const;
    std::optional<std::string> current_bookmark_key() const;
    std::vector<std::string> current_bookmark_keys() const;
    bool bookmarks_available() const { return current_bookmark_key().has_value(); }

    // ---- time announcements and player commands ----
    std::string current_time_message() const;
    std::string elapsed_time_message() const;
    std::string remaining_time_message() const;
    std::string actual_remaining_time_message() const;
    std::string total_length_message() const;
    void on_elapsed_time();
    void on_remaining_time();
    void on_actual_remaining_time();
    void on_total_length();
    void copy_elapsed_time_to_clipboard();
    std::string current_track_title() const;
    void on_speak_track();
    void copy_track_title_to_clipboard();
    void on_queue();
    void on_playback_list();
    void playback_list_play_index(int index) override;
    void on_add_file_to_queue();

    // ---- saved positions and bookmarks ----
    struct BookmarkChoice {
        std::optional<int> index;
        std::vector<Bookmark> shown;
        bool delete_requested = false;
    };
    void save_podcast_progress();
    void on_resume_position();
    void on_set_bookmark();
    /// The bookmark key (none without one) and the cleaned, merged bookmarks.
    std::pair<std::optional<std::string>, std::vector<Bookmark>> get_current_bookmarks();
    BookmarkChoice choose_bookmark(const std::string& title);
    void on_go_bookmark();
    void on_delete_bookmark();
    void delete_bookmark_at(int index, const std::vector<Bookmark>& bookmarks);

    // ---- chapters ----
    long long chapter_preview_token = 0;
    void next_chapter();
    void previous_chapter();
    std::string chapter_list_label(int index, const Chapter& chapter) const;
    int current_chapter_index_for_time() const;
    void seek_to_chapter(int index);
    std::optional<std::filesystem::path> current_mp3_chapter_write_path() const;
    std::optional<std::filesystem::path> current_embedded_chapter_path() const;
    std::optional<std::filesystem::path> quilmo_mp3_chapter_change_path() const;
    std::optional<Chapter> selected_quilmo_chapter_or_say(std::optional<int> index);
    void refresh_embedded_chapters_after_write(const std::filesystem::path& path,
                                               const std::vector<Chapter>& written);
    void rename_mp3_chapter_at(int index);
    void delete_mp3_chapter_at(int index);
    void make_suggested_chapters_permanent();
    void set_player_paused(bool paused);
    void preview_mp3_chapter_position(long long position_ms) override;
    void finish_mp3_chapter_preview(long long token, long long position_ms);
    void on_add_mp3_chapter();
    void on_recent_stations();
    void on_song_history();

    // ---- the key map ----
    /// The window's fixed keys; true when the key was used.
    bool on_key(const wxKeyEvent& event);
    /// Runs a player operation by its name (the palette's and the shortcuts'); false
    /// for an unknown name.
    bool run_operation(const std::string& operation);
    /// Ids made for configured rows without a command of their own, and their rows.
    std::vector<int> configured_shortcut_ids;
    std::map<int, std::string> configured_actions;

    // ---- audio notes ----
    /// The identities announced for this item and the time of the last check.
    AudioNoteAnnouncer audio_note_announcer;
    /// (bookmark key or none, the cleaned and sorted notes).
    std::pair<std::optional<std::string>, std::vector<AudioNote>> get_current_audio_notes();
    /// Stores `notes` under `key` and writes the settings; false when that failed.
    bool save_current_audio_notes(const std::string& key, const std::vector<AudioNote>& notes);
    void on_create_audio_note();
    void on_list_audio_notes();
    void delete_audio_note_at(const std::string& key, std::vector<AudioNote> notes, int index);
    void play_audio_note_preview(const AudioNote& note);
    void announce_after_audio_note_list_selection(const std::string& identity,
                                                  const std::string& name);
    void pause_after_audio_note_preview(const std::optional<std::string>& key,
                                        const std::string& identity);
    std::optional<AudioNote> current_audio_note(long long tolerance_ms = AUDIO_NOTE_TOLERANCE_MS);
    void on_read_audio_note();
    std::filesystem::path default_audio_notes_export_path() const;
    void export_audio_notes(const std::vector<AudioNote>& notes);
    void check_audio_note_announcements(long long time_ms);

    // ---- suggested and summary chapters ----
    bool suggested_chapter_generation_running = false;
    std::string suggested_chapter_generation_mode;
    /// Seconds of the clock below when the job started.
    double suggested_chapter_started = 0;
    std::unique_ptr<shell::OneShotTimer> suggested_chapter_timer;
    /// The wall clock in seconds; tests give the scheduler's.
    std::function<double()> suggested_chapter_clock;
    std::unique_ptr<shell::BackgroundTask> suggested_chapter_task;
    std::optional<std::string> suggested_chapter_cache_key() const;
    void load_cached_suggested_chapters();
    bool save_suggested_chapters(const std::optional<std::string>& key,
                                 const std::vector<Chapter>& list);
    bool can_compute_suggested_chapters() const;
    void offer_suggested_chapters();
    void start_suggested_chapter_generation();
    void on_experimental_summary_chapters();
    void start_summary_chapter_generation();
    void on_suggested_chapter_timer();
    void on_suggested_chapters_ready(const std::string& key, const std::vector<Chapter>& list,
                                     const std::string& transcript_id);
    void on_summary_chapters_ready(const std::string& key, const std::vector<Chapter>& list,
                                   const std::string& transcript_id);
    void on_suggested_chapters_failed(const std::string& error);
    void on_summary_chapters_failed(const std::string& error);
    /// Makes `list` the item's chapters (suggested when non-empty) and refreshes the
    /// window; what a chapter list shows next.
    void apply_suggested_chapters(const std::vector<Chapter>& list);
    void stop_suggested_chapter_timer();
    // ---- audio selection editing ----
    std::optional<long long> audio_selection_start_ms;
    std::optional<long long> audio_selection_end_ms;
    std::optional<long long> audio_selection_playback_end_ms;
    std::optional<std::filesystem::path> last_audio_selection_file;
    /// The save and append workers, one thread per edit.
    struct AudioEditWorkers;
    std::shared_ptr<AudioEditWorkers> audio_edit_workers;

    std::optional<AudioSelection> audio_selection_bounds() const;
    std::optional<std::filesystem::path> current_audio_edit_path() const;
    std::optional<long long> current_audio_edit_position() const;
    void on_mark_audio_selection_start();
    void on_mark_audio_selection_end();
    void on_play_audio_selection();
    void on_save_audio_selection();
    void on_append_audio_selection();
    void clear_audio_selection();
    void clear_audio_selection_playback(bool restore_timer = true);
    void pause_player_for_audio_selection();
    /// Logs, shows, speaks and puts up the "Audio Editing" box.
    void report_audio_edit_failure(const std::string& summary, const std::string& error_type,
                                   const std::string& error_text);
    /// The tick's step: at the preview's end pauses and saves the end; true then.
    bool finish_audio_selection_playback_at(long long time, long long length);
    /// Runs `edit` on a worker thread; then `succeeded` or the failure report here.
    void start_audio_edit(std::function<void()> edit, std::function<void()> succeeded,
                          const std::string& failure_summary);

    // ---- status texts and sharing ----
    void on_edit_tags();
    void show_current_source();
    void on_share_to_quilmo_social();
    void on_status_query();
    std::string listening_status_text() const;
    std::string current_source_text() const;
    std::string current_playback_location_text() const;
    std::optional<bool> current_podcast_saved_permanently() const;
    std::string player_status_text() const;

  private:
    void report(const std::string& text);
    /// Time and length from the back-end; negative when it has none.
    std::pair<long long, long long> time_and_length() const;
    void on_configured_id(wxCommandEvent& event);
    std::set<int> bound_command_ids;
    void build_controls();
    void bind_events();
    void show_status(const std::string& text);
    void report_start_failure(const std::string& spoken, const std::string& box);
    void log_player_state(const std::string& when);
    SourceUrlLookup source_lookup() const;
    OverrideKeyContext override_context(const std::optional<Station>& item) const;
    void after(int delay_ms, std::function<void()> fn);
    void select_speed(const std::string& label);
    void start_chapter_job(const std::string& mode, const std::string& url,
                           const std::optional<std::string>& cache_key);
    void finish_chapter_job(const std::string& mode, bool current, const std::vector<Chapter>& list,
                            const std::string& transcript_id);
    void chapter_job_failed(const std::string& mode, const std::string& title,
                            const std::string& error);
    /// Writes `list` as the file's own chapters; on success reloads them and reports
    /// `success` of the new list, else reports `failure` with the error.
    void write_own_chapters(const std::filesystem::path& path, const std::vector<Chapter>& list,
                            const std::string& failure,
                            const std::function<std::string()>& success);

    shell::Scheduler& scheduler_;
    std::unique_ptr<shell::OneShotTimer> timer_;
    std::shared_ptr<int> alive_;
};

}  // namespace quilmo::media
