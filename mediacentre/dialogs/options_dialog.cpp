/*
 * Builds the Options dialog, fills its pages from the stored settings and writes the fields back
 * when apply is called. Each control is registered with a spoken name, which serves both the
 * "where am I" message and the search for context help. Buttons whose work lies outside the dialog
 * store a code in action and close it with wxID_OK. Three tables share the page order and must be
 * changed together: PAGE_TITLES, page_focus and the digits of the page keys. The data folder is
 * handled apart from apply, through requested_data_location.
 */
#include "mediacentre/dialogs/options_dialog.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/paths.h>
#include <wx/accel.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "mediacentre/dialogs/cart_dialog.h"
#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/dialogs/shortcut_keys_page.h"
#include "mediacentre/engine/core_audio.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/podcast_downloads.h"
#include "shell/context_help.h"
#include "shell/data_location.h"
#include "shell/dialog_help.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/speaker_host.h"
#include "shell/variant.h"

namespace fs = std::filesystem;

namespace quilmo::media {

namespace {

// The index is the page number less one. go_to_page speaks these titles, and options_general_help
// receives the title of the page in view, so a changed title needs its help changed too.
constexpr const char* PAGE_TITLES[OptionsDialog::PAGE_COUNT] = {
    "General", "Radio and Recording", "Podcasts", "Windows", "Shortcut Keys", "Data"};
constexpr const char* WINDOWS_DEFAULT = "Windows default";
constexpr long long DEFAULT_VOLUME_STEP = 5;

const shell::DataLocationVariant& location_variant() {
    return media_centre_variant().data_location;
}

std::string music_folder() { return platform::known_folder(platform::KnownFolder::Music).string(); }
std::string home_folder() { return platform::known_folder(platform::KnownFolder::Home).string(); }
std::string downloads_folder() { return data_paths().podcast_download_dir.string(); }

// An empty, missing or unreadable path counts as no folder, which sends the Browse handlers to the
// home folder.
bool is_folder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

std::string trimmed(const wxTextCtrl* text) { return base::trim(text->GetValue().utf8_string()); }

// A missing key or a value of another type reads as false, so the box starts cleared instead of
// the read throwing.
bool flag_of(const UserData& data, const char* key) {
    auto it = data.find(key);
    return it != data.end() && it->is_boolean() && it->get<bool>();
}

// A stored value as the field shows it: texts as they are, numbers written out.
std::string text_of(const UserData& data, const char* key, const std::string& fallback) {
    // A stored 5 shows as "5". A boolean, null, list or object gives the fallback, just as a
    // missing key does.
    auto it = data.find(key);
    if (it == data.end()) return fallback;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return fallback;
}

// A whole decimal number with an optional sign; huge ones saturate.
std::optional<long long> whole_number(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    // One sign is consumed, and only a minus makes the result negative. A sign alone or an empty
    // text is then no number.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        // Once the value has passed the limit it stops growing, so the multiplication cannot
        // overflow. The remaining characters are still checked, so a long number with a letter at
        // its end is refused.
        value = value > 100000000000000LL ? value : value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// The match respects case. If neither the value nor the fallback is in the list, nothing is
// selected, and selected_text supplies its own fallback when the settings are saved.
void select_text(wxChoice* choice, const std::string& value, const std::string& fallback) {
    int index = choice->FindString(wxString::FromUTF8(value), true);
    if (index == wxNOT_FOUND) index = choice->FindString(wxString::FromUTF8(fallback), true);
    choice->SetSelection(index);
}

std::string selected_text(const wxChoice* choice, const std::string& fallback) {
    if (choice->GetSelection() == wxNOT_FOUND) return fallback;
    return choice->GetStringSelection().utf8_string();
}

// Page keys: Ctrl+Shift with 1..6 on the top row or the keypad (with Shift held
// the keypad reports its navigation keys).
int page_of_key(int code) {
    // Gives the page number counted from 1, with 0 for any other key, so callers can test the
    // result directly.
    if (code >= '1' && code <= '6') return code - '0';
    if (code >= WXK_NUMPAD1 && code <= WXK_NUMPAD6) return code - WXK_NUMPAD0;
    switch (code) {
        case WXK_NUMPAD_END:
            return 1;
        case WXK_NUMPAD_DOWN:
            return 2;
        case WXK_NUMPAD_PAGEDOWN:
            return 3;
        case WXK_NUMPAD_LEFT:
            return 4;
        case WXK_NUMPAD_BEGIN:
            return 5;
        case WXK_NUMPAD_RIGHT:
            return 6;
        default:
            return 0;
    }
}

// Page n uses this base plus n as its command id, above the range wxWidgets keeps for its stock
// ids.
constexpr int PAGE_COMMAND_BASE = wxID_HIGHEST + 1700;

std::vector<std::string> as_strings(const std::vector<std::string_view>& items) {
    return {items.begin(), items.end()};
}

}  // namespace

OptionsDialog::OptionsDialog(wxWindow* parent, UserData& settings, int initial_page)
    : wxDialog(parent, wxID_ANY, "Options", wxDefaultPosition, wxSize(640, 460),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      data(settings) {
    // A failure to list the devices must not keep the dialog from opening; the choice then offers
    // the Windows default alone.
    try {
        output_devices = list_audio_output_devices();
    } catch (...) {
        output_devices.clear();
    }

    shell::Form form(this);
    notebook = new wxNotebook(form.panel(), wxID_ANY);
    form.add(notebook, "Options", 1);

    {  // General
        shell::Form page = form.page(notebook, PAGE_TITLES[0]);
        std::vector<std::string> players;
        for (auto p : PLAYER_CHOICES) players.emplace_back(p);
        player_radio = page.radio_box("Player", players, wxNOT_FOUND);
        // A stored player that is not among the choices falls back to the built-in one, so a radio
        // button is still selected.
        int player =
            player_radio->FindString(wxString::FromUTF8(text_of(data, "player", "")), true);
        player_radio->SetSelection(
            player == wxNOT_FOUND ? player_radio->FindString("Quilmo Media Player", true) : player);
        name_control(player_radio, "Player");

        // Row 0 is the Windows default, so device i stands on row i + 1; apply takes the 1 off
        // again.
        std::vector<std::string> outputs = {WINDOWS_DEFAULT};
        for (const auto& device : output_devices) outputs.push_back(device.display_name());
        output_choice = page.choice("Audio output device", outputs);
        output_choice->SetSelection(0);
        const std::string device_id = text_of(data, "audio_output_device_id", "");
        // Devices are matched by id, since the row shows only a display name. The third device has
        // i = 2 and selects row 3. With no stored id, or one that is not in the list, row 0 stays
        // selected.
        for (size_t i = 0; i < output_devices.size(); ++i)
            if (!device_id.empty() && output_devices[i].device_id == device_id)
                output_choice->SetSelection(static_cast<int>(i + 1));
        name_control(output_choice, "Audio output device");

        // The stored value is shown as it is; its range is enforced only in apply.
        volume_step_text =
            page.text("Volume step percentage",
                      text_of(data, "volume_step", std::to_string(DEFAULT_VOLUME_STEP)));
        name_control(volume_step_text, "Volume step percentage");
        volume_boost_check =
            page.check("Allow volume above 100 percent", flag_of(data, "allow_volume_boost"));
        name_control(volume_boost_check, "Allow volume above 100 percent");
        speech_messages_check =
            page.check("Speak player status messages", flag_of(data, "speech_messages"));
        name_control(speech_messages_check, "Speak player status messages");
        audio_notes_check = page.check("Announce when audio notes are available",
                                       flag_of(data, "announce_audio_notes"));
        name_control(audio_notes_check, "Announce when audio notes are available");
        auto_resume_check = page.check("Resume saved position automatically",
                                       flag_of(data, "auto_resume_saved_position"));
        name_control(auto_resume_check, "Resume saved position automatically");
        std::vector<std::string> lengths;
        // Only the labels go into the list. The label's text is also what gets stored, so
        // rewording one makes saved settings fall back to "5 minutes".
        for (const auto& [label, ms] : AUTO_RESUME_LENGTHS) lengths.push_back(label);
        auto_resume_choice = page.choice("Only resume files longer than", lengths);
        // Taken straight after the choice was added, while its label is still the form's last one;
        // it is kept so that both can be hidden together.
        auto_resume_label = page.last_label();
        select_text(auto_resume_choice, text_of(data, "auto_resume_minimum_length", ""),
                    "5 minutes");
        name_control(auto_resume_choice, "Only resume files longer than");
        page.finish();
    }
    {  // Radio and Recording
        shell::Form page = form.page(notebook, PAGE_TITLES[1]);
        const shell::PathRow recording = page.path_row(
            "Recording folder", text_of(data, "recording_folder", music_folder()), "&Browse");
        recording_folder_text = recording.text;
        recording_browse = recording.browse;
        name_control(recording_folder_text, "Recording folder");
        // The button's own label is just "Browse", so the registered name says which folder it is
        // for.
        name_control(recording_browse, "Browse recording folder");
        recording_format_choice = page.choice("Recording format", as_strings(RECORDING_FORMATS));
        select_text(recording_format_choice, text_of(data, "recording_format", ""), "MP3 128K");
        name_control(recording_format_choice, "Recording format");
        network_caching_text = page.text("Network caching in milliseconds",
                                         text_of(data, "vlc_network_caching_ms",
                                                 std::to_string(DEFAULT_VLC_NETWORK_CACHING_MS)));
        name_control(network_caching_text, "Network caching in milliseconds");
        page.label("Radio stream tools");
        // The buttons come back in the order listed, and the indexes below depend on it.
        const auto tools = page.buttons({{wxID_ANY, "Submit stream for sharing", ""},
                                         {wxID_ANY, "Submit current station", ""},
                                         {wxID_ANY, "Add private stream to favourites", ""}},
                                        shell::ButtonRow::Left);
        submit_stream_button = tools[0];
        submit_current_button = tools[1];
        private_stream_button = tools[2];
        // These codes are read by whoever opened the dialog, so they must agree with the names
        // expected there.
        add_action_button(submit_stream_button, "submit_stream");
        add_action_button(submit_current_button, "submit_current_stream");
        add_action_button(private_stream_button, "add_private_stream");
        page.finish();
    }
    {  // Podcasts
        shell::Form page = form.page(notebook, PAGE_TITLES[2]);
        recommended_button = page.button("Import Quilmo Recommended Podcasts");
        quilmocast_button = page.button("Import from Previous QuilmoCast Interface");
        import_opml_button = page.button("Import OPML");
        export_opml_button = page.button("Export OPML");
        add_action_button(recommended_button, "import_recommended_podcasts");
        add_action_button(quilmocast_button, "import_quilmocast");
        add_action_button(import_opml_button, "import_opml");
        add_action_button(export_opml_button, "export_opml");
        const shell::PathRow podcasts =
            page.path_row("Saved podcast folder",
                          text_of(data, "podcast_download_folder", downloads_folder()), "&Browse");
        podcast_folder_text = podcasts.text;
        podcast_browse = podcasts.browse;
        name_control(podcast_folder_text, "Saved podcast folder");
        name_control(podcast_browse, "Browse saved podcast folder");
        temporary_copies_check = page.check("Use temporary playback copies",
                                            flag_of(data, "podcast_download_before_playing"));
        name_control(temporary_copies_check, "Use temporary playback copies");
        clear_copies_button = page.button("Clear temporary playback copies");
        name_control(clear_copies_button, "Clear temporary playback copies");
        episode_order_choice = page.choice("Episode order", as_strings(PODCAST_EPISODE_ORDERS));
        select_text(episode_order_choice, text_of(data, "podcast_episode_order", ""),
                    "Newest first");
        name_control(episode_order_choice, "Episode order");
        page.finish();
    }
    {  // Windows
        shell::Form page = form.page(notebook, PAGE_TITLES[3]);
        tray_check = page.check("Minimise to system tray on exit",
                                flag_of(data, "minimize_to_tray_on_exit"));
        name_control(tray_check, "Minimise to system tray on exit");
        register_button = page.button("Register File Explorer entries");
        add_action_button(register_button, "register_file_explorer");
        // Only named here, not made an action button: on_unregister has to ask for confirmation
        // before it sets the action.
        unregister_button = page.button("Remove File Explorer entries");
        name_control(unregister_button, "Remove File Explorer entries");
        cart_button = page.button("Ca&rt");
        // The name is given by hand without the mnemonic sign, which would otherwise end up in the
        // spoken text.
        name_control(cart_button, "Cart");
        page.finish();
    }
    {  // Shortcut Keys
        // This page is a window of its own and not a form page, so it is added to the notebook
        // directly. Its controls are registered here because names_ belongs to this dialog.
        shortcut_page = new ShortcutKeysPage(notebook, data, parent);
        notebook->AddPage(shortcut_page, PAGE_TITLES[4]);
        name_control(shortcut_page->actions_list, "Actions");
        name_control(shortcut_page->description_text, "Description");
        name_control(shortcut_page->shortcut_text, "Shortcut key");
        name_control(shortcut_page->global_check, "Make this shortcut global");
        name_control(shortcut_page->assign_button, "Assign");
        name_control(shortcut_page->clear_button, "Clear");
        name_control(shortcut_page->reset_button, "Reset");
        name_control(shortcut_page->restore_button, "Restore Defaults");
    }
    {  // Data
        shell::Form page = form.page(notebook, PAGE_TITLES[5]);
        // Starts with the folder in use, not with a stored setting; requested_data_location
        // recognises it when it is left unchanged.
        const shell::PathRow location =
            page.path_row("Data location", data_paths().user_data_dir.string(), "Browse");
        data_location_text = location.text;
        data_browse = location.browse;
        name_control(data_location_text, "Data location");
        name_control(data_browse, "Browse data location");
        restore_default_button = page.button("Restore to Location Default");
        name_control(restore_default_button, "Restore to Location Default");
        diagnostics_check =
            page.check("Enable detailed diagnostic logging", flag_of(data, "detailed_diagnostics"));
        name_control(diagnostics_check, "Enable detailed diagnostic logging");
        page.finish();
    }

    const auto buttons = form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    ok_button = buttons[0];
    cancel_button = buttons[1];
    name_control(ok_button, "OK");
    name_control(cancel_button, "Cancel");
    // Help is passed as a function because its text depends on the focused control at the moment
    // it is asked for.
    form.finish([this] { return context_help(); }, media_help());
    ok_button->SetDefault();
    SetEscapeId(wxID_CANCEL);

    // Filled once the controls exist, in the order of PAGE_TITLES: entry 2, for example, is the
    // control that page 3 focuses.
    page_focus = {player_radio, recording_folder_text,       recommended_button,
                  tray_check,   shortcut_page->actions_list, data_location_text};

    auto_resume_check->Bind(wxEVT_CHECKBOX, &OptionsDialog::on_auto_resume_toggled, this);
    recording_browse->Bind(wxEVT_BUTTON, &OptionsDialog::on_browse_recording, this);
    podcast_browse->Bind(wxEVT_BUTTON, &OptionsDialog::on_browse_podcasts, this);
    data_browse->Bind(wxEVT_BUTTON, &OptionsDialog::on_browse_data, this);
    restore_default_button->Bind(wxEVT_BUTTON, &OptionsDialog::on_restore_default, this);
    clear_copies_button->Bind(wxEVT_BUTTON, &OptionsDialog::on_clear_copies, this);
    tray_check->Bind(wxEVT_CHECKBOX, &OptionsDialog::on_tray_toggled, this);
    unregister_button->Bind(wxEVT_BUTTON, &OptionsDialog::on_unregister, this);
    cart_button->Bind(wxEVT_BUTTON, &OptionsDialog::on_cart, this);

    std::vector<wxAcceleratorEntry> keys = {shell::context_help_accelerator_entry()};
    // Both digit rows lead to the same command id, so one handler for each page is enough. The
    // loop variable is captured by value; by reference it would be gone when the key is pressed.
    for (int n = 1; n <= PAGE_COUNT; ++n) {
        keys.emplace_back(wxACCEL_CTRL | wxACCEL_SHIFT, '0' + n, PAGE_COMMAND_BASE + n);
        keys.emplace_back(wxACCEL_CTRL | wxACCEL_SHIFT, WXK_NUMPAD0 + n, PAGE_COMMAND_BASE + n);
        Bind(
            wxEVT_MENU, [this, n](wxCommandEvent&) { go_to_page(n); }, PAGE_COMMAND_BASE + n);
    }
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(keys.size()), keys.data()));
    // Page keys, where am I and Enter; every other key goes on (the help key too).
    Bind(wxEVT_CHAR_HOOK, &OptionsDialog::on_char_hook, this);

