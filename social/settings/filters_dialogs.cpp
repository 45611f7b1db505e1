/*
 * Shows and edits filter records held as JSON. The manager keeps its own two lists and fills the
 * list boxes from them, row n standing for element n, so a list must be refilled after its data
 * changes. Local filters are changed here through LocalFilterEditDialog and read back with
 * get_local_filters. Server filters are only displayed: a server button ends the modal run with
 * its id for the caller to act on, and set_server_filters takes a new list. ServerFilterEditDialog
 * just collects the values for a new server filter.
 */
#include "social/settings/filters_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "base/uuid.h"
#include "shell/form_builder.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"
#include "social/core/constants.h"
#include "social/core/help_texts.h"
#include "social/core/post_html.h"
#include "social/settings/settings_support.h"
#include "social/ui/activation.h"
#include "social/ui/dialog_help.h"
#include "social/ui/speaker.h"

namespace quilmo::social {

using shell::wx;
using Json = nlohmann::ordered_json;

namespace {

// Lengths are in seconds, 7 days being 7 * 86400 = 604800, and no value means no expiry. The order
// is also that of the Duration choice, since get_values uses the selected row as an index here.
const std::vector<std::pair<std::string, std::optional<long long>>>& durations() {
    static const std::vector<std::pair<std::string, std::optional<long long>>> table = {
        {"Never", std::nullopt}, {"1 day", 86400}, {"7 days", 604800}, {"30 days", 2592000}};
    return table;
}

// A missing or null member counts as enabled. A boolean is taken as it is, the number 0 means
// disabled, and other values, text included, mean enabled.
bool enabled_flag(const Json& filter) {
    const auto it = filter.find("enabled");
    if (it == filter.end() || it->is_null()) return true;
    return it->is_boolean() ? it->get<bool>() : !(it->is_number() && it->get<double>() == 0);
}

// A record named "Spoilers" with "enabled" set to 0 becomes "Spoilers, disabled".
std::string local_row(const Json& filter) {
    std::string name = text_member(filter, "name");
    if (name.empty()) name = "Unnamed filter";
    return name + (enabled_flag(filter) ? ", enabled" : ", disabled");
}

// Labels can carry the & that marks the access key, which must not end up in a help sentence.
std::string label_of(wxWindow* control) {
    return shell::strip_mnemonic(control->GetLabel().utf8_string());
}

}  // namespace

// ---- local filter editor ----

LocalFilterEditDialog::LocalFilterEditDialog(wxWindow* parent, const std::string& title,
                                             const std::optional<LocalFilter>& filter)
    : wxDialog(parent, wxID_ANY, wx(title)) {
    // Without a filter, or with one that is not an object, an empty record stands in, so a new
    // filter needs no path of its own: enabled_flag gives true and the category boxes start clear.
    const Json record = filter && filter->is_object() ? *filter : Json::object();
    const auto stored = record.find("categories");
    const Json flags = stored != record.end() && stored->is_object() ? *stored : Json::object();
    shell::Form form(this);
    name_ = form.text("Filter name", text_member(record, "name"));
    name_->SetToolTip("Filter name");
    enabled_ = form.check("Enabled", enabled_flag(record));
    text_ = form.text("Contains text", text_member(record, "contains_text"));
    text_->SetToolTip("Contains text");
    form.label("Hide matching items");
    // The boxes are stored in the order of local_filter_categories(), and get_filter pairs them
    // with the keys again by index, so neither loop may skip an entry.
    for (const auto& [key, label] : local_filter_categories()) {
        const auto flag = flags.find(key);
        // Only a stored true checks the box. The type is tested first because get<bool>() throws
        // on a value that is not a boolean.
        categories_.push_back(
            form.check(label, flag != flags.end() && flag->is_boolean() && flag->get<bool>()));
    }
    ok_cancel_row(form);
    form.finish();
    bind_dialog_where_am_i(this, {}, [this] { return context_help_text(); });
    Fit();
    CentreOnParent();
    focus_when_shown(this, name_);
}

// Builds the record from the controls alone, with a fresh id each time; on_edit puts the old id
// back. A member added to the filter format has to be added here too, or an edit drops it. Every
// category is written, the unchecked ones as false.
LocalFilter LocalFilterEditDialog::get_filter() const {
    Json categories = Json::object();
    for (size_t i = 0; i < categories_.size(); ++i)
        categories[local_filter_categories()[i].first] = categories_[i]->GetValue();
    // nlohmann reads a braced list of pairs that each start with a string as an object, so this
    // yields named members and not an array.
    return {{"id", base::random_uuid()},
            {"name", base::python_strip(field_text(name_))},
            {"enabled", enabled_->GetValue()},
            {"contains_text", base::python_strip(field_text(text_))},
            {"categories", std::move(categories)},
            {"action", "hide"}};
}

// Goes by the control that has the focus at the moment of the call: first the fields, then the
// category boxes, then a focused button, and last a sentence about the whole dialog.
std::string LocalFilterEditDialog::context_help_text() const {
    wxWindow* focus = FindFocus();
    if (focus == name_)
        return "This is Filter name. Give the filter a name to recognise it in Filters Manager; "
               "it is only for reference.";
    if (focus == enabled_)
        return "This is Enabled. When checked, the filter is applied; when clear, it is kept but "
               "not applied.";
    if (focus == text_)
        return "This is Contains text. Type the word or phrase to look for in posts, names and "
               "user names. Local filters are applied after posts are loaded and change nothing "
               "on the server.";
    for (wxCheckBox* box : categories_)
        if (focus == box)
            return "This is " + label_of(box) +
                   ". When checked, the filter hides matching items of this kind. Press Space to "
                   "check or clear it.";
    // The method is const while the helper gets a window it may change, hence the cast. An empty
    // label means that no button has the focus.
    const std::string label = focused_button_label(const_cast<LocalFilterEditDialog*>(this));
    if (!label.empty())
        return button_sentence(label, "the QuilmoSocial filter editor",
                               common_button_help_text(label));
    return "This is the QuilmoSocial filter editor. A filter hides posts on this computer that "
           "contain its text, are of the kinds checked, or both. Press Escape to cancel.";
}

// ---- server filter editor ----

ServerFilterEditDialog::ServerFilterEditDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "New Server Filter") {
    shell::Form form(this);
    name_ = form.text("Filter name");
    name_->SetToolTip("Filter name");
    text_ = form.text("Contains text");
    text_->SetToolTip("Contains text");
    whole_word_ = form.check("Whole word only");
    form.label("Apply on server to");
    // Only the home context starts checked. As with the local categories, the position in
    // contexts_ is what links a box to its key.
    for (const auto& [key, label] : server_filter_contexts())
        contexts_.push_back(form.check(label, key == "home"));
    std::vector<std::string> actions;
    // The choice shows the labels; get_values later picks the value that stands beside the label
    // in the same row.
    for (const auto& [label, value] : server_filter_actions()) actions.push_back(label);
    action_ = form.choice("Server action", actions, 0);
    action_->SetToolTip("Server action");
    std::vector<std::string> lengths;
    for (const auto& [label, seconds] : durations()) lengths.push_back(label);
    duration_ = form.choice("Duration", lengths, 0);
    duration_->SetToolTip("Duration");
    ok_cancel_row(form);
    form.finish();
    bind_dialog_where_am_i(this, {}, [this] { return context_help_text(); });
    Fit();
    CentreOnParent();
    focus_when_shown(this, name_);
}

