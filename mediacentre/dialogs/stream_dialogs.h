// Dialogs that take a stream address or a media location: submit or add a stream,
// open a stream address for temporary playback, open a stream or a media file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <wx/dialog.h>

class wxChoice;
class wxTextCtrl;
class wxCommandEvent;

namespace quilmo::media {

/// Station categories a shared stream may be suggested for.
extern const std::vector<std::string> CATEGORIES;
extern const char* const AUDIO_WILDCARD;
extern const char* const OPENABLE_MEDIA_WILDCARD;

class StreamDialog : public wxDialog {
  public:
    StreamDialog(wxWindow* parent, const std::string& title, const std::string& name = "",
                 const std::string& url = "", bool offer_category = true);
    /// (name, address, category); category "None" when not offered or not chosen.
    std::tuple<std::string, std::string, std::string> get_values() const;
    void on_ok(wxCommandEvent& event);

    wxTextCtrl* url_text = nullptr;
    wxTextCtrl* name_text = nullptr;
    wxChoice* category_choice = nullptr;
};

class OpenStreamUrlDialog : public wxDialog {
  public:
    explicit OpenStreamUrlDialog(wxWindow* parent);
    /// (name, address without surrounding double quotes).
    std::pair<std::string, std::string> get_values() const;
    void on_ok(wxCommandEvent& event);

    wxTextCtrl* url_text = nullptr;
    wxTextCtrl* name_text = nullptr;
};

/// Where the file picker opens: a folder and a proposed file name (may be empty).
struct FileDialogStart {
    std::string folder;
    std::string file_name;
};

/// The picker's start for the cleaned Audio file text.
FileDialogStart file_dialog_start(const std::string& cleaned_text, const std::string& last_folder);

class OpenMediaDialog : public wxDialog {
  public:
    OpenMediaDialog(wxWindow* parent, const std::string& last_folder = "");
    std::string get_stream_url() const;
    std::string get_audio_file() const;
    std::string get_audio_folder() const;
    void on_ok(wxCommandEvent& event);
    void on_audio_file_enter(wxCommandEvent& event);
    void open_file_picker();

    wxTextCtrl* url_text = nullptr;
    wxTextCtrl* file_text = nullptr;
    std::string selected_audio_file;
    std::string last_folder;
};

}  // namespace quilmo::media