    // Called before centring, because hiding the choice may change the size of the dialog.
    update_auto_resume_visibility();
    CentreOnParent();
    // A page number out of range opens the nearest page: -1 gives the first and 9 the last.
    const int first = std::clamp(initial_page, 0, PAGE_COUNT - 1);
    notebook->SetSelection(static_cast<size_t>(first));
    wxWindow* initial = page_focus[static_cast<size_t>(first)];
    initial->SetFocus();
    // GTK gives a radio box the focus only once it is mapped.
    Bind(wxEVT_SHOW, [this, initial](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown() && !initial_focus_done_) {
            initial_focus_done_ = true;
            CallAfter(shell::focus_unless_moved(initial));
        }
    });
}

// Keyed by the window itself; naming a control twice keeps the later name. options_control_help is
// asked with this same text, so a changed name can lose its help.
void OptionsDialog::name_control(wxWindow* control, const std::string& name) {
    names_[control] = name;
}

// The label without its mnemonic becomes the name. The code is captured by value, and action is
// set before the dialog ends so that it is there to read once ShowModal returns.
void OptionsDialog::add_action_button(wxButton* button, const std::string& code) {
    name_control(button, button->GetLabelText().utf8_string());
    button->Bind(wxEVT_BUTTON, [this, code](wxCommandEvent&) {
        action = code;
        shell::end_dialog(this, wxID_OK);
    });
}

