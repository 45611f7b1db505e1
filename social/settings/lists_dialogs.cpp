/*
 * Shows Mastodon lists, or the accounts in one of them, as rows of spoken text and reports what
 * the user picked. Incoming JSON goes through records_of, the rows are built from the records that
 * remain, and selected_record later maps the chosen row back to its record, so vector and list box
 * must keep the same order. Buttons, the Delete key and double clicks end a dialog with an id; the
 * caller then reads the selection or the editor's values and carries out the work.
 */
#include "social/settings/lists_dialogs.h"

#include <map>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "shell/form_builder.h"
#include "shell/list_rows.h"
#include "social/core/constants.h"
#include "social/core/help_texts.h"
#include "social/core/post_html.h"
#include "social/settings/settings_support.h"
#include "social/ui/activation.h"
#include "social/ui/dialog_help.h"

namespace quilmo::social {

using shell::wx;
using Json = nlohmann::ordered_json;

namespace {

// Anything but an array gives an empty vector, and entries that are not objects are dropped, so
// the code below can look up members without checking the type again. Positions therefore count
// the kept records: from [{a}, null, {b}], {b} is record 1, not 2.
std::vector<Json> records_of(const Json& value) {
    std::vector<Json> records;
    if (value.is_array())
        for (const auto& entry : value)
            if (entry.is_object()) records.push_back(entry);
    return records;
}

// Returns a copy, so the result stays valid after update_lists replaces the records. wxNOT_FOUND
// is negative and has to be ruled out before the cast to size_t; the size check then covers a row
// with no record behind it.
std::optional<Json> selected_record(const wxListBox* list, const std::vector<Json>& records) {
    const int at = list->GetSelection();
    if (at == wxNOT_FOUND || size_t(at) >= records.size()) return std::nullopt;
    return records[size_t(at)];
}

// An empty policy counts as "list". The manager's rows and the editor's preselection both go
// through here, so a list without a policy reads the same in both, and get_values falls back to
// the same word.
std::string policy_of(const Json& list) {
    const std::string policy = text_member(list, "replies_policy");
    return policy.empty() ? "list" : policy;
}

// The type is tested before the read because get<bool> throws on any other JSON type. A missing
// key, null, 1 or "true" all count as false.
bool flag(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Display name "Ann" with acct "ann" gives "Ann, @ann". Without a display name the acct stands in
// for it, giving "ann, @ann"; without an acct the name is read alone, and with neither the row is
// "Unknown".
std::string member_row(const Json& member) {
    std::string name = speakable_text(text_member(member, "display_name"));
    const std::string acct = speakable_text(text_member(member, "acct"));
    if (name.empty()) name = acct.empty() ? "Unknown" : acct;
    return acct.empty() ? name : name + ", @" + acct;
}

}  // namespace

// ---- manager ----

ListsManagerDialog::ListsManagerDialog(wxWindow* parent, const Json& lists)
    : shell::RepeatedDialog(parent, wxID_ANY, "Lists Manager", wxDefaultPosition, wxSize(680, 420),
                            wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this);
    list_ = form.list("Lists", {}, -1, 1);
    list_->SetToolTip("Lists");
    const auto buttons = form.buttons({{wxID_NEW, "&New List", ""},
                                       {wxID_EDIT, "&Edit", ""},
                                       {wxID_DELETE, "&Delete", ""},
                                       {wxID_ADD, "&Add Account", ""},
                                       {wxID_PROPERTIES, "&Members", ""},
                                       {wxID_OPEN, "&Open Timeline", ""},
                                       {wxID_REFRESH, "&Refresh", ""},
                                       {wxID_CLOSE, "&Close", ""}},
                                      shell::ButtonRow::Wrap);
    // Enter outside the list opens the chosen list, as a double click on it does.
    buttons[5]->SetDefault();
    form.finish();
    // Makes Escape act as the Close button, so both leave with the same result.
    SetEscapeId(wxID_CLOSE);
    // The id is captured by value because the handler runs long after the loop variable is gone.
    // It becomes the dialog's result, so a button added above also needs a case in the caller.
    for (wxButton* button : buttons) {
        const int id = button->GetId();
        button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { shell::end_dialog(this, id); });
    }
    list_->Bind(wxEVT_LISTBOX_DCLICK,
                [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OPEN); });
    // The empty first callback leaves out an action for Enter in the list; ListChoiceDialog fills
    // that place. Delete ends with the same id as the Delete button, so the caller has one path
    // for both.
    bind_list_keys(list_, {}, [this] { shell::end_dialog(this, wxID_DELETE); });
    // Must follow the creation of list_, since it writes the rows into that control.
    update_lists(lists);
    bind_dialog_where_am_i(this, {}, [this] { return context_help_text(); });
    SetSize(680, 420);
    CentreOnParent();
    focus_when_shown(this, list_);
}

