// Five small prompts of the main window's commands: one text, a find in the
// visible list, a server search, one user of the focused post, and a report.
// They only collect and tidy the input; the command acts on it.
#pragma once

#include <string>
#include <vector>

#include <wx/dialog.h>

class wxCheckBox;
class wxChoice;
class wxListBox;
class wxRadioButton;
class wxTextCtrl;

namespace quilmo::social {

/// Trimmed, the part after the first colon when there is one, leading "@" removed.
std::string username_from_choice(const std::string& entry);

class SingleFieldDialog : public wxDialog {
  public:
    SingleFieldDialog(wxWindow* parent, const std::string& title, const std::string& label,
                      const std::string& value = "", bool password = false);
    /// Trimmed, leading "@" characters removed, except in a password, which is
    /// returned as typed so that it is never altered.
    std::string get_value() const;
    wxTextCtrl* field() const { return field_; }

  private:
    wxTextCtrl* field_ = nullptr;
    bool password_;
};

class FindDialog : public wxDialog {
  public:
    FindDialog(wxWindow* parent, const std::string& value = "", bool forward = true);
    std::string get_value() const;
    bool search_forward() const;
    std::string context_help_text() const;
    wxTextCtrl* field() const { return field_; }

  private:
    wxTextCtrl* field_ = nullptr;
    wxRadioButton* forward_ = nullptr;
    wxRadioButton* backward_ = nullptr;
};

class SearchDialog : public wxDialog {
  public:
    explicit SearchDialog(wxWindow* parent);
    std::string get_query() const;
    std::string get_search_type_label() const;
    std::string get_search_type() const;
    std::string context_help_text() const;
    wxTextCtrl* field() const { return field_; }
    wxChoice* kind() const { return kind_; }

  private:
    wxTextCtrl* field_ = nullptr;
    wxChoice* kind_ = nullptr;
};

class UserChoiceDialog : public wxDialog {
  public:
    UserChoiceDialog(wxWindow* parent, const std::string& title,
                     const std::vector<std::string>& users);
    std::string get_username() const;
    std::string context_help_text() const;
    wxListBox* list() const { return list_; }
    wxTextCtrl* field() const { return field_; }

  private:
    std::string purpose() const;
    void take_selection();
    std::string title_;
    std::vector<std::string> users_;
    wxListBox* list_ = nullptr;
    wxTextCtrl* field_ = nullptr;
};

class ReportDialog : public wxDialog {
  public:
    ReportDialog(wxWindow* parent, const std::string& title, const std::string& target,
                 bool include_post);
    std::string get_category() const;
    std::string get_comment() const;
    bool should_include_post() const;
    bool should_forward() const;
    wxChoice* reason() const { return reason_; }
    wxCheckBox* include_box() const { return include_; }

  private:
    wxChoice* reason_ = nullptr;
    wxTextCtrl* comment_ = nullptr;
    wxCheckBox* include_ = nullptr;
    wxCheckBox* forward_ = nullptr;
};

}  // namespace quilmo::social
