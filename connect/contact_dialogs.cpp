/*
 * Builds the three contact windows: an editor, a read-only view and a manager for the list of
 * custom field names. None of them saves anything: each works on its own copies, and the caller
 * takes the result after the dialog closes, through get_contact or get_custom_field_names. The
 * editor opens the manager itself and rebuilds its custom rows from the names it gets back. All
 * three describe their state from the control that has the focus, for the where-am-I key and the
 * help key alike.
 */
#include "connect/contact_dialogs.h"

#include <algorithm>

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "connect/connect_kit.h"
#include "connect/variant.h"
#include "shell/confirmation.h"
#include "shell/dialog_help.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"

namespace quilmo::connect {

namespace {

// One line of the form: the key ties it to the record's member, the label carries the access key
// after its ampersand.
struct FormRow {
    const char* key;
    const char* label;
};

// The form's order, which differs from the record's.
const FormRow FORM_ROWS[] = {
    {"first_name", "&First name"},
    {"last_name", "&Last name"},
    {"company_name", "&Company name"},
    {"address_line_1", "Address line &1"},
    {"address_line_2", "Address line &2"},
    {"city", "&Town or city"},
    {"state_county_province", "State, county or pro&vince"},
    {"postal_code", "Postal or &ZIP code"},
    {"country", "Countr&y"},
    {"work_phone", "&Work phone"},
    {"home_phone", "&Home phone"},
    {"mobile_phone", "&Mobile or cell phone"},
    {"work_email", "Wor&k email"},
    {"home_email", "H&ome email"},
    {"x_username", "&X username"},
    {"mastodon_username", "&Mastodon username"},
    {"pronouns", "P&ronouns"},
    {"website_url", "&Web site URL"},
    {"birthday", "&Birthday"},
};
constexpr size_t FORM_ROW_COUNT = sizeof FORM_ROWS / sizeof FORM_ROWS[0];

// Gives null for an unknown key. The constructor uses the result without a test, so each key in
// FORM_ROWS must also stand in CONTACT_FIELDS.
std::string Contact::*member_of(const std::string& key) {
    for (const ContactField& field : CONTACT_FIELDS)
        if (key == field.key) return field.member;
    return nullptr;
}

// Blank lines at either end go; inner line breaks stay.
std::string trim_notes(const std::string& text) { return base::python_strip(text); }

bool is_button(wxWindow* focus, wxWindow* root) {
    return shell::control_kind<wxAnyButton>(focus, root) != nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// ContactDialog

namespace {

// Shared by the three dialogs, so a change here moves the controls in all of them.
shell::FormSpacing dialog_spacing() {
    shell::FormSpacing spacing;
    spacing.margin = 12;
    spacing.edge = 12;
    spacing.between = 8;
    spacing.below = 8;
    return spacing;
}

// A custom field's name as a label: its ampersands are text, not an access key.
std::string custom_label(const std::string& name) { return base::replace_all(name, "&", "&&"); }

}  // namespace

ContactDialog::ContactDialog(wxWindow* parent, std::vector<std::string> custom_field_names,
                             const Contact* contact)
    : wxDialog(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      custom_field_names_(std::move(custom_field_names)) {
    // The title is also kept as a string, because the where-am-I and help texts are built from it.
    title_ = contact ? "Edit contact: " + contact->display_name() : "New contact";
    SetTitle(shell::wx(title_));
    // A new contact is read from this blank one, so the code below needs no separate path for it.
    // The reference must not outlive the constructor, and nothing keeps it.
    const Contact empty;
    const Contact& source = contact ? *contact : empty;

    shell::Form f(this, dialog_spacing());
    std::vector<std::string> labels;
    for (const FormRow& row : FORM_ROWS) labels.push_back(row.label);
    const std::vector<shell::GridRow> rows = f.text_grid(labels);
    // text_grid gives its rows in the order of the labels, so index i means the same field in both
    // lists. The map then finds each control by key, whatever its place on the form.
    for (size_t i = 0; i < FORM_ROW_COUNT; ++i) {
        rows[i].text->ChangeValue(shell::wx(source.*member_of(FORM_ROWS[i].key)));
        fields_[FORM_ROWS[i].key] = rows[i].text;
    }
    // The custom rows sit in a panel of their own between the standard fields and
    // Notes, rebuilt whenever the dialog's list of names changes.
    custom_panel_ = new wxPanel(f.panel());
    f.add(custom_panel_, "Custom fields");
    notes_ = f.multiline("&Notes", source.notes, 120, 0, 1);
    // Notes has no line in FORM_ROWS but is entered in the same map, which completes the twenty
    // keys that get_contact looks up.
    fields_["notes"] = notes_;
    const std::vector<wxButton*> buttons =
        f.buttons({{wxID_OK, "&Save", "Save"}, {wxID_CANCEL, "Cancel", "Cancel"}});
    save_ = buttons[0];
    cancel_ = buttons[1];
    f.finish();
    SetEscapeId(wxID_CANCEL);
    // Only names in the dialog's list are taken over. A listed name that the contact lacks gets an
    // empty row, and a value the contact holds under an unlisted name is neither shown nor
    // returned.
    std::map<std::string, std::string> values;
    for (const std::string& name : custom_field_names_)
        if (const std::string* value = source.custom_value(name)) values[name] = *value;
    build_custom_rows(values);

    install_dialog_support(
        this, [this] { return describe_where_am_i(); }, [this] { return get_context_help_text(); });
    // These keys act on this dialog's own list, not on the main window's commands, so a field can
    // be added while a contact is being edited.
    bind_custom_field_shortcuts(
        this, [this] { on_add_custom_field(); }, [this] { on_manage_custom_fields(); });
    relayout();
    CentreOnParent();
    fields_["first_name"]->SetFocus();
}

// Replaces all custom rows with one for each name in custom_field_names_, filled from the given
// values by name. What the user has typed lives only in the controls, so callers must fetch it
// with typed_custom_values before they come here.
void ContactDialog::build_custom_rows(const std::map<std::string, std::string>& values) {
    // The map goes first, since its pointers lead to the controls that the next line destroys.
    custom_rows_.clear();
    custom_panel_->DestroyChildren();
    shell::FormSpacing none;
    none.margin = 0;
    none.edge = 0;
    none.between = 8;
    none.below = 0;
    shell::Form inner = shell::Form::inside(custom_panel_, none);
    std::vector<std::string> labels;
    // Only the label is escaped: a field named "R&D" is shown from "R&&D", while the map below
    // keeps the plain name as its key.
    for (const std::string& name : custom_field_names_) labels.push_back(custom_label(name));
    const std::vector<shell::GridRow> rows = inner.text_grid(labels);
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string& name = custom_field_names_[i];
        if (auto it = values.find(name); it != values.end())
            rows[i].text->ChangeValue(shell::wx(it->second));
        custom_rows_[name] = {rows[i].label, rows[i].text};
    }
    inner.finish();
    // With no custom fields the panel is hidden, so that it takes no room between the standard
    // fields and Notes.
    custom_panel_->Show(!rows.empty());
}

// Takes the text exactly as typed, untrimmed, so that a rebuild of the rows does not alter an edit
// in progress.
std::map<std::string, std::string> ContactDialog::typed_custom_values() const {
    std::map<std::string, std::string> values;
    for (const auto& [name, row] : custom_rows_) values[name] = row.text->GetValue().utf8_string();
    return values;
}

void ContactDialog::relayout() {
    // Drops the minimum set by the last call; otherwise the dialog could not shrink after rows
    // were removed.
    SetMinSize(wxDefaultSize);
    custom_panel_->Layout();
    Layout();
    Fit();
    wxSize size = GetSize();
    // The width is at least 680 pixels: contents that fit in 600 still give 680, and contents that
    // need 720 give 720. The height follows the contents alone.
    size.SetWidth(std::max(size.GetWidth(), 680));
    SetSize(size);
    SetMinSize(size);
}

void ContactDialog::on_add_custom_field() {
    const std::string name = prompt_for_custom_field_name(this, custom_field_names_);
    // Empty after Cancel, a blank name or a name already in use; the prompt has then told the user
    // whatever was needed.
    if (name.empty()) return;
    // Read before the rebuild, which destroys the controls holding this text. The new name is not
    // among the values, so its row starts empty.
    const auto values = typed_custom_values();
    custom_field_names_.push_back(name);
    build_custom_rows(values);
    relayout();
    wxTextCtrl* text = custom_rows_.at(name).text;
    // Again once the dialog is back in front, unless the user has moved on by then.
    text->SetFocus();
    text->CallAfter(shell::focus_unless_moved(text));
}

void ContactDialog::on_manage_custom_fields() {
    std::vector<std::string> result;
    {
        // The block ends the manager's life before the form behind it is rebuilt. The list is
        // taken however the manager was closed, since it has no Cancel: its additions and
        // deletions count at once.
        CustomFieldManagerDialog manager(this, custom_field_names_);
        manager.ShowModal();
        result = manager.get_custom_field_names();
    }
    // Rows whose names stay keep what was typed; removed rows go with their text.
    const auto values = typed_custom_values();
    custom_field_names_ = result;
    build_custom_rows(values);
    relayout();
}

// Builds a new record from the controls and leaves the contact given to the constructor untouched.
// Every value is trimmed, so a field holding only spaces comes back empty.
Contact ContactDialog::get_contact() const {
    Contact contact;
    for (const ContactField& field : CONTACT_FIELDS) {
        // at() throws for a key without a control, so every key of CONTACT_FIELDS needs a place on
        // the form.
        const std::string value = fields_.at(field.key)->GetValue().utf8_string();
        contact.*field.member =
            field.member == &Contact::notes ? trim_notes(value) : base::python_strip(value);
    }
    // Walks the list of names, not the map, so the custom fields come out in the order of the list
    // and not alphabetically.
    for (const std::string& name : custom_field_names_)
        if (auto it = custom_rows_.find(name); it != custom_rows_.end())
            contact.custom_fields.emplace_back(
                name, base::python_strip(it->second.text->GetValue().utf8_string()));
    return contact;
}

// Null for an unknown key, unlike the strict lookup in get_contact.
wxTextCtrl* ContactDialog::field(const std::string& key) const {
    auto it = fields_.find(key);
    return it == fields_.end() ? nullptr : it->second;
}

wxTextCtrl* ContactDialog::custom_field(const std::string& name) const {
    auto it = custom_rows_.find(name);
    return it == custom_rows_.end() ? nullptr : it->second.text;
}

// The name to speak for the field in focus, or empty when the focus is elsewhere. Standard fields
// give their control's name; custom fields give the stored name, free of the doubled ampersands
// used in the label.
std::string ContactDialog::field_name_of(wxWindow* focus) const {
    for (const auto& [key, text] : fields_)
        if (shell::focus_within(focus, text)) return shell::control_name(text);
    for (const auto& [name, row] : custom_rows_)
        if (shell::focus_within(focus, row.text)) return name;
    return {};
}

std::string ContactDialog::describe_where_am_i() const {
    // The focus lookup takes a non-const window; nothing in the dialog is changed through this
    // pointer.
    wxWindow* self = const_cast<ContactDialog*>(this);
    wxWindow* focus = shell::focused_control_of(self);
    // A text field is described with its length only, as in "New contact, City, 6 characters.", so
    // its contents are not read out. A text control that is not one of the form's fields falls
    // through to the title.
    if (auto* text = dynamic_cast<wxTextCtrl*>(focus); text && !field_name_of(focus).empty())
        return title_ + ", " + field_name_of(focus) + ", " +
               std::to_string(text->GetValue().length()) + " characters.";
    if (is_button(focus, self)) return title_ + ", " + button_name(focus) + ".";
    return title_;
}

std::string ContactDialog::get_context_help_text() const {
    wxWindow* self = const_cast<ContactDialog*>(this);
    wxWindow* focus = shell::focused_control_of(self);
    const std::string moving =
        " Press Tab to move to the next field and Shift+Tab to move to the previous one. Tab "
        "past the last field to reach Save.";
    // Notes is tested before the general case because it is also in fields_ and would otherwise
    // get the text for ordinary fields.
    if (shell::focus_within(focus, notes_))
        return "This is the Notes field in " + title_ +
               ". Type the information you want to store for this contact." + moving;
    if (const std::string name = field_name_of(focus); !name.empty())
        return "This is the " + name + " field in " + title_ +
               ". Type or review the stored contact information here." + moving;
    if (shell::focus_within(focus, save_))
        return "Press Enter or Space to store the contact shown in " + title_ + ".";
    if (shell::focus_within(focus, cancel_))
        return "Press Enter or Space to leave " + title_ + " without saving this edit.";
    // Reached when the focus is on none of the fields or buttons, or when nothing has it.
    return "This is " + title_ +
           ". Fill in the fields you need, press Control+Shift+A to add a custom field or "
           "Control+Shift+M to manage custom fields, then Tab to Save.";
}

// ---------------------------------------------------------------------------
// ContactViewDialog

std::string format_contact(const Contact& contact,
                           const std::vector<std::string>& custom_field_names) {
    // The labels and their order belong to this view and are kept apart from both the form's rows
    // and CONTACT_FIELDS, so a new field has to be added here as well. First and last name appear
    // together through display_name, which always gives some text.
    std::vector<std::pair<std::string, std::string>> items = {
        {"Name", contact.display_name()},
        {"Company", contact.company_name},
        {"Address line 1", contact.address_line_1},
        {"Address line 2", contact.address_line_2},
        {"Town or city", contact.city},
        {"State, county or province", contact.state_county_province},
        {"Postal or ZIP code", contact.postal_code},
        {"Country", contact.country},
        {"Work phone", contact.work_phone},
        {"Home phone", contact.home_phone},
        {"Mobile or cell phone", contact.mobile_phone},
        {"Work email", contact.work_email},
        {"Home email", contact.home_email},
        {"X username", contact.x_username},
        {"Mastodon username", contact.mastodon_username},
        {"Pronouns", contact.pronouns},
        {"Web site URL", contact.website_url},
        {"Birthday", contact.birthday},
        {"Notes", contact.notes},
    };
    // The custom fields follow the caller's list, so a listed name that this contact lacks still
    // gets its line.
    for (const std::string& name : custom_field_names) {
        const std::string* value = contact.custom_value(name);
        items.emplace_back(name, value ? *value : std::string());
    }
    std::vector<std::string> lines;
    for (const auto& [label, value] : items) {
        // A value of spaces counts as missing: a blank city gives "Town or city: Not stored". Line
        // breaks inside Notes are kept, so one item may fill several lines.
        const std::string shown = base::python_strip(value);
        lines.push_back(label + ": " + (shown.empty() ? std::string("Not stored") : shown));
    }
    return base::join(lines, "\n");
}

// The details are formatted once, here, and the contact itself is not kept, so later changes to it
// do not show in an open window.
ContactViewDialog::ContactViewDialog(wxWindow* parent, const Contact& contact,
                                     const std::vector<std::string>& custom_field_names)
    : wxDialog(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      display_name_(contact.display_name()) {
    title_ = "View contact: " + display_name_;
    SetTitle(shell::wx(title_));
    shell::Form f(this, dialog_spacing());
    details_ = new wxTextCtrl(
        f.panel(), wxID_ANY, shell::wx(format_contact(contact, custom_field_names)),
        wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    f.add(details_, "Contact details", 1);
    close_ = f.buttons({{wxID_CLOSE, "&Close", "Close"}})[0];
    close_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); });
    f.finish();
    // Makes Escape press Close, as the dialog has no button with the usual Cancel id.
    SetEscapeId(wxID_CLOSE);

    install_dialog_support(
        this, [this] { return describe_where_am_i(); }, [this] { return get_context_help_text(); });
    // This window has no list of names of its own, so the custom-field keys go to the main frame's
    // commands.
    bind_main_window_custom_field_shortcuts(this);
    Fit();
    SetMinSize(wxSize(560, 420));
    wxSize size = GetSize();
    // Raises each side on its own: a fitted size of 700 by 300 becomes 700 by 420.
    size.IncTo(wxSize(560, 420));
    SetSize(size);
    CentreOnParent();
    details_->SetFocus();
}

std::string ContactViewDialog::describe_where_am_i() const {
    wxWindow* self = const_cast<ContactViewDialog*>(this);
    wxWindow* focus = shell::focused_control_of(self);
    // The read-only field is matched by its pointer, so its long text is not spoken; the contact's
    // name stands for it.
    if (shell::focus_within(focus, details_))
        return title_ + ", Contact details, " + display_name_ + ".";
    if (is_button(focus, self)) return title_ + ", " + button_name(focus) + ".";
    return title_;
}

std::string ContactViewDialog::get_context_help_text() const {
    wxWindow* focus = shell::focused_control_of(const_cast<ContactViewDialog*>(this));
    if (shell::focus_within(focus, details_))
        return "This is the read only Contact details field. Review it with Up Arrow, Down "
               "Arrow, Page Up and Page Down. Press Tab to move to Close.";
    return "This window shows the selected contact in a read only text field. Press Tab to "
           "reach Close, or Escape to close the window.";
}

// ---------------------------------------------------------------------------
// CustomFieldManagerDialog

CustomFieldManagerDialog::CustomFieldManagerDialog(wxWindow* parent,
                                                   std::vector<std::string> custom_field_names)
    : wxDialog(parent, wxID_ANY, "Manage custom fields", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      names_(std::move(custom_field_names)) {
    shell::Form f(this, dialog_spacing());
    list_ = f.list("Custom fields", {}, 180, 1);
    list_->SetMinSize(wxSize(360, 180));
    const std::vector<wxButton*> buttons = f.buttons({{wxID_ADD, "&Add...", "Add"},
                                                      {wxID_DELETE, "&Delete", "Delete"},
                                                      {wxID_CLOSE, "&Close", "Close"}});
    add_ = buttons[0];
    delete_ = buttons[1];
    close_ = buttons[2];
    // Enter closes the manager unless a focused button takes the key; adding needs its own button
    // or Ctrl+Shift+A.
    close_->SetDefault();
    f.finish();
    SetEscapeId(wxID_CLOSE);

    add_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_add(); });
    delete_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_delete(); });
    close_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); });
    // Follows the user's own selection changes only. SetSelection raises no event in wxWidgets,
    // which is why refresh sets the button's state itself.
    list_->Bind(wxEVT_LISTBOX,
                [this](wxCommandEvent&) { delete_->Enable(list_->GetSelection() != wxNOT_FOUND); });
    list_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        // Only the bare Delete key counts and is used up here; with a modifier it goes on to the
        // list box.
        if (event.GetKeyCode() == WXK_DELETE && !event.HasAnyModifiers()) {
            on_delete();
            return;
        }
        event.Skip();
    });

    install_dialog_support(
        this, [this] { return describe_where_am_i(); }, [this] { return get_context_help_text(); });
    // The manager is already open, so its manage key just moves the focus to the list.
    bind_custom_field_shortcuts(
        this, [this] { on_add(); }, [this] { list_->SetFocus(); });
    // Needs list_ and delete_ to exist, and runs before Fit so that the size is measured with the
    // names in place.
    refresh();
    Fit();
    SetMinSize(GetSize());
    CentreOnParent();
    list_->SetFocus();
}

