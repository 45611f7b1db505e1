// The controls of the media centre's main window: the task chooser and the five
// task panels, under the names the task code uses. MainFrame inherits them as
// its own fields; build_main_controls creates them in keyboard order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>

#include "mediacentre/engine/shortcut_actions.h"
#include "mediacentre/engine/user_data.h"

class wxCheckListBox;
class wxChoice;
class wxFrame;
class wxListBox;
class wxPanel;
class wxSizer;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::media {

// CD_IMPORT_TASK_VISIBLE (shortcut_actions.h) decides whether the chooser offers CD Import.

/// The task reached only by its key while it is not offered in the chooser.
inline constexpr const char* CD_IMPORT_TASK = "CD Import";

/// The chooser's entries, in order ("CD Import" only while the task is visible).
const std::vector<std::string>& visible_task_choices();

/// The episode filter's entries, in order; the first shows every episode.
extern const std::vector<std::string> PODCAST_EPISODE_FILTERS;

/// One of the JAWS sound buttons; it runs the script it carries.
class JawsSoundButton : public wxButton {
  public:
    JawsSoundButton(wxWindow* parent, const std::string& label, std::string script_name);
    std::string jaws_script_name;
};

struct JawsSoundScriptAction {
    const char* label;
    const char* script_name;
};
/// The six JAWS sound buttons, in the order they are built.
extern const std::vector<JawsSoundScriptAction> JAWS_SOUND_SCRIPT_ACTIONS;

struct MainWindowControls {
    // Window
    wxPanel* main_panel = nullptr;
    wxStaticText* task_label = nullptr;
    wxChoice* task_choice = nullptr;
    wxPanel* radio_panel = nullptr;
    wxPanel* podcast_panel = nullptr;
    wxPanel* audio_panel = nullptr;
    wxPanel* cd_panel = nullptr;
    wxPanel* sound_panel = nullptr;

    // Radio
    wxChoice* category_choice = nullptr;
    wxTextCtrl* search_text = nullptr;
    wxButton* search_button = nullptr;
    wxButton* shoutcast_categories_button = nullptr;
    wxListBox* station_list = nullptr;
    wxButton* play_button = nullptr;
    wxButton* open_stream_url_button = nullptr;
    wxButton* stop_button = nullptr;
    wxButton* favourite_button = nullptr;
    wxButton* preset_button = nullptr;
    wxButton* view_favourites_button = nullptr;
    wxButton* move_favourite_up_button = nullptr;
    wxButton* move_favourite_down_button = nullptr;
    wxButton* most_recent_button = nullptr;
    wxButton* recording_schedules_button = nullptr;
    wxButton* all_stations_button = nullptr;
    wxButton* options_button = nullptr;
    wxButton* close_button = nullptr;

    // Podcasts: the feed view and the episode view, shown one at a time
    wxStaticText* feeds_label = nullptr;
    wxListBox* podcast_list = nullptr;
    wxButton* check_new_podcasts_button = nullptr;
    wxButton* add_podcast_button = nullptr;
    wxButton* search_podcasts_button = nullptr;
    wxButton* delete_podcast_button = nullptr;
    wxStaticText* episode_search_label = nullptr;
    wxTextCtrl* episode_search_text = nullptr;
    wxButton* episode_search_button = nullptr;
    wxStaticText* episodes_label = nullptr;
    wxStaticText* episode_filter_label = nullptr;
    wxChoice* episode_filter_choice = nullptr;
    wxListBox* episode_list = nullptr;
    wxStaticText* notes_label = nullptr;
    wxTextCtrl* episode_notes_text = nullptr;
    wxButton* play_episode_button = nullptr;
    wxButton* download_episode_button = nullptr;
    wxButton* download_episode_range_button = nullptr;
    wxButton* show_notes_browser_button = nullptr;
    wxButton* transcribe_episode_button = nullptr;
    wxButton* podcast_close_button = nullptr;
    std::vector<wxWindow*> podcast_feed_view_controls;
    std::vector<wxWindow*> podcast_episode_view_controls;