// Reads the controls without checking them: the name and the keyword may be empty, and with no box
// checked the list of contexts is empty, so whoever uses the values has to decide about that.
ServerFilterValues ServerFilterEditDialog::get_values() const {
    ServerFilterValues values;
    values.name = base::python_strip(field_text(name_));
    for (size_t i = 0; i < contexts_.size(); ++i)
        if (contexts_[i]->GetValue()) values.contexts.push_back(server_filter_contexts()[i].first);
    const int action = action_->GetSelection();
    // With nothing selected the action falls back to "hide", as -1 cannot be used as an index.
    values.action = action == wxNOT_FOUND ? "hide" : server_filter_actions()[size_t(action)].second;
    values.keyword = base::python_strip(field_text(text_));
    values.whole_word = whole_word_->GetValue();
    const int duration = duration_->GetSelection();
    // Row 2, "7 days", gives 604800, while row 0, "Never", assigns the empty value.
    if (duration != wxNOT_FOUND) values.expires_in = durations()[size_t(duration)].second;
    return values;
}

std::string ServerFilterEditDialog::context_help_text() const {
    wxWindow* focus = FindFocus();
    if (focus == name_)
        return "This is Filter name. Server filters are stored by Mastodon for the current "
               "account.";
    if (focus == text_)
        return "This is Contains text. The server looks for this word or phrase and may filter "
               "items before QuilmoSocial receives them.";
    if (focus == whole_word_)
        return "This is Whole word only. When checked, the filter matches the complete word or "
               "phrase only.";
    // The keys must cover those of server_filter_contexts(): at() throws std::out_of_range for a
    // context without an entry, so a new context needs its phrase here.
    static const std::map<std::string, std::string> examples = {
        {"home", "your home timeline and lists"},
        {"notifications", "your notifications"},
        {"public", "the local and federated timelines"},
        {"thread", "conversations and replies"},
        {"account", "profiles you open"}};
    for (size_t i = 0; i < contexts_.size(); ++i)
        if (focus == contexts_[i])
            return "This is " + label_of(contexts_[i]) +
                   ". When checked, the server applies the filter in " +
                   examples.at(server_filter_contexts()[i].first) + ".";
    if (focus == action_)
        return "This is Server action. Hide completely removes matching items; Warn before "
               "showing shows them behind a warning; Blur media where supported blurs their "
               "media. Use Up and Down Arrow to choose.";
    if (focus == duration_)
        return "This is Duration. It sets how long the filter stays active; Never keeps it until "
               "it is deleted or changed on the server.";
    const std::string label = focused_button_label(const_cast<ServerFilterEditDialog*>(this));
    if (!label.empty())
        return button_sentence(label, "the server filter editor", common_button_help_text(label));
    return "This is the server filter editor. It creates a Mastodon keyword filter for this "
           "account. Press Escape to cancel.";
}