// Brings the list box and the Delete button into line with names_, and must follow each change to
// it. The selection returns to the first row, so after an addition the new name at the end is not
// the selected one.
void CustomFieldManagerDialog::refresh() {
    wxArrayString rows;
    for (const std::string& name : names_) rows.Add(shell::wx(name));
    list_->Set(rows);
    if (!names_.empty()) list_->SetSelection(0);
    delete_->Enable(!names_.empty());
}

void CustomFieldManagerDialog::on_add() {
    const std::string name = prompt_for_custom_field_name(this, names_);
    if (name.empty()) return;
    names_.push_back(name);
    refresh();
}

void CustomFieldManagerDialog::on_delete() {
    const int row = list_->GetSelection();
    // The Delete key gets here even when the button is disabled, as with an empty list, so the row
    // is tested before it is used as an index. wxNOT_FOUND is -1.
    if (row == wxNOT_FOUND || row >= static_cast<int>(names_.size())) {
        show_connect_error(this, "Select a custom field before choosing Delete.");
        return;
    }
    const std::string name = names_[row];
    if (!shell::confirm_destructive_action("Delete the custom field " + name + "?", APP_TITLE, this,
                                           quilmo_connect_variant().confirmation))
        return;
    // Rows and names share their order, so the list index is also the index in names_. Only this
    // dialog's copy changes; the typed values are dropped when the caller rebuilds from the
    // shorter list.
    names_.erase(names_.begin() + row);
    refresh();
}

