/*
 * Edits the settings for publishing the diary as an .ics file and for the link that shares it. The
 * controls are the working state: selected_settings() reads them, and save() passes the result to
 * the main frame, which does the applying, publishing and checking. Publishing and checking save
 * first; browsing and copying change only the controls. There is no way to cancel: the button,
 * Escape and the title bar all lead to save_and_close(), so edits are kept however the user
 * leaves.
 */
#include "diary/subscription_dialog.h"

#include <filesystem>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include "diary/data_location.h"
#include "diary/data_store.h"
#include "diary/diary_shell.h"
#include "diary/main_frame.h"
#include "diary/phone_calendar.h"
#include "diary/variant.h"
#include "shell/clipboard.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"

namespace quilmo::diary {

namespace fs = std::filesystem;
using shell::wx;

PhoneCalendarSubscriptionDialog::PhoneCalendarSubscriptionDialog(MainFrame* main)
    : wxDialog(main, wxID_ANY, "Phone Calendar Subscription", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      main_(main) {
    const AppSettings& s = main->store().settings();
    shell::Form form(this);
    form.note(
        "Choose a local .ics file in a folder you control, such as Dropbox, OneDrive, Google "
        "Drive, iCloud Drive, or your own hosted folder. Anyone with the subscription link may be "
        "able to read the calendar.",
        700);
    form.label("Calendar file path");
    auto path = form.line();
    path_ctrl = path.text("Calendar file path", s.phone_calendar_path);
    browse_button = path.button("&Browse", wxID_ANY, "Browse for the calendar file");
    notes_ctrl = form.check("Include &notes", s.phone_calendar_include_notes);
    links_ctrl = form.check("Include meeting &links", s.phone_calendar_include_meeting_links);
    attachments_ctrl =
        form.check("Include &attachment paths", s.phone_calendar_include_attachment_paths);
    form.label("Subscription URL, optional");
    auto link = form.line();
    url_ctrl = link.text("Subscription URL", s.phone_calendar_subscription_url);
    check_button = link.button("Check subscription &URL", wxID_ANY, "Check subscription URL");
    copy_button = link.button("Copy subscription U&RL", wxID_ANY, "Copy subscription URL");
    auto buttons = form.buttons({{wxID_ANY, "&Publish now", "Publish now"},
                                 {wxID_CLOSE, "&Save and close", "Save and close"}});
    publish_button = buttons[0];
    close_button = buttons[1];
    form.help(path_ctrl,
              "Calendar file path. Type or paste the full path to the ICS file that QuilmoDiary "
              "should keep updated. Browse can help you choose the file.");
    form.help(browse_button,
              "This is the Browse button. Press Enter or Space to choose the ICS file QuilmoDiary "
              "should publish.");
    form.help(notes_ctrl,
              "Include notes. Press Space to decide whether appointment notes are included in the "
              "phone calendar.");
    form.help(links_ctrl,
              "Include meeting links. Press Space to include or hide meeting links in the phone "
              "calendar.");
    form.help(attachments_ctrl,
              "Include attachment paths. Press Space to include or hide attachment paths. This "
              "is off by default for privacy.");
    form.help(url_ctrl,
              "Subscription URL. Paste the sharing link for the published ICS file here if you "
              "want QuilmoDiary to check it or copy it later.");
    form.help(check_button,
              "This is the Check subscription URL button. Press Enter or Space to test whether "
              "the link appears to return a calendar file directly.");
    form.help(copy_button,
              "This is the Copy subscription URL button. Press Enter or Space to copy the "
              "current subscription link.");
    form.help(publish_button,
              "This is the Publish now button. Press Enter or Space to update the ICS file "
              "immediately.");
    form.finish(
        [] {
            return std::string(
                "Phone Calendar Subscription. Choose the ICS file path, review the privacy "
                "options, optionally paste a subscription link to check it, then save and close.");
        },
        quilmo_diary_variant().context_help);
    // One button answers both Enter and Escape, as leaving means saving in either case.
    SetEscapeId(wxID_CLOSE);
    SetAffirmativeId(wxID_CLOSE);
    close_button->SetDefault();
    browse_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse(); });
    publish_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { publish_now(); });
    check_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { check_link(); });
    copy_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { copy_link(); });
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save_and_close(); });
    // Caught here before the focused field can use the key, so Escape also saves from within a
    // text box.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            save_and_close();
            return;
        }
        event.Skip();
    });
    // The first close request is turned into a save and is not skipped, which leaves the ending to
    // end_dialog(). A request arriving once closing_ is set goes to the default handling, so the
    // settings are not saved twice.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (!closing_) {
            save_and_close();
            return;
        }
        event.Skip();
    });
    Fit();
    // The fitted size can only raise these floors: 700 by 500 gives a minimum of 760 by 500. The
    // border is resizable, so this also limits how far the user can shrink the window.
    SetMinSize(wxSize(std::max(760, GetSize().GetWidth()), std::max(420, GetSize().GetHeight())));
    CentreOnParent();
    shell::give_first_focus(path_ctrl);
}

