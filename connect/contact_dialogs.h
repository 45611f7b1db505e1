// The contact dialogs: the form that enters or edits a contact (with a row per
// custom field, which it can add and manage for its own use), the read-only view
// and the custom field manager.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "connect/contact.h"

class wxButton;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::connect {

class ContactDialog : public wxDialog {
  public:
    /// No contact: a new one.
    ContactDialog(wxWindow* parent, std::vector<std::string> custom_field_names,
                  const Contact* contact = nullptr);

    Contact get_contact() const;
    std::vector<std::string> get_custom_field_names() const { return custom_field_names_; }

    void on_add_custom_field();
    void on_manage_custom_fields();
    std::string describe_where_am_i() const;
    std::string get_context_help_text() const;

    wxTextCtrl* field(const std::string& key) const;
    wxTextCtrl* custom_field(const std::string& name) const;
    wxButton* save_button() const { return save_; }

  private:
    struct CustomRow {
        wxStaticText* label;
        wxTextCtrl* text;
    };
    /// The custom rows for the dialog's names, filled from `values` (by name).
    void build_custom_rows(const std::map<std::string, std::string>& values);
    std::map<std::string, std::string> typed_custom_values() const;
    void relayout();
    std::string field_name_of(wxWindow* focus) const;

    std::string title_;
    std::vector<std::string> custom_field_names_;
    std::map<std::string, wxTextCtrl*> fields_;
    std::map<std::string, CustomRow> custom_rows_;
    wxWindow* custom_panel_ = nullptr;
    wxTextCtrl* notes_ = nullptr;
    wxButton* save_ = nullptr;
    wxButton* cancel_ = nullptr;
};

class ContactViewDialog : public wxDialog {
  public:
    ContactViewDialog(wxWindow* parent, const Contact& contact,
                      const std::vector<std::string>& custom_field_names);

    std::string describe_where_am_i() const;
    std::string get_context_help_text() const;
    wxTextCtrl* details() const { return details_; }

  private:
    std::string title_;
    std::string display_name_;
    wxTextCtrl* details_ = nullptr;
    wxButton* close_ = nullptr;
};

/// The view's text: one "<label>: <value>" line per item, "Not stored" for blanks.
std::string format_contact(const Contact& contact,
                           const std::vector<std::string>& custom_field_names);

class CustomFieldManagerDialog : public wxDialog {
  public:
    CustomFieldManagerDialog(wxWindow* parent, std::vector<std::string> custom_field_names);

    std::vector<std::string> get_custom_field_names() const { return names_; }
    void on_add();
    void on_delete();
    std::string describe_where_am_i() const;
    std::string get_context_help_text() const;
    wxListBox* list() const { return list_; }

  private:
    void refresh();
    std::vector<std::string> names_;
    wxListBox* list_ = nullptr;
    wxButton* add_ = nullptr;
    wxButton* delete_ = nullptr;
    wxButton* close_ = nullptr;
};

}  // namespace quilmo::connect
