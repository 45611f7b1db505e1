// The converter window: one Markdown file in, an HTML page or a Word document out.
#pragma once

#include <wx/frame.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "word/format_shifter/conversion.h"

class wxButton;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::format_shifter {

/// The paths and format that a conversion may go ahead with.
struct CheckedPaths {
    std::filesystem::path input;
    std::filesystem::path output;
    std::string format;
};

class MainFrame : public wxFrame {
  public:
    /// `program_folder` holds the converter's own files: its settings.json, and the
    /// folder Open Folder falls back to. `converter` parses and writes.
    explicit MainFrame(const std::filesystem::path& program_folder,
                       const MarkdownConverter& converter = engine_converter());
    ~MainFrame() override;

    /// Puts the message in the status text and speaks it without interrupting.
    void speak(const std::string& message);
    std::string selected_format() const;
    std::filesystem::path default_output_path(const std::filesystem::path& input_file) const;
    std::optional<CheckedPaths> validate_paths();

  protected:
    friend class MainFrameTest;

    void build_controls();
    void bind_events();
    std::string cleaned(const wxTextCtrl* field) const;

    /// The window's key hook, seen before the controls get the key.
    virtual void on_key(wxKeyEvent& event);
    void on_format_changed(wxCommandEvent& event);
    void on_browse_input(wxCommandEvent& event);
    void on_browse_output(wxCommandEvent& event);
    void on_convert();
    void on_open_folder(wxCommandEvent& event);
    void on_close(wxCloseEvent& event);

    const MarkdownConverter& converter_;
    std::filesystem::path program_folder_;
    std::filesystem::path settings_path_;
    std::string settings_notice_;  // said once the window is up: the file set aside
    nlohmann::ordered_json settings_;
    std::filesystem::path last_output_path_;
    std::unique_ptr<shell::Speaker> speaker_;

    wxTextCtrl* input_field_ = nullptr;
    wxButton* browse_input_button_ = nullptr;
    wxRadioButton* html_radio_ = nullptr;
    wxRadioButton* docx_radio_ = nullptr;
    wxTextCtrl* output_field_ = nullptr;
    wxButton* browse_output_button_ = nullptr;
    wxStaticText* status_text_ = nullptr;
    wxButton* convert_button_ = nullptr;
    wxButton* open_folder_button_ = nullptr;
    wxButton* close_button_ = nullptr;
};

}  // namespace quilmo::format_shifter
