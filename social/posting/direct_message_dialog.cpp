/*
 * Runs the direct message dialog: a recipient field and a message field, with a character count
 * shown in a note and in the window title. User edits to either field go through schedule_count to
 * update_character_count, while code that replaces the message silently calls the update itself.
 * With the focus in the message, keys reach on_message_key first, and what it skips goes on to
 * on_dialog_key. Account searches answer through a callback, which drops the answer when the
 * dialog is gone or a newer search has begun. get_username and get_message read the fields afresh
 * on each call.
 */
#include "social/posting/direct_message_dialog.h"

#include <chrono>
#include <cmath>

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <quilmo/platform/accessibility.h>

#include "base/json.h"
#include "base/text.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/wx_scheduler.h"
#include "social/core/constants.h"
#include "social/core/diagnostic_log.h"
#include "social/core/help_texts.h"
#include "social/core/post_text.h"
#include "social/core/services.h"
#include "social/core/spelling.h"
#include "social/posting/ai_text_runs.h"
#include "social/posting/compose_dialog.h"
#include "social/posting/compose_rules.h"
#include "social/ui/activation.h"
#include "social/ui/dialog_help.h"
#include "social/ui/speaker.h"
#include "social/ui/spell_check_dialog.h"
#include "social/variant.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;
using shell::wx;

namespace {

constexpr int DM_COUNT_DELAY_MS = 120;

std::string text_of(const wxTextCtrl* control) { return control->GetValue().utf8_string(); }

// Records the command's name and none of the message text, and does so only while diagnostics are
// enabled.
void dm_log(const char* command) {
    if (compose_diagnostics_enabled())
        compose_diagnostic_log("direct_message_command", {{"command", command}});
}

std::string joined_lines(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& part : parts) {
        // Skipping empty parts before the separator is added keeps blank lines out of the help
        // text.
        if (part.empty()) continue;
        if (!out.empty()) out += "\n";
        out += part;
    }
    return out;
}

}  // namespace

// A null scheduler means the shared UI scheduler. Only the pointer is kept, so a scheduler passed
// in must outlive the dialog.
DirectMessageDialog::DirectMessageDialog(wxWindow* parent, const std::string& username,
                                         long long character_limit, bool ctrl_enter_to_send,
                                         Autocomplete autocomplete_callback,
                                         bool separate_recipient_field, bool word_wrap,
                                         shell::Scheduler* scheduler)
    : wxDialog(parent, wxID_ANY, "Direct Message", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      character_limit_(character_limit),
      ctrl_enter_to_send_(ctrl_enter_to_send),
      autocomplete_(std::move(autocomplete_callback)),
      separate_recipient_field_(separate_recipient_field),
      scheduler_(scheduler ? scheduler : &shell::ui_scheduler()) {
    speaker().drop_pending_braille();
    const std::string initial = username_from_entry(username);
    shell::Form form(this);
    username_ = form.text("Username", initial);
    username_->SetToolTip("Username");
    message_ = form.multiline("Message", "", 120,
                              word_wrap ? wxTE_WORDWRAP : (wxTE_DONTWRAP | wxHSCROLL), 1);
    message_->SetToolTip("Message");
    complete_ = form.button("&Auto-complete", wxID_ANY, "Auto-complete");
    complete_->SetToolTip("Auto-complete");
    count_ = form.note("");
    count_->SetName("Character count");
    platform::set_accessible_name(count_, "Character count");
    // The order of this list fixes the indexes used below. A button inserted before Cancel shifts
    // them, and the pointers would then name the wrong buttons.
    const auto buttons = form.buttons({{wxID_ANY, "&Spell Check", "Spell Check"},
                                       {wxID_OK, "&OK", ""},
                                       {wxID_CANCEL, "&Cancel", ""}});
    spell_ = buttons[0];
    ok_ = buttons[1];
    cancel_ = buttons[2];
    ok_->SetDefault();
    // The help is passed as a function, not as text, so that it can follow the focus and the field
    // contents at the moment it is asked for.
    form.finish([this] { return context_help_text(); }, quilmo_social_variant().context_help);

    complete_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_autocomplete(); });
    spell_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_spell_check(); });
    // Both fields are watched because the count line and the title name the recipient as well as
    // the length of the message.
    for (wxTextCtrl* field : {username_, message_})
        field->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { schedule_count(); });
    // wxEVT_CHAR_HOOK goes to the focused control first and climbs to its parents as long as
    // handlers skip it, so this handler sees a key before the dialog's own handler bound below.
    message_->Bind(wxEVT_CHAR_HOOK, &DirectMessageDialog::on_message_key, this);
    log_compose_keys(message_, "direct_message_key", "direct_message_text");
    Bind(wxEVT_CHAR_HOOK, &DirectMessageDialog::on_dialog_key, this);

    SetSize(520, 320);
    CentreOnParent();
    // Starts in the first field that still needs input: the recipient when none was given,
    // otherwise the message.
    focus_when_shown(this, initial.empty() ? username_ : message_);
    // The bindings react to later edits, so the note and the title need this first fill.
    update_character_count();
}

