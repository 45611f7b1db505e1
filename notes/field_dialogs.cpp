/*
 * Edits a note's fields and its links to other notes, and lets the user pick a field template. The
 * field and related-note dialogs work directly on the caller's JSON through references, so that
 * JSON must outlive them, and they report and save through the functions in NoteDialogHost. In the
 * field dialog the edit box is a copy of one field's text: it is written back before an action
 * reads, reorders or reloads fields, then the list is rebuilt from the JSON. The template dialog
 * changes nothing itself; it ends with a result code and an id for the caller to act on.
 */
#include "notes/field_dialogs.h"

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/json.h"
#include "base/text.h"
#include "notes/notes_dialogs.h"
#include "shell/dialog_help.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/help_text.h"

namespace quilmo::notes {

// Stock ids other than wxID_OK and wxID_CANCEL, so the caller can tell the four outcomes of
// ShowModal apart. The extern declarations in the header give these constants external linkage.
const int TEMPLATE_EDIT_ID = wxID_EDIT;
const int TEMPLATE_DELETE_ID = wxID_DELETE;

namespace {

// The values index both FIELD_BUTTONS and buttons_, so the three must keep the same order and
// length. rebuild() also hides the run from RENAME to TEMPLATE as one range, so a button that
// needs a field belongs between those two.
enum FieldButton { ADD, RENAME, DELETE_FIELD, UP, DOWN, COPY, COPY_ALL, TEMPLATE, CLOSE };

// Copy Field takes Alt+O: Alt+F is Add Field's.
const char* const FIELD_BUTTONS[] = {"Add &Field", "&Rename",           "De&lete",
                                     "Move &Up",   "Move &Down",        "C&opy Field",
                                     "Copy &All",  "Save as &Template", "&Close"};

// Accepts Enter from the main keys and the number pad, but not with Ctrl, Alt or Shift held.
bool enter_key(const wxKeyEvent& event) {
    return (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) &&
           !event.HasAnyModifiers();
}

// Asks for one line of text in a modal dialog. The text is returned even after Cancel, so callers
// must look at ok before using it.
std::string ask_entry(wxWindow* parent, const std::string& title, const std::string& prompt,
                      const std::string& value, bool& ok) {
    auto* dialog = new TextEntryDialog(parent, title, prompt, value);
    ok = dialog->ShowModal() == wxID_OK;
    // Read before Destroy(), after which the dialog must not be used.
    const std::string entered = dialog->get_value();
    dialog->Destroy();
    return entered;
}

}  // namespace

// Fields Subject "Hi" and Body "Yo" give "Subject:", "Hi", an empty line, "Body:" and "Yo", with
// no line break at the end. Anything but an array gives an empty string.
std::string fields_copy_text(const Json& fields) {
    std::vector<std::string> blocks;
    if (fields.is_array())
        for (const Json& field : fields)
            blocks.push_back(base::json_string(field, "name") + ":\r\n" +
                             base::json_string(field, "text"));
    return base::join(blocks, "\r\n\r\n");
}

// ---- AdvancedNoteDialog ----

AdvancedNoteDialog::AdvancedNoteDialog(wxWindow* parent, Json& note, NoteDialogHost host,
                                       bool save_at_once)
    : wxDialog(parent, wxID_ANY, "Advanced Note", wxDefaultPosition, wxSize(760, 480),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      note_(note),
      host_(std::move(host)),
      save_at_once_(save_at_once) {
    // The other methods append, erase and index without checking the type, so a missing or
    // malformed value becomes an empty array here. The note therefore gains a "fields" entry just
    // by being opened.
    if (!note_.contains("fields") || !note_["fields"].is_array()) note_["fields"] = Json::array();
    auto* panel = new wxPanel(this);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(panel, wxID_ANY, "Fields"), 0, wxBOTTOM, 4);
    list_ = new wxListBox(panel, wxID_ANY);
    list_->SetMinSize(wxSize(220, -1));
    platform::set_accessible_name(list_, "Fields list");
    left->Add(list_, 1, wxEXPAND);
    columns->Add(left, 0, wxEXPAND | wxALL, 8);
    auto* right = new wxBoxSizer(wxVERTICAL);
    text_label_ = new wxStaticText(panel, wxID_ANY, "Field text");
    right->Add(text_label_, 0, wxBOTTOM, 4);
    text_ = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    platform::set_accessible_name(text_, "Field text");
    right->Add(text_, 1, wxEXPAND);
    columns->Add(right, 1, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (int i = 0; i < 9; ++i) {
        // Only Close gets a fixed id, the same one that SetEscapeId names below; the rest are told
        // apart by their place in buttons_.
        buttons_[i] =
            shell::make_button(panel, i == CLOSE ? wxID_CANCEL : wxID_ANY, FIELD_BUTTONS[i]);
        row->Add(buttons_[i], 0, wxRIGHT, 6);
    }
    // Enter where no control takes it closes: every change is stored already.
    buttons_[CLOSE]->SetDefault();
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(columns, 1, wxEXPAND);
    column->Add(row, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    panel->SetSizer(column);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizer(outer);
    SetSize(760, 480);
    CentreOnParent();
    SetEscapeId(wxID_CANCEL);

    buttons_[ADD]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { add_field(); });
    buttons_[RENAME]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { rename_field(); });
    buttons_[DELETE_FIELD]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { delete_field(); });
    buttons_[UP]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { move_field(-1); });
    buttons_[DOWN]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { move_field(+1); });
    buttons_[COPY]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { copy_field(); });
    buttons_[COPY_ALL]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { copy_all(); });
    buttons_[TEMPLATE]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save_as_template(); });
    buttons_[CLOSE]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { close_dialog(); });
    // Closing from the title bar takes the same path as the Close button, so text still in the
    // edit box is stored first.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { close_dialog(); });
    // The list has already moved to the new row, while current_ still names the old field. Storing
    // first puts the typed text into the old field; the other order would overwrite the edit box
    // before it was read.
    list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        store_text();
        show_field(selected());
    });
    list_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        // Returning without Skip() consumes the key, so the list box does not act on it too. Other
        // keys reach Skip() and keep their normal use, such as the arrows.
        if (event.ControlDown() && !event.AltDown() && !event.ShiftDown() &&
            (key == 'C' || key == 'c')) {
            copy_field();
            return;
        }
        if (!event.HasAnyModifiers() && key == WXK_DELETE) {
            delete_field();
            return;
        }
        event.Skip();
    });
    // The hook sees Escape before the focused control does, so it closes through close_dialog()
    // from the edit box as well.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            close_dialog();
            return;
        }
        event.Skip();
    });
    bind_context_help(this, [this] { return context_help_text(); });
    // Fills the list and shows or hides the controls before focus is set, since focus must go to a
    // control that is visible and has something to offer.
    rebuild();
    if (fields().empty())
        buttons_[ADD]->SetFocus();
    else
        list_->SetFocus();
}

