// The recipient and text of a direct message; the caller sends "@<username>
// <message>" with direct visibility after OK. It checks nothing it need not.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <nlohmann/json.hpp>

#include "shell/scheduler.h"
#include "social/posting/compose_rules.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::social {

class DirectMessageDialog : public wxDialog {
  public:
    using Autocomplete = AccountSearch;

    DirectMessageDialog(wxWindow* parent, const std::string& username, long long character_limit,
                        bool ctrl_enter_to_send = false, Autocomplete autocomplete_callback = {},
                        bool separate_recipient_field = false, bool word_wrap = true,
                        shell::Scheduler* scheduler = nullptr);
    ~DirectMessageDialog() override;

    std::string get_username() const;
    std::string get_message() const;

    void update_character_count();
    void on_autocomplete();
    void on_spell_check();
    void on_where_am_i();
    void on_edit_in_quilmoword();
    void apply_quilmoword_text_return(const std::string& text);
    std::string context_help_text() const;

    wxTextCtrl* username_control() const { return username_; }
    wxTextCtrl* message_control() const { return message_; }
    wxStaticText* count_label() const { return count_; }
    /// The server's limit, when it comes after the dialog opened.
    void set_character_limit(long long limit) {
        character_limit_ = limit;
        update_character_count();
    }

  private:
    void offer_accounts(const std::string& query, AccountSearchOutcome found);
    std::string destination() const;
    std::string destination_sentence() const;
    std::string recipient_word() const;
    void schedule_count();
    void refocus_message();
    void on_message_key(wxKeyEvent& event);
    void on_dialog_key(wxKeyEvent& event);

    long long character_limit_;
    bool ctrl_enter_to_send_;
    Autocomplete autocomplete_;
    // Account searches answer through this, so that one ending after the dialog is let go.
    std::shared_ptr<DirectMessageDialog*> self_ = std::make_shared<DirectMessageDialog*>(this);
    int account_search_ = 0;
    bool separate_recipient_field_;
    shell::Scheduler* scheduler_;
    std::unique_ptr<shell::OneShotTimer> count_timer_;
    std::string last_count_text_;
    wxTextCtrl* username_ = nullptr;
    wxTextCtrl* message_ = nullptr;
    wxButton* complete_ = nullptr;
    wxStaticText* count_ = nullptr;
    wxButton* spell_ = nullptr;
    wxButton* ok_ = nullptr;
    wxButton* cancel_ = nullptr;
};

}  // namespace quilmo::social