// The timer's callback holds a bare this, so the timer is released before the other members are
// destroyed.
DirectMessageDialog::~DirectMessageDialog() { count_timer_.reset(); }

std::string DirectMessageDialog::get_username() const {
    return username_from_entry(text_of(username_));
}

std::string DirectMessageDialog::get_message() const {
    return base::python_strip(text_of(message_));
}

// Both branches begin with a space so that the result can be appended to other words.
// on_where_am_i cuts that space off with substr(1), so neither branch may lose it.
std::string DirectMessageDialog::destination() const {
    const std::string user = get_username();
    return user.empty() ? " with no recipient" : " to @" + user;
}

std::string DirectMessageDialog::destination_sentence() const {
    const std::string user = get_username();
    if (user.empty()) return "No direct message recipient is set yet.";
    return "You are sending a direct message to " + readable_recipient_list("@" + user) + ".";
}

std::string DirectMessageDialog::recipient_word() const {
    return separate_recipient_field_ ? "Recipient" : "Username";
}

void DirectMessageDialog::schedule_count() {
    if (compose_diagnostics_enabled())
        compose_diagnostic_log("direct_message_evt_text",
                               {{"control", focused_control_name(this)}});
    // The timer is made on the first edit and reused afterwards. If the scheduler supplies none,
    // the count runs at once, so the label still follows the text, just without the delay.
    if (!count_timer_) count_timer_ = scheduler_->make_timer([this] { update_character_count(); });
    if (count_timer_)
        count_timer_->start(shell::Milliseconds(DM_COUNT_DELAY_MS));
    else
        update_character_count();
}

void DirectMessageDialog::update_character_count() {
    const auto started = std::chrono::steady_clock::now();
    const std::string n = std::to_string(code_point_count(text_of(message_)));
    const std::string limit = std::to_string(character_limit_);
    const std::string text = "Characters: " + n + " of " + limit + destination();
    // Label and title are built from the same three values: length, limit and destination.
    // Comparing one string, such as "Characters: 5 of 500 to @bob", therefore decides for both,
    // and an edit that swaps one letter for another leaves both controls untouched.
    if (text != last_count_text_) {
        last_count_text_ = text;
        count_->SetLabel(wx(text));
        SetTitle(wx("Direct Message" + destination() + " - " + n + " of " + limit + " characters"));
    }
    if (compose_diagnostics_enabled()) {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        // Rounds to three decimals: 1.23456 ms is logged as 1.235.
        compose_diagnostic_log("direct_message_count_update",
                               {{"ms", std::round(ms * 1000.0) / 1000.0}});
    }
}

void DirectMessageDialog::refocus_message() {
    message_->SetFocus();
    // The second attempt is queued until the current event has been handled, since a message box
    // or dialog that is closing can still move the focus after the direct call.
    CallAfter(shell::focus_unless_moved(message_));
}