Json& AdvancedNoteDialog::fields() { return note_["fields"]; }

// This is the row highlighted in the list, whereas current_ is the field whose text is in the edit
// box. The two differ briefly while a selection change is being handled.
std::optional<size_t> AdvancedNoteDialog::selected() const {
    const int row = list_->GetSelection();
    if (row == wxNOT_FOUND) return std::nullopt;
    return static_cast<size_t>(row);
}

// Without save_at_once_ the edits stay in the caller's note, and writing them out is left to the
// caller.
void AdvancedNoteDialog::changed() {
    if (save_at_once_ && host_.save) host_.save();
}

// Writes the edit box back to the field it was loaded from, not to the highlighted row. The bounds
// check covers an index that outlived its field. It goes on to changed() even with no current
// field or unaltered text, so with save_at_once_ each call also saves.
void AdvancedNoteDialog::store_text() {
    if (current_ && *current_ < fields().size())
        fields()[*current_]["text"] = text_->GetValue().utf8_string();
    changed();
}

// Makes a field the owner of the edit box. No index, or one past the end, leaves the box empty and
// current_ unset, so a later store_text() writes to no field.
void AdvancedNoteDialog::show_field(std::optional<size_t> index) {
    current_ = index && *index < fields().size() ? index : std::nullopt;
    // ChangeValue() sends no text event, unlike SetValue(), so loading a field does not look like
    // typing.
    text_->ChangeValue(current_ ? shell::wx(base::json_string(fields()[*current_], "text"))
                                : wxString());
}