void OptionsDialog::say(const std::string& message) {
    shell::say_through_parent(GetParent(), message);
}

void OptionsDialog::set_status(const std::string& text) {
    shell::set_parent_status_text(GetParent(), text);
}

std::optional<std::string> OptionsDialog::choose_folder(const std::string& message,
                                                        const std::string& start) {
    return shell::choose_existing_folder(this, message, start);
}

std::string OptionsDialog::requested_data_location() const {
    const auto& v = location_variant();
    const std::string typed = data_location_text->GetValue().utf8_string();
    // The flag counts only while the field still names the default folder; if the user typed
    // another one after pressing Restore, the text wins. A path that cannot be cleaned falls
    // through to the checks below.
    if (restore_data_location_default) {
        try {
            if (shell::is_default_folder(v, shell::clean_typed_path(v, typed)))
                return shell::default_data_folder(v).string();
        } catch (...) {
        }
    }
    // The folder in use is never a place to move to, whatever its name: the data root
    // may be one that does not end in the suite's folder names.
    const fs::path in_use = data_paths().user_data_dir;
    // The folder is returned in the form already in use, not as typed, so another spelling of it
    // does not look like a move.
    try {
        if (shell::same_path(shell::clean_typed_path(v, typed), in_use)) return in_use.string();
    } catch (...) {
    }
    // Outside the try blocks, so an exception from a path that cannot be resolved reaches the
    // caller.
    return shell::resolve_data_location(v, typed).string();
}

