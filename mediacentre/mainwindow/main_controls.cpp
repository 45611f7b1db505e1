/*
 * Creates the controls of the main window and stores their pointers in a MainWindowControls that
 * the caller owns. One column holds the task choice and five task panels, and a separate build
 * function fills each panel. At start build_main_controls makes all five panels but may fill only
 * podcasts and the first task; build_remaining_panels fills the others later, and the built flags
 * in the struct keep a panel from being filled twice. Until then the pointers of an unfilled panel
 * have not been set here. No events are bound in this code, and most lists start empty.
 */
#include "mediacentre/mainwindow/main_controls.h"

#include <initializer_list>
#include <string_view>

#include <quilmo/platform/accessibility.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/json.h"
#include "mediacentre/engine/cd_import.h"
#include "shell/form_builder.h"

namespace quilmo::media {

namespace {

// The main column holds the side margins; the task panels inside it add none, so
// every label and control of the window stands 8 pixels from the window's sides.
constexpr shell::FormSpacing MAIN_SPACING{
    .margin = 8, .edge = 0, .label_above = 8, .label_below = 0, .below = 8, .between = 6};
// Differs from MAIN_SPACING only in the margin. With 8 here as well, the controls inside a task
// panel would stand 16 pixels from the window's side while the task choice stands at 8.
constexpr shell::FormSpacing PANEL_SPACING{
    .margin = 0, .edge = 0, .label_above = 8, .label_below = 0, .below = 8, .between = 6};

constexpr int SHOW_NOTES_HEIGHT = 150;
// The top of the 0 to 100 range that labelled_slider uses, shown until another value is set.
constexpr int SLIDER_START = 100;

// Copies a table of constants into the vector of strings that the form's choices take, keeping the
// order, so a row in the control is also an index into the table.
template <typename Entries>
std::vector<std::string> as_strings(const Entries& entries) {
    return {entries.begin(), entries.end()};
}

// The row of the stored value among the entries, else the fall-back's row.
template <typename Entries>
int stored_entry(const Entries& entries, const UserData& data, const char* key,
                 std::string_view fallback) {
    // One pass looks for both values. A match with the stored value returns at once, while the
    // fall-back's row is only remembered. With A, B, C, a stored X and the fall-back B the result
    // is 1; if neither is in the table it is wxNOT_FOUND, which leaves nothing selected.
    const std::string value = base::json_string(data, key);
    int fallback_row = wxNOT_FOUND;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (std::string_view(entries[i]) == value) return static_cast<int>(i);
        if (std::string_view(entries[i]) == fallback) fallback_row = static_cast<int>(i);
    }
    return fallback_row;
}

// Pairs a label with the address of the pointer to fill, so that a whole row can be written as one
// table and each created button still lands in its own field.
struct RowButton {
    wxButton** field;
    const char* label;
};

// A left-aligned row of buttons stored in their fields.
void button_row(shell::Form& form, shell::ButtonRow row, std::initializer_list<RowButton> buttons) {
    std::vector<shell::ButtonSpec> specs;
    for (const auto& b : buttons) specs.push_back({wxID_ANY, b.label, ""});
    const auto made = form.buttons(specs, row);
    std::size_t i = 0;
    // The buttons come back in the order of their specs, and this second pass over the same table
    // relies on that. The order in the table is therefore also the order on screen.
    for (const auto& b : buttons) *b.field = made[i++];
}

void button_row(shell::Form& form, std::initializer_list<RowButton> buttons) {
    button_row(form, shell::ButtonRow::Left, buttons);
}

// The list gets a name for the screen reader but no visible label of its own. Where a heading is
// wanted, the caller adds it separately, as with "Episodes".
wxListBox* unlabelled_list(shell::Form& form, const std::string& name) {
    auto* list = new wxListBox(form.panel(), wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                               wxLB_SINGLE);
    form.add(list, name, 1);
    return list;
}

// All task panels are added to the same column with the same share. A sizer leaves out hidden
// windows, so whichever panel is shown takes the height that is left.
wxPanel* task_panel(shell::Form& main) {
    auto* panel = new wxPanel(main.panel());
    main.column()->Add(panel, 1, wxEXPAND);
    return panel;
}

// Filled later by its task; until then still reached with Tab and announced.
wxChoice* filled_later(wxChoice* choice) {
    platform::keep_focusable_when_empty(choice);
    return choice;
}

// Each pointer is used without a test, so a group may be passed only after all its controls have
// been created.
void hide(const std::vector<wxWindow*>& controls) {
    for (wxWindow* control : controls) control->Hide();
}

void build_radio(wxPanel* panel, MainWindowControls& c) {
    auto form = shell::Form::inside(panel, PANEL_SPACING);
    c.category_choice = filled_later(form.choice("Category", {}));
    form.label("Search");
    shell::FormLine search = form.line();
    // wxTE_PROCESS_ENTER makes the Enter key arrive as an event of the text field, so a search can
    // be started without moving to the button.
    c.search_text = search.text("Search", "", wxTE_PROCESS_ENTER);
    c.search_text->SetHint("Type station name or category");
    c.search_button = search.button("&Search");
    c.shoutcast_categories_button = search.button("Shoutcast categories");
    c.station_list = form.list("Stations", {}, -1, 1);
    // Thirteen buttons are wider than many screens: the row wraps rather than clip.
    button_row(form, shell::ButtonRow::Wrap,
               {{&c.play_button, "&Play"},
                {&c.open_stream_url_button, "Open stream URL"},
                {&c.stop_button, "&Stop"},
                {&c.favourite_button, "&Add favourite"},
                {&c.preset_button, "Add &preset"},
                {&c.view_favourites_button, "&View favourites"},
                {&c.move_favourite_up_button, "Move &up"},
                {&c.move_favourite_down_button, "Move &down"},
                {&c.most_recent_button, "Most &recent"},
                {&c.recording_schedules_button, "Scheduled recordin&gs"},
                {&c.all_stations_button, "Show &category"},
                {&c.options_button, "&Options"},
                {&c.close_button, "&Close"}});
    form.finish();
}

void build_podcasts(wxPanel* panel, MainWindowControls& c) {
    auto form = shell::Form::inside(panel, PANEL_SPACING);
    c.podcast_list = form.list("Podcasts", {}, -1, 1);
    // The form remembers only the latest label, so it has to be fetched before the next labelled
    // control is added. The label is kept because it must be hidden and shown together with its
    // list.
    c.feeds_label = form.last_label();
    button_row(form, {{&c.check_new_podcasts_button, "Check &new episodes"},
                      {&c.add_podcast_button, "&Add feed"},
                      {&c.search_podcasts_button, "Search director&y"},
                      {&c.delete_podcast_button, "&Delete feed"}});

    c.episode_search_label = form.label("Search episodes");
    shell::FormLine search = form.line();
    c.episode_search_text = search.text("Search episodes", "", wxTE_PROCESS_ENTER);
    c.episode_search_button = search.button("Find epis&odes");
    // This heading stands above the filter and the list together, which is why the episode list
    // below is made without a label.
    c.episodes_label = form.label("Episodes");
    // Row 0, "All episodes", is selected at the start, so no episode is filtered out until the
    // user chooses otherwise.
    c.episode_filter_choice = form.choice("Episode filter", PODCAST_EPISODE_FILTERS, 0);
    c.episode_filter_label = form.last_label();
    c.episode_list = unlabelled_list(form, "Podcast episodes");
    c.episode_notes_text = form.multiline("Show notes", "", SHOW_NOTES_HEIGHT, wxHSCROLL, 2);
    c.notes_label = form.last_label();
    button_row(form, {{&c.play_episode_button, "&Play episode"},
                      {&c.download_episode_button, "Save Episode Permanently to &File"},
                      {&c.download_episode_range_button, "Save &Multiple Episodes"},
                      {&c.show_notes_browser_button, "Show notes in &browser"},
                      {&c.transcribe_episode_button, "Transcribe episode"},
                      {&c.podcast_close_button, "&Close"}});
    form.finish();

    // The panel serves two views that replace each other, and these two groups say what belongs to
    // which. The task label and task choice are part of the feed view although they live outside
    // this panel, so both must exist before this function is called. A new control has to be added
    // to one of the groups, or it will be visible in both views.
    c.podcast_feed_view_controls = {c.task_label,
                                    c.task_choice,
                                    c.feeds_label,
                                    c.podcast_list,
                                    c.check_new_podcasts_button,
                                    c.add_podcast_button,
                                    c.search_podcasts_button,
                                    c.delete_podcast_button};
    c.podcast_episode_view_controls = {c.episode_search_label,
                                       c.episode_search_text,
                                       c.episode_search_button,
                                       c.episodes_label,
                                       c.episode_filter_label,
                                       c.episode_filter_choice,
                                       c.episode_list,
                                       c.notes_label,
                                       c.episode_notes_text,
                                       c.play_episode_button,
                                       c.download_episode_button,
                                       c.download_episode_range_button,
                                       c.show_notes_browser_button,
                                       c.transcribe_episode_button,
                                       c.podcast_close_button};
    // The panel starts in the feed view. The episode controls exist but are hidden until that view
    // is opened.
    hide(c.podcast_episode_view_controls);
}

void build_audio(wxPanel* panel, const UserData& user_data, MainWindowControls& c) {
    auto form = shell::Form::inside(panel, PANEL_SPACING);
    c.playlist_list = form.list("Playlists", {}, -1, 1);
    button_row(form, {{&c.new_playlist_button, "&New playlist"},
                      {&c.delete_playlist_button, "Delete playlist"},
                      {&c.add_files_button, "&Add files"},
                      {&c.add_folder_button, "Add &folder"},
                      {&c.remove_track_button, "&Remove track"},
                      {&c.move_track_up_button, "Move &up"},
                      {&c.move_track_down_button, "Move &down"}});
    c.track_list = form.list("Tracks", {}, -1, 1);
    // The order saved by the user is selected if it is still one of the entries, otherwise the
    // default order.
    c.playlist_order_choice = form.choice(
        "Playlist order", as_strings(PLAYLIST_ORDERS),
        stored_entry(PLAYLIST_ORDERS, user_data, "playlist_order", DEFAULT_PLAYLIST_ORDER));
    button_row(form, {{&c.open_file_button, "Open &media"},
                      {&c.open_folder_button, "&Open folder"},
                      {&c.play_track_button, "&Play track"},
                      {&c.play_playlist_button, "Play p&laylist"},
                      {&c.edit_tags_button, "Edit tags"},
                      {&c.batch_tag_editor_button, "Batch tag &editor"},
                      {&c.audio_converter_button, "Audio &converter"},
                      {&c.audio_close_button, "Close"}});

    // The folder playback view: the audio panel's last child, shown instead of the rest.
    c.folder_playback_panel = new wxPanel(panel);
    // Added to the same column as the other audio controls. The folder view is switched on by
    // hiding its siblings and showing this panel, so it must remain a direct child of the audio
    // panel.
    form.column()->Add(c.folder_playback_panel, 1, wxEXPAND);
    // A second form inside the inner panel. Its controls are children of that panel, so they
    // appear and disappear with it and need no group of their own.
    auto folder = shell::Form::inside(c.folder_playback_panel, PANEL_SPACING);
    c.folder_playback_list = unlabelled_list(folder, "Folder playback tracks");
    button_row(folder, {{&c.folder_playback_play_button, "&Play selected"},
                        {&c.folder_playback_move_up_button, "Move &up"},
                        {&c.folder_playback_move_down_button, "Move &down"},
                        {&c.folder_playback_back_button, "&Back to Audio and Playlists"}});
    folder.finish();
    // Hidden before the outer form is finished, so the folder view takes no space in the first
    // layout.
    c.folder_playback_panel->Hide();
    form.finish();
}

void build_cd_import(wxPanel* panel, const UserData& user_data, MainWindowControls& c) {
    auto form = shell::Form::inside(panel, PANEL_SPACING);
    // The choice is built and filled even though it is hidden at the end of this function, so code
    // that reads the selected method finds a valid control.
    c.cd_method_choice = form.choice("CD import method", as_strings(CD_IMPORT_METHOD_CHOICES),
                                     stored_entry(CD_IMPORT_METHOD_CHOICES, user_data,
                                                  "cd_import_backend", CD_IMPORT_METHOD_ITUNES));
    c.cd_method_label = form.last_label();
    form.label("Audio CD drive");
    shell::FormLine drive = form.line();
    c.cd_drive_choice = filled_later(drive.choice("Audio CD drive"));
    c.cd_refresh_button = drive.button("&Refresh");
    // The grid returns its cells in the order of the names passed in, so index 0 is the artist and
    // index 1 the album. Swapping the names without the assignments below would exchange the two
    // fields.
    const auto album = form.text_grid({"Album artist", "Album"});
    c.cd_artist_label = album[0].label;
    c.cd_artist_text = album[0].text;
    c.cd_album_label = album[1].label;
    c.cd_album_text = album[1].text;
    button_row(form, {{&c.cd_read_disc_button, "&Read disc"}});
    // Made directly because the tracks need check boxes, which the form's ordinary list does not
    // have. The form then adds it with "CD tracks" as the name and "Tracks" as the label.
    c.cd_track_list = new wxCheckListBox(panel, wxID_ANY);
    form.add(c.cd_track_list, "CD tracks", 1, "Tracks");
    // The two fields edit the selected track. Enter is delivered to them as an event, as in the
    // search fields.
    const auto track =
        form.text_grid({"Selected track artist", "Selected track title"}, wxTE_PROCESS_ENTER);
    c.cd_track_artist_label = track[0].label;
    c.cd_track_artist_text = track[0].text;
    c.cd_track_title_label = track[1].label;
    c.cd_track_title_text = track[1].text;
    button_row(form,
               {{&c.cd_select_all_button, "Select &all"}, {&c.cd_clear_all_button, "Clear all"}});
    c.cd_format_choice = form.choice(
        "Output format", CD_IMPORT_FORMATS,
        stored_entry(CD_IMPORT_FORMATS, user_data, "cd_import_format", DEFAULT_CD_IMPORT_FORMAT),
        "CD output format");
    // The suggested folder is worked out from the user data when the panel is built, so a later
    // change of the settings does not alter the text by itself.
    const shell::PathRow output =
        form.path_row("Output folder", cd_import_default_folder(&user_data).string(), "&Browse", "",
                      0, "CD output folder");
    c.cd_output_folder_text = output.text;
    c.cd_output_browse_button = output.browse;
    button_row(form, {{&c.cd_import_button, "&Import CD"}, {&c.cd_close_button, "&Close"}});
    c.cd_status_text = form.note("");
    form.finish();

    // Labels and fields are grouped so that album details and track details can be shown or hidden
    // as two units. Both groups are hidden below, so the panel opens without them.
    c.cd_album_metadata_controls = {c.cd_artist_label, c.cd_artist_text, c.cd_album_label,
                                    c.cd_album_text};
    c.cd_track_metadata_controls = {c.cd_track_artist_label, c.cd_track_artist_text,
                                    c.cd_track_title_label, c.cd_track_title_text};
    // The only method there is needs no choosing: its control is never shown.
    hide({c.cd_method_label, c.cd_method_choice});
    hide(c.cd_album_metadata_controls);
    hide(c.cd_track_metadata_controls);
}

// The range is 0 to 100 for application volumes and recording levels alike, so callers deal in
// whole percentages.
wxSlider* labelled_slider(shell::Form& form, const std::string& label) {
    auto* slider = new wxSlider(form.panel(), wxID_ANY, SLIDER_START, 0, 100);
    form.add(slider, label, 0, label);
    return slider;
}

void build_sound(wxPanel* panel, MainWindowControls& c) {
    auto form = shell::Form::inside(panel, PANEL_SPACING);
    c.sound_playback_list = form.list("Output devices, headphones or speakers", {}, -1, 1);
    button_row(form, {{&c.sound_default_playback_button, "Set default &output"},
                      {&c.sound_communications_playback_button, "Set communications output"}});
    c.sound_session_list = form.list("Application output volumes", {}, -1, 1);
    c.sound_session_volume_slider = labelled_slider(form, "Selected application output volume");
    button_row(form, {{&c.sound_mute_button, "Mute application output"},
                      {&c.sound_unmute_button, "Unmute application output"}});
    form.label("Quilmo Media Centre output device");
    shell::FormLine output = form.line();
    // The devices are filled in later. Until then the empty choice can still be reached with Tab,
    // like the category choice of the radio panel.
    c.sound_media_output_choice = filled_later(output.choice("Quilmo Media Centre output device"));
    c.sound_media_output_apply_button = output.button("Apply Quilmo Media Centre output");
    c.sound_recording_list =
        form.list("Recording input devices, microphones or line inputs", {}, -1, 1);
    button_row(form,
               {{&c.sound_default_recording_button, "Set default recording &input"},
                {&c.sound_communications_recording_button, "Set communications recording input"}});
    c.sound_recording_volume_slider = labelled_slider(form, "Selected recording input level");
    button_row(form, {{&c.sound_recording_mute_button, "Mute recording input"},
                      {&c.sound_recording_unmute_button, "Unmute recording input"}});
    form.label("Loop-back recording from selected output");
    button_row(form, {{&c.sound_start_loopback_button, "Start loop-back recording"},
                      {&c.sound_pause_loopback_button, "Pause loop-back recording"},
                      {&c.sound_stop_loopback_button, "Stop loop-back recording"}});
    form.label("JAWS sound controls");
    // Makes one button on a line of its own for each table row. Each button carries its script
    // name, so one handler can serve them all and a new action needs only a new row in the table.
    for (const auto& action : JAWS_SOUND_SCRIPT_ACTIONS) {
        auto* button = new JawsSoundButton(panel, action.label, action.script_name);
        form.line().add(button, action.label);
        c.jaws_sound_buttons.push_back(button);
    }
    button_row(form, {{&c.sound_refresh_button, "&Refresh"}, {&c.sound_close_button, "&Close"}});
    form.finish();
}

}  // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. CD import is appended last when its constant allows it; leaving it out of the choices
// does not stop its panel from being built.
const std::vector<std::string>& visible_task_choices() {
    static const std::vector<std::string> choices = [] {
        std::vector<std::string> list = as_strings(TASK_CHOICES);
        if (CD_IMPORT_TASK_VISIBLE) list.emplace_back(CD_IMPORT_TASK);
        return list;
    }();
    return choices;
}

