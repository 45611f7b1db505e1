// The media centre's main window and the owner of the program's state: the
// settings, the station, feed and playlist lists, the task panels and the
// switching between them, the tray icon and the ordered close.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <nlohmann/json_fwd.hpp>

#include "mediacentre/engine/media_records.h"
#include "mediacentre/engine/station_files.h"
#include "mediacentre/engine/user_data.h"
#include "mediacentre/mainwindow/main_controls.h"
#include "mediacentre/mainwindow/main_tasks.h"
#include "mediacentre/mainwindow/startup_request.h"
#include "shell/speaker_host.h"

class wxKeyEvent;
class wxCloseEvent;
class wxCommandEvent;

namespace quilmo::platform {
class LoopbackListener;
class FileWatch;
}  // namespace quilmo::platform

namespace quilmo::shell {
struct CommandDefinition;
class SaveResult;
class BackgroundTask;
class ScreenReaderWatch;
class OneShotTimer;
class Scheduler;
class Speaker;
class TrayIcon;
}  // namespace quilmo::shell

namespace quilmo::media {

inline constexpr const char* APP_NAME = "Quilmo Media Centre";
inline constexpr int DEFERRED_STARTUP_DELAY_MS = 750;

/// The three lists the deferred load hands back.
struct StartupLists {
    std::vector<Station> stations;
    std::vector<PodcastFeed> podcast_feeds;
    Playlists playlists;
    /// What to say about data files that were set aside.
    std::vector<std::string> notices;
};

class MainFrame;
class RadioTask;
class PodcastFeedsTask;
class PodcastEpisodesTask;
class RecordingScheduleLoop;
class SoundControlTask;
class CdImportTask;
class PodcastDirectoryTask;
class PodcastTranscriptionTask;
class SingleInstanceCommandReader;

/// Makes the player and task code a new main window calls; without one,
/// PendingMainWindowTasks stands in.
using MainWindowTasksFactory =
    std::function<std::unique_ptr<MainWindowTasks>(MainFrame&, shell::Scheduler&)>;
void set_main_window_tasks_factory(MainWindowTasksFactory factory);

class MainFrame : public wxFrame, public MainWindowControls, public shell::SpeakerHost {
  public:
    /// Builds the window without showing it. `speaker` and `scheduler` must outlive
    /// it. `first_task`: the task a start asks for, shown in place of the saved one. Throws the
    /// loader's failure when a list of the slow path cannot be loaded.
    MainFrame(bool fast_start_audio, shell::Speaker& speaker, shell::Scheduler& scheduler,
              std::optional<std::string> first_task = std::nullopt);
    ~MainFrame() override;

    /// The dialogs this window parents speak through its speaker.
    shell::Speaker* host_speaker() override { return &speaker; }

    // Start-up and data.
    bool fast_start_audio;
    shell::Speaker& speaker;
    UserData user_data;
    std::vector<Station> stations;
    std::vector<PodcastFeed> podcast_feeds;
    Playlists playlists;
    bool deferred_startup_loaded = false;
    bool deferred_startup_loading = false;
    bool external_player_only_session = false;

    // Podcasts, audio and playlists: the state this window reads.
    std::vector<PodcastEpisode> visible_episodes;
    bool podcast_episode_view_active = false;
    bool folder_playback_view_active = false;
    bool playlist_dirty = false;

    // Tray and closing.
    std::unique_ptr<shell::TrayIcon> taskbar_icon;
    bool force_close = false;
    bool closing_because_jaws_stopped = false;

    /// The player window and the tasks; PendingMainWindowTasks until they exist.
    std::unique_ptr<MainWindowTasks> tasks;
    /// The Radio task: its lists, favourites, presets, recent stations and songs.
    std::unique_ptr<RadioTask> radio;
    /// The Podcasts task's feed view and its new-episode check.
    std::unique_ptr<PodcastFeedsTask> podcasts;
    /// The Podcasts task's episode view.
    std::unique_ptr<PodcastEpisodesTask> episodes;
    /// Episode addresses of the temporary copies played this run, by the copy's path key.
    std::map<std::string, std::string> podcast_cache_source_urls;