    // Audio and Playlists
    wxListBox* playlist_list = nullptr;
    wxButton* new_playlist_button = nullptr;
    wxButton* delete_playlist_button = nullptr;
    wxButton* add_files_button = nullptr;
    wxButton* add_folder_button = nullptr;
    wxButton* remove_track_button = nullptr;
    wxButton* move_track_up_button = nullptr;
    wxButton* move_track_down_button = nullptr;
    wxListBox* track_list = nullptr;
    wxChoice* playlist_order_choice = nullptr;
    wxButton* open_file_button = nullptr;
    wxButton* open_folder_button = nullptr;
    wxButton* play_track_button = nullptr;
    wxButton* play_playlist_button = nullptr;
    wxButton* edit_tags_button = nullptr;
    wxButton* batch_tag_editor_button = nullptr;
    wxButton* audio_converter_button = nullptr;
    wxButton* audio_close_button = nullptr;
    wxPanel* folder_playback_panel = nullptr;
    wxListBox* folder_playback_list = nullptr;
    wxButton* folder_playback_play_button = nullptr;
    wxButton* folder_playback_move_up_button = nullptr;
    wxButton* folder_playback_move_down_button = nullptr;
    wxButton* folder_playback_back_button = nullptr;

    // CD Import
    wxStaticText* cd_method_label = nullptr;
    wxChoice* cd_method_choice = nullptr;
    wxChoice* cd_drive_choice = nullptr;
    wxButton* cd_refresh_button = nullptr;
    wxStaticText* cd_artist_label = nullptr;
    wxTextCtrl* cd_artist_text = nullptr;
    wxStaticText* cd_album_label = nullptr;
    wxTextCtrl* cd_album_text = nullptr;
    wxButton* cd_read_disc_button = nullptr;
    wxCheckListBox* cd_track_list = nullptr;
    wxStaticText* cd_track_artist_label = nullptr;
    wxTextCtrl* cd_track_artist_text = nullptr;
    wxStaticText* cd_track_title_label = nullptr;
    wxTextCtrl* cd_track_title_text = nullptr;
    wxButton* cd_select_all_button = nullptr;
    wxButton* cd_clear_all_button = nullptr;
    wxChoice* cd_format_choice = nullptr;
    wxTextCtrl* cd_output_folder_text = nullptr;
    wxButton* cd_output_browse_button = nullptr;
    wxButton* cd_import_button = nullptr;
    wxButton* cd_close_button = nullptr;
    wxStaticText* cd_status_text = nullptr;
    std::vector<wxWindow*> cd_album_metadata_controls;
    std::vector<wxWindow*> cd_track_metadata_controls;

    // Sound Control
    wxListBox* sound_playback_list = nullptr;
    wxButton* sound_default_playback_button = nullptr;
    wxButton* sound_communications_playback_button = nullptr;
    wxListBox* sound_session_list = nullptr;
    wxSlider* sound_session_volume_slider = nullptr;
    wxButton* sound_mute_button = nullptr;
    wxButton* sound_unmute_button = nullptr;
    wxChoice* sound_media_output_choice = nullptr;
    wxButton* sound_media_output_apply_button = nullptr;
    wxListBox* sound_recording_list = nullptr;
    wxButton* sound_default_recording_button = nullptr;
    wxButton* sound_communications_recording_button = nullptr;
    wxSlider* sound_recording_volume_slider = nullptr;
    wxButton* sound_recording_mute_button = nullptr;
    wxButton* sound_recording_unmute_button = nullptr;
    wxButton* sound_start_loopback_button = nullptr;
    wxButton* sound_pause_loopback_button = nullptr;
    wxButton* sound_stop_loopback_button = nullptr;
    std::vector<JawsSoundButton*> jaws_sound_buttons;
    wxButton* sound_refresh_button = nullptr;
    wxButton* sound_close_button = nullptr;

    /// Which panels hold their controls yet; the Podcasts panel always does.
    bool radio_built = false;
    bool audio_built = false;
    bool later_panels_built = false;  // CD Import and Sound Control
};

/// Creates every control of the window in keyboard order (window, Radio, Podcasts,
/// Audio and Playlists, CD Import, Sound Control) with its label, accessible name
/// and start state, lays them out, and creates the frame's one-field status bar
/// last. Reads playlist_order, cd_import_backend, cd_import_format and
/// cd_import_folder from the settings; writes nothing. Binds no handler.
/// With `first_task` (a task name as the chooser shows it) only the panels of that
/// task and of Podcasts are filled; build_remaining_panels fills the rest.
void build_main_controls(wxFrame* frame, const UserData& user_data, MainWindowControls& c,
                         const std::optional<std::string>& first_task = std::nullopt);
/// Fills every panel not filled yet, in keyboard order.
void build_remaining_panels(const UserData& user_data, MainWindowControls& c);

}  // namespace quilmo::media