// One label per record of lists_, in the same order, so a label's position can be used as an index
// into lists_.
std::vector<std::string> ListsManagerDialog::list_labels() const {
    std::vector<std::string> labels;
    for (const auto& list : lists_) {
        const std::string title =
            list.contains("title") ? speakable_text(text_member(list, "title")) : "Untitled";
        const std::string policy = policy_of(list);
        // A policy that has no display name is read out as its raw value: title "Friends" with an
        // unnamed policy "x" and no exclusive flag gives "Friends. Replies: x. included in Home".
        labels.push_back(title + ". Replies: " + list_reply_policy_name(policy).value_or(policy) +
                         ". " +
                         (flag(list, "exclusive") ? "hidden from Home" : "included in Home"));
    }
    return labels;
}

std::optional<Json> ListsManagerDialog::selected_list() const {
    return selected_record(list_, lists_);
}

// The records are replaced first because list_labels reads lists_; in the other order the box
// would show the old rows over the new records. Row 0 is asked for whatever was selected before,
// so a caller that wants to keep the place must restore it.
void ListsManagerDialog::update_lists(const Json& lists) {
    lists_ = records_of(lists);
    const auto labels = list_labels();
    shell::replace_items(list_, labels, row_in_range(0, labels.size()));
}

// Goes from the narrowest answer to the widest: the list, then a focused button, then the dialog
// as a whole. With no focus at all, the last text is used.
std::string ListsManagerDialog::context_help_text() const {
    wxWindow* focus = FindFocus();
    if (focus == list_)
        return "This is the Lists list in Lists Manager. A Mastodon list groups accounts you "
               "follow into a timeline of its own. Use the arrow keys to choose a list, Open "
               "Timeline to read it, Delete to remove it after confirmation, and Tab to reach "
               "the buttons.";
    const std::string label = focused_button_label(const_cast<ListsManagerDialog*>(this));
    if (!label.empty()) {
        // The keys are the button labels without their "&", so renaming a button in the
        // constructor means renaming its key here.
        static const std::map<std::string, std::string> sentences = {
            {"New List", "New List creates a new Mastodon list."},
            {"Edit", "Edit changes the name and settings for the selected list."},
            {"Delete", "Delete removes the selected list after confirmation."},
            {"Add Account", "Add Account adds a followed account to the selected list."},
            {"Members", "Members opens a dialog showing accounts currently in the selected list."},
            {"Open Timeline", "Open Timeline opens posts from the selected list."},
            {"Refresh", "Refresh reloads your lists from the server."},
            {"Close", "Close closes Lists Manager."}};
        // A label without an entry falls back to the help text shared by the dialogs instead of
        // failing.
        const auto found = sentences.find(label);
        return button_sentence(
            label, "Lists Manager",
            found == sentences.end() ? common_button_help_text(label) : found->second,
            "Press Enter or Space.");
    }
    return "This is Lists Manager. It manages the Mastodon lists of the current account. Press "
           "Escape to close.";
}

