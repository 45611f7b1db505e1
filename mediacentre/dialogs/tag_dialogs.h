// The tag editors: one file's eight tags in a modal dialog the main window fills
// and reads, and the batch editor, which loads a folder's files on a worker
// thread and writes them itself.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "mediacentre/dialogs/batch_tag_loader.h"
#include "mediacentre/engine/audio_tags.h"
#include "shell/background_task.h"
#include "shell/wx_scheduler.h"

class wxButton;
class wxCheckBox;
class wxDataViewListCtrl;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::media {

struct TagFieldSpec {
    const char* key;
    const char* label;
};

/// The tag fields in display order: a key of AudioTags and its label.
extern const std::array<TagFieldSpec, 8> TAG_FIELD_SPECS;

class EditAudioTagsDialog : public wxDialog {
  public:
    /// Save writes through `save` (empty on success, else why not) before it closes:
    /// a failed save is shown and the dialog stays open with what was typed.
    EditAudioTagsDialog(wxWindow* parent, const std::string& path, const AudioTags& tags,
                        std::function<std::string(const AudioTags&)> save = {});
    /// All eight keys, each field's text trimmed.
    AudioTags get_tags() const;
    wxTextCtrl* field(const std::string& key) const;

    wxButton* save_button = nullptr;

  private:
    std::array<wxTextCtrl*, TAG_FIELD_SPECS.size()> fields_{};
};

class BatchTagEditorDialog : public wxDialog {
  public:
    /// Speaks through `speaker`, or the parent's when none is given.
    BatchTagEditorDialog(wxWindow* parent, shell::Speaker* speaker = nullptr);
    ~BatchTagEditorDialog() override;

    /// Shows the text in the dialog's status line.
    void SetStatusText(const std::string& message);
    std::vector<int> selected_indices() const;
    AudioTags current_tags() const;
    /// Fills the fields without change events and takes them as the saved state.
    void set_fields(const AudioTags& tags);
    bool has_unsaved_changes() const;
    /// Whether the current file may be left: asks to save unsaved edits.
    bool confirm_leave_current();
    void load_folder(const std::string& folder);
    void load_paths(const std::vector<std::string>& paths);
    bool save_current_file();
    void apply_field_to_selected(const std::string& key);

    void on_load_folder();
    void on_load_files();
    void on_reload();
    void on_save();
    void on_save_next();
    void on_close();
    void on_file_selected(int row);

    const std::vector<BatchTagEntry>& entries() const { return entries_; }
    std::optional<int> current_index() const { return current_; }
    bool loading() const { return loading_; }
    std::string status_text() const;
    wxTextCtrl* field(const std::string& key) const;

    wxTextCtrl* folder_text = nullptr;
    wxCheckBox* subfolders_check = nullptr;
    wxDataViewListCtrl* file_list = nullptr;
    wxButton* save_button = nullptr;
    wxButton* save_next_button = nullptr;
    wxButton* reload_button = nullptr;
    wxButton* close_button = nullptr;

  private:
    void say(const std::string& message);
    void show_and_say(const std::string& message);
    void start_load(std::function<std::vector<BatchTagEntry>(const std::atomic<bool>* stop,
                                                             const BatchLoadProgress& progress)>
                        work);
    void finish_load_folder(std::vector<BatchTagEntry> entries);
    void insert_or_update_row(int index);
    void set_column_widths();
    void on_field_changed();
    void on_selection_changed();
    void select_only(int row);
    void focus_file_list();
    void remember_selection();

    shell::Speaker* speaker_;
    // Loads on a worker; cancelled on Close, so late results are dropped and the
    // worker stops reading.
    shell::BackgroundTask loader_{shell::ui_scheduler()};
    std::array<wxTextCtrl*, TAG_FIELD_SPECS.size()> fields_{};
    wxStaticText* status_line_ = nullptr;

    std::vector<BatchTagEntry> entries_;
    std::optional<int> current_;
    std::optional<AudioTags> saved_;
    bool loading_ = false;
    bool selecting_ = false;  // programmatic selection changes are not user choices
    std::vector<int> last_selection_;
};

}  // namespace quilmo::media