    void finish_loaded_startup(bool restore_saved_task = false, bool start_podcast_check = true);
    /// Writes the most-recent-station and preset launchers, and copies them to the
    /// default Presets folder when the data folder is elsewhere.
    void refresh_launch_shortcuts();
    void finish_deferred_startup();
    void on_deferred_startup_failed(const std::string& failure, long long started_ms);
    void apply_deferred_startup_data(StartupLists lists, long long started_ms);
    bool is_player_only_session() const { return external_player_only_session; }

    /// Carries out the start's branch: shows or hides the window and posts its calls.
    void run_startup_plan(const StartupPlan& plan, const StartupRequest& request);

    // Task switching and focus.
    /// Shows the task's panel; the focus goes to the chooser, or to the control `focus`
    /// names for the task shown.
    void show_task(const std::string& task, bool allow_hidden_cd = false,
                   const std::function<wxWindow*(const std::string&)>& focus = {});
    void show_and_focus_task(const std::string& task, bool allow_hidden_cd = false);
    /// The entry selected in the task chooser.
    std::string current_task() const;
    void on_task_choice();
    /// True when the key was acted on (and consumed).
    bool on_main_key(const wxKeyEvent& event);
    bool on_podcasts_key(int key, int mods);
    void on_find_shortcut();
    void on_station_list_shortcut();
    void on_podcast_feed_list_shortcut();
    void on_playlist_list_shortcut();
    void on_category_list_shortcut();
    void focus_podcast_feed_list();

    // Tray, hiding and closing.
    void ensure_taskbar_icon();
    void hide_to_tray();
    void restore_from_tray();
    void toggle_tray_visibility();
    void exit_from_tray();
    void on_close(wxCloseEvent* event);
    void show_error(const std::string& message);
    /// A save's outcome: true when it saved; a file's first failure is a box
    /// (show_error), a repeat the status line and said once.
    [[nodiscard]] bool report_save(const shell::SaveResult& result);
    /// The same with the error's first words (`lead`, "Could not save settings. ").
    [[nodiscard]] bool report_data_save(const shell::SaveResult& saved, const std::string& lead);
    /// Says once, after the window is up, which data files were set aside.
    void announce_set_aside_files(std::vector<std::string> notices);

    // Configured shortcuts, the Command Centre, where-am-I and global hotkeys.
    std::vector<int> configured_shortcut_ids;
    std::map<int, std::string> configured_shortcut_actions;
    std::map<int, std::string> hotkey_actions_by_id;
    int next_hotkey_id = 5000;

    /// Builds and installs the accelerator table and binds the fixed commands.
    void set_accelerators();
    void handle_configured_shortcut(const std::string& action_key);
    void handle_player_action(const std::string& action);
    void handle_global_hotkey_action(const std::string& action_key, const std::string& source);
    void register_global_hotkeys();
    void unregister_global_hotkeys();
    void on_global_hotkey(int id);
    void focus_player_window();
    void on_command_centre(const std::string& preferred_scope = "main");
    /// The Command Centre's rows with their handlers, player rows first for "player".
    std::vector<shell::CommandDefinition> command_centre_commands(
        const std::string& preferred_scope = "main");
    std::string where_am_i_text(wxWindow* focus) const;
    void on_where_am_i();
    /// Runs a main-window operation of the palette by its handler's name.
    void run_main_operation(const std::string& operation, const std::string& name);
    /// The operations of the Radio and Podcasts tasks by handler name; false for others.
    bool run_built_task_operation(const std::string& operation);
    /// Writes the settings; a failure is shown and gives false. A failure told before
    /// goes to the status line (said once), so repeated saves raise no box.
    bool save_settings();
    // Recording schedules: the 15 s check loop and its list dialog.
    std::unique_ptr<RecordingScheduleLoop> schedule_loop;
    std::unique_ptr<shell::OneShotTimer> schedule_timer;
    void start_schedule_timer();
    void on_schedule_timer();
    void on_recording_schedules();
    /// Stops every scheduled recorder (the window closes for good).
    void stop_scheduled_recordings();

