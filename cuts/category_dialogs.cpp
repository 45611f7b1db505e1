/*
 * Builds the dialogs that ask for a line of text, pick a category for an item and manage the
 * category list. Each constructor lays out its controls with shell::Form, then binds the keys and
 * the where-am-I announcement. ask_text() wraps the text prompt, and the manager uses it for both
 * adding and renaming. The manager edits its own vector of names and logs renames and deletions
 * beside it, so its owner reads the outcome from the dialog object once it has closed.
 */
#include "cuts/category_dialogs.h"

#include <optional>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/textctrl.h>

#include <quilmo/platform/accessibility.h>

#include "base/text.h"
#include "cuts/cuts_list.h"
#include "cuts/dialog_support.h"
#include "cuts/variant.h"
#include "shell/confirmation.h"
#include "shell/dialog_help.h"
#include "shell/form_builder.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"
#include "shell/where_am_i.h"

namespace quilmo::cuts {

namespace {

// One route for the where-am-I announcers of all three dialogs here, so that they speak alike.
constexpr shell::SpeechRoute DIALOG_SPEECH = {true, false};

}  // namespace

// The title goes into title_ because the help and where-am-I callbacks run long after the
// constructor's arguments are gone.
TextEntryDialog::TextEntryDialog(wxWindow* parent, const std::string& title,
                                 const std::string& label, const std::string& value,
                                 shell::Speaker* speaker)
    : wxDialog(parent, wxID_ANY, shell::wx(title)), title_(title) {
    shell::Form form(this);
    form.note(label);
    entry_ = form.text("", value, wxTE_PROCESS_ENTER, label);
    form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    form.finish(
        [this] {
            return "This is the " + focused_control_name(this) + " field in " + title_ +
                   ".\nPress Enter to accept, or Escape to cancel.";
        },
        quilmo_cuts_variant().context_help);
    // With wxTE_PROCESS_ENTER the field gets Enter as an event of its own instead of leaving it to
    // the default button, so the handler has to end the dialog itself, with the same result as OK.
    entry_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    shell::bind_where_am_i(
        this,
        [this] {
            return title_ + ", " + focused_control_name(this) + ", " +
                   textctrl_character_count(entry_);
        },
        shell::make_announcer(speaker, DIALOG_SPEECH, this));
    fit_and_centre(this, 420);
    entry_->SetFocus();
    // With the old value selected, the first typed character replaces it; an arrow key keeps it
    // for editing.
    entry_->SelectAll();
}

// A field of nothing but spaces comes back as an empty string, so callers need only test for
// empty.
std::string TextEntryDialog::value() const { return base::trim(entry_->GetValue().utf8_string()); }

// Cancel gives nullopt, while OK on a blank field gives an empty string, so callers that need a
// name must test for both, as on_add() and on_rename() do. The value is read while the dialog, a
// local, still exists.
std::optional<std::string> ask_text(wxWindow* parent, const std::string& title,
                                    const std::string& label, const std::string& value,
                                    shell::Speaker* speaker) {
    TextEntryDialog dialog(parent, title, label, value, speaker);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.value();
}

MoveToCategoryDialog::MoveToCategoryDialog(wxWindow* parent,
                                           const std::vector<std::string>& categories,
                                           const std::string& current, shell::Speaker* speaker)
    : wxDialog(parent, wxID_ANY, "Move to Category") {
    // The entry for no category always comes first and stands in for an empty name, which is why
    // empty names are left out of the loop below. An empty current category likewise shows as this
    // entry.
    std::vector<std::string> choices = {UNCATEGORISED};
    for (const std::string& c : categories)
        if (!c.empty()) choices.push_back(c);
    shell::Form form(this);
    form.note("Category");
    box_ = form.combo("", choices, current.empty() ? UNCATEGORISED : current, wxTE_PROCESS_ENTER);
    platform::set_accessible_name(box_, "Category");
    form.buttons({{wxID_OK, "&Move", ""}, {wxID_CANCEL, "&Cancel", ""}});
    form.finish(
        [] {
            return std::string(
                "Type or choose the category for the selected item. Choosing "
                "Uncategorised removes the item from its category.\nPress Enter to "
                "move it, or Escape to cancel.");
        },
        quilmo_cuts_variant().context_help);
    // Enter in the box must end the dialog here for the same reason as in TextEntryDialog: the
    // style hands the key to the box.
    box_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    shell::bind_where_am_i(
        this,
        [this] {
            return "Move to Category, " + focused_control_name(this) + ", " +
                   shell::text_or(box_->GetValue().utf8_string(), "blank");
        },
        shell::make_announcer(speaker, DIALOG_SPEECH, this));
    fit_and_centre(this, 420);
    box_->SetFocus();
}

// Turns what the box shows back into a stored category, where an empty string means none. The text
// may be one of the choices or a new name typed by the user.
std::string MoveToCategoryDialog::category() const {
    const std::string text = base::trim(box_->GetValue().utf8_string());
    const std::string folded = base::casefold(text);
    // Both words are compared case-folded, so " TOP level " is trimmed and folded to "top level"
    // and gives an empty string. A name such as "Work" is returned with its case as typed.
    if (folded == "top level" || folded == base::casefold(UNCATEGORISED)) return "";
    return text;
}

ManageCategoriesDialog::ManageCategoriesDialog(wxWindow* parent,
                                               std::vector<std::string> categories,
                                               shell::Speaker* speaker)
    : wxDialog(parent, wxID_ANY, "Manage Categories", wxDefaultPosition, wxSize(460, 360)),
      speaker_(speaker),
      categories_(std::move(categories)) {
    shell::Form form(this);
    list_ = new wxDataViewListCtrl(form.panel(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxDV_SINGLE);
    // Inert cells cannot be edited in place, so a rename has to pass through on_rename() and its
    // duplicate check.
    list_->AppendTextColumn("Category", wxDATAVIEW_CELL_INERT, 260);
    form.add(list_, "Categories", 1, "Categories");
    platform::set_accessible_name(list_, "Categories");
    // The buttons are used by index below, so the indexes for help and handlers must follow any
    // change to this order.
    const auto buttons = form.buttons({{wxID_ADD, "&Add", ""},
                                       {wxID_ANY, "Re&name", ""},
                                       {wxID_DELETE, "&Delete", ""},
                                       {wxID_OK, "Done", ""}});  // Alt+D is Delete's
    form.help(list_,
              "This is the Categories list. Press F2 to rename the selected category, or "
              "Delete to remove it.");
    form.help(buttons[0], "Press Enter or Space to add a category.");
    form.help(buttons[1], "Press Enter or Space to rename the selected category.");
    form.help(buttons[2],
              "Press Enter or Space to delete the selected category. Its items become "
              "uncategorised.");
    form.finish("Add, rename or delete categories, then press Done.",
                quilmo_cuts_variant().context_help);
    buttons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_add(); });
    buttons[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_rename(); });
    buttons[2]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_delete(); });
    // There is no Cancel button; Escape ends the dialog with the same result as Done, and the
    // edits made so far stay in categories_ and changes_.
    SetEscapeId(wxID_OK);
    // The hook sees a key before the focused control does. Delete and F2 act only while the list
    // has the focus and no modifier is held, and they are then used up. Everything else must reach
    // Skip(), or Tab, the arrows, Enter and Escape would stop working in the dialog.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (platform::holds_focus(list_) && !event.HasAnyModifiers()) {
            if (event.GetKeyCode() == WXK_DELETE) return on_delete();
            if (event.GetKeyCode() == WXK_F2) return on_rename();
        }
        event.Skip();
    });
    shell::bind_where_am_i(
        this, [this] { return where_am_i_text(); },
        shell::make_announcer(speaker, DIALOG_SPEECH, this));
    rebuild(0);
    // rebuild() returns before setting the focus when there are no categories, so the list is
    // focused here for that case.
    list_->SetFocus();
}