void DirectMessageDialog::on_autocomplete() {
    if (!autocomplete_) return;
    dm_log("autocomplete");
    std::string query = base::python_strip(text_of(username_));
    // Every leading "@" goes: "@@bob" becomes "bob", and a field holding nothing but "@" becomes
    // an empty query.
    query.erase(0, query.find_first_not_of('@') == std::string::npos
                       ? query.size()
                       : query.find_first_not_of('@'));
    // The server answers on a worker; only the latest search is offered.
    const int search = ++account_search_;
    // A late answer finds this pointer expired and is dropped, where a captured this would dangle.
    // The number does the same for outdated searches: once a second press has raised
    // account_search_ to 2, an answer carrying 1 is ignored.
    std::weak_ptr<DirectMessageDialog*> self = self_;
    autocomplete_(query, [self, search, query](AccountSearchOutcome found) {
        const auto dialog = self.lock();
        if (!dialog || (*dialog)->account_search_ != search) return;
        (*dialog)->offer_accounts(query, std::move(found));
    });
}

void DirectMessageDialog::offer_accounts(const std::string& query, AccountSearchOutcome found) {
    // The object can outlive its time on screen, and an answer arriving then must not open a box
    // or a menu.
    if (!IsShown()) return;
    // Tested before the list, because a failed search with no accounts would otherwise be reported
    // as having no matches.
    if (!found.failure.empty()) {
        shell::show_error_box(this, "Could not search for accounts. " + found.failure, APP_NAME);
        return;
    }
    const auto& accounts = found.accounts;
    if (accounts.empty()) {
        shell::show_information_box(
            this, query.empty() ? "No followed accounts found." : "No matching accounts found.",
            APP_NAME);
        return;
    }
    wxMenu menu;
    // Ids start just above the range wxWidgets reserves for stock items, and the handler subtracts
    // the same offset: the third account gets wxID_HIGHEST + 3 and comes back as index 2.
    for (std::size_t i = 0; i < accounts.size(); ++i)
        menu.Append(int(wxID_HIGHEST + 1 + i), wx(autocomplete_item_label(accounts[i])));
    // PopupMenu returns after the menu has closed, which is why the handler may write to this
    // local by reference. It stays -1 when the menu is dismissed without a choice.
    int chosen = -1;
    menu.Bind(wxEVT_MENU,
              [&chosen](wxCommandEvent& event) { chosen = event.GetId() - wxID_HIGHEST - 1; });
    PopupMenu(&menu);
    if (chosen < 0 || chosen >= int(accounts.size())) return;
    // SetValue raises wxEVT_TEXT, unlike ChangeValue, so the new recipient reaches the note and
    // the title through schedule_count.
    username_->SetValue(
        wx(username_from_entry(base::json_string(accounts[std::size_t(chosen)], "acct"))));
    message_->SetFocus();
}

void DirectMessageDialog::on_spell_check() {
    dm_log("spell_check");
    const std::string message = text_of(message_);
    if (base::python_strip(message).empty()) {
        shell::show_information_box(this, "There is no message text to spell check.", APP_NAME);
        refocus_message();
        return;
    }
    // Covers the check as well as the dialog: a std::exception from either ends in the same error
    // box, with the message left as it was.
    try {
        if (!spell_check_has_errors(message)) {
            speaker().speak("No spelling errors were found");
            refocus_message();
            return;
        }
        auto dialog = make_spell_check_dialog(this, message);
        // Any result but OK keeps the message unchanged and skips the closing announcement.
        if (dialog->ShowModal() != wxID_OK) return;
        message_->ChangeValue(wx(dialog->corrected_text()));
    } catch (const std::exception& error) {
        shell::show_error_box(
            this, std::string("Spell check could not be started. ") + error.what(), APP_NAME);
        refocus_message();
        return;
    }
    message_->SetInsertionPointEnd();
    refocus_message();
    // ChangeValue raises no wxEVT_TEXT, so no recount has been scheduled; without this call the
    // note and the title would keep the old length.
    update_character_count();
    speaker().speak("Spell check complete");
}