// Writes the fields to the settings without touching the data folder: a new location comes from
// requested_data_location.
void OptionsDialog::apply() {
    data["player"] = player_radio->GetStringSelection().utf8_string();
    // Text that is no whole number gives 5, and numbers are held to 1 to 20: "0" and "-3" become
    // 1, "50" becomes 20.
    data["volume_step"] = std::clamp(
        whole_number(trimmed(volume_step_text)).value_or(DEFAULT_VOLUME_STEP), 1LL, 20LL);
    data["allow_volume_boost"] = volume_boost_check->GetValue();
    const int device = output_choice->GetSelection();
    // No selection is -1 and the Windows default is 0; both store an empty id. The upper bound
    // keeps the index below inside the device list.
    if (device <= 0 || device > static_cast<int>(output_devices.size())) {
        data["audio_output_device_id"] = "";
        data["audio_output_device_name"] = WINDOWS_DEFAULT;
    } else {
        data["audio_output_device_id"] = output_devices[static_cast<size_t>(device - 1)].device_id;
        data["audio_output_device_name"] = output_devices[static_cast<size_t>(device - 1)].name;
    }
    const std::string recording = trimmed(recording_folder_text);
    data["recording_folder"] = recording.empty() ? music_folder() : recording;
    data["recording_format"] = selected_text(recording_format_choice, "MP3 128K");
    // The text is wrapped as a JSON string because the clamp function takes a JSON value, so
    // turning it into a number is left to that function.
    data["vlc_network_caching_ms"] =
        clamp_vlc_network_caching(nlohmann::ordered_json(trimmed(network_caching_text)));
    const std::string podcasts = trimmed(podcast_folder_text);
    data["podcast_download_folder"] = podcasts.empty() ? downloads_folder() : podcasts;
    data["podcast_download_before_playing"] = temporary_copies_check->GetValue();
    data["podcast_episode_order"] = selected_text(episode_order_choice, "Newest first");
    data["minimize_to_tray_on_exit"] = tray_check->GetValue();
    // No control on these pages shows this setting; each apply turns it off.
    data["player_only_mode"] = false;
    data["speech_messages"] = speech_messages_check->GetValue();
    data["announce_audio_notes"] = audio_notes_check->GetValue();
    data["auto_resume_saved_position"] = auto_resume_check->GetValue();
    data["auto_resume_minimum_length"] = selected_text(auto_resume_choice, "5 minutes");
    data["detailed_diagnostics"] = diagnostics_check->GetValue();
    // The shortcut page holds its own edits until now and writes them into the same settings.
    shortcut_page->apply(data);
}

