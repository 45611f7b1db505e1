// The main window's side of the options dialog: applying and saving its result,
// moving the data folder (the pointer written only once the move and the reload
// have worked), the action button that closed the dialog, or else putting the new
// settings into effect.
#include <algorithm>
#include <exception>
#include <functional>

#include <wx/choice.h>
#include <wx/listbox.h>
#include <nlohmann/json.hpp>

#include "mediacentre/dialogs/options_dialog.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/explorer_integration.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/station_files.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/podcast_episodes_task.h"
#include "mediacentre/mainwindow/podcast_feeds_task.h"
#include "mediacentre/mainwindow/radio_task.h"
#include "shell/data_location.h"
#include "shell/diagnostics.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::media {
namespace fs = std::filesystem;

namespace options_detail {

// The fallback covers a missing key and also a value of another type, because get<std::string>()
// throws on anything but a string. A device id stored as the number 3 therefore reads as the
// fallback instead of ending the command with an exception.
std::string setting_text(const UserData& data, const char* key, const char* fallback) {
    const auto found = data.find(key);
    return found != data.end() && found->is_string() ? found->get<std::string>()
                                                     : std::string(fallback);
}

// The blocked list is tested first because both lists can hold entries after one registration.
// With one choice blocked and two updated, the user hears the blocked message, as that one asks
// for something to be done.
std::string registered_message(const RegistrationResult& result) {
    if (!result.blocked_legacy.empty())
        return "File Explorer entries registered, but Windows blocked automatic updating of some "
               "older default app choices. Restart Windows and check File Explorer again.";
    if (!result.updated_legacy.empty())
        return "File Explorer entries registered and older Quilmo file type descriptions updated.";
    return "File Explorer entries registered.";
}

// Blocked defaults change only the wording: the entries count as removed in both messages.
std::string unregistered_message(const UnregistrationResult& result) {
    if (!result.blocked_defaults.empty())
        return "File Explorer entries removed, but Windows blocked automatic removal of some "
               "default app choices. Windows may ask you to choose another app for those file "
               "types.";
    return "File Explorer entries removed.";
}

}  // namespace options_detail

// Control leaves at the first step that applies: a cancelled dialog, a data folder that differs,
// an action button, and only then the new settings. The settings are saved before any of the last
// three, so an action or a folder change starts from what the user has just confirmed.
void MainFrame::on_options(int initial_page) {
    using options_detail::setting_text;
    OptionsDialog dialog(this, user_data, initial_page);
    if (dialog.ShowModal() != wxID_OK) return;
    const fs::path requested = dialog.requested_data_location();
    const bool restore_default = dialog.restore_data_location_default;
    // Read before apply(), since the comparison further down needs the order that the episode list
    // on screen was built with. Read afterwards, it would equal the new order and the list would
    // never be turned round.
    const std::string old_order = setting_text(user_data, "podcast_episode_order", "Newest first");
    dialog.apply();
    save_settings();

    // false is the one answer that lets the command go on. A declined question (no value), a
    // finished change and a failed one (both true) all end it here, so neither an action nor the
    // steps for new settings run after them.
    if (!shell::same_path(requested, data_paths().user_data_dir) &&
        change_data_location(requested, restore_default) != std::optional<bool>(false))
        return;

    auto say_done = [this](const std::string& message) {
        SetStatusText(wxString::FromUTF8(message));
        speaker.say(message);
    };
    // A dialog closed with plain OK leaves no action. The empty text then matches none of the
    // names below and control falls through to the settings.
    const std::string action = dialog.action.value_or("");
    if (action == "import_recommended_podcasts")
        return run_main_operation("on_import_recommended_podcasts", "Import recommended podcasts");
    if (action == "import_quilmocast")
        return run_main_operation("on_import_quilmocast_podcasts", "Import QuilmoCast podcasts");
    if (action == "import_opml") return run_main_operation("on_import_opml", "Import OPML");
    if (action == "export_opml") return run_main_operation("on_export_opml", "Export OPML");
    // A File Explorer step: its message, or its failure in an error box.
    auto explorer_step = [&](const std::function<std::string()>& step, const char* failure) {
        // The step runs inside the try and its message is spoken only once it has returned, so a
        // failing registration is never announced as done.
        try {
            say_done(step());
        } catch (const std::exception& error) {
            show_error(std::string(failure) + " " + error.what());
        }
    };
    if (action == "register_file_explorer")
        return explorer_step(
            [] { return options_detail::registered_message(register_file_explorer_entries()); },
            "Could not register File Explorer entries.");
    if (action == "unregister_file_explorer")
        return explorer_step(
            [] { return options_detail::unregistered_message(unregister_file_explorer_entries()); },
            "Could not remove File Explorer entries.");
    if (action == "submit_stream") return radio->on_submit_custom_stream();
    if (action == "submit_current_stream") {
        // The radio task's current station comes first and the row selected in the list is the
        // substitute. With neither there is nothing to submit, and the user is told so instead of
        // getting an empty form.
        std::optional<Station> station = radio->current_radio_station;
        if (!station) station = radio->get_selected_station();
        if (!station) {
            speaker.say("No station has been selected or played.");
            return;
        }
        return radio->on_submit_custom_stream(station);
    }
    if (action == "add_private_stream") return radio->on_add_private_stream();

    // No action: the new settings take effect.
    if (tasks->player_exists())
        tasks->switch_player_output_device(setting_text(user_data, "audio_output_device_id", ""));
    tasks->apply_player_volume_preferences();
    const std::string new_order = setting_text(user_data, "podcast_episode_order", "Newest first");
    // An unchanged order leaves the list alone, which also keeps it from being reversed again each
    // time the dialog is confirmed. Two empty lists have nothing to turn round.
    if (new_order != old_order &&
        (!episodes->all_visible_episodes.empty() || !visible_episodes.empty())) {
        // The selected episode is remembered by its audio URL, because its row number belongs to
        // another episode after the reversal: row 0 of three becomes row 2.
        std::optional<std::string> selected_url;
        if (const auto selected = episodes->get_selected_episode())
            selected_url = selected->audio_url;
        // The full list is the source when it has entries, so episodes hidden by the filter are
        // turned round too. The visible list stands in when the full one is empty.
        std::vector<PodcastEpisode>& list = episodes->all_visible_episodes.empty()
                                                ? visible_episodes
                                                : episodes->all_visible_episodes;
        // Reversed into a separate vector, because list may refer to the very member assigned
        // next. [A, B, C] becomes [C, B, A], with no need to compare dates; the filter then
        // rebuilds the visible rows from it.
        std::vector<PodcastEpisode> reversed(list.rbegin(), list.rend());
        episodes->all_visible_episodes = std::move(reversed);
        episodes->apply_episode_filter(selected_url, 0);
    }
    try {
        // value() gives false for a missing key but throws when the stored entry is not a boolean,
        // so the lookup sits inside the try together with the shortcut itself.
        set_startup_shortcut(user_data.value("minimize_to_tray_on_exit", false));
    } catch (const std::exception& error) {
        show_error(std::string("Could not update the Windows startup shortcut. ") + error.what());
        return;
    }
    set_accelerators();
    tasks->rebuild_player_accelerators();
    post([this] { tasks->register_global_hotkeys(); });
    say_done("Options saved.");
}

