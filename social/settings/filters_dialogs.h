// The Filters Manager with its two tabs: the local filters, edited in the
// manager's own copy, and the account's server keyword filters, whose actions
// end the manager for the caller to carry out; and the editors of a local filter
// and of a new server filter.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <nlohmann/json.hpp>

#include "shell/repeated_dialog.h"

class wxCheckBox;
class wxChoice;
class wxListBox;
class wxNotebook;
class wxTextCtrl;

namespace quilmo::social {

/// A local filter: {id, name, enabled, contains_text, categories, action}.
using LocalFilter = nlohmann::ordered_json;

class LocalFilterEditDialog : public wxDialog {
  public:
    LocalFilterEditDialog(wxWindow* parent, const std::string& title,
                          const std::optional<LocalFilter>& filter = std::nullopt);
    /// A new record from the controls, with a fresh id on every call.
    LocalFilter get_filter() const;
    std::string context_help_text() const;
    wxTextCtrl* name_field() const { return name_; }
    wxCheckBox* enabled_box() const { return enabled_; }
    wxTextCtrl* text_field() const { return text_; }
    /// In the order of the category table.
    const std::vector<wxCheckBox*>& category_boxes() const { return categories_; }

  private:
    wxTextCtrl* name_ = nullptr;
    wxCheckBox* enabled_ = nullptr;
    wxTextCtrl* text_ = nullptr;
    std::vector<wxCheckBox*> categories_;
};

/// The six values of a new server filter, in create_filter's order.
struct ServerFilterValues {
    std::string name;
    std::vector<std::string> contexts;
    std::string action;
    std::string keyword;
    bool whole_word = false;
    std::optional<long long> expires_in;
};

class ServerFilterEditDialog : public wxDialog {
  public:
    explicit ServerFilterEditDialog(wxWindow* parent);
    ServerFilterValues get_values() const;
    std::string context_help_text() const;
    wxTextCtrl* name_field() const { return name_; }
    wxTextCtrl* text_field() const { return text_; }
    wxCheckBox* whole_word_box() const { return whole_word_; }
    /// In the order of the context table.
    const std::vector<wxCheckBox*>& context_boxes() const { return contexts_; }
    wxChoice* action_choice() const { return action_; }
    wxChoice* duration_choice() const { return duration_; }

  private:
    wxTextCtrl* name_ = nullptr;
    wxTextCtrl* text_ = nullptr;
    wxCheckBox* whole_word_ = nullptr;
    std::vector<wxCheckBox*> contexts_;
    wxChoice* action_ = nullptr;
    wxChoice* duration_ = nullptr;
};

/// Kept on the screen between its server actions (RepeatedDialog).
class FiltersManagerDialog : public shell::RepeatedDialog {
  public:
    FiltersManagerDialog(wxWindow* parent, const nlohmann::ordered_json& local_filters,
                         const nlohmann::ordered_json& server_filters);
    nlohmann::ordered_json get_local_filters() const;
    std::optional<int> selected_local_index() const;
    std::optional<nlohmann::ordered_json> selected_server_filter() const;
    void set_server_filters(const nlohmann::ordered_json& filters);
    /// The server row's text: "<title>, <action>, <keywords>".
    static std::string server_filter_row(const nlohmann::ordered_json& filter);
    void on_new();
    void on_edit();
    void on_delete();
    std::string context_help_text() const;

    wxNotebook* notebook() const { return notebook_; }
    wxListBox* local_list() const { return local_; }
    wxListBox* server_list() const { return server_; }

  private:
    void fill_local(int select = -1);
    nlohmann::ordered_json local_filters_ = nlohmann::ordered_json::array();
    nlohmann::ordered_json server_filters_ = nlohmann::ordered_json::array();
    wxNotebook* notebook_ = nullptr;
    wxListBox* local_ = nullptr;
    wxListBox* server_ = nullptr;
};

}  // namespace quilmo::social
