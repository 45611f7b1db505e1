/*
 * Shows one account's profile as read-only text, with a button that follows or unfollows it and a
 * box that hides its boosts. The free functions turn the account JSON into text lines and a spoken
 * label. The dialog does no following itself: it passes each request to the parent window when
 * that implements PostCommandServices, and the outcome comes back through the state setters. Those
 * keep the optional values following and showing_reblogs, from which the boosts box is worked out.
 * Closing and destruction both set closed_ and cancel the two workers.
 */
#include "social/posting/profile_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <quilmo/platform/accessibility.h>

#include "base/text.h"
#include "shell/form_builder.h"
#include "shell/wx_scheduler.h"
#include "social/core/help_texts.h"
#include "social/core/post_html.h"
#include "social/core/services.h"
#include "social/ui/activation.h"
#include "social/ui/dialog_help.h"
#include "social/variant.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;
using shell::wx;

namespace {

constexpr const char* EXCLUDE_BOOSTS = "Exclude boosts from this user";

// Gives a field as display text: strings go through speakable_text and whole numbers become
// digits. A missing key, a null, a boolean, a fraction or an account that is not an object gives
// an empty string, so callers test for empty instead of catching exceptions.
std::string profile_field(const Json& object, const char* key) {
    if (!object.is_object()) return "";
    const auto it = object.find(key);
    if (it == object.end()) return "";
    if (it->is_string()) return speakable_text(it->get_ref<const std::string&>());
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    if (it->is_number_unsigned()) return std::to_string(it->get<unsigned long long>());
    return "";
}

std::string join_crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes before every line but the first, so the text has no trailing empty line:
        // "a" and "b" give "a\r\nb".
        if (i) out += "\r\n";
        out += lines[i];
    }
    return out;
}

// Label, accessible name and tooltip change together. If only the label were set, a screen reader
// could go on announcing the name from the previous state.
void name_button(wxButton* button, const std::string& label) {
    button->SetLabel(wx(label));
    platform::set_accessible_name(button, wx(label));
    button->SetToolTip(wx(label));
}

}  // namespace

std::vector<std::string> profile_summary_lines(const Json& account, bool include_note,
                                               bool include_relationship) {
    std::string name = base::trim(profile_field(account, "display_name"));
    // Trimming comes before the test, so a display name made only of spaces also falls back to the
    // account name, and then to "Unknown".
    if (name.empty()) name = base::trim(profile_field(account, "acct"));
    std::vector<std::string> lines{name.empty() ? "Unknown" : name,
                                   "Username: @" + profile_field(account, "acct")};
    if (include_relationship) {
        const std::string summary = profile_field(account, "_relationship_summary");
        // "Checking" stands until set_relationship_summary stores a text under this key.
        lines.push_back("Relationship: " + (summary.empty() ? std::string("Checking") : summary));
    }
    lines.push_back("Followers: " + profile_field(account, "followers_count"));
    lines.push_back("Following: " + profile_field(account, "following_count"));
    lines.push_back("Posts: " + profile_field(account, "statuses_count"));
    const std::string last = profile_field(account, "_last_post_at");
    lines.push_back("Last post: " + (last.empty() ? std::string("Not available") : last));
    lines.push_back("URL: " + profile_field(account, "url"));
    if (include_note) {
        // An empty line separates the facts from the profile text.
        lines.emplace_back();
        lines.push_back(strip_inline_quote_text(profile_field(account, "note"), true));
    }
    return lines;
}

// Builds the label used inside help sentences. A display name "Ann" with account "ann" gives "Ann,
// @ann"; with one of them blank the other stands alone, and with neither the sentence still reads
// correctly with "this user".
std::string profile_label(const Json& account) {
    const std::string name = base::trim(profile_field(account, "display_name"));
    const std::string acct = base::trim(profile_field(account, "acct"));
    if (!name.empty() && !acct.empty()) return name + ", @" + acct;
    if (!acct.empty()) return "@" + acct;
    if (!name.empty()) return name;
    return "this user";
}

