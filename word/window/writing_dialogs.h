// Document Writing Tools: the markup language, then one of its components to insert.
#pragma once

#include <string>

#include <wx/dialog.h>

#include "shell/where_am_i.h"

class wxChoice;
class wxListBox;

namespace quilmo::word {

class WebWritingToolsDialog : public wxDialog {
  public:
    /// `format` "markdown" in any case shows Markdown, anything else HTML; the list
    /// selects `component` where it holds it, else its first row.
    WebWritingToolsDialog(wxWindow* parent, const std::string& format = "HTML",
                          const std::string& component = "", shell::Announce announce = nullptr);
    /// "HTML" or "Markdown" and the chosen component, once the dialog ended with OK.
    const std::string& selected_format() const { return selected_format_; }
    const std::string& selected_component() const { return selected_component_; }
    /// Insert, Enter or a double click: stays open without a row.
    void on_ok();
    std::string where_am_i() const;

    wxChoice* format_choice() const { return format_; }
    wxListBox* component_list() const { return components_; }

  private:
    void refresh_components();
    std::string initial_component_;
    std::string selected_format_, selected_component_;
    shell::Announce announce_;
    wxChoice* format_ = nullptr;
    wxListBox* components_ = nullptr;
};

}  // namespace quilmo::word
