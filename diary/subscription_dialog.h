// Where the phone calendar is published, what goes into it, and the public link
// a phone subscribes to. Every way out saves; publishing is on while a path is set.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>
#include <nlohmann/json_fwd.hpp>

class wxButton;
class wxCheckBox;
class wxTextCtrl;

namespace quilmo::diary {

class MainFrame;

class PhoneCalendarSubscriptionDialog : public wxDialog {
  public:
    explicit PhoneCalendarSubscriptionDialog(MainFrame* main);
    std::vector<std::pair<std::string, nlohmann::ordered_json>> selected_settings() const;
    void save_and_close();
    void publish_now();
    void check_link();
    void copy_link();

    wxTextCtrl* path_ctrl = nullptr;
    wxButton* browse_button = nullptr;
    wxCheckBox* notes_ctrl = nullptr;
    wxCheckBox* links_ctrl = nullptr;
    wxCheckBox* attachments_ctrl = nullptr;
    wxTextCtrl* url_ctrl = nullptr;
    wxButton* check_button = nullptr;
    wxButton* copy_button = nullptr;
    wxButton* publish_button = nullptr;
    wxButton* close_button = nullptr;

  private:
    void save(bool publish_if_needed, bool announce);
    void on_browse();
    MainFrame* main_;
    bool closing_ = false;
};

}  // namespace quilmo::diary
