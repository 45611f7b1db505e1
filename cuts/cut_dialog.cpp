/*
 * Lays out the editor of one cut and keeps its kind in step with its target. Typing in the Target
 * field runs on_target_changed(), which infers a kind from the text until the user picks one by
 * radio button or by browsing; from then on kind_chosen_ keeps it fixed. The radio buttons
 * themselves hold the current kind, and selected_kind() reads it from them. The dialog neither
 * validates nor saves: its caller takes the fields from get_item_values() after it closes.
 */
#include "cuts/cut_dialog.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "cuts/dialog_support.h"
#include "cuts/variant.h"
#include "shell/dialog_help.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/where_am_i.h"

namespace quilmo::cuts {

// When an item is given, its fields win and the separate target, kind, category and name are
// ignored. The item is read only during construction and its pointer is not kept.
CutDialog::CutDialog(wxWindow* parent, const std::string& title,
                     const std::vector<std::string>& categories, const CutItem* item,
                     const std::string& target, const std::string& kind,
                     const std::string& category, const std::string& name, shell::Speaker* speaker)
    : wxDialog(parent, wxID_ANY, shell::wx(title)), title_(title) {
    const std::string start_target = item ? item->target : target;
    std::string start_name = item ? item->name : name;
    // Applies to an existing item with an empty name as well as to a new cut.
    if (start_name.empty()) start_name = default_name_for_target(start_target);
    std::string start_kind = item ? item->kind : kind;
    // An empty or unknown kind is replaced by one inferred from the target, so one of the three
    // radio buttons can always be matched.
    if (start_kind != KIND_FILE && start_kind != KIND_FOLDER && start_kind != KIND_WEB)
        start_kind = infer_kind(start_target);
    // The empty first choice lets the user go back to no category; empty names are skipped so that
    // it appears once.
    std::vector<std::string> choices = {""};
    for (const std::string& c : categories)
        if (!c.empty()) choices.push_back(c);

    shell::Form form(this);
    name_ = form.text("&Name", start_name, wxTE_PROCESS_ENTER);
    shell::FormLine kinds = form.line();
    file_ = kinds.radio("&File");
    folder_ = kinds.radio("F&older");
    web_ = kinds.radio("&Web page");
    category_ = form.combo("&Category", choices, item ? item->category : category);
    target_ = form.text("&Target", start_target, wxTE_PROCESS_ENTER);
    // The kinds' radio buttons hold F and O, the Category label C: the browse buttons
    // take B and D, and OK and Cancel are Enter and Escape.
    const auto browse_buttons = form.buttons(
        {{wxID_ANY, "&Browse File", ""}, {wxID_ANY, "Browse Fol&der", ""}}, shell::ButtonRow::Left);
    form.buttons({{wxID_OK, "OK", ""}, {wxID_CANCEL, "Cancel", ""}});

    form.help(name_, "Type the name QuilmoCuts shows and speaks for this item.");
    const char* kind_help =
        "Use Arrow keys to choose File, Folder, or Web page. This controls how QuilmoCuts opens "
        "the target.";
    for (wxWindow* radio : {static_cast<wxWindow*>(file_), static_cast<wxWindow*>(folder_),
                            static_cast<wxWindow*>(web_)})
        form.help(radio, kind_help);
    form.help(
        category_,
        "Type or choose the category for this item. Leave it blank for an uncategorised item.");
    form.help(target_,
              "Type the file or folder path, or the web address or application link this item "
              "opens.");
    form.help(browse_buttons[0], "Press Enter or Space to choose a file as the target.");
    form.help(browse_buttons[1], "Press Enter or Space to choose a folder as the target.");
    form.finish("Use " + title +
                    " to set the item's name, type, category and target. Press "
                    "Enter to save it, or Escape to cancel.",
                quilmo_cuts_variant().context_help);

    // An empty target "infers" the current folder: no kind of the user's.
    if (item || kind == KIND_FILE || kind == KIND_FOLDER || kind == KIND_WEB)
        base_kind_ = start_kind;
    // Setting a radio button from code sends no wxEVT_RADIOBUTTON, so neither this call nor those
    // made while typing count as the user's choice.
    set_kind(start_kind);
    for (wxRadioButton* radio : {file_, folder_, web_})
        radio->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
            kind_chosen_ = true;
            base_kind_ = selected_kind();
        });
    browse_buttons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { browse(false); });
    browse_buttons[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { browse(true); });
    // Bound only now, after the field has its starting text, so on_target_changed() first runs on
    // a real edit.
    target_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { on_target_changed(); });
    // Both fields were created with wxTE_PROCESS_ENTER and so receive Enter themselves; without
    // this it would not accept the dialog from them.
    for (wxTextCtrl* field : {name_, target_})
        field->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    SetAffirmativeId(wxID_OK);
    shell::bind_where_am_i(
        this, [this] { return where_am_i_text(); },
        shell::make_announcer(speaker, {true, false}, this));
    Fit();
    // Fit() shrinks the dialog to its controls; this widens it to at least 560 for long names and
    // paths and leaves the fitted height.
    if (GetSize().GetWidth() < 560) SetSize(wxSize(560, GetSize().GetHeight()));
    CentreOnParent();
    name_->SetFocus();
    name_->SelectAll();
}