// ---- the manager ----

FiltersManagerDialog::FiltersManagerDialog(wxWindow* parent, const Json& local_filters,
                                           const Json& server_filters)
    : shell::RepeatedDialog(parent, wxID_ANY, "Filters Manager", wxDefaultPosition,
                            wxSize(650, 520), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    // Entries that are not objects are left out, so that the code further down can look up members
    // in each record.
    if (local_filters.is_array())
        for (const auto& entry : local_filters)
            if (entry.is_object()) local_filters_.push_back(entry);
    shell::Form form(this);
    notebook_ = new wxNotebook(form.panel(), wxID_ANY);
    form.add(notebook_, "Filters", 1);
    std::vector<wxButton*> local_buttons;
    std::vector<wxButton*> server_buttons;
    {
        shell::Form page = form.page(notebook_, "QuilmoSocial");
        local_ = page.list("QuilmoSocial filters", {}, -1, 1);
        local_->SetToolTip("QuilmoSocial filters");
        local_buttons = page.buttons(
            {{wxID_NEW, "&New", ""}, {wxID_EDIT, "&Edit", ""}, {wxID_DELETE, "&Delete", ""}},
            shell::ButtonRow::Left);
        page.finish();
    }
    {
        shell::Form page = form.page(notebook_, "Server");
        server_ = page.list("Server keyword filters", {}, -1, 1);
        server_->SetToolTip("Server keyword filters");
        server_buttons = page.buttons({{wxID_ADD, "New Server &Filter", ""},
                                       {wxID_DELETE, "Delete &Server Filter", ""},
                                       {wxID_REFRESH, "&Refresh", ""}},
                                      shell::ButtonRow::Left);
        page.finish();
    }
    form.buttons({{wxID_CLOSE, "&Close", ""}});
    form.finish();
    // Escape is treated as a press of the Close button, so both end in the wxID_CLOSE handler
    // bound below.
    SetEscapeId(wxID_CLOSE);

    // These handlers sit on the buttons themselves and not on the dialog by id, because both pages
    // have a wxID_DELETE button: the local one runs on_delete, the one on the Server tab ends the
    // dialog.
    local_buttons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_new(); });
    local_buttons[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_edit(); });
    local_buttons[2]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_delete(); });
    for (wxButton* button : server_buttons) {
        // The id is copied into the handler and becomes the modal result, so the caller can tell
        // wxID_ADD, wxID_DELETE and wxID_REFRESH apart.
        const int id = button->GetId();
        button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { shell::end_dialog(this, id); });
    }
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { shell::end_dialog(this, wxID_CLOSE); }, wxID_CLOSE);
    local_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_edit(); });
    bind_list_keys(local_, {}, [this] { on_delete(); });
    // The Delete key gives the same result as the Delete Server Filter button. It does so even
    // with no row selected, in which case selected_server_filter returns nothing.
    bind_list_keys(server_, {}, [this] { shell::end_dialog(this, wxID_DELETE); });
    // The hook sees a key before the focused control does, so Control+Tab changes the tab from
    // inside a list as well. Returning without Skip uses the key up; other keys must be skipped or
    // the controls would not get them.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_TAB && event.ControlDown() && !event.AltDown()) {
            notebook_->AdvanceSelection(!event.ShiftDown());
            return;
        }
        event.Skip();
    });

    // Both calls need the list boxes to exist already, and set_server_filters also asks its list
    // for the current selection.
    fill_local();
    set_server_filters(server_filters);
    bind_dialog_where_am_i(this, {}, [this] { return context_help_text(); });
    SetSize(650, 520);
    CentreOnParent();
    // Shown again after a server action, the manager keeps its tab: the list on
    // that tab takes the focus.
    focus_when_shown(
        this, [this]() -> wxWindow* { return notebook_->GetSelection() == 1 ? server_ : local_; });
}

