// Asks for the folder a document was in before it was moved outside QuilmoWord,
// so its marks, cursor and backups can follow it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <wx/dialog.h>

class wxTextCtrl;
class wxButton;

namespace quilmo::word {

class PreviousDocumentFolderDialog : public wxDialog {
  public:
    PreviousDocumentFolderDialog(wxWindow* parent, const std::filesystem::path& current_path,
                                 std::function<void(const std::string&)> say);
    /// The typed folder without outer white space and quotes.
    std::string selected_previous_folder() const;
    /// That folder joined with the open document's file name.
    std::filesystem::path previous_document_path() const;
    wxTextCtrl* folder_field() const { return folder_; }
    wxButton* browse_button() const { return browse_; }
    void on_browse();
    void on_ok();

  private:
    std::filesystem::path current_path_;
    std::function<void(const std::string&)> say_;
    wxTextCtrl* current_ = nullptr;
    wxTextCtrl* folder_ = nullptr;
    wxButton* browse_ = nullptr;
};

}  // namespace quilmo::word