std::string CustomFieldManagerDialog::describe_where_am_i() const {
    wxWindow* self = const_cast<CustomFieldManagerDialog*>(this);
    wxWindow* focus = shell::focused_control_of(self);
    const std::string title = "Manage custom fields";
    if (shell::focus_within(focus, list_)) {
        const int count = static_cast<int>(list_->GetCount());
        const int row = list_->GetSelection();
        if (count == 0) return title + ", Custom fields, empty list.";
        if (row == wxNOT_FOUND)
            return title + ", Custom fields, " + std::to_string(count) + " available.";
        // Rows are counted from 1 for the user: row 0 of three is spoken as "1 of 3".
        return title + ", Custom fields, " + list_->GetString(row).utf8_string() + ", " +
               std::to_string(row + 1) + " of " + std::to_string(count) + ".";
    }
    if (is_button(focus, self)) return title + ", " + button_name(focus) + ".";
    return title + ".";
}

std::string CustomFieldManagerDialog::get_context_help_text() const {
    wxWindow* focus = shell::focused_control_of(const_cast<CustomFieldManagerDialog*>(this));
    if (shell::focus_within(focus, list_))
        return "This is the Custom fields list. Use Up Arrow and Down Arrow to review the custom "
               "fields. Press Delete to remove the selected field. Press Tab to move to Add, "
               "Delete or Close.";
    if (shell::focus_within(focus, add_))
        return "Press Enter or Space to create a new custom field for contacts.";
    if (shell::focus_within(focus, delete_))
        return "Press Enter or Space to remove the selected custom field from the list.";
    // Add and Delete have been dealt with above, so the button left here is Close.
    if (is_button(focus, const_cast<CustomFieldManagerDialog*>(this)))
        return "Press Enter or Space to leave the custom field manager.";
    return "This is the custom field manager. Review the custom fields in the list, delete the "
           "ones you no longer need and add new ones.";
}

}  // namespace quilmo::connect