// Reloads the list and the edit box from the JSON. Text not yet stored is lost here, so callers
// run store_text() first.
void AdvancedNoteDialog::rebuild(std::optional<size_t> select) {
    list_->Clear();
    for (const Json& field : fields()) list_->Append(shell::wx(base::json_string(field, "name")));
    const bool any = !fields().empty();
    if (any) {
        // An absent or outdated index falls back to the first row: with two fields, 5 selects row
        // 0.
        const size_t row = select && *select < fields().size() ? *select : 0;
        list_->SetSelection(static_cast<int>(row));
        // SetSelection() raises no wxEVT_LISTBOX, so the handler that would load the text does not
        // run and it has to be loaded here.
        show_field(row);
    } else {
        show_field(std::nullopt);
    }
    text_label_->Show(any);
    text_->Show(any);
    // With no fields only Add Field and Close remain, as the rest would have nothing to act on.
    for (int i = RENAME; i <= TEMPLATE; ++i) buttons_[i]->Show(any);
    Layout();
    // The sizer that holds these controls belongs to the panel, so the panel has to be laid out
    // again for the remaining ones to close the gaps.
    if (auto* panel = list_->GetParent()) panel->Layout();
}

// Appends a field and moves focus to its text. Cancelling adds nothing, but the text being edited
// has been stored by then. An empty name is replaced, so the new row can be read in the list.
void AdvancedNoteDialog::add_field() {
    store_text();
    bool ok = false;
    std::string name = ask_entry(this, "Add Field", "Field name", "", ok);
    if (!ok) return;
    if (name.empty()) name = "Untitled Field";
    fields().push_back({{"name", name}, {"text", ""}});
    changed();
    rebuild(fields().size() - 1);
    text_->ChangeValue("");
    text_->SetFocus();
    host_.announce("Field added: " + name);
}

// Cancel and an empty name both keep the old name. The old name is read before the change because
// the announcement gives both.
void AdvancedNoteDialog::rename_field() {
    const auto row = selected();
    if (!row) {
        host_.announce("Select a field first");
        return;
    }
    store_text();
    const std::string old_name = base::json_string(fields()[*row], "name");
    bool ok = false;
    const std::string name = ask_entry(this, "Rename Field", "Field name", old_name, ok);
    if (!ok || name.empty()) return;
    fields()[*row]["name"] = name;
    changed();
    rebuild(*row);
    host_.announce("Renamed field " + old_name + " to " + name);
}

// Asks first when the host wants deletions confirmed; a refusal leaves the field in place with its
// latest text stored.
void AdvancedNoteDialog::delete_field() {
    const auto row = selected();
    if (!row) {
        host_.announce("Select a field first");
        return;
    }
    store_text();
    std::string name = base::json_string(fields()[*row], "name");
    if (host_.confirm_deletion && !confirm_destructive_action(this, "Delete field " + name + "?"))
        return;
    fields().erase(*row);
    // After field 1 of three is erased, index 1 names the former field 2. Clearing current_ keeps
    // the deleted field's text in the edit box from being stored there before rebuild() loads
    // another.
    current_.reset();
    changed();
    rebuild();
    // Rename, Delete and the edit box are hidden once the last field is gone, so focus moves to a
    // button that is still shown.
    if (fields().empty()) buttons_[ADD]->SetFocus();
    host_.announce("Deleted field " + (name.empty() ? std::string("field") : name));
}

// Swaps the selected field with its neighbour: -1 moves it up, +1 down. At either end it only
// announces that, without wrapping round.
void AdvancedNoteDialog::move_field(int direction) {
    store_text();
    const auto row = selected();
    if (!row) {
        host_.announce("Select a field first");
        return;
    }
    auto name_of = [this](size_t i, const char* missing) {
        const std::string name = base::json_string(fields()[i], "name");
        return name.empty() ? std::string(missing) : name;
    };
    // Signed arithmetic lets row 0 moved up become -1 and fail the test below; as size_t it would
    // wrap to a huge number.
    const long target = static_cast<long>(*row) + direction;
    if (target < 0 || target >= static_cast<long>(fields().size())) {
        host_.announce(name_of(*row, "Field") +
                       (direction < 0 ? " is already first" : " is already last"));
        return;
    }
    // Both names are taken before the swap, since afterwards each index holds the other field.
    const std::string name = name_of(*row, "field");
    const std::string neighbour = name_of(static_cast<size_t>(target), "field");
    std::swap(fields()[*row], fields()[static_cast<size_t>(target)]);
    changed();
    // The selection follows the moved field, so pressing the same button again carries it further,
    // and current_ points at its new place.
    rebuild(static_cast<size_t>(target));
    list_->SetFocus();
    // Moving Subject from row 0 to row 1, where Body stood, announces "Moved Subject below Body".
    host_.announce((direction < 0 ? "Moved " + name + " above " : "Moved " + name + " below ") +
                   neighbour);
}

