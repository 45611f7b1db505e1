// The sound pack manager (add, edit, delete) and the editor that builds a pack
// from one WAV file per sound event.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <wx/dialog.h>

class wxButton;
class wxListBox;
class wxTextCtrl;

namespace quilmo::social {

class SoundManager;

class SoundpackEditorDialog : public wxDialog {
  public:
    /// An empty pack name makes a new pack.
    SoundpackEditorDialog(wxWindow* parent, SoundManager& sounds, const std::string& pack = "");

    wxTextCtrl* name_field() const { return name_; }
    wxListBox* events_list() const { return events_; }
    wxTextCtrl* file_name_field() const { return file_name_; }
    wxTextCtrl* path_field() const { return path_; }
    const std::string& current_event_name() const { return current_event_; }
    /// The path text kept for an event.
    std::string event_path(const std::string& event) const;
    /// An event's file: its path text trimmed of blanks and quotes, variables expanded.
    std::string path_for_event(const std::string& event) const;
    void on_save();
    void on_preview();
    void on_browse();
    void where_am_i();

  private:
    void store_path_field();
    void choose_event(int index);
    std::string where_am_i_text();

    SoundManager& sounds_;
    std::vector<std::string> event_names_;
    std::vector<std::string> event_labels_;
    std::map<std::string, std::string> event_paths_;
    std::string current_event_;
    wxTextCtrl* name_ = nullptr;
    wxListBox* events_ = nullptr;
    wxTextCtrl* file_name_ = nullptr;
    wxTextCtrl* path_ = nullptr;
};

class SoundpacksManagerDialog : public wxDialog {
  public:
    SoundpacksManagerDialog(wxWindow* parent, SoundManager& sounds);

    wxListBox* packs_list() const { return packs_; }
    wxButton* add_button() const { return add_; }
    void reload(const std::string& select = "");
    void on_add();
    void on_edit();
    void on_delete();
    void where_am_i();

  private:
    std::string selected_pack() const;
    SoundManager& sounds_;
    wxListBox* packs_ = nullptr;
    wxButton* add_ = nullptr;
};

}  // namespace quilmo::social