void DirectMessageDialog::on_where_am_i() {
    dm_log("where_am_i");
    wxWindow* focus = FindFocus();
    const std::string where = destination().substr(1);  // "to @bob" or "with no recipient"
    if (focus == username_) {
        speaker().speak("Direct Message dialog, " + recipient_word() + ", destination " + where);
        return;
    }
    if (focus == message_) {
        // The cast to a signed type matters for the subtraction below: 510 characters against a
        // limit of 500 are spoken as -10 remaining, where unsigned arithmetic would wrap to a huge
        // number.
        const long long typed = static_cast<long long>(code_point_count(text_of(message_)));
        speaker().speak("Direct Message dialog, Message, " + where + ", " + std::to_string(typed) +
                        " characters typed, " + std::to_string(character_limit_ - typed) +
                        " remaining");
        return;
    }
    speak_dialog_where_am_i(this);
}

void DirectMessageDialog::on_edit_in_quilmoword() {
    // The nearest ancestor that offers the services is used; when there is none, the command ends
    // without effect. The text is handed over as typed, without the trimming that get_message
    // does.
    for (wxWindow* window = GetParent(); window; window = window->GetParent())
        if (auto* services = dynamic_cast<TimelineWindowServices*>(window)) {
            services->edit_compose_text_in_quilmoword(this, text_of(message_), "Direct Message");
            return;
        }
}

// Replaces the whole message and does not merge. The recount is called directly because
// ChangeValue raises no text event.
void DirectMessageDialog::apply_quilmoword_text_return(const std::string& text) {
    message_->ChangeValue(wx(text));
    message_->SetInsertionPointEnd();
    update_character_count();
    message_->SetFocus();
    speaker().speak("Text returned from QuilmoWord");
}

// Returning without Skip ends the key here. Skip passes it to on_dialog_key and, if that skips it
// too, to the control's normal handling.
void DirectMessageDialog::on_message_key(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (is_context_help_key(event)) {
        show_context_help(this, context_help_text());
        return;
    }
    if (is_translate_text_key(event)) {
        dm_log("translate_text");
        run_translate_text_for_control(this, message_, true, [this] { refocus_message(); });
        return;
    }
    if (key == WXK_DELETE && event.ControlDown() && !event.AltDown() && !event.ShiftDown()) {
        delete_next_word_in_textctrl(message_);
        return;
    }
    // Enter with Alt or Shift is passed on, so it neither sends nor inserts anything from this
    // handler.
    if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) || event.AltDown() || event.ShiftDown()) {
        event.Skip();
        return;
    }
    // One comparison serves both settings. With ctrl_enter_to_send_ true, Ctrl+Enter sends and
    // plain Enter falls through to the last Skip, where the control adds the line itself. With it
    // false, plain Enter sends and Ctrl+Enter reaches the branch below.
    if (event.ControlDown() == ctrl_enter_to_send_) {
        shell::end_dialog(this, wxID_OK);
        return;
    }
    if (event.ControlDown()) {
        message_->WriteText("\n");  // Ctrl+Enter while Enter sends: a new line
        return;
    }
    event.Skip();
}