// Copies from the JSON rather than the edit box, so the text is stored first to include what was
// just typed. Success is announced only if the clipboard accepted it.
void AdvancedNoteDialog::copy_field() {
    store_text();
    const auto row = selected();
    if (!row) {
        host_.announce("Select a field first");
        return;
    }
    if (set_clipboard_text(base::json_string(fields()[*row], "text")))
        host_.announce("Copied field " + base::json_string(fields()[*row], "name"));
}

void AdvancedNoteDialog::copy_all() {
    store_text();
    if (fields().empty()) {
        host_.announce("No fields to copy");
        return;
    }
    if (set_clipboard_text(fields_copy_text(fields()))) host_.announce("Copied advanced note");
}

// Offers the note's title as the template name. The text being edited is stored first so that the
// template holds it.
void AdvancedNoteDialog::save_as_template() {
    store_text();
    if (fields().empty()) {
        host_.announce("No fields to save as a template");
        return;
    }
    bool ok = false;
    std::string name = ask_entry(this, "Save Fields as Template", "Template name",
                                 base::json_string(note_, "title"), ok);
    if (!ok) return;
    if (name.empty()) name = "Untitled Template";
    if (host_.save_template) host_.save_template(name, fields());
    host_.announce("Template saved: " + name);
}

// The result is wxID_CANCEL however the dialog is closed, so callers must not read it as edits
// being dropped: they are in the note already.
void AdvancedNoteDialog::close_dialog() {
    store_text();
    shell::end_dialog(this, wxID_CANCEL);
}

// Chooses help by where focus is: the list, the edit box, or the dialog as a whole for anything
// else. The const_cast only serves the focus lookup, which is handed a non-const window.
std::string AdvancedNoteDialog::context_help_text() const {
    wxWindow* focus = shell::focused_control_of(const_cast<AdvancedNoteDialog*>(this));
    if (shell::focus_within(focus, list_))
        return shell::help_lines(
            {"This is the Fields list.",
             list_->IsEmpty() ? "This note has no fields yet." : selected_list_item_text(list_),
             "Use Up Arrow and Down Arrow to choose a field.",
             "Press Control+C to copy the selected field text.",
             "Press Delete to delete the selected field.",
             "Tab to Add Field, Rename, Move Up, Move Down, Copy Field, Copy All, Save as "
             "Template, or Close and press Enter or Space.",
             "Alt+U moves the selected field up.", "Alt+D moves the selected field down."});
    if (shell::focus_within(focus, text_))
        return shell::help_lines({"This is the Field text edit field.",
                                  "Type or edit the text for the selected field.",
                                  "Field text is saved when you move to another field or close the "
                                  "dialog.",
                                  "Tab to Copy Field and press Enter or Space to copy this field "
                                  "text."});
    return shell::help_lines(
        {"This is the Advanced Note dialog.",
         "Use fields when a note needs separate blocks such as Subject and Body Text.",
         "Tab to Add Field and press Enter or Space to create a field.",
         "Tab to Move Up or Move Down and press Enter or Space to change the field order.",
         "Alt+U moves the selected field up.", "Alt+D moves the selected field down.",
         "Tab to Copy Field or Copy All and press Enter or Space to copy field text for pasting "
         "elsewhere.",
         "",
         "Tab to Save as Template and press Enter or Space to save this note's fields as a "
         "reusable template."});
}

// ---- FieldTemplateChoiceDialog ----

