// The player's audio note dialogs: creating a note (name and text), the list of
// a file's notes with delete and export, and the read-only review of one note.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>

class wxButton;
class wxListBox;
class wxTextCtrl;

namespace quilmo::media {

class AudioNoteDialog : public wxDialog {
  public:
    AudioNoteDialog(wxWindow* parent, const std::string& title = "Create Audio Note",
                    const std::string& name = "", const std::string& text = "");

    /// The two texts, trimmed.
    std::string note_name() const;
    std::string note_body() const;

    wxTextCtrl* name_field() const { return name_; }
    wxTextCtrl* body_field() const { return body_; }

  private:
    wxTextCtrl* name_ = nullptr;
    wxTextCtrl* body_ = nullptr;
};

class AudioNoteListDialog : public wxDialog {
  public:
    AudioNoteListDialog(wxWindow* parent, const std::vector<std::string>& labels);
    ~AudioNoteListDialog() override;

    int selected_index = -1;
    bool delete_requested = false;
    bool export_requested = false;

    wxListBox* notes_list() const { return list_; }
    wxButton* delete_button() const { return delete_; }
    wxButton* export_button() const { return export_; }

    /// OK, Enter or a double-click: closes with OK when an entry is selected.
    void choose_selected(bool delete_it);
    void request_export();
    /// A key in the list; false when it is left to the list.
    bool on_list_key(int key_code);

  private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    wxListBox* list_ = nullptr;
    wxButton* delete_ = nullptr;
    wxButton* export_ = nullptr;
};

class AudioNoteReadDialog : public wxDialog {
  public:
    AudioNoteReadDialog(wxWindow* parent, const std::string& title, const std::string& text);

    wxTextCtrl* note_field() const { return note_; }

  private:
    wxTextCtrl* note_ = nullptr;
};

}  // namespace quilmo::media
