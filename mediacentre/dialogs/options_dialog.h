// The media centre's Options dialog: six pages over the main window's settings
// map. Nothing but the cart and the clearing of temporary copies acts before OK;
// then the caller reads the requested data folder, calls apply and performs action.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "mediacentre/engine/media_records.h"
#include "mediacentre/engine/user_data.h"

class wxNotebook;
class wxRadioBox;
class wxChoice;
class wxTextCtrl;
class wxCheckBox;
class wxButton;
class wxStaticText;
class wxKeyEvent;
class wxCommandEvent;

namespace quilmo::media {

class ShortcutKeysPage;

/// The help text of an options control, by its where-am-I name; empty when unknown.
std::string options_control_help(const std::string& name);
/// The help for a focus that is none of the controls, on the page with this title.
std::string options_general_help(const std::string& page_title);

class OptionsDialog : public wxDialog {
  public:
    static constexpr int PAGE_COUNT = 6;

    /// `initial_page` 0..5 opens on that page (General by default).
    OptionsDialog(wxWindow* parent, UserData& data, int initial_page = 0);

    /// The data folder the user asks for, resolved; compared by the caller with the one in use.
    std::string requested_data_location() const;
    /// Writes every page's values into the map; does not save.
    void apply();

    /// Selects page n (1..6), speaks its title and focuses its first control.
    void go_to_page(int n);
    /// Speaks "Options, <page>, <control>."
    void where_am_i();
    /// The where-am-I name of a window of the dialog ("Options" when none fits).
    std::string control_name(wxWindow* window) const;
    /// The context help for the focused control.
    std::string context_help() const;
    /// The title of the page showing, empty when none.
    std::string page_title() const;

    void on_char_hook(wxKeyEvent& event);
    void on_auto_resume_toggled(wxCommandEvent& event);
    void on_browse_recording(wxCommandEvent& event);
    void on_browse_podcasts(wxCommandEvent& event);
    void on_browse_data(wxCommandEvent& event);
    void on_restore_default(wxCommandEvent& event);
    void on_clear_copies(wxCommandEvent& event);
    void on_tray_toggled(wxCommandEvent& event);
    void on_unregister(wxCommandEvent& event);
    void on_cart(wxCommandEvent& event);

    UserData& data;
    std::optional<std::string> action;
    bool restore_data_location_default = false;
    std::vector<AudioOutputDevice> output_devices;

    wxNotebook* notebook = nullptr;
    // General
    wxRadioBox* player_radio = nullptr;
    wxChoice* output_choice = nullptr;
    wxTextCtrl* volume_step_text = nullptr;
    wxCheckBox* volume_boost_check = nullptr;
    wxCheckBox* speech_messages_check = nullptr;
    wxCheckBox* audio_notes_check = nullptr;
    wxCheckBox* auto_resume_check = nullptr;
    wxStaticText* auto_resume_label = nullptr;
    wxChoice* auto_resume_choice = nullptr;
    // Radio and Recording
    wxTextCtrl* recording_folder_text = nullptr;
    wxButton* recording_browse = nullptr;
    wxChoice* recording_format_choice = nullptr;
    wxTextCtrl* network_caching_text = nullptr;
    wxButton* submit_stream_button = nullptr;
    wxButton* submit_current_button = nullptr;
    wxButton* private_stream_button = nullptr;
    // Podcasts
    wxButton* recommended_button = nullptr;
    wxButton* quilmocast_button = nullptr;
    wxButton* import_opml_button = nullptr;
    wxButton* export_opml_button = nullptr;
    wxTextCtrl* podcast_folder_text = nullptr;
    wxButton* podcast_browse = nullptr;
    wxCheckBox* temporary_copies_check = nullptr;
    wxButton* clear_copies_button = nullptr;
    wxChoice* episode_order_choice = nullptr;
    // Windows
    wxCheckBox* tray_check = nullptr;
    wxButton* register_button = nullptr;
    wxButton* unregister_button = nullptr;
    wxButton* cart_button = nullptr;
    // Shortcut Keys
    ShortcutKeysPage* shortcut_page = nullptr;
    // Data
    wxTextCtrl* data_location_text = nullptr;
    wxButton* data_browse = nullptr;
    wxButton* restore_default_button = nullptr;
    wxCheckBox* diagnostics_check = nullptr;

    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;

    /// Each page's first control, in page order.
    std::array<wxWindow*, PAGE_COUNT> page_focus{};

  private:
    void name_control(wxWindow* control, const std::string& name);
    void add_action_button(wxButton* button, const std::string& code);
    void update_auto_resume_visibility();
    std::optional<std::string> choose_folder(const std::string& message, const std::string& start);
    void say(const std::string& message);
    void set_status(const std::string& text);

    std::map<wxWindow*, std::string> names_;  // where-am-I names, also the help keys
    bool initial_focus_done_ = false;
};

}  // namespace quilmo::media