// A filter titled "Spoilers" with no action and the keywords "finale" and "ending" reads
// "Spoilers, warn, finale, ending". Keywords that are empty or not objects are passed over, and if
// none remain the row says "no keywords".
std::string FiltersManagerDialog::server_filter_row(const Json& filter) {
    std::string title = text_member(filter, "title");
    if (title.empty()) title = "Unnamed filter";
    std::string action = text_member(filter, "filter_action");
    if (action.empty()) action = "warn";
    std::vector<std::string> words;
    if (const auto keywords = filter.find("keywords");
        keywords != filter.end() && keywords->is_array())
        for (const auto& keyword : *keywords) {
            const std::string word = keyword.is_object() ? text_member(keyword, "keyword") : "";
            if (!word.empty()) words.push_back(word);
        }
    return title + ", " + action + ", " + (words.empty() ? "no keywords" : base::join(words, ", "));
}

void FiltersManagerDialog::fill_local(int select) {
    std::vector<std::string> rows;
    for (const auto& filter : local_filters_) rows.push_back(local_row(filter));
    // The wanted row goes through row_in_range with the new count, since the list may be shorter
    // than when the row was chosen.
    shell::replace_items(local_, rows, row_in_range(select, rows.size()));
}

void FiltersManagerDialog::set_server_filters(const Json& filters) {
    // Starting from an empty array means that input which is not an array leaves an empty list and
    // no rows.
    server_filters_ = Json::array();
    if (filters.is_array())
        for (const auto& entry : filters)
            if (entry.is_object()) server_filters_.push_back(entry);
    // The selection is read before the rows are replaced, which would lose it. What is kept is the
    // row number, not the filter: after row 2 goes, the filter that moves up into it is selected.
    const int selected = server_->GetSelection();
    std::vector<std::string> rows;
    for (const auto& filter : server_filters_) rows.push_back(server_filter_row(filter));
    shell::replace_items(server_, rows, row_in_range(selected, rows.size()));
}

// New, Edit and Delete change local_filters_ as soon as they succeed, so the copy returned here
// holds those changes whichever button closed the dialog.
Json FiltersManagerDialog::get_local_filters() const { return local_filters_; }

std::optional<int> FiltersManagerDialog::selected_local_index() const {
    const int at = local_->GetSelection();
    // wxNOT_FOUND is tested before the conversion to size_t, and the bound keeps a row without a
    // record from being used as an index.
    if (at == wxNOT_FOUND || size_t(at) >= local_filters_.size()) return std::nullopt;
    return at;
}

std::optional<Json> FiltersManagerDialog::selected_server_filter() const {
    const int at = server_->GetSelection();
    if (at == wxNOT_FOUND || size_t(at) >= server_filters_.size()) return std::nullopt;
    // Returns a copy, so the caller can go on using it after set_server_filters has replaced the
    // list.
    return server_filters_[size_t(at)];
}

void FiltersManagerDialog::on_new() {
    LocalFilterEditDialog editor(this, "New QuilmoSocial Filter");
    if (editor.ShowModal() != wxID_OK) return;
    const LocalFilter filter = editor.get_filter();
    // get_filter has stripped the name, so one made of blanks is refused as well. Nothing is
    // stored until this test has passed.
    if (text_member(filter, "name").empty()) {
        shell::show_information_box(this, "Filter name is required.", APP_NAME);
        return;
    }
    local_filters_.push_back(filter);
    fill_local();
    speaker().speak("Filter added");
}