// The choice shows these in the given order, and build_podcasts selects row 0, so the unfiltered
// entry has to remain first.
const std::vector<std::string> PODCAST_EPISODE_FILTERS = {
    "All episodes", "Played episodes", "Unplayed episodes", "In progress episodes"};

// The first text is the button's label, the second the script name stored in the button. Changing
// a label is only a matter of wording, but the second text has to match a script name exactly.
const std::vector<JawsSoundScriptAction> JAWS_SOUND_SCRIPT_ACTIONS = {
    {"Route JAWS Sound Left", "RouteJAWSSoundLeft"},
    {"Route JAWS Sound Right", "RouteJAWSSoundRight"},
    {"Restore Sound Balance", "RestoreSoundBalance"},
    {"Select Next Sound Card", "SelectNextSoundCard"},
    {"Select Previous Sound Card", "SelectPreviousSoundCard"},
    {"Toggle Audio Ducking", "ToggleAudioDucking"},
};

// The script name is kept apart from the label, so the visible text can change without affecting
// which script the button stands for.
JawsSoundButton::JawsSoundButton(wxWindow* parent, const std::string& label,
                                 std::string script_name)
    : wxButton(parent, wxID_ANY, wxString::FromUTF8(label)),
      jaws_script_name(std::move(script_name)) {}

