// The two small dialogs of adding an account: the network with the Mastodon
// server or the Bluesky handle and app password, and the authorisation code a
// Mastodon server shows in the browser. They only collect; the sign-in is the
// caller's.
#pragma once

#include <string>

#include <wx/dialog.h>

class wxChoice;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::social {

/// The server the Mastodon instance field offers at first.
inline constexpr const char* DEFAULT_MASTODON_INSTANCE = "https://mastodon.social";

class AddAccountDialog : public wxDialog {
  public:
    explicit AddAccountDialog(wxWindow* parent);
    /// "bluesky" when the account type shows Bluesky, else "mastodon".
    std::string get_account_type() const;
    /// The instance field as typed (untrimmed).
    std::string get_instance() const;
    std::string get_bluesky_handle() const;
    std::string get_bluesky_password() const;

    /// Shows the fields of the chosen account type and fits the dialog to them.
    void apply_account_type();

    wxChoice* account_type() const { return type_; }
    wxTextCtrl* instance_field() const { return instance_; }
    wxTextCtrl* handle_field() const { return handle_; }
    wxTextCtrl* password_field() const { return password_; }

  private:
    wxWindow* panel_ = nullptr;
    wxChoice* type_ = nullptr;
    wxStaticText* instance_label_ = nullptr;
    wxTextCtrl* instance_ = nullptr;
    wxStaticText* handle_label_ = nullptr;
    wxTextCtrl* handle_ = nullptr;
    wxStaticText* password_label_ = nullptr;
    wxTextCtrl* password_ = nullptr;
};

class CodeDialog : public wxDialog {
  public:
    /// `auth_url`: the authorisation page, already opened once by the caller.
    CodeDialog(wxWindow* parent, const std::string& auth_url);
    /// The code as pasted, trimmed.
    std::string get_code() const;
    /// Opens the authorisation page in the default browser again; a failure is silent.
    void open_authorization_page();

    wxTextCtrl* code_field() const { return code_; }

  private:
    std::string auth_url_;
    wxTextCtrl* code_ = nullptr;
};

}  // namespace quilmo::social
