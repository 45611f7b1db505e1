// The Audio Converter: converts chosen files, or every convertible file of a
// folder tree, to one conversion profile on a worker thread, then can hand one
// converted file to the transcription program.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "mediacentre/engine/user_data.h"
#include "shell/background_task.h"
#include "shell/wx_scheduler.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::media {

struct ConversionOutcome;

class AudioConversionDialog : public wxDialog {
  public:
    /// `data` is the main window's settings map itself; `speaker` may be null.
    AudioConversionDialog(wxWindow* parent, shell::Speaker* speaker, UserData& data,
                          const std::vector<std::string>& initial_files = {},
                          const std::string& initial_folder = "");
    ~AudioConversionDialog() override;

    void SetStatusText(const std::string& text);
    std::string status_text() const;

    /// Lists the convertible files among `paths`, forgetting the last run's results.
    void set_files(const std::vector<std::filesystem::path>& paths,
                   const std::optional<std::filesystem::path>& source_folder, bool mirror);
    /// Loads the folder named in the folder field; false when there is none.
    bool load_folder(bool speak);

    void on_load_files();
    void on_browse_folder();
    void on_browse_output();
    void on_format_change();
    void on_convert();
    void on_transcribe();
    void on_close();

    bool converting() const { return converting_; }
    const std::vector<std::filesystem::path>& files() const { return files_; }
    const std::optional<std::filesystem::path>& source_folder() const { return source_folder_; }
    bool mirror() const { return mirror_; }
    const std::vector<std::filesystem::path>& converted_files() const { return converted_; }

    wxButton* load_files_button = nullptr;
    wxTextCtrl* folder_text = nullptr;
    wxButton* browse_folder_button = nullptr;
    wxCheckBox* subfolders_check = nullptr;
    wxListBox* file_list = nullptr;
    wxTextCtrl* output_text = nullptr;
    wxButton* browse_output_button = nullptr;
    wxChoice* format_choice = nullptr;
    wxButton* convert_button = nullptr;
    wxButton* transcribe_button = nullptr;
    wxButton* close_button = nullptr;

  private:
    void say(const std::string& message);
    void save_settings();
    std::string chosen_profile() const;
    void enable_controls(bool enable);
    void finish(const ConversionOutcome& outcome);
    void bring_to_front(int retries, unsigned long long input);

    shell::Speaker* speaker_;
    UserData& data_;
    std::vector<std::filesystem::path> files_;
    std::optional<std::filesystem::path> source_folder_;
    bool mirror_ = false;
    bool converting_ = false;
    std::vector<std::filesystem::path> converted_;
    wxStaticText* status_line_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    shell::BackgroundTask conversion_{shell::ui_scheduler(),
                                      shell::BackgroundTask::OnCancel::Abandon};
};

}  // namespace quilmo::media