FieldTemplateChoiceDialog::FieldTemplateChoiceDialog(wxWindow* parent, const Json& templates)
    : wxDialog(parent, wxID_ANY, "Choose Template", wxDefaultPosition, wxSize(520, 360),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      templates_(templates) {
    shell::Form form(this);
    std::vector<std::string> names;
    // Unnamed templates get a row too, because selected_template() uses the row number as an index
    // into templates_; skipping one would shift those after it.
    for (const Json& t : templates_) {
        const std::string name = base::json_string(t, "name");
        names.push_back(name.empty() ? "Untitled Template" : name);
    }
    list_ = form.list("Templates", names, -1, 1);
    platform::set_accessible_name(list_, "Templates list");
    // Preselecting the first row lets Enter work at once.
    if (!names.empty()) list_->SetSelection(0);
    auto buttons = form.buttons({{wxID_OK, "&OK", "OK"},
                                 {TEMPLATE_EDIT_ID, "&Edit", "Edit"},
                                 {TEMPLATE_DELETE_ID, "&Delete", "Delete"},
                                 {wxID_CANCEL, "&Cancel", "Cancel"}});
    buttons[0]->SetDefault();
    SetEscapeId(wxID_CANCEL);
    form.finish();
    bind_context_help(this, [this] { return context_help_text(); });
    SetSize(520, 360);
    CentreOnParent();
    buttons[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { edit_selected(); });
    buttons[2]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { delete_selected(); });
    list_->Bind(wxEVT_LISTBOX_DCLICK,
                [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); });
    // Enter ends with wxID_OK even if the list is empty, so the caller has to expect a null
    // selected_template().
    list_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (enter_key(event)) return shell::end_dialog(this, wxID_OK);
        if (!event.HasAnyModifiers() && event.GetKeyCode() == WXK_DELETE) return delete_selected();
        if (!event.HasAnyModifiers() && event.GetKeyCode() == WXK_F2) return edit_selected();
        event.Skip();
    });
    list_->SetFocus();
}

// The pointer leads into the caller's array, so it holds only while that array exists and is not
// altered.
const Json* FieldTemplateChoiceDialog::selected_template() const {
    const int row = list_->GetSelection();
    if (row == wxNOT_FOUND || static_cast<size_t>(row) >= templates_.size()) return nullptr;
    return &templates_[static_cast<size_t>(row)];
}

// Only records the id and closes with its own result; removing the template is up to the caller,
// who reads deleted_template_id(). Unlike field deletion, this confirmation does not depend on a
// setting.
void FieldTemplateChoiceDialog::delete_selected() {
    const Json* chosen = selected_template();
    if (!chosen) return;
    std::string name = base::json_string(*chosen, "name");
    if (name.empty()) name = "template";
    if (!confirm_destructive_action(this, "Delete template " + name + "?")) return;
    deleted_ = base::json_string(*chosen, "id");
    shell::end_dialog(this, TEMPLATE_DELETE_ID);
}

// Hands the id over in the same way as deletion, but without a question, as nothing is lost yet.
void FieldTemplateChoiceDialog::edit_selected() {
    const Json* chosen = selected_template();
    if (!chosen) return;
    edit_ = base::json_string(*chosen, "id");
    shell::end_dialog(this, TEMPLATE_EDIT_ID);
}

std::string FieldTemplateChoiceDialog::context_help_text() const {
    return shell::help_lines(
        {"This is the Choose Template dialog.",
         list_->IsEmpty() ? "There are no templates in the list." : selected_list_item_text(list_),
         "Use Up Arrow and Down Arrow to choose a template.",
         "Press Enter to create a note from the selected template.",
         "Press F2 to edit the selected template.",
         "Press Delete to delete the selected template."});
}

// ---- RelatedNotesDialog ----