void DirectMessageDialog::on_dialog_key(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool ctrl = event.ControlDown(), alt = event.AltDown(), shift = event.ShiftDown();
    // Shift is not tested, so Shift+Escape cancels as well.
    if (key == WXK_ESCAPE && !ctrl && !alt) {
        shell::end_dialog(this, wxID_CANCEL);
        return;
    }
    if (alt && !ctrl && !shift && (key == 'A' || key == 'a')) {
        on_autocomplete();
        return;
    }
    if (key == WXK_F7 && !ctrl && !alt && !shift) {
        on_spell_check();
        return;
    }
    if (ctrl && shift && !alt && (key == 'T' || key == 't')) {
        dm_log("chatgpt_text_tools");
        // Works on message_ wherever the focus is; the callback is there to bring the focus back
        // to the message.
        run_chatgpt_text_tools_for_control(this, message_, true, [this] { refocus_message(); });
        return;
    }
    // With the focus in the message, on_message_key has already taken this key without skipping
    // it, so the translation does not start twice. This branch serves the recipient field and the
    // buttons.
    if (is_translate_text_key(event)) {
        dm_log("translate_text");
        run_translate_text_for_control(this, message_, true, [this] { refocus_message(); });
        return;
    }
    if (ctrl && shift && !alt && (key == 'I' || key == 'i')) {
        on_where_am_i();
        return;
    }
    if (ctrl && shift && !alt && (key == 'W' || key == 'w')) {
        on_edit_in_quilmoword();
        return;
    }
    // Keys not claimed above must be skipped, or typing, Tab and the buttons would stop responding
    // throughout the dialog.
    event.Skip();
}

// The text is picked by focus, from the particular to the general: the two fields, the buttons
// known by pointer, any other button, then the dialog as a whole.
std::string DirectMessageDialog::context_help_text() const {
    wxWindow* focus = FindFocus();
    const std::string in = " in the Direct Message dialog.";
    if (focus == username_)
        return joined_lines(
            {"This is the " + std::string(separate_recipient_field_ ? "Recipients" : "Username") +
                 " field" + in,
             destination_sentence(),
             "The message goes to the accounts mentioned here. Separate several usernames with "
             "spaces; each of them is a recipient.",
             "Alt+A or the Auto-complete button completes an account name."});
    // The sentence about Enter restates the branches in on_message_key for both values of
    // ctrl_enter_to_send_; change the two together.
    if (focus == message_)
        return joined_lines(
            {"This is the Message field" + in, destination_sentence(),
             character_count_help_sentence(
                 static_cast<long long>(code_point_count(text_of(message_))), character_limit_),
             "Use the Arrow keys to move through the text, Control with Left or Right Arrow to "
             "move by word, Shift with the movement keys to select, and Control+A to select all.",
             "F7 checks the spelling, Alt+A completes the recipient, the chat key then T opens "
             "ChatGPT Text Tools and Control+Shift+E translates the message.",
             "Control+Shift+W opens the message in QuilmoWord; what you send back from there "
             "replaces it here.",
             ctrl_enter_to_send_ ? "Control+Enter sends the message; Enter starts a new line."
                                 : "Enter sends the message; Control+Enter starts a new line."});
    auto button_help = [&](wxButton* button, const std::string& text) {
        return "This is the " + shell::strip_mnemonic(button->GetLabel().utf8_string()) +
               " button" + in + " " + text;
    };
    if (focus == complete_)
        return button_help(complete_,
                           "Auto-complete searches for account names. Type part of a "
                           "name in the Username field, then press Enter or Space.");
    if (focus == spell_)
        return button_help(spell_,
                           "Spell Check checks the direct message text. Press Enter or "
                           "Space, or F7 anywhere in the dialog.");
    if (focus == ok_) return button_help(ok_, "Press Enter or Space to send the direct message.");
    if (focus == cancel_)
        return button_help(cancel_,
                           "Enter or Space cancels the direct message and closes the dialog. "
                           "Escape also cancels.");
    // This test has to follow the named buttons, which are wxButtons too and would otherwise get
    // the common text. With no focus at all the cast of a null pointer gives null, and the general
    // help below is returned.
    if (auto* button = dynamic_cast<wxButton*>(focus))
        return button_help(button, common_button_help_text(button->GetLabel().utf8_string()));
    return joined_lines({"This is the Direct Message dialog.",
                         "Type the recipient in the Username field and the text in the Message "
                         "field; Tab and Shift+Tab move between them.",
                         "F7 checks the spelling and Alt+A completes the recipient.",
                         "Control+Shift+W (Edit in QuilmoWord) opens the message in QuilmoWord; "
                         "what you send back from there replaces the message here.",
                         "Escape cancels the dialog."});
}

}  // namespace quilmo::social