ProfileDialog::ProfileDialog(wxWindow* parent, Json& account_)
    : wxDialog(parent, wxID_ANY, "Profile", wxDefaultPosition, wxSize(580, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      account(account_),
      follow_worker_(shell::ui_scheduler(), shell::BackgroundTask::OnCancel::Abandon),
      boosts_worker_(shell::ui_scheduler(), shell::BackgroundTask::OnCancel::Abandon) {
    shell::Form form(this);
    text_ = form.multiline("Profile", join_crlf(profile_summary_lines(account, true, true)), 160,
                           wxTE_READONLY, 1);
    exclude_ = form.check(EXCLUDE_BOOSTS);
    exclude_->SetToolTip(EXCLUDE_BOOSTS);
    // Both this box and the follow button start disabled, because neither has a known state to
    // change until a setter reports one.
    exclude_->Disable();
    follow_ = form.button("Follow", wxID_ANY, "Follow or Unfollow");
    follow_->SetToolTip("Follow or Unfollow");
    follow_->Disable();
    const auto closing = form.buttons({{wxID_CLOSE, "&Close", ""}});
    closing[0]->SetDefault();
    closing[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_close(); });
    follow_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { toggle_follow(); });
    exclude_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { toggle_boosts(); });
    form.finish([this] { return context_help_text(); }, quilmo_social_variant().context_help);
    // Turns off wxDialog's own Escape handling, so that the key reaches on_close through the hook
    // below and the workers are cancelled on that path too.
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers())
            on_close();
        else
            event.Skip();
    });
    // The event is not skipped, so closing from the title bar ends the dialog through on_close
    // just as the button and Escape do.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { on_close(); });
    bind_dialog_where_am_i(this, {}, [this] { return context_help_text(); });
    SetSize(580, 420);
    CentreOnParent();
    focus_when_shown(this, text_);
    // Asked before the dialog shows: the buttons it disables while the answer is on
    // its way would otherwise drop a focus the user's first Tab had put there.
    request_follow_state();
}

// Repeats the cancelling of on_close because the dialog can be deleted without having been closed
// first. closed_ is set before anything else, so is_being_destroyed is already true while the rest
// is torn down.
ProfileDialog::~ProfileDialog() {
    closed_ = true;
    alive_.reset();
    follow_worker_.cancel();
    boosts_worker_.cancel();
}

// True from the first on_close onwards, even though the window object may still exist then.
bool ProfileDialog::is_being_destroyed() const { return closed_ || IsBeingDeleted(); }

void ProfileDialog::on_close() {
    closed_ = true;
    follow_worker_.cancel();
    boosts_worker_.cancel();
    shell::end_dialog(this, wxID_CLOSE);
}

// The qualifier is needed: inside the class the plain name finds this method, which hides the free
// function.
std::string ProfileDialog::profile_label() const { return social::profile_label(account); }

// With a parent that does not implement the service the cast gives null, nothing is asked, and the
// follow button and box stay disabled.
void ProfileDialog::request_follow_state() {
    if (is_being_destroyed()) return;
    if (auto* commands = dynamic_cast<PostCommandServices*>(GetParent()))
        commands->prepare_profile_follow_button(*this);
}

void ProfileDialog::toggle_follow() {
    if (auto* commands = dynamic_cast<PostCommandServices*>(GetParent()))
        commands->toggle_profile_follow(*this);
}

// By the time this event arrives the box has already flipped on screen, while showing_reblogs
// still holds the old value. The next update_boosts_box sets the box from the stored value again.
void ProfileDialog::toggle_boosts() {
    if (auto* commands = dynamic_cast<PostCommandServices*>(GetParent()))
        commands->toggle_profile_boosts(*this);
}

void ProfileDialog::update_boosts_box() {
    // The box is the inverse of the stored value: boosts shown means unchecked. An unknown value
    // compares unequal to false, so it also leaves the box unchecked. Following with
    // showing_reblogs false gives checked and enabled; not following with the same value gives
    // checked but disabled.
    exclude_->SetValue(showing_reblogs == false);
    exclude_->Enable(following == true && showing_reblogs.has_value());
}

