// QuilmoWord's own Open and Save dialog: a Path field, in save mode the file
// type, and one flat list of folders (and documents when opening) that answers
// typed letters, goes up a folder with Backspace and above a root lists the drives.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "shell/scheduler.h"
#include "word/window/simple_file_model.h"

class wxChoice;
class wxListBox;
class wxTextCtrl;

namespace quilmo::word {

struct SimpleFileDialogOptions {
    std::string title;
    /// With its access key: "&Open" or "&Save".
    std::string action_label;
    std::filesystem::path start_folder;
    std::string default_filename;
    bool save_mode = false;
    std::string default_format = "txt";
    /// The typed search's timer; nullptr: the toolkit's.
    shell::Scheduler* scheduler = nullptr;
    /// The drives; empty: the machine's mounts.
    std::function<std::vector<std::filesystem::path>()> drives;
    std::function<void(const std::string&)> say;
};

class SimpleFileDialog : public wxDialog {
  public:
    SimpleFileDialog(wxWindow* parent, SimpleFileDialogOptions options);
    ~SimpleFileDialog() override;

    /// The cleaned Path; in save mode with the chosen format's suffix.
    std::filesystem::path result_path() const;
    /// The chosen format's key in save mode; "" when opening.
    std::string selected_format_key() const;
    std::filesystem::path selected_path() const;

    wxTextCtrl* path_field() const { return path_; }
    wxChoice* format_choice() const { return format_; }
    wxListBox* list() const { return list_; }
    const std::vector<FileRow>& rows() const { return rows_; }
    bool showing_drives() const { return showing_drives_; }
    const std::filesystem::path& current_folder() const { return current_folder_; }

    // What the keys and buttons do.
    void activate_selected_row();
    void go_to_parent();
    bool change_folder(const std::filesystem::path& folder, const std::string& select_name = "");
    void type_in_list(const std::string& character);
    void on_path_enter();
    void on_format_changed();
    void on_action();
    std::string where_am_i_text() const;

  private:
    void fill(const std::string& select_name = "");
    void show_drives(const std::string& select_name = "");
    std::vector<std::filesystem::path> drives() const;
    std::string help_for_path() const;

    SimpleFileDialogOptions options_;
    wxTextCtrl* path_ = nullptr;
    wxChoice* format_ = nullptr;
    wxListBox* list_ = nullptr;
    std::vector<FileRow> rows_;
    std::filesystem::path current_folder_;
    bool showing_drives_ = false;
    std::string selected_format_;
    std::string default_suffix_;
    TypedSearch search_;
    std::unique_ptr<shell::OneShotTimer> search_timer_;
};

}  // namespace quilmo::word
