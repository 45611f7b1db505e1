// The Lists Manager, which ends with the action chosen for the caller to carry
// out; the editor of a list's name, reply policy and Home flag; the choice of a
// list to receive a user; and the members of one list.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <wx/dialog.h>
#include <nlohmann/json.hpp>

#include "shell/repeated_dialog.h"

class wxCheckBox;
class wxChoice;
class wxListBox;
class wxTextCtrl;

namespace quilmo::social {

class ListsManagerDialog : public shell::RepeatedDialog {
  public:
    ListsManagerDialog(wxWindow* parent, const nlohmann::ordered_json& lists);
    std::vector<std::string> list_labels() const;
    std::optional<nlohmann::ordered_json> selected_list() const;
    void update_lists(const nlohmann::ordered_json& lists);
    std::string context_help_text() const;
    wxListBox* lists_list() const { return list_; }

  private:
    std::vector<nlohmann::ordered_json> lists_;
    wxListBox* list_ = nullptr;
};

class ListEditDialog : public wxDialog {
  public:
    ListEditDialog(wxWindow* parent, const std::string& title,
                   const std::optional<nlohmann::ordered_json>& list = std::nullopt);
    /// The name trimmed (as stored when the field was left as shown), the chosen
    /// policy's value and the Home flag.
    std::tuple<std::string, std::string, bool> get_values() const;
    std::string context_help_text() const;
    wxTextCtrl* name_field() const { return name_; }
    wxChoice* policy_choice() const { return policy_; }
    wxCheckBox* exclusive_box() const { return exclusive_; }

  private:
    std::string stored_name_;
    std::string shown_name_;
    wxTextCtrl* name_ = nullptr;
    wxChoice* policy_ = nullptr;
    wxCheckBox* exclusive_ = nullptr;
};

class ListChoiceDialog : public wxDialog {
  public:
    ListChoiceDialog(wxWindow* parent, const std::string& title,
                     const nlohmann::ordered_json& lists);
    std::optional<nlohmann::ordered_json> selected_list() const;
    std::string context_help_text() const;
    wxListBox* lists_list() const { return list_; }

  private:
    std::vector<nlohmann::ordered_json> lists_;
    wxListBox* list_ = nullptr;
};

class ListMembersDialog : public wxDialog {
  public:
    ListMembersDialog(wxWindow* parent, const std::string& list_title,
                      const nlohmann::ordered_json& members);
    std::optional<nlohmann::ordered_json> selected_account() const;
    std::string context_help_text() const;
    wxListBox* members_list() const { return list_; }

  private:
    std::vector<nlohmann::ordered_json> members_;
    wxListBox* list_ = nullptr;
};

}  // namespace quilmo::social