// ---- editor ----

ListEditDialog::ListEditDialog(wxWindow* parent, const std::string& title,
                               const std::optional<Json>& list)
    : wxDialog(parent, wxID_ANY, wx(title)) {
    // No list, or one that is not an object, becomes an empty object. The same code then serves a
    // new list, with policy "list" and the Home box unchecked.
    const Json record = list && list->is_object() ? *list : Json::object();
    std::vector<std::string> labels;
    int chosen = 0;
    const std::string policy = policy_of(record);
    for (const auto& [label, value] : list_reply_policy_choices()) {
        // Before the push_back, labels.size() is the row this label is about to get: a match on
        // the third pair gives 2. A policy matching no choice leaves row 0 selected.
        if (value == policy) chosen = int(labels.size());
        labels.push_back(label);
    }
    shell::Form form(this);
    // The field is read out, so it shows the name as heard; left as shown, the
    // name stays as stored (get_values).
    stored_name_ = text_member(record, "title");
    shown_name_ = speakable_text(stored_name_);
    name_ = form.text("Name of List", shown_name_);
    name_->SetToolTip("Name of List");
    policy_ = form.choice("Show Replies to", labels, chosen);
    policy_->SetToolTip("Show Replies to");
    exclusive_ = form.check("Hide list members from home timeline", flag(record, "exclusive"));
    ok_cancel_row(form);
    form.finish();
    bind_dialog_where_am_i(this, {}, [this] { return context_help_text(); });
    Fit();
    CentreOnParent();
    focus_when_shown(this, name_);
}

// Can be read after the dialog has ended, as long as the object itself still exists, because it
// takes the values from the controls.
std::tuple<std::string, std::string, bool> ListEditDialog::get_values() const {
    const int at = policy_->GetSelection();
    // The row indexes the same table that filled the choice in the constructor, so the labels must
    // be added in table order with none skipped.
    const std::string policy =
        at == wxNOT_FOUND ? "list" : list_reply_policy_choices()[size_t(at)].second;
    const std::string typed = field_text(name_);
    // Compares text, not whether the field was touched: typing the shown name again also returns
    // the stored one. This keeps characters that speakable_text changed from being lost when only
    // the policy or the flag is edited. With an empty shown name, the typed text is used.
    const std::string name = !shown_name_.empty() && typed == shown_name_ ? stored_name_ : typed;
    // Trimming comes last, so it applies to a stored name as well as to a typed one.
    return {base::python_strip(name), policy, exclusive_->GetValue()};
}

std::string ListEditDialog::context_help_text() const {
    wxWindow* focus = FindFocus();
    if (focus == name_)
        return "This is Name of List. Lists are stored by the server and group accounts you "
               "follow into a separate timeline. Tab moves to Show Replies to.";
    if (focus == policy_)
        return "This is Show Replies to. List Members Only shows replies to other members of "
               "the list; Noone shows no replies; People you follow shows replies to anyone you "
               "follow. Use Up and Down Arrow to choose.";
    if (focus == exclusive_)
        return "This is Hide list members from home timeline. When checked, posts of the list's "
               "members are hidden from Home where the server supports it, so that the list "
               "works as a separate reading area. Press Space to toggle it.";
    const std::string label = focused_button_label(const_cast<ListEditDialog*>(this));
    if (!label.empty())
        return button_sentence(label, "the list editor", common_button_help_text(label));
    return "This is the list editor. It sets the name, the replies shown and whether members "
           "are hidden from Home. Press Escape to cancel.";
}

// ---- choice ----