// Returns pairs of setting name and value, with the path and URL cleaned up instead of raw.
// Publishing counts as enabled exactly when the cleaned path is not empty, so clearing that field
// turns it off. The names are plain strings, so the compiler will not catch a misspelt one.
std::vector<std::pair<std::string, nlohmann::ordered_json>>
PhoneCalendarSubscriptionDialog::selected_settings() const {
    const std::string path = clean_path_text(path_ctrl->GetValue().utf8_string());
    return {{"phone_calendar_enabled", !path.empty()},
            {"phone_calendar_path", path},
            {"phone_calendar_include_notes", notes_ctrl->GetValue()},
            {"phone_calendar_include_meeting_links", links_ctrl->GetValue()},
            {"phone_calendar_include_attachment_paths", attachments_ctrl->GetValue()},
            {"phone_calendar_subscription_url",
             normalize_subscription_url(url_ctrl->GetValue().utf8_string())}};
}

// Passes every setting on, not just changed ones. Closing asks for publishing and an announcement;
// publish_now() and check_link() ask for neither, since each follows with its own action.
void PhoneCalendarSubscriptionDialog::save(bool publish_if_needed, bool announce) {
    main_->apply_phone_calendar_settings(selected_settings(), publish_if_needed, announce);
}

void PhoneCalendarSubscriptionDialog::save_and_close() {
    // Set before anything else, so a close event raised while saving or ending does not start a
    // second save.
    closing_ = true;
    save(true, true);
    shell::end_dialog(this, wxID_CLOSE);
}

void PhoneCalendarSubscriptionDialog::publish_now() {
    // The publishing call takes no path or options from this window, so what the controls show has
    // to be saved first. Publishing is left out of this save because the next call does it.
    save(false, false);
    main_->publish_phone_calendar(true, true);
}

void PhoneCalendarSubscriptionDialog::check_link() {
    // Saves the whole form, not only the link, so a check also keeps an edited path or checkbox.
    save(false, false);
    const std::string url = normalize_subscription_url(url_ctrl->GetValue().utf8_string());
    // Shows the user the normalized address that is really checked. ChangeValue() sets the text
    // without sending a text event.
    url_ctrl->ChangeValue(wx(url));
    main_->check_phone_calendar_subscription_url(url, this);
}

// Copies the link as it stands in the field, normalized and written back, without saving the
// settings. An empty link leaves the clipboard alone and says nothing.
void PhoneCalendarSubscriptionDialog::copy_link() {
    const std::string url = normalize_subscription_url(url_ctrl->GetValue().utf8_string());
    url_ctrl->ChangeValue(wx(url));
    if (url.empty()) return;
    // The messages come only after the clipboard has taken the text, so neither the status bar nor
    // the speech reports a copy that failed.
    if (!shell::set_unicode_clipboard_text(url, quilmo_diary_variant().clipboard)) return;
    main_->set_status_message("Phone calendar subscription URL copied");
    main_->speak_status("Phone calendar subscription URL copied");
}

// Opens the save prompt where the typed path points, or in the data file's folder with a default
// name when the field gives no usable path.
void PhoneCalendarSubscriptionDialog::on_browse() {
    fs::path start = main_->data_path().parent_path();
    std::string name = "QuilmoDiary.ics";
    if (const auto typed = clean_location_path(path_ctrl->GetValue().utf8_string())) {
        // The extension alone decides, without a look at the disk: /cal/home.ics opens /cal with
        // home.ics filled in, while /cal opens that folder and keeps the default name.
        if (typed->has_extension()) {
            start = typed->parent_path();
            name = typed->filename().string();
        } else {
            start = *typed;
        }
    }
    shell::FileRequest request;
    request.title = "Choose phone calendar file";
    request.folder = start.string();
    request.file_name = name;
    request.wildcard = "ICS files (*.ics)|*.ics";
    // A cancelled prompt leaves the field as it was. A chosen path only fills the field and takes
    // effect with the next save.
    if (const auto chosen = shell::prompts().choose_save_file(this, request)) {
        path_ctrl->ChangeValue(wx(*chosen));
        path_ctrl->SetFocus();
    }
}

}  // namespace quilmo::diary
