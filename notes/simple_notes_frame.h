// "Quilmo Notes - Simple Notes": the flat list of the notes at the top level of the
// data file beside the selected note's text. Everything else in the file stays as
// it was; notes another process added are merged in under the file's lock before
// each write, so none is lost.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <wx/frame.h>

#include "notes/notes_data.h"
#include "notes/notes_frame.h"
#include "shell/command_table.h"
#include "shell/scheduler.h"
#include "shell/speaker_host.h"

class wxListBox;
class wxTextCtrl;

namespace quilmo::notes {

/// The Command Centre of the window: its rules and texts.
const shell::CommandCentreSpec& simple_command_centre_spec();

class SimpleNotesFrame : public wxFrame, public shell::SpeakerHost {
  public:
    explicit SimpleNotesFrame(FrameServices services);
    ~SimpleNotesFrame() override;

    shell::Speaker* host_speaker() override { return services_.speaker; }

    void show_list(std::optional<std::string> select_id = std::nullopt);
    /// Stores the shown note's text and writes the file; false when the write failed.
    bool store_text() { return store_text(NOTES_SAVE_FAILURE); }
    bool write_data() { return write_data(NOTES_SAVE_FAILURE); }
    void select_row(int row);

    void on_new_note();
    void on_rename();
    void on_delete();
    void on_sort();
    void on_recent_notes();
    void on_save();
    void on_find();
    void find(bool forward, bool include_current);
    void on_search_all();
    void on_spell_check();
    void on_options();
    std::string where_am_i_text();
    std::string context_help_text();
    void announce(const std::string& message);
    std::vector<shell::CommandDefinition> command_definitions();
    void run_command(int id);

    Json& data() { return data_; }
    wxListBox* notes_list() const { return list_; }
    wxTextCtrl* editor() const { return editor_; }
    const std::optional<std::string>& current_id() const { return current_id_; }

  private:
    bool store_text(const std::string& failure_message);
    bool write_data(const std::string& failure_message);
    std::vector<Json*> top_level_notes();
    Json* current_note();
    void load_row(int row);
    void on_key(wxKeyEvent& event, wxWindow* source);
    void remember_recent(const std::string& id);
    void clean_recent();
    /// Each command id's handler, bound for its id alone.
    void install_commands();

    FrameServices services_;
    NotesStore store_;
    shell::Scheduler* scheduler_;
    CommandHandlers commands_;
    Json data_;
    std::optional<std::string> current_id_;
    int focused_row_ = -1;
    std::string find_text_;
    bool confirm_deletion_ = true;
    std::string recording_format_;
    std::string export_folder_;
    std::vector<std::string> recent_note_ids_;
    std::map<std::string, std::unordered_set<std::string>> spell_ignore_all_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool data_file_stuck_ = false;
    /// Speech alone, the status line left as it is.
    void say(const std::string& words);
    // A failed save is boxed once, then said once in a few words, then only shown on
    // the status line until a save works.
    shell::SaveReports save_reports_{
        [this](const std::string& line) { SetStatusText(wxString::FromUTF8(line)); },
        shell::SaveReports::Scope::File, [this](const std::string& words) { say(words); }};
    RefusedCloses refused_closes_;
    wxListBox* list_ = nullptr;
    wxTextCtrl* editor_ = nullptr;
};

}  // namespace quilmo::notes