void FiltersManagerDialog::on_edit() {
    const auto at = selected_local_index();
    if (!at) return;
    // A copy of the record, used to fill the editor and again afterwards for its id.
    const Json old = local_filters_[size_t(*at)];
    LocalFilterEditDialog editor(this, "Edit QuilmoSocial Filter", old);
    if (editor.ShowModal() != wxID_OK) return;
    LocalFilter filter = editor.get_filter();
    // get_filter has made a new id, so the stored one is put back and the filter stays the same
    // one after the edit. A record that had no id keeps the new one.
    if (const std::string id = text_member(old, "id"); !id.empty()) filter["id"] = id;
    if (text_member(filter, "name").empty()) {
        shell::show_information_box(this, "Filter name is required.", APP_NAME);
        return;
    }
    local_filters_[size_t(*at)] = filter;
    // Passing the row keeps the edited filter selected after the list is rebuilt.
    fill_local(*at);
    speaker().speak("Filter updated");
}

void FiltersManagerDialog::on_delete() {
    const auto at = selected_local_index();
    if (!at) return;
    const Json& record = local_filters_[size_t(*at)];
    // A record without a name member gives the question "Delete this filter?". The text is copied,
    // so it does not depend on the record that is erased below.
    const std::string name = record.contains("name") ? text_member(record, "name") : "this filter";
    if (!confirmation_dialog(this, "Delete " + name + "?", "Delete Filter")) return;
    // Reached only after the user confirms; the rows are then rebuilt so that they match the
    // shifted elements again.
    local_filters_.erase(local_filters_.begin() + *at);
    fill_local();
    speaker().speak("Filter deleted");
}

std::string FiltersManagerDialog::context_help_text() const {
    wxWindow* focus = FindFocus();
    if (focus == local_)
        return "This is QuilmoSocial filters in Filters Manager. These local filters hide posts "
               "on this computer only. Use the arrow keys to choose a filter, Enter on Edit to "
               "change it, Delete to remove it after confirmation, and Tab to reach the buttons.";
    if (focus == server_)
        return "This is Server keyword filters in Filters Manager. These keyword filters are "
               "stored by the Mastodon server for the current account. Delete removes the "
               "selected one after confirmation.";
    if (focus == notebook_) {
        const int page = notebook_->GetSelection();
        // The name is taken from the page itself, so the sentence follows the tab's label; with no
        // page selected it is left empty.
        const std::string tab =
            page == wxNOT_FOUND ? "" : notebook_->GetPageText(size_t(page)).utf8_string();
        return "This is the " + tab +
               " tab in Filters Manager. The QuilmoSocial tab holds the local filters and the "
               "Server tab the Mastodon keyword filters. Control+Tab and Control+Shift+Tab "
               "change tabs.";
    }
    const std::string label = focused_button_label(const_cast<FiltersManagerDialog*>(this));
    if (!label.empty()) {
        // The keys are the button labels without their & marks, so a renamed button needs its key
        // changed too. A label that is not found falls back to the common help text.
        static const std::map<std::string, std::string> sentences = {
            {"New", "New creates a local QuilmoSocial filter."},
            {"Edit", "Edit changes the selected local QuilmoSocial filter."},
            {"Delete", "Delete removes the selected local QuilmoSocial filter after confirmation."},
            {"New Server Filter",
             "New Server Filter creates a Mastodon keyword filter on the server for this "
             "account."},
            {"Delete Server Filter",
             "Delete Server Filter removes the selected Mastodon server keyword filter after "
             "confirmation."},
            {"Refresh", "Refresh reloads server keyword filters from Mastodon."},
            {"Close", "Close closes Filters Manager."}};
        const auto found = sentences.find(label);
        return button_sentence(
            label, "Filters Manager",
            found == sentences.end() ? common_button_help_text(label) : found->second,
            "Press Enter or Space.");
    }
    return "This is Filters Manager. The QuilmoSocial tab manages filters that hide posts on "
           "this computer; the Server tab manages the keyword filters of your Mastodon account. "
           "Press Escape to close.";
}

}  // namespace quilmo::social