// The row is also the index into categories_, because rebuild() appends the rows in the vector's
// order. It is wxNOT_FOUND when nothing is selected.
int ManageCategoriesDialog::selected_row() const { return list_->GetSelectedRow(); }

// Refills the whole list from categories_, then selects the given row. Call it after every change
// to the vector, or the rows and indexes drift apart.
void ManageCategoriesDialog::rebuild(int row) {
    list_->DeleteAllItems();
    for (const std::string& name : categories_) {
        wxVector<wxVariant> values(1, wxVariant(shell::wx(name)));
        list_->AppendItem(values);
    }
    // Must come before the clamp, whose upper bound would be -1 for an empty vector, below its
    // lower bound.
    if (categories_.empty()) return;
    // After the last of four rows is deleted, row is 3 and the size is 3, so row 2 is selected.
    row = std::clamp(row, 0, static_cast<int>(categories_.size()) - 1);
    shell::focus_list_row(list_, static_cast<size_t>(row));
    list_->SetFocus();
}

// Cancel, a blank name or a name that is already there in any case leaves the list as it was. An
// addition is not logged in changes_; it shows only in categories_.
void ManageCategoriesDialog::on_add() {
    const auto name = ask_text(this, "Add Category", "Category name", "", speaker_);
    if (!name || name->empty()) return;
    for (const std::string& existing : categories_)
        if (base::casefold(existing) == base::casefold(*name)) return;
    categories_.push_back(*name);
    sort_names_case_insensitively(categories_);
    // The position is looked up after sorting: "B" added to "A" and "C" is pushed to index 2 but
    // ends up, and is selected, at 1.
    rebuild(static_cast<int>(std::find(categories_.begin(), categories_.end(), *name) -
                             categories_.begin()));
}