std::string OptionsDialog::page_title() const {
    const int page = notebook->GetSelection();
    if (page == wxNOT_FOUND) return {};
    return notebook->GetPageText(static_cast<size_t>(page)).utf8_string();
}

void OptionsDialog::go_to_page(int n) {
    // Pages are counted from 1 here, as on the keys, and from 0 in the notebook and the tables.
    if (n < 1 || n > PAGE_COUNT) return;
    notebook->SetSelection(static_cast<size_t>(n - 1));
    say(PAGE_TITLES[n - 1]);
    wxWindow* target = page_focus[static_cast<size_t>(n - 1)];
    // The focus function is made now but run after the current event, when the page change has
    // been handled. A disabled target is left alone, and the focus then stays where it is.
    CallAfter([target, focus = shell::focus_unless_moved(target)] {
        if (target->IsEnabled()) focus();
    });
}

std::string OptionsDialog::control_name(wxWindow* window) const {
    // The focused window may be an inner part of a control, such as one button of a radio box, so
    // the search climbs the parents until a registered name turns up. The dialog itself ends the
    // climb.
    for (wxWindow* w = window; w && w != this; w = w->GetParent())
        if (auto it = names_.find(w); it != names_.end()) return it->second;
    if (!window) return "Options";
    // For a window without a registered name, its accessible name is tried first, then a button's
    // label, and "Options" is the last resort.
    const std::string accessible = base::trim(platform::accessible_name(window).utf8_string());
    if (!accessible.empty()) return accessible;
    if (auto* button = dynamic_cast<wxButton*>(window)) {
        const std::string label = base::trim(button->GetLabelText().utf8_string());
        if (!label.empty()) return label;
    }
    return "Options";
}