RelatedNotesDialog::RelatedNotesDialog(wxWindow* parent, Json& note, Json& items,
                                       std::vector<std::pair<std::string, std::string>> choices,
                                       NoteDialogHost host)
    : wxDialog(parent, wxID_ANY, "Related Notes", wxDefaultPosition, wxSize(560, 380),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      note_(note),
      items_(items),
      choices_(std::move(choices)),
      host_(std::move(host)) {
    shell::Form form(this);
    list_ = form.list("Related notes", {}, -1, 1);
    platform::set_accessible_name(list_, "Related notes list");
    auto buttons = form.buttons({{wxID_ANY, "&Add", "Add"},
                                 {wxID_OK, "&Open", "Open"},
                                 {wxID_ANY, "&Remove", "Remove"},
                                 {wxID_CANCEL, "&Close", "Close"}});
    // Open needs no handler of its own: wxDialog ends with wxID_OK when a button with that id is
    // pressed. The caller then opens the note given by selected_note_id().
    buttons[1]->SetDefault();
    SetEscapeId(wxID_CANCEL);
    form.finish();
    bind_context_help(this, [this] { return context_help_text(); });
    SetSize(560, 380);
    CentreOnParent();
    buttons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { add_related(); });
    buttons[2]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { remove_related(); });
    list_->Bind(wxEVT_LISTBOX_DCLICK,
                [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); });
    list_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (enter_key(event)) return shell::end_dialog(this, wxID_OK);
        if (!event.HasAnyModifiers() && event.GetKeyCode() == WXK_DELETE) return remove_related();
        event.Skip();
    });
    rebuild();
    list_->SetFocus();
}

// Reads the ids afresh from the tree and fills the list in the same order, so row n is
// related_[n]. An id that leads to no note still gets a row, which keeps the rows aligned and lets
// the user remove that link. The selection returns to the first row.
void RelatedNotesDialog::rebuild() {
    related_ = related_note_ids_for(items_, &note_);
    list_->Clear();
    for (const std::string& id : related_) {
        auto found = find_node(items_, id);
        list_->Append(shell::wx(found && node_type(*found->node) == "note"
                                    ? note_title(*found->node)
                                    : std::string("Missing note")));
    }
    if (!related_.empty()) list_->SetSelection(0);
}

std::optional<std::string> RelatedNotesDialog::selected_note_id() const {
    const int row = list_->GetSelection();
    if (row == wxNOT_FOUND || static_cast<size_t>(row) >= related_.size()) return std::nullopt;
    return related_[static_cast<size_t>(row)];
}

// Offers the choices whose id, the second half of the pair, is not related yet. With choices A, B
// and C and B already linked, the user sees A and C.
void RelatedNotesDialog::add_related() {
    std::vector<std::pair<std::string, std::string>> open;
    for (const auto& choice : choices_)
        if (std::find(related_.begin(), related_.end(), choice.second) == related_.end())
            open.push_back(choice);
    if (open.empty()) {
        host_.announce("No notes available to link");
        return;
    }
    auto* dialog = new NoteChoiceDialog(this, open, "Add Related Note");
    const bool ok = dialog->ShowModal() == wxID_OK;
    const std::optional<std::string> chosen = dialog->selected_note_id();
    dialog->Destroy();
    if (!ok || !chosen) return;
    // Nothing is saved or announced when the pair could not be added. Both this call and the
    // removal below get the whole tree, because a link concerns the other note as well.
    if (!add_related_note_pair(items_, note_, *chosen)) return;
    // A host without a save function skips this test, and the change simply stays in the tree.
    if (host_.save && !host_.save()) return;
    rebuild();
    host_.announce("Related note added");
}

void RelatedNotesDialog::remove_related() {
    const int row = list_->GetSelection();
    const auto id = selected_note_id();
    if (!id) {
        host_.announce("Select a related note first");
        return;
    }
    // The title is taken from the row now, because rebuild() clears the list before the
    // announcement needs it.
    const std::string title = list_->GetString(row).utf8_string();
    if (!remove_related_note_pair(items_, note_, *id)) return;
    if (host_.save && !host_.save()) return;
    rebuild();
    host_.announce("Removed related note " + title);
}

std::string RelatedNotesDialog::context_help_text() const {
    wxWindow* focus = shell::focused_control_of(const_cast<RelatedNotesDialog*>(this));
    if (shell::focus_within(focus, list_))
        return shell::help_lines(
            {"This is the Related notes list.",
             list_->IsEmpty() ? "There are no related notes." : selected_list_item_text(list_),
             "Press Enter to open the selected related note.",
             "Press Delete to remove the relationship between the notes."});
    return shell::help_lines({"This is the Related Notes dialog.",
                              "Tab to Add and press Enter or Space to link another note.",
                              "Tab to Remove and press Enter or Space to remove the selected "
                              "relationship.",
                              "Related note connections go both ways."});
}

}  // namespace quilmo::notes
