// The Nicknames Manager, which keeps its own copy of the account's speech names
// and adds, edits and deletes them, and the editor of one pair.
#pragma once

#include <optional>
#include <string>

#include <wx/dialog.h>
#include <nlohmann/json.hpp>

class wxListBox;
class wxTextCtrl;

namespace quilmo::social {

/// A nickname record: {original, substitute}.
using Nickname = nlohmann::ordered_json;

class NicknameEditDialog : public wxDialog {
  public:
    NicknameEditDialog(wxWindow* parent, const std::string& title,
                       const std::optional<Nickname>& nickname = std::nullopt);
    /// A new record with both texts trimmed.
    Nickname get_nickname() const;
    wxTextCtrl* original_field() const { return original_; }
    wxTextCtrl* substitute_field() const { return substitute_; }

  private:
    wxTextCtrl* original_ = nullptr;
    wxTextCtrl* substitute_ = nullptr;
};

class NicknamesManagerDialog : public wxDialog {
  public:
    NicknamesManagerDialog(wxWindow* parent, const nlohmann::ordered_json& nicknames,
                           const std::string& focused_name = "");
    /// Copies of the records, in order.
    nlohmann::ordered_json get_nicknames() const;
    void on_new();
    void on_edit();
    void on_delete();
    wxListBox* nicknames_list() const { return list_; }

  private:
    void fill(int select = -1);
    nlohmann::ordered_json nicknames_ = nlohmann::ordered_json::array();
    std::string focused_name_;
    wxListBox* list_ = nullptr;
};

}  // namespace quilmo::social