ListChoiceDialog::ListChoiceDialog(wxWindow* parent, const std::string& title, const Json& lists)
    : wxDialog(parent, wxID_ANY, wx(title), wxDefaultPosition, wxSize(520, 360),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      lists_(records_of(lists)) {
    // Built from lists_, which the initializer list has already filtered, so rows and records
    // match. Nothing replaces them later in this dialog.
    std::vector<std::string> rows;
    for (const auto& list : lists_) {
        const std::string name = speakable_text(text_member(list, "title"));
        rows.push_back(name.empty() ? "Untitled" : name);
    }
    shell::Form form(this);
    list_ = form.list("Lists", {}, -1, 1);
    list_->SetToolTip("Lists");
    ok_cancel_row(form);
    form.finish();
    shell::replace_items(list_, rows, row_in_range(0, rows.size()));
    // Enter and a double click on a row end with wxID_OK, so the caller handles them as it does
    // the OK button.
    bind_list_keys(list_, [this] { shell::end_dialog(this, wxID_OK); }, {});
    list_->Bind(wxEVT_LISTBOX_DCLICK,
                [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); });
    bind_dialog_where_am_i(this, {}, [this] { return context_help_text(); });
    SetSize(520, 360);
    CentreOnParent();
    focus_when_shown(this, list_);
}

// Empty when no row is selected, which can also be the case after OK, for example with no lists to
// choose from.
std::optional<Json> ListChoiceDialog::selected_list() const {
    return selected_record(list_, lists_);
}

std::string ListChoiceDialog::context_help_text() const {
    wxWindow* focus = FindFocus();
    if (focus == list_)
        return "This is the list of lists. Choose the list to receive the selected account; "
               "Mastodon normally requires you to follow an account before adding it. Enter "
               "accepts.";
    const std::string label = focused_button_label(const_cast<ListChoiceDialog*>(this));
    if (!label.empty())
        return button_sentence(label, "Add User to List", common_button_help_text(label));
    return "This is Add User to List. Choose a list for the account. Press Escape to cancel.";
}

// ---- members ----

ListMembersDialog::ListMembersDialog(wxWindow* parent, const std::string& list_title,
                                     const Json& members)
    : wxDialog(parent, wxID_ANY, wx("Members of " + list_title), wxDefaultPosition,
               wxSize(620, 380), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      members_(records_of(members)) {
    // One row per kept record, which lets selected_account use the row as an index into members_.
    std::vector<std::string> rows;
    for (const auto& member : members_) rows.push_back(member_row(member));
    shell::Form form(this);
    list_ = form.list("Members", {}, -1, 1);
    list_->SetToolTip("Members");
    const auto buttons = form.buttons({{wxID_DELETE, "&Remove", ""}, {wxID_CLOSE, "&Close", ""}});
    form.finish();
    SetEscapeId(wxID_CLOSE);
    // Remove only ends the dialog with wxID_DELETE; the row and the record stay in place, so the
    // caller can still read selected_account.
    for (wxButton* button : buttons) {
        const int id = button->GetId();
        button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { shell::end_dialog(this, id); });
    }
    bind_list_keys(list_, {}, [this] { shell::end_dialog(this, wxID_DELETE); });
    shell::replace_items(list_, rows, row_in_range(0, rows.size()));
    bind_dialog_where_am_i(this, {}, [this] { return context_help_text(); });
    SetSize(620, 380);
    CentreOnParent();
    focus_when_shown(this, list_);
}

std::optional<Json> ListMembersDialog::selected_account() const {
    return selected_record(list_, members_);
}

std::string ListMembersDialog::context_help_text() const {
    wxWindow* focus = FindFocus();
    if (focus == list_)
        return "This is the Members list. Review the accounts in this list with the arrow keys; "
               "Delete removes the selected account, and Tab moves to Remove.";
    const std::string label = focused_button_label(const_cast<ListMembersDialog*>(this));
    if (!label.empty())
        return button_sentence(label, "List Members",
                               label == "Remove"
                                   ? "Remove removes the selected account from this list."
                                   : common_button_help_text(label),
                               "Press Enter or Space.");
    return "This is List Members. It shows the accounts in one list. Press Escape to close.";
}

}  // namespace quilmo::social