void OptionsDialog::where_am_i() {
    const std::string name = control_name(shell::focused_control_of(this));
    const std::string title = page_title();
    // With the focus on the episode order this says "Options, Podcasts, Episode order."
    say(title.empty() ? "Options, " + name + "." : "Options, " + title + ", " + name + ".");
}

std::string OptionsDialog::context_help() const {
    // The cast is needed because the lookup takes a plain window pointer while this method is
    // const. A named control without help text does not end the search: its parents are tried
    // next, and then the help for the whole page.
    for (wxWindow* w = shell::focused_control_of(const_cast<OptionsDialog*>(this)); w && w != this;
         w = w->GetParent())
        if (auto it = names_.find(w); it != names_.end()) {
            const std::string help = options_control_help(it->second);
            if (!help.empty()) return help;
        }
    return options_general_help(page_title());
}

void OptionsDialog::on_char_hook(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const bool ctrl = event.ControlDown();
    const bool alt = event.AltDown();
    const bool shift = event.ShiftDown();
    // Only a bare Enter counts, from the main keys or the keypad; with a modifier it passes
    // through to the end of the handler.
    if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && !ctrl && !alt && !shift) {
        // A focused button takes Enter as a press; anywhere else Enter is OK.
        if (dynamic_cast<wxButton*>(shell::focused_control_of(this))) {
            event.Skip();
            return;
        }
        shell::end_dialog(this, wxID_OK);
        return;
    }
    // Alt must be up, so that Ctrl+Shift+Alt combinations are left to others.
    if (ctrl && shift && !alt) {
        if (code == 'I' || code == 'i') {
            where_am_i();
            return;
        }
        // Handles the same page keys as the accelerator table, and also the navigation codes the
        // keypad sends while Shift is held.
        if (const int page = page_of_key(code)) {
            go_to_page(page);
            return;
        }
    }
    // Without this, keys not handled above would stop here, and Tab and Escape would no longer
    // work in the dialog.
    event.Skip();
}

