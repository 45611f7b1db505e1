// The Radio task's modal dialogs: the SHOUTcast genre chooser, the presets, the
// recent stations, the song history and a song's fact sheet. They work on copies
// handed to them; the main window applies what they return.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>

#include "mediacentre/engine/media_records.h"
#include "mediacentre/engine/user_data.h"

// Declared, not included: this header only uses pointers and references to these classes, so its
// users need not include their headers.
class wxButton;
class wxListBox;
class wxTextCtrl;
class wxKeyEvent;

namespace quilmo::shell {
class BackgroundTask;
class Scheduler;
class Speaker;
}  // namespace quilmo::shell

namespace quilmo::media {

// Gives the dialog its rows and sync_preset_shortcuts its range. Presets above a lowered count
// would have no row and would not be synchronised.
inline constexpr int PRESET_COUNT = 20;

class ShoutcastCategoryDialog : public wxDialog {
  public:
    ShoutcastCategoryDialog(wxWindow* parent, const std::vector<std::string>& categories);
    // Set just before the dialog ends with wxID_OK; otherwise empty.
    std::optional<std::string> selected_category;
    wxListBox* list = nullptr;

  private:
    void choose();
};

class PresetDialog : public wxDialog {
  public:
    // `presets` is copied, so edits do not touch the caller's data. `speaker` is kept by reference
    // and must outlive the dialog.
    PresetDialog(wxWindow* parent, const std::string& station_name, const UserData& presets,
                 shell::Speaker& speaker);

    // The number to assign, from 1; comes with wxID_OK.
    std::optional<int> preset_number;
    // The number to play. It comes with wxID_CANCEL, so read it before judging the dialog's
    // result.
    std::optional<int> play_number;
    // True after a deletion, however the dialog is closed; the caller must then store `presets`.
    bool management_changed = false;
    /// The edited copy: only record entries, keyed "1" to "20".
    UserData presets;

    std::string preset_name(int number) const;
    std::string preset_display_name(int number) const;
    void refresh_list(std::optional<int> selection = std::nullopt);
    // The selected row plus one, or empty without a selection.
    std::optional<int> selected_number() const;
    void update_action_button();
    /// Enter plays, Delete deletes; false for keys left to the list.
    bool on_key(int key_code);
    void on_ok();
    void on_play_selected();
    void on_delete();

    wxListBox* list = nullptr;
    wxButton* ok_button = nullptr;
    wxButton* delete_button = nullptr;

  private:
    shell::Speaker& speaker_;
};

class RecentStationsDialog : public wxDialog {
  public:
    RecentStationsDialog(wxWindow* parent, std::vector<Station> stations);

    // "play", "favourite" or "clear", set only with wxID_OK.
    std::optional<std::string> selected_action;
    // Filled for "play" and "favourite", empty for "clear".
    std::optional<Station> selected_station;

    std::optional<Station> current_station() const;
    void on_play();
    void on_add_favourite();
    void on_clear();

    wxListBox* list = nullptr;
    wxButton* play_button = nullptr;
    wxButton* favourite_button = nullptr;
    wxButton* clear_button = nullptr;

  private:
    void end_with(const std::string& action);
    // In row order: list row i is stations_[i].
    std::vector<Station> stations_;
};

class SongHistoryDialog : public wxDialog {
  public:
    /// `history`: the song records (entries that are not records already left out).
    SongHistoryDialog(wxWindow* parent, std::vector<nlohmann::ordered_json> history,
                      shell::Speaker& speaker, shell::Scheduler& scheduler);
    // Defined where BackgroundTask is a complete type, which unique_ptr needs in order to delete
    // it.
    ~SongHistoryDialog() override;

    // Becomes "clear" when the user confirms clearing; other ways of closing leave it empty.
    std::optional<std::string> selected_action;
    // True from a facts request until one of the finish functions runs.
    bool song_facts_in_progress = false;

    static std::string history_label(const nlohmann::ordered_json& item);
    // Null without a selection; otherwise it points into history_ and must not outlive the dialog.
    const nlohmann::ordered_json* current_item() const;
    void update_details();
    void copy_current_song();
    void on_tell_about_song();
    void finish_song_facts(const std::string& title, const std::string& facts);
    void finish_song_facts_error(const std::string& message);
    void on_clear();

    wxListBox* list = nullptr;
    wxTextCtrl* details_text = nullptr;
    wxButton* copy_button = nullptr;
    wxButton* facts_button = nullptr;
    wxButton* clear_button = nullptr;

  private:
    void run_song_facts_worker(const std::string& title);
    std::string current_title() const;
    std::vector<nlohmann::ordered_json> history_;
    shell::Speaker& speaker_;
    // Holds `this` in its completion, so the destructor cancels it.
    std::unique_ptr<shell::BackgroundTask> facts_task_;
};

class SongFactsDialog : public wxDialog {
  public:
    SongFactsDialog(wxWindow* parent, const std::string& title, const std::string& facts,
                    shell::Speaker* speaker = nullptr);
    void on_copy();
    wxTextCtrl* facts_text = nullptr;
    wxButton* copy_button = nullptr;

  private:
    std::string facts_;
    // Not owned; may be null.
    shell::Speaker* speaker_;
};

}  // namespace quilmo::media