// Changes only the controls and leaves following and showing_reblogs as they were; a later state
// setter enables the controls again.
void ProfileDialog::set_follow_pending(const std::string& label) {
    name_button(follow_, label);
    follow_->Disable();
    exclude_->Disable();
}

void ProfileDialog::set_following_state(bool value) {
    // Stored first, because update_boosts_box reads it to decide whether the box is enabled.
    following = value;
    name_button(follow_, value ? "Unfollow" : "Follow");
    follow_->Enable();
    update_boosts_box();
}

void ProfileDialog::set_follow_unavailable(const std::string& label) {
    following.reset();
    name_button(follow_, label);
    follow_->Disable();
    // Clearing the boosts value also refreshes the box, which ends up unchecked and disabled
    // because following was reset above.
    set_showing_reblogs_state(std::nullopt);
}

void ProfileDialog::set_showing_reblogs_state(std::optional<bool> showing) {
    showing_reblogs = showing;
    update_boosts_box();
}

void ProfileDialog::set_relationship_summary(const std::string& summary) {
    // Stored in the account so that the rebuilt summary below picks it up. Assigning by key to a
    // JSON value such as a string or an array would throw, hence the test.
    if (account.is_object()) account["_relationship_summary"] = summary;
    if (!text_) return;
    const long caret = text_->GetInsertionPoint();
    // ChangeValue replaces the text without sending a text event, but the caret is not kept, so it
    // is saved before and put back after.
    text_->ChangeValue(wx(join_crlf(profile_summary_lines(account, true, true))));
    // The new text may be shorter: a caret at 300 in a text that now ends at 280 goes to 280.
    text_->SetInsertionPoint(std::min(caret, text_->GetLastPosition()));
}

void ProfileDialog::focus_exclude_boosts() {
    // Focus moves only to an enabled box, since a disabled control cannot take keyboard input.
    if (!is_being_destroyed() && exclude_->IsEnabled()) exclude_->SetFocus();
}

// Picks the help by the focused control. The follow button needs its own branch ahead of the
// general button one, which would otherwise catch it as well. With no focus in the application, or
// on anything else, the closing sentence about the whole dialog is returned.
std::string ProfileDialog::context_help_text() const {
    const std::string label = profile_label();
    wxWindow* focus = FindFocus();
    if (focus && window_contains(text_, focus))
        return "This is the read-only Profile field for " + label +
               ". Its lines give the name, the user name, your relationship with the account, "
               "the counts of followers, followed accounts and posts, the date of the last post, "
               "the profile address and the profile text.\n\nFollowers is how many accounts "
               "follow this user; Following is how many accounts this user follows. "
               "Relationship says whether you follow this user and whether this user follows "
               "you.\n\nControl+A selects the whole text and Control+C copies it.";
    if (focus == follow_) {
        // Read from the live label, so the help names the action the button currently offers, or
        // the pending or unavailable wording it was given.
        const std::string button = follow_->GetLabel().utf8_string();
        if (!follow_->IsEnabled())
            return "This is the " + button + " button in the Profile dialog. " + button +
                   " is not currently available.";
        return "This is the " + button +
               " button in the Profile dialog. It changes whether you "
               "follow " +
               label +
               ". The posts and boosts of accounts you follow appear in your "
               "Home timeline, and you can add them to your lists.\n\nEnter or Space activates " +
               button + ".";
    }
    if (focus == exclude_)
        return "This is the Exclude boosts from this user check box in the Profile dialog. When "
               "it is checked, the boosts this user makes stay out of your Home timeline, while "
               "their own posts still appear. The server stores this setting for your current "
               "account. Boosts already loaded may stay in the timeline until it refreshes.\n\n"
               "Space changes it.";
    if (auto* button = dynamic_cast<wxButton*>(focus);
        button && window_contains(const_cast<ProfileDialog*>(this), button))
        return "This is the " + shell::strip_mnemonic(button->GetLabel().utf8_string()) +
               " button in the Profile dialog. " +
               common_button_help_text(shell::strip_mnemonic(button->GetLabel().utf8_string()));
    return "This is the Profile dialog for " + label +
           ". Review the profile in the read-only field, then close the dialog with Escape.";
}

}  // namespace quilmo::social