// Creates the task choice and all five panels at once, but fills only what the first task needs.
// Podcasts are filled in every case; Radio and Audio and Playlists can be filled alone; no first
// task, or any other name, fills everything.
void build_main_controls(wxFrame* frame, const UserData& user_data, MainWindowControls& c,
                         const std::optional<std::string>& first_task) {
    shell::Form main(frame, MAIN_SPACING);
    c.main_panel = static_cast<wxPanel*>(main.panel());
    // Must come before build_podcasts, which copies the pointers of this choice and its label into
    // the group of the feed view.
    c.task_choice = main.choice("Task", visible_task_choices());
    c.task_label = main.last_label();

    // All the panels are created here in a fixed order, even those that stay empty for now. Their
    // place in the column therefore doesn't depend on which one is filled first.
    c.radio_panel = task_panel(main);
    c.podcast_panel = task_panel(main);
    // Built without a flag because it happens on every start. That is also why "Podcasts" as the
    // first task needs no branch of its own below.
    build_podcasts(c.podcast_panel, c);
    c.audio_panel = task_panel(main);
    c.cd_panel = task_panel(main);
    c.sound_panel = task_panel(main);
    if (!first_task) {
        build_remaining_panels(user_data, c);
    } else if (*first_task == "Radio") {
        build_radio(c.radio_panel, c);
        // Without this flag build_remaining_panels would fill the radio panel a second time and
        // overwrite the stored pointers with those of the duplicates.
        c.radio_built = true;
    } else if (*first_task == "Audio and Playlists") {
        build_audio(c.audio_panel, user_data, c);
        c.audio_built = true;
    } else if (*first_task != "Podcasts") {
        build_remaining_panels(user_data, c);
    }
    main.finish();

    frame->CreateStatusBar(1);
}

// Can be called at any time after the panels exist and fills just what is still missing. After a
// start with "Radio" it builds audio, CD import and sound; a second call builds nothing.
void build_remaining_panels(const UserData& user_data, MainWindowControls& c) {
    if (!c.radio_built) build_radio(c.radio_panel, c);
    if (!c.audio_built) build_audio(c.audio_panel, user_data, c);
    // CD import and sound share one flag because neither is ever built alone. Splitting them would
    // need a flag for each.
    if (!c.later_panels_built) {
        build_cd_import(c.cd_panel, user_data, c);
        build_sound(c.sound_panel, c);
    }
    c.radio_built = c.audio_built = c.later_panels_built = true;
}

}  // namespace quilmo::media