    /// Fills the panels a start left empty and starts their tasks, once.
    void complete_later_panels();
    /// The Sound Control task over its panel.
    std::unique_ptr<SoundControlTask> sound_control;
    /// The CD Import task over its panel.
    std::unique_ptr<CdImportTask> cd_import;
    /// The Podcasts task's directory search, imports and OPML export.
    std::unique_ptr<PodcastDirectoryTask> podcast_directory;
    /// The Podcasts task's episode transcription.
    std::unique_ptr<PodcastTranscriptionTask> podcast_transcription;

    // Sharing to QuilmoSocial.
    void on_share_to_quilmo_social();
    /// Hands `text` to QuilmoSocial; `scope` names what was sent in the confirmation.
    void send_text_to_quilmo_social(const std::string& text, const std::string& scope = "text");

    // A second start's commands: the message, the command file's watch and the
    // loopback listener.
    std::unique_ptr<platform::FileWatch> single_instance_command_watch;
    std::unique_ptr<platform::LoopbackListener> single_instance_server_socket;
    std::unique_ptr<SingleInstanceCommandReader> single_instance_command_reader;
    /// The screen-reader guard, the command file's watch and the listener (port 0: any free one).
    void start_runtime_watches(int server_port);
    /// Watches the command file of the data folder now in use, and takes a recent one
    /// written before the watch began.
    void watch_single_instance_command_file();
    void on_single_instance_message();
    bool process_single_instance_command_file(bool require_recent = false, bool retry = false);
    void on_single_instance_command_timer();
    void handle_single_instance_command(const nlohmann::ordered_json& command);
    void open_file_from_explorer(const std::string& path, bool keep_hidden, bool force_focus);
    void play_files_from_explorer(const std::vector<std::string>& paths, bool keep_hidden,
                                  bool force_focus);
    void play_folder_from_explorer(const std::string& folder, bool keep_hidden, bool force_focus);
    void queue_file_from_explorer(const std::string& path, bool keep_hidden, bool force_focus);
    void start_single_instance_server(int port);
    void stop_single_instance_receiver();

    // The runtime screen-reader guard.
    std::unique_ptr<shell::ScreenReaderWatch> jaws_monitor_timer;
    int jaws_missing_checks() const;
    /// One check: true while the program may go on.
    bool on_jaws_monitor_timer();
    void begin_screen_reader_shutdown(const std::string& message);
    void write_runtime_jaws_guard_report(const std::string& context,
                                         const std::string& reason = "");

    // Options results and the data location.
    void on_options(int initial_page = 0);
    /// False: the target is the folder in use; none: the user declined; true: attempted.
    std::optional<bool> change_data_location(const std::filesystem::path& target_dir,
                                             bool restore_default = false);
    /// Throws when a list cannot be loaded; then nothing was replaced.
    void reload_data_from_current_location();

  private:
    /// Every data file's saves: a failure told once, and the close asked about while one fails.
    shell::SaveReports data_saves_{
        [this](const std::string& line) { SetStatusText(wxString::FromUTF8(line)); },
        shell::SaveReports::Scope::File, [this](const std::string& text) { say(text); }};
    void say(const std::string& text);
    void on_configured_menu(wxCommandEvent& event);
    bool fixed_commands_bound_ = false;
    void fill_controls();
    void bind_events();
    void start_later_panel_tasks();
    /// Binds the close and schedule buttons of the Radio and Audio panels once built.
    void bind_panel_events(bool radio_bound = false, bool audio_bound = false);
    /// Focuses `control` of the task's panel, showing that panel first when hidden.
    void focus_on_panel(wxWindow* control, wxPanel* panel, const std::string& task);
    /// The find and list keys: the current task's list or field (Radio's for tasks
    /// other than Podcasts and Audio and Playlists); returns what was focused.
    wxWindow* focus_task_target(wxWindow* radio_target, wxWindow* episode_target);
    void tear_down();
    /// Runs after the current event, or after `delay_ms`, unless the window is gone by then.
    void post(std::function<void()> fn);
    void call_later(int delay_ms, std::function<void()> fn);

    shell::Scheduler& scheduler_;
    std::shared_ptr<int> alive_;
    std::unique_ptr<shell::BackgroundTask> deferred_load_;
};

}  // namespace quilmo::media