void ManageCategoriesDialog::on_rename() {
    const int row = selected_row();
    if (row == wxNOT_FOUND) return;
    // A copy, because the slot is overwritten below while changes_ still needs the old name.
    const std::string old_name = categories_[static_cast<size_t>(row)];
    const auto name = ask_text(this, "Rename Category", "Category name", old_name, speaker_);
    if (!name || name->empty() || base::casefold(*name) == base::casefold(old_name)) return;
    // The new name differs from the old one by more than case at this point, so the loop cannot
    // hit the row being renamed.
    for (const std::string& existing : categories_) {
        if (base::casefold(existing) == base::casefold(*name)) {
            shell::show_error_box(this, "A category with this name already exists.", APP_TITLE);
            return;
        }
    }
    categories_[static_cast<size_t>(row)] = *name;
    // Changes build on each other and must be applied in order: renaming A to B and then deleting
    // B logs A to B, then B to empty.
    changes_.push_back({old_name, *name});
    sort_names_case_insensitively(categories_);
    rebuild(static_cast<int>(std::find(categories_.begin(), categories_.end(), *name) -
                             categories_.begin()));
}

void ManageCategoriesDialog::on_delete() {
    const int row = selected_row();
    if (row == wxNOT_FOUND) return;
    // Copied before the erase, since both the question and the logged change need it.
    const std::string name = categories_[static_cast<size_t>(row)];
    if (!shell::confirm_destructive_action(
            "Delete category " + name + "? Items in it will become uncategorised.", APP_TITLE, this,
            quilmo_cuts_variant().confirmation))
        return;
    categories_.erase(categories_.begin() + row);
    changes_.push_back({name, ""});
    // The same row now holds the name that followed the deleted one; rebuild() steps back if it
    // was the last.
    rebuild(row);
}

std::string ManageCategoriesDialog::where_am_i_text() const {
    // The focus helper is given a non-const window, but nothing in the dialog is changed here.
    auto* self = const_cast<ManageCategoriesDialog*>(this);
    if (platform::holds_focus(list_)) {
        const shell::ListState state = shell::list_state_of(list_);
        return "Manage Categories, " + shell::list_position_text(state);
    }
    return "Manage Categories, " + focused_control_name(self);
}

}  // namespace quilmo::cuts