// The choice is hidden, not cleared, so apply still saves its selection while automatic resume is
// off.
void OptionsDialog::update_auto_resume_visibility() {
    const bool shown = auto_resume_check->GetValue();
    auto_resume_label->Show(shown);
    auto_resume_choice->Show(shown);
    auto_resume_choice->GetParent()->Layout();
    Layout();
    // Fit may make the dialog smaller than its opening size, so each side is raised to its
    // minimum: a fitted 600 by 500 becomes 640 by 500.
    Fit();
    const wxSize size = GetSize();
    SetSize(std::max(size.GetWidth(), 640), std::max(size.GetHeight(), 460));
}

void OptionsDialog::on_auto_resume_toggled(wxCommandEvent&) { update_auto_resume_visibility(); }

void OptionsDialog::on_browse_recording(wxCommandEvent&) {
    // An empty field starts in the music folder, and a start that is not an existing folder is
    // replaced by the home folder. Cancelling leaves the field as it was.
    std::string start = trimmed(recording_folder_text);
    if (start.empty()) start = music_folder();
    if (!is_folder(start)) start = home_folder();
    if (auto chosen = choose_folder("Choose recording folder", start))
        recording_folder_text->SetValue(wxString::FromUTF8(*chosen));
}

void OptionsDialog::on_browse_podcasts(wxCommandEvent&) {
    std::string start = trimmed(podcast_folder_text);
    if (start.empty()) start = downloads_folder();
    // The typed path is cleaned before it is tested. If that throws, the start is cleared, which
    // the test below treats as no folder, so the chooser opens in the home folder.
    try {
        start = shell::clean_typed_path(location_variant(), start).string();
    } catch (...) {
        start.clear();
    }
    if (!is_folder(start)) start = home_folder();
    if (auto chosen = choose_folder("Choose saved podcast folder", start))
        podcast_folder_text->SetValue(wxString::FromUTF8(*chosen));
}

