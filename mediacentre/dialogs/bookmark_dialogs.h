// The player's list dialogs over the current item: its named bookmarks, and its
// chapters with the rename, delete and make-permanent requests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

class wxButton;
class wxListBox;

namespace quilmo::media {

class BookmarkDialog : public wxDialog {
  public:
    BookmarkDialog(wxWindow* parent, const std::string& title,
                   const std::vector<std::string>& entries);

    std::optional<int> selected_index;
    bool delete_requested = false;

    wxListBox* list() const { return list_; }
    wxButton* delete_button() const { return delete_; }

    /// OK (also Enter and a double-click): closes with the selected entry.
    void on_ok();
    /// Delete (also the Delete key): closes asking to delete the selected entry.
    void on_delete();
    /// A key in the list; false for keys left to the list.
    bool on_list_key(int key_code);

  private:
    wxListBox* list_ = nullptr;
    wxButton* delete_ = nullptr;
};

class ChapterListDialog : public wxDialog {
  public:
    /// `say` speaks the refusal of a change to a chapter that cannot be changed.
    ChapterListDialog(wxWindow* parent, const std::vector<std::string>& entries, int select = -1,
                      const std::string& title = "Chapters", const std::vector<bool>& editable = {},
                      bool allow_make_permanent = false,
                      std::function<void(const std::string&)> say = {});

    std::optional<int> selected_index;
    bool rename_requested = false;
    bool delete_requested = false;
    bool make_permanent_requested = false;

    wxListBox* list() const { return list_; }
    wxButton* rename_button() const { return rename_; }
    wxButton* delete_button() const { return delete_; }
    /// Null when Make Permanent is not offered.
    wxButton* make_permanent_button() const { return make_permanent_; }

    void on_ok();
    void on_rename();
    void on_delete();
    void on_make_permanent();
    bool on_list_key(int key_code);

  private:
    /// The selected entry when it may be changed; else says why and gives none.
    std::optional<int> editable_selection();
    /// With a changeable selection: sets `requested` and closes with OK.
    void close_with_change(bool& requested);

    std::vector<bool> editable_;
    std::function<void(const std::string&)> say_;
    wxListBox* list_ = nullptr;
    wxButton* rename_ = nullptr;
    wxButton* delete_ = nullptr;
    wxButton* make_permanent_ = nullptr;
};

}  // namespace quilmo::media
