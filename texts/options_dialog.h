// QuilmoTexts' options on two pages, General and Keyboard Shortcuts: it checks
// the punctuation signs and every shortcut, asks before minimise-to-tray goes
// on, and hands its values back on OK; it never writes the store itself.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "texts/records.h"

class wxButton;
class wxCheckBox;
class wxKeyEvent;
class wxNotebook;
class wxRadioBox;
class wxTextCtrl;

namespace quilmo::texts {

class DataStore;
class StatusSpeaker;

/// The values the options dialog hands back on OK.
struct OptionsValues {
    std::string data_location;
    AppSettings settings;
    bool import_previous = false;
};

class OptionsDialog : public wxDialog {
  public:
    /// `speaker` says the declined minimise-to-tray; null: a speaker of its own.
    OptionsDialog(wxWindow* parent, const DataStore& store, const std::filesystem::path& data_file,
                  StatusSpeaker* speaker = nullptr);
    ~OptionsDialog() override;

    /// What OK handed back; the stored settings until then.
    const OptionsValues& values() const { return values_; }

    /// OK, Enter in the data location and the import button: checks every field
    /// and closes with OK, or shows the first refusal and focuses its field.
    bool save();
    void import_previous();
    void browse_location();
    void go_to_page(int page);

    wxNotebook* notebook = nullptr;
    wxCheckBox* auto_sort = nullptr;
    wxCheckBox* expand_punctuation = nullptr;
    wxTextCtrl* punctuation = nullptr;
    wxButton* import_button = nullptr;
    wxCheckBox* history_enabled = nullptr;
    wxCheckBox* history_sort = nullptr;
    wxCheckBox* timestamps = nullptr;
    wxRadioBox* path_mode = nullptr;
    wxRadioBox* separator = nullptr;
    wxCheckBox* minimize = nullptr;
    wxTextCtrl* location = nullptr;
    wxButton* browse = nullptr;
    wxTextCtrl* history_hotkey = nullptr;
    wxTextCtrl* paste_list_hotkey = nullptr;
    wxTextCtrl* status_hotkey = nullptr;
    std::vector<wxTextCtrl*> recent_hotkeys;

  private:
    void sync_enabled();
    void on_minimize_changed();
    void confirm_minimize();
    void on_key(wxKeyEvent& event);
    void speak(const std::string& text);

    OptionsValues values_;
    StatusSpeaker* speaker_ = nullptr;
    std::unique_ptr<StatusSpeaker> own_speaker_;
    bool import_requested_ = false;
    bool confirmation_pending_ = false;
};

}  // namespace quilmo::texts