void OptionsDialog::on_browse_data(wxCommandEvent&) {
    // Works like the podcast chooser, except that an empty field starts in the data folder in use.
    std::string start = trimmed(data_location_text);
    if (start.empty()) start = data_paths().user_data_dir.string();
    try {
        start = shell::clean_typed_path(location_variant(), start).string();
    } catch (...) {
        start.clear();
    }
    if (!is_folder(start)) start = home_folder();
    if (auto chosen = choose_folder("Choose data location", start)) {
        data_location_text->SetValue(wxString::FromUTF8(*chosen));
        // A folder picked here replaces an earlier press of Restore; after a cancelled chooser the
        // flag stays as it was.
        restore_data_location_default = false;
    }
}

void OptionsDialog::on_restore_default(wxCommandEvent&) {
    // Nothing is moved yet. The flag lets requested_data_location return the default folder
    // itself, as long as the field still names it.
    restore_data_location_default = true;
    data_location_text->SetValue(wxString::FromUTF8(default_user_data_dir().string()));
    const std::string message = "Data location default selected. Press OK to apply.";
    set_status(message);
    say(message);
}

void OptionsDialog::on_clear_copies(wxCommandEvent&) {
    if (!shell::ask_yes_no(
            this,
            "Clear temporary playback copies?\n\nThis does not remove podcast episodes "
            "you saved permanently.",
            "Clear Temporary Playback Copies"))
        return;
    // The files go at once, not on OK, so cancelling the dialog does not bring them back. The
    // count appears only in the status text; the spoken message leaves it out.
    const int removed = clear_podcast_listening_cache();
    set_status("Temporary playback copies cleared. " + std::to_string(removed) +
               (removed == 1 ? " file removed." : " files removed."));
    say("Temporary playback copies cleared.");
}

void OptionsDialog::on_tray_toggled(wxCommandEvent&) {
    // The box has already changed when this event arrives. Clearing it needs no question; ticking
    // it does.
    if (!tray_check->GetValue()) return;
    if (shell::ask_yes_no(
            this,
            "This setting will also add the necessary Windows Startup entry so Quilmo "
            "Media Centre can start automatically and remain in the system tray. For this "
            "to work, JAWS must be configured to start automatically after Windows login. "
            "Are you sure JAWS is configured to start after login?",
            "Minimise to System Tray", true))
        return;
    // A refusal takes the tick back. Setting the value from code sends no checkbox event, so this
    // handler is not entered again.
    tray_check->SetValue(false);
    const std::string message = "Minimise to system tray not enabled.";
    set_status(message);
    say(message);
}

void OptionsDialog::on_unregister(wxCommandEvent&) {
    if (!shell::ask_yes_no(
            this,
            "Remove Quilmo Media Centre entries from File Explorer? If Quilmo is the "
            "default player for some file types, Windows may ask you to choose another "
            "app next time those files are opened.",
            "Remove File Explorer Entries", true))
        return;
    // From here on it acts like the other action buttons: the code is stored and the dialog ends
    // as with OK. A refusal above leaves the dialog open with action unchanged.
    action = "unregister_file_explorer";
    shell::end_dialog(this, wxID_OK);
}

void OptionsDialog::on_cart(wxCommandEvent&) {
    CartDialog cart(this, data);
    // Leaving the cart dialog other than by OK changes nothing here.
    if (cart.ShowModal() != wxID_OK) return;
    cart.apply();
    // The shortcut page writes its shortcuts to the settings in apply, so it has to take over the
    // cart's entry now, before that happens.
    shortcut_page->take_cart_entry(data);
}

}  // namespace quilmo::media