// Returns false when the folder is already in use, no value when the user declines, and true once
// the user has agreed, whether the change then worked or was undone. The caller must not read true
// as success.
std::optional<bool> MainFrame::change_data_location(const fs::path& target_dir,
                                                    bool restore_default) {
    const auto& v = media_centre_variant().data_location;
    const fs::path old_dir = data_paths().user_data_dir;
    if (shell::same_path(target_dir, old_dir)) return false;
    std::error_code ec;
    const std::string target = target_dir.string();
    // Restoring the default is tested first, so that question is asked even if the default folder
    // holds a settings.json. Passing ec keeps exists() from throwing: a drive that can't be
    // reached counts as having no data, and the copy question is asked.
    const std::string question =
        restore_default
            ? "Restore the data location to " + target + " and copy the current data there?"
        : fs::exists(target_dir / "settings.json", ec)
            ? "Media Centre data already exists in " + target +
                  ". The app will use that data and will not copy this computer's local data "
                  "over it. Continue?"
            : "Change the data location to " + target +
                  " and copy this computer's current data there?";
    if (!shell::ask_yes_no(this, question, "Data location", true)) return std::nullopt;
    // Saved while the paths still name the old folder, so that the copy below starts from the
    // current settings.
    save_settings();
    try {
        // The order matters: the files must be in place before the paths point at them, and the
        // reload is given no folder, so the paths must be switched before it runs.
        shell::copy_data_folder(v, old_dir, target_dir, restore_default);
        update_data_paths(target_dir);
        if (single_instance_command_watch) watch_single_instance_command_file();
        reload_data_from_current_location();
        // Written last: until everything above worked, the next start stays on the old folder.
        shell::save_location(v, target_dir);
    } catch (const std::exception& error) {
        // The paths go back first, because both the watch and the reload depend on them.
        update_data_paths(old_dir);
        if (single_instance_command_watch) watch_single_instance_command_file();
        // A second failure is swallowed here, so the box below still reports the error that
        // stopped the change.
        try {
            // The lists may already be the new folder's: take the old folder's again.
            if (shell::same_path(data_paths().user_data_dir, old_dir))
                reload_data_from_current_location();
        } catch (const std::exception&) {
        }
        show_error(std::string("Could not change data location. ") + error.what());
        speaker.say("Data location error.");
        return true;
    }
    SetStatusText("Data location changed.");
    speaker.say("Data location changed.");
    return true;
}

// The data paths must already name the wanted folder. Data goes from the files into locals, from
// there into the frame's members, and then into the controls.
void MainFrame::reload_data_from_current_location() {
    // Everything is read before anything is replaced, so a failing read changes nothing.
    std::string settings_notice, stations_notice, feeds_notice, playlists_notice;
    UserData loaded_settings = load_user_data(&settings_notice);
    std::vector<Station> loaded_stations = load_stations(&stations_notice);
    std::vector<PodcastFeed> loaded_feeds = load_podcast_feeds(&feeds_notice);
    Playlists loaded_playlists = load_playlists(&playlists_notice);
    std::vector<std::string> notices;
    // Loaders with nothing to report leave their text empty, and those are dropped. Two filled
    // notices out of four give a list of two.
    for (std::string* notice :
         {&settings_notice, &stations_notice, &feeds_notice, &playlists_notice})
        if (!notice->empty()) notices.push_back(std::move(*notice));
    announce_set_aside_files(std::move(notices));
    user_data = std::move(loaded_settings);
    stations = std::move(loaded_stations);
    podcast_feeds = std::move(loaded_feeds);
    playlists = std::move(loaded_playlists);
    deferred_startup_loaded = true;

    // Must follow the replacement above, since the controls are to show the new lists.
    fill_controls();
    radio->showing_favourites = false;
    radio->show_category();
    const auto saved = user_data.find("last_task");
    // The task stored in the new settings wins, and without a usable entry the present task stays.
    // An empty name from either source ends up as "Radio".
    std::string task =
        saved != user_data.end() && saved->is_string() ? saved->get<std::string>() : current_task();
    show_task(task.empty() ? std::string("Radio") : task);
    refresh_launch_shortcuts();
    post([this] { tasks->register_global_hotkeys(); });
}

}  // namespace quilmo::media