// Switching one button of the group on switches the others off. Any other value, an empty one
// included, selects File.
void CutDialog::set_kind(const std::string& kind) {
    if (kind == KIND_FOLDER)
        folder_->SetValue(true);
    else if (kind == KIND_WEB)
        web_->SetValue(true);
    else
        file_->SetValue(true);
}

void CutDialog::on_target_changed() {
    const std::string target = target_->GetValue().utf8_string();
    // Each folder along a path being typed infers "folder": the kind follows the
    // text as it stands now, falling back to the base kind, never to an earlier text.
    if (!kind_chosen_) {
        const std::string trimmed = base::trim(target);
        // An empty target is treated as a file without asking infer_kind(), which would clean it
        // to "." and report the current folder.
        std::string kind = trimmed.empty() ? KIND_FILE : infer_kind(trimmed);
        // File is also the answer for a path that does not exist, so it gives way to the base
        // kind. With a base of folder, a path not yet created stays Folder, while a web address
        // still switches to Web page.
        if (kind == KIND_FILE && !base_kind_.empty()) kind = base_kind_;
        set_kind(kind);
    }
    if (base::trim(name_->GetValue().utf8_string()).empty())
        name_->ChangeValue(shell::wx(default_name_for_target(target)));
}

// Fills the target from a file or folder chooser. Cancelling gives an empty string and leaves
// every field as it was.
void CutDialog::browse(bool folder) {
    std::string chosen;
    if (folder) {
        chosen = shell::choose_existing_folder(this, "Choose folder", "").value_or("");
    } else {
        shell::FileRequest request;
        request.title = "Choose file";
        chosen = shell::choose_open_file(this, request).value_or("");
    }
    if (chosen.empty()) return;
    // ChangeValue() sends no wxEVT_TEXT, so on_target_changed() does not run; the name and the
    // kind are therefore set here.
    target_->ChangeValue(shell::wx(chosen));
    if (base::trim(name_->GetValue().utf8_string()).empty())
        name_->ChangeValue(shell::wx(default_name_for_target(chosen)));
    // The kind comes from the button pressed, not from the path, and counts as the user's pick:
    // later typing in the target no longer changes it.
    set_kind(folder ? KIND_FOLDER : KIND_FILE);
    kind_chosen_ = true;
    base_kind_ = selected_kind();
    target_->SetFocus();
}

// File is the answer when neither of the other two is on, matching the fallback in set_kind().
std::string CutDialog::selected_kind() const {
    if (folder_->GetValue()) return KIND_FOLDER;
    if (web_->GetValue()) return KIND_WEB;
    return KIND_FILE;
}

// The order must match the members of CutValues: name, target, kind, category. Trimming here is
// what lets validate_item_values() catch a field of only spaces with a plain empty test.
CutValues CutDialog::get_item_values() const {
    return {base::trim(name_->GetValue().utf8_string()),
            base::trim(target_->GetValue().utf8_string()), selected_kind(),
            base::trim(category_->GetValue().utf8_string())};
}

// A text field adds its character count and the category box its text or "blank"; radio buttons
// and browse buttons give just their name.
std::string CutDialog::where_am_i_text() const {
    auto* self = const_cast<CutDialog*>(this);
    std::string text = title_ + ", " + focused_control_name(self);
    wxWindow* focus = shell::focused_control_of(self);
    if (focus == name_ || focus == target_)
        text += ", " + textctrl_character_count(focus);
    else if (focus && shell::control_kind<wxComboBox>(focus, self) == category_)
        text += ", " + shell::text_or(category_->GetValue().utf8_string(), "blank");
    return text;
}

}  // namespace quilmo::cuts
