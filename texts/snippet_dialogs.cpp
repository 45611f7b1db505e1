/*
 * Runs the dialogs in which snippets, their sounds and categories, and clipboard entries are
 * viewed and changed. Each dialog builds its controls through shell::Form, binds its handlers in
 * the constructor and offers its result through accessors once it has closed. The snippet dialog
 * only reads the store and hands back a record, while the category manager and the clipboard entry
 * dialog also write to the store themselves. Names, paths and abbreviations are trimmed when read
 * from their fields, but snippet and clipboard texts are taken as typed.
 */
#include "texts/snippet_dialogs.h"

#include <algorithm>
#include <filesystem>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/processes.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "shell/data_files.h"
#include "shell/form_builder.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"
#include "texts/data_store.h"
#include "texts/hotkey_text.h"
#include "texts/list_dialogs.h"
#include "texts/services.h"
#include "texts/variant.h"

namespace quilmo::texts {

namespace fs = std::filesystem;
using shell::wx;

namespace {

std::string text_of(const wxTextCtrl* field) { return field->GetValue().utf8_string(); }

// Any white space, Unicode's too: a character from which trimming removes something.
bool has_white_space(const std::string& text) {
    // Each pass asks whether trimming changes the remainder that starts at this character. The
    // added "x" protects white space at the end, so only a leading blank can make a difference.
    // For "a b", the first pass compares "a bx" with itself, and the second turns " bx" into "bx"
    // and returns true.
    for (size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character. Skipping them keeps the remainder
        // from starting in the middle of one.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        const std::string rest = text.substr(i) + "x";
        if (trimmed(rest) != rest) return true;
    }
    return false;
}

const shell::ContextHelpVariant& help_variant() { return quilmo_texts_variant().context_help; }

void error_box(wxWindow* parent, const std::string& text) {
    shell::show_error_box(parent, text, APP_TITLE);
}

// The trimmed text without the line breaks at its start and end.
std::string without_outer_line_breaks(const std::string& text) {
    // Just carriage returns and line feeds are cut, so indentation survives: "\r\n  a\n" becomes "
    // a". Text made of line breaks alone gives an empty string.
    const size_t start = text.find_first_not_of("\r\n");
    if (start == std::string::npos) return {};
    const size_t end = text.find_last_not_of("\r\n");
    return text.substr(start, end - start + 1);
}

}  // namespace

// ---- QuilmoTextPropertiesDialog ----

QuilmoTextPropertiesDialog::QuilmoTextPropertiesDialog(wxWindow* parent, const DataStore& store,
                                                       const std::string& title,
                                                       const std::optional<QuilmoText>& item,
                                                       const std::string& proposed_category,
                                                       const std::string& proposed_text)
    : wxDialog(parent, wxID_ANY, wx(title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      store_(store),
      item_(item) {
    // Without an item this is a default record, and the fields below use their own starting values
    // instead of its members.
    const QuilmoText shown = item ? *item : QuilmoText{};
    shell::Form form(this);
    name_ = form.text("&Name", item ? shown.name : "");
    abbreviation_ = form.text("&Abbreviation", item ? shown.abbreviation : "");
    text_ = form.multiline("&QuilmoText", item ? shown.text : proposed_text, 140, 0, 1);
    std::vector<std::string> categories = {""};
    for (const std::string& c : store.categories()) categories.push_back(c);
    category_ = form.combo("&Category", categories, item ? shown.category : proposed_category);
    // A new snippet starts with its abbreviation enabled and a trailing space added. The speech
    // and sound options start off.
    enabled_ = form.check("&Enable abbreviation", item ? shown.enabled : true);
    case_sensitive_ =
        form.check("Abbreviation is &case sensitive", item && shown.abbreviation_case_sensitive);
    speak_ = form.check("&Speak expanded text", item && shown.speak_expansion);
    trailing_space_ = form.check("Add trailing &space", item ? shown.add_trailing_space : true);
    // The order matters: item_from_values stores the full text mode for index 1 and the name mode
    // for anything else.
    what_to_say_ = form.radio_box("What To Say", {SPEECH_MODE_NAME, SPEECH_MODE_FULL_TEXT},
                                  item && shown.speech_mode == SPEECH_MODE_FULL_TEXT ? 1 : 0);
    sound_label_ = form.note("Sound");
    shell::FormLine line = form.line();
    play_sound_ = line.check("Play s&ound", item && shown.play_sound);
    sound_ = line.text("Sound", item ? shown.sound_path : "");
    // The handlers below address these buttons by position: 0 chooses, 1 previews, 2 browses.
    sound_buttons_ = {line.button("Ch&oose"), line.button("Pre&view"), line.button("Bro&wse")};
    auto buttons = form.buttons({{wxID_OK, "&OK", "OK"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    form.finish([] { return std::string(); }, help_variant());
    buttons[0]->SetDefault();
    SetEscapeId(wxID_CANCEL);

    // The event is not skipped, so the standard OK handling of wxDialog does not close the dialog
    // when on_ok refuses the fields.
    buttons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_ok(); });
    enabled_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { update_visibility(); });
    speak_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        // Turning speech on starts again from the snippet's name, even if the full text was
        // selected before the box was cleared.
        if (speak_->GetValue()) what_to_say_->SetSelection(0);
        update_visibility();
    });
    play_sound_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { update_visibility(); });
    sound_buttons_[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_choose_sound(); });
    sound_buttons_[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const std::string path = trimmed(text_of(sound_));
        if (!path.empty()) play_sound(path);
    });
    sound_buttons_[2]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse_sound(); });

    // Hidden controls take no room in a sizer, so visibility is settled before Fit measures the
    // dialog.
    update_visibility();
    SetMinSize(wxSize(620, 520));
    Fit();
    CentreOnParent();
    name_->SetFocus();
    if (item)
        name_->SetInsertionPointEnd();
    else
        name_->SelectAll();
}

void QuilmoTextPropertiesDialog::update_visibility() {
    // Hiding a control leaves its value alone. item_from_values still reads it, so a sound path is
    // kept in the record while "Play sound" is off, and returns when the box is ticked again.
    case_sensitive_->Show(enabled_->GetValue());
    what_to_say_->Show(speak_->GetValue());
    const bool sound = play_sound_->GetValue();
    sound_label_->Show(sound);
    sound_->Show(sound);
    for (wxButton* b : sound_buttons_) b->Show(sound);
    Layout();
    if (GetSizer()) GetSizer()->Layout();
    // A window's Layout arranges what its own sizer holds. Child windows with sizers of their own
    // need a call each, or shown and hidden controls inside them would keep their old places.
    for (wxWindow* child : GetChildren()) child->Layout();
}

// The checks run in the order name, text, abbreviation, and the first failure returns without an
// item. Callers test `item`, since `error` is filled just for a refusal.
CheckedText QuilmoTextPropertiesDialog::item_from_values() const {
    CheckedText result;
    const std::string name = trimmed(text_of(name_));
    if (name.empty()) return {std::nullopt, "Enter a name."};
    // The body is not trimmed, because blanks and line breaks at its ends are part of what is
    // reproduced. A text of spaces alone therefore passes the check.
    const std::string body = text_of(text_);
    if (body.empty()) return {std::nullopt, "Enter the text to reproduce."};
    const std::string abbreviation = trimmed(text_of(abbreviation_));
    if (has_white_space(abbreviation))
        return {std::nullopt, "The abbreviation cannot contain spaces."};
    QuilmoText made;
    // The id is settled before the duplicate check because that check takes it as an argument. An
    // edited snippet keeps its id, and a new one gets a fresh identifier.
    made.id = item_ ? item_->id : new_identifier();
    // An empty abbreviation skips the check, so several snippets can do without one.
    if (!abbreviation.empty() && store_.abbreviation_exists(abbreviation, made.id))
        return {std::nullopt, "That abbreviation is already in use."};
    made.name = name;
    made.text = body;
    made.abbreviation = abbreviation;
    made.abbreviation_case_sensitive = case_sensitive_->GetValue();
    made.enabled = enabled_->GetValue();
    made.speak_expansion = speak_->GetValue();
    made.play_sound = play_sound_->GetValue();
    made.add_trailing_space = trailing_space_->GetValue();
    made.category = trimmed(category_->GetValue().utf8_string());
    made.speech_mode = what_to_say_->GetSelection() == 1 ? SPEECH_MODE_FULL_TEXT : SPEECH_MODE_NAME;
    made.sound_path = trimmed(text_of(sound_));
    made.updated = now_iso();
    // A new record reuses the `updated` value rather than asking for the time again, so both
    // stamps are identical. An edited one keeps its creation time.
    made.created = item_ ? item_->created : made.updated;
    result.item = std::move(made);
    return result;
}

void QuilmoTextPropertiesDialog::on_ok() {
    CheckedText checked = item_from_values();
    if (!checked.item) {
        // The dialog stays with everything typed; the focus goes back where it was.
        wxWindow* focus = FindFocus();
        error_box(this, checked.error);
        if (focus) focus->SetFocus();
        return;
    }
    // The record is stored before the dialog ends, so accepted() is ready when the modal loop
    // returns. After Cancel it is still a default record.
    accepted_ = std::move(*checked.item);
    shell::end_dialog(this, wxID_OK);
}

void QuilmoTextPropertiesDialog::on_choose_sound() {
    SoundChoiceDialog dialog(this, trimmed(text_of(sound_)));
    if (dialog.ShowModal() != wxID_OK) return;
    sound_->ChangeValue(wx(dialog.selected_path()));
    // "No sound" comes back as an empty path, which also clears the "Play sound" box.
    play_sound_->SetValue(!dialog.selected_path().empty());
    // Setting a check box from code sends no check box event, so the handler that normally updates
    // the visibility does not run and the call is made here.
    update_visibility();
    // The sound row, with the button that opened the choice, is now hidden. The focus moves to the
    // check box, which stays visible, so keyboard users are not left on a hidden control.
    if (!play_sound_->GetValue()) play_sound_->SetFocus();
}

void QuilmoTextPropertiesDialog::on_browse_sound() {
    shell::FileRequest request;
    request.title = "Choose sound";
    request.wildcard = "Wave sound files (*.wav)|*.wav";
    const auto chosen = shell::choose_open_file(this, request);
    if (!chosen) return;
    sound_->ChangeValue(wx(*chosen));
    // A picked file implies that the sound is wanted, so the box is ticked whatever its state was.
    play_sound_->SetValue(true);
    update_visibility();
}

// ---- SoundChoiceDialog ----

SoundChoiceDialog::SoundChoiceDialog(wxWindow* parent, const std::string& current_path,
                                     std::vector<std::pair<std::string, std::string>> sounds)
    : wxDialog(parent, wxID_ANY, "Choose sound", wxDefaultPosition, wxSize(620, 360)),
      sounds_(sounds.empty() ? available_sounds() : std::move(sounds)),
      selected_path_(current_path) {
    shell::Form form(this);
    std::vector<std::string> labels;
    int selection = 0;
    for (size_t i = 0; i < sounds_.size(); ++i) {
        labels.push_back(sounds_[i].first);
        // Row 0 also means that no match has been found yet. A path found at row 3 selects row 3
        // and later duplicates are ignored, while an empty or unlisted path leaves the first row
        // selected.
        if (selection == 0 && !current_path.empty() && sounds_[i].second == current_path)
            selection = int(i);
    }
    list_ = form.list("Available sounds", labels, -1, 1);
    auto buttons = form.buttons({{wxID_ANY, "Pre&view", "Preview"},
                                 {wxID_OK, "&Choose", "Choose"},
                                 {wxID_CANCEL, "&Cancel", "Cancel"}});
    form.finish([] { return std::string(); }, help_variant());
    buttons[1]->SetDefault();
    SetEscapeId(wxID_CANCEL);
    if (!labels.empty()) list_->SetSelection(selection);
    auto choose = [this] {
        const int row = list_->GetSelection();
        // A list without a selection gives the same empty path as "No sound". Cancel does not come
        // through here, so selected_path_ then keeps the path the dialog was opened with.
        selected_path_ = row == wxNOT_FOUND ? std::string() : sounds_[size_t(row)].second;
        shell::end_dialog(this, wxID_OK);
    };
    buttons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const int row = list_->GetSelection();
        if (row == wxNOT_FOUND) return error_box(this, "Choose a sound first.");
        // "No sound" has an empty path, so its preview does nothing and shows no error.
        if (!sounds_[size_t(row)].second.empty()) play_sound(sounds_[size_t(row)].second);
    });
    // The handlers copy `choose`, because the local variable ends with the constructor. The copy
    // holds just the dialog's pointer, which stays valid while its controls send events.
    buttons[1]->Bind(wxEVT_BUTTON, [choose](wxCommandEvent&) { choose(); });
    list_->Bind(wxEVT_LISTBOX_DCLICK, [choose](wxCommandEvent&) { choose(); });
    SetSize(wxSize(620, 360));
    CentreOnParent();
    list_->SetFocus();
}

// ---- TextEntryDialog ----

TextEntryDialog::TextEntryDialog(wxWindow* parent, const std::string& title,
                                 const std::string& caption, const std::string& value)
    : wxDialog(parent, wxID_ANY, wx(title)) {
    shell::Form form(this);
    field_ = form.text(caption, value);
    form.buttons({{wxID_OK, "&OK", "OK"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    form.finish("", help_variant());
    form.help(field_, "Type the requested text. Press Enter to accept it, or Escape to cancel.");
    SetEscapeId(wxID_CANCEL);
    Fit();
    // The width is at least 420 pixels and the height stays as fitted: 300 by 120 becomes 420 by
    // 120, while a width of 500 is kept.
    SetSize(wxSize(std::max(420, GetSize().GetWidth()), GetSize().GetHeight()));
    CentreOnParent();
    field_->SetFocus();
    // With the old value selected, typing replaces it at once.
    field_->SelectAll();
}

std::string TextEntryDialog::value() const { return trimmed(text_of(field_)); }

std::optional<std::string> ask_with_text_entry(wxWindow* parent, const std::string& title,
                                               const std::string& caption,
                                               const std::string& value) {
    TextEntryDialog dialog(parent, title, caption, value);
    // Accepting a blank field gives an empty string, not nullopt, so callers that need a name have
    // to test for both.
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.value();
}

// ---- MoveToCategoryDialog ----

MoveToCategoryDialog::MoveToCategoryDialog(wxWindow* parent,
                                           const std::vector<std::string>& categories,
                                           const std::string& current)
    : wxDialog(parent, wxID_ANY, "Move to Category") {
    shell::Form form(this);
    std::vector<std::string> choices = {UNCATEGORISED};
    // Blank names are left out, as the first choice already stands for having no category.
    for (const std::string& c : categories)
        if (!trimmed(c).empty()) choices.push_back(c);
    combo_ = form.combo("Category", choices, current.empty() ? UNCATEGORISED : current);
    form.buttons({{wxID_OK, "&OK", "OK"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    form.finish("", help_variant());
    form.help(combo_,
              "Choose an existing category or type a new category name. Choose Uncategorised to "
              "remove the QuilmoText from its category.");
    SetEscapeId(wxID_CANCEL);
    Fit();
    SetSize(wxSize(std::max(420, GetSize().GetWidth()), GetSize().GetHeight()));
    CentreOnParent();
    combo_->SetFocus();
}

std::string MoveToCategoryDialog::category() const {
    const std::string chosen = trimmed(combo_->GetValue().utf8_string());
    // The comparison is folded, so the label counts as no category however its letters are cased
    // when typed. A cleared field also gives an empty string.
    return fold(chosen) == fold(UNCATEGORISED) ? std::string() : chosen;
}

// ---- ManageCategoriesDialog ----

namespace {

// Comparing folded names keeps upper and lower case from splitting the order. Callers must look up
// a name's row again afterwards, since positions can change.
void sort_names(std::vector<std::string>& names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return fold(a) < fold(b); });
}

}  // namespace

ManageCategoriesDialog::ManageCategoriesDialog(wxWindow* parent, DataStore& store,
                                               std::function<void()> after_delete, AskText ask)
    : wxDialog(parent, wxID_ANY, "Manage Categories", wxDefaultPosition, wxSize(520, 360)),
      store_(store),
      after_delete_(std::move(after_delete)),
      ask_(ask ? std::move(ask) : AskText(ask_with_text_entry)),
      categories_(store.categories()) {
    sort_names(categories_);
    // Each name starts as its own opening name. Later steps move this entry along with the name,
    // so the store's name for a category is still known after several renames.
    for (const std::string& c : categories_) opening_of_[c] = c;
    shell::Form form(this);
    auto* panel = form.panel();
    // The panel is the parent and destroys the list, so the member pointer does not own it.
    list_ = new wxDataViewListCtrl(panel, wxID_ANY, wxDefaultPosition, wxSize(-1, 200),
                                   wxDV_SINGLE | wxDV_ROW_LINES);
    list_->AppendTextColumn("Category", wxDATAVIEW_CELL_INERT, 320);
    form.add(list_, "Categories", 1, "Categories");
    auto buttons = form.buttons({{wxID_ANY, "&Add", "Add"},
                                 {wxID_ANY, "Re&name", "Rename"},
                                 {wxID_ANY, "&Delete", "Delete"},
                                 {wxID_OK, "&Done", "Done"}},
                                shell::ButtonRow::Left);
    form.finish(
        [] {
            return std::string(
                "This is Manage Categories. Use Up Arrow and Down Arrow to move through "
                "categories. Press F2 to rename, Delete to remove, Add to create a category, or "
                "Done when finished.");
        },
        help_variant());
    buttons[3]->SetDefault();
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_CANCEL);
    // No Cancel button: Escape ends the run as Cancel itself.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Escape counts just without modifiers. Other keys are skipped onwards so that the
        // controls still receive them.
        if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE)
            return shell::end_dialog(this, wxID_CANCEL);
        event.Skip();
    });
    buttons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_add(); });
    buttons[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_rename(); });
    buttons[2]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_delete(); });
    buttons[3]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); });
    // F2 and Delete are bound to the list alone, so they do nothing special while a button has the
    // focus.
    list_->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetModifiers() == wxMOD_NONE && event.GetKeyCode() == WXK_F2) return on_rename();
        if (event.GetModifiers() == wxMOD_NONE && event.GetKeyCode() == WXK_DELETE)
            return on_delete();
        event.Skip();
    });
    SetSize(wxSize(520, 360));
    CentreOnParent();
    populate(0);
}

std::optional<size_t> ManageCategoriesDialog::selected() const {
    const auto row = shell::selected_row(list_);
    // The row is checked against categories_, since callers use it directly as an index there.
    if (row && *row < categories_.size()) return row;
    return std::nullopt;
}

// Rebuilds the rows in the order of categories_, so that a row number and an index mean the same
// category. It must run after each change to that vector.
void ManageCategoriesDialog::populate(std::optional<size_t> select) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& c : categories_) rows.push_back({c});
    // A row beyond the end moves to the last one: after the fourth of four categories is deleted,
    // row 3 becomes 2. The test for an empty vector comes first because size() - 1 would wrap
    // around to a huge number.
    if (select && !categories_.empty()) select = std::min(*select, categories_.size() - 1);
    if (categories_.empty()) select.reset();
    shell::replace_rows(list_, rows, select);
    list_->SetFocus();
}

void ManageCategoriesDialog::on_add() {
    const auto name = ask_(this, "Add Category", "Category name", "");
    if (!name) return;
    const std::string added = trimmed(*name);
    if (added.empty()) return;
    // A name that differs from a listed one only in case is taken as already present, and the
    // dialog returns without a message.
    for (const std::string& c : categories_)
        if (fold(c) == fold(added)) return;
    categories_.push_back(added);
    // The empty opening name marks a category the store does not have yet. Renaming it records
    // nothing in renames_, and deleting it makes no call to the store.
    opening_of_[added] = "";
    sort_names(categories_);
    // Sorting may have put the new name anywhere, so its row is looked up for the selection.
    populate(
        size_t(std::find(categories_.begin(), categories_.end(), added) - categories_.begin()));
}

void ManageCategoriesDialog::on_rename() {
    const auto row = selected();
    if (!row) return;
    // This is a copy, because the old name is still needed as a key while the maps and the vector
    // change.
    const std::string old_name = categories_[*row];
    const auto answer = ask_(this, "Rename Category", "Category name", old_name);
    if (!answer) return;
    const std::string name = trimmed(*answer);
    if (name.empty() || name == old_name) return;
    for (const std::string& c : categories_)
        if (fold(c) == fold(name)) {
            error_box(this, "A category with this name already exists.");
            list_->SetFocus();
            return;
        }
    // The opening name is read before its entry is erased, then filed under the new name.
    const std::string opening = opening_of_[old_name];
    opening_of_.erase(old_name);
    opening_of_[name] = opening;
    // The key is the opening name, not the previous one. Renaming "Work" to "Jobs" and then to
    // "Tasks" leaves a single entry, from fold("Work") to "Tasks", so no chain has to be followed.
    if (!opening.empty()) renames_[fold(opening)] = name;
    categories_[*row] = name;
    sort_names(categories_);
    populate(size_t(std::find(categories_.begin(), categories_.end(), name) - categories_.begin()));
}

void ManageCategoriesDialog::on_delete() {
    const auto row = selected();
    if (!row) return;
    const std::string name = categories_[*row];
    shell::Question question;
    question.message = "Delete category " + name + "? Texts in it will become uncategorised.";
    question.title = APP_TITLE;
    question.default_answer = shell::Answer::Yes;
    if (shell::prompts().ask(this, question) != shell::Answer::Yes) {
        list_->SetFocus();
        return;
    }
    // The store still uses the opening name, because renames wait for Done. Passing the listed
    // name would miss a category that was renamed in this run.
    const std::string opening = opening_of_[name];
    categories_.erase(categories_.begin() + long(*row));
    opening_of_.erase(name);
    if (!opening.empty()) {
        // The pending rename goes as well, or renames() would still report a new name for a
        // deleted category.
        renames_.erase(fold(opening));
        (void)report_texts_save(this, store_.delete_category(opening));
    }
    // This runs after each confirmed deletion, including that of a category added in this run.
    if (after_delete_) after_delete_();
    // The same row now holds the category that followed the deleted one, or populate moves to the
    // last.
    populate(*row);
}

// ---- ClipboardEntryPropertiesDialog ----

EntryOpeners desktop_openers() {
    EntryOpeners openers;
    // shell_open reports success as 0, which is turned into true here.
    openers.open_link = [](const std::string& url) { return platform::shell_open(url) == 0; };
    // The desktop's handler for the file's type: a program or a .desktop file named
    // by the clipboard is opened as a document, never started.
    openers.open_path_default = [](const std::string& path) {
        return platform::shell_open(path) == 0;
    };
    openers.open_in_file_manager = [](const std::string& path) {
        try {
            // The path is made absolute and normalised, so it does not depend on the working
            // directory: from /home/a, "../b/x" becomes /home/b/x.
            platform::ChildProcess qfm({"qfm", fs::absolute(path).lexically_normal().string()});
            qfm.detach();
            // True means that the file manager was started, not that it could show the path. A
            // failure to start arrives as an exception and gives false.
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    return openers;
}

ClipboardEntryPropertiesDialog::ClipboardEntryPropertiesDialog(wxWindow* parent, DataStore& store,
                                                               ClipboardHistoryEntry entry,
                                                               bool edit, EntryOpeners openers)
    : wxDialog(parent, wxID_ANY, "Clipboard Entry", wxDefaultPosition, wxSize(680, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      store_(store),
      entry_(std::move(entry)),
      openers_(std::move(openers)) {
    shell::Form form(this);
    form.text("Copied", format_iso_timestamp(entry_.copied), wxTE_READONLY);
    // Outer line breaks are hidden from the field while entry_ keeps them. Saving stores the
    // field's text, so "\nabc\n" becomes "abc" in the store even without an edit.
    const std::string shown = without_outer_line_breaks(entry_.text);
    text_ = form.multiline("Text", shown, 200, wxTE_READONLY | wxTE_DONTWRAP, 1);
    auto buttons = form.buttons({{wxID_ANY, "Open &Path", "Open Path"},
                                 {wxID_ANY, "&Edit", "Edit"},
                                 {wxID_ANY, "&Save", "Save"},
                                 {wxID_CANCEL, "&Close", "Close"}});
    open_ = buttons[0];
    edit_ = buttons[1];
    save_ = buttons[2];
    form.finish([] { return std::string(); }, help_variant());
    SetEscapeId(wxID_CANCEL);
    open_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_open(); });
    edit_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { enter_edit_mode(); });
    save_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_save(); });
    save_->Hide();
    // This runs after open_ is assigned, as it sets that button's label and decides whether it
    // shows.
    work_out_targets(entry_.text);
    SetSize(wxSize(680, 520));
    CentreOnParent();
    text_->SetFocus();
    text_->SetInsertionPoint(0);
    // Edit mode comes last because it swaps the buttons set up above and places the focus itself.
    if (edit) enter_edit_mode();
}

// Derives link_ and path_ afresh from the text. A link takes precedence and leaves path_ empty, so
// at most one of them is set and on_open has a single target.
void ClipboardEntryPropertiesDialog::work_out_targets(const std::string& text) {
    const std::string shown = without_outer_line_breaks(text);
    link_ = text_as_web_link(shown);
    path_ = link_.empty() ? text_as_existing_path(shown) : std::string();
    const std::string label = link_.empty() ? "Open &Path" : "Open &Link";
    open_->SetLabel(wx(label));
    // The accessible name is set with the label, without its ampersand, so a screen reader does
    // not keep announcing the earlier kind of target.
    platform::set_accessible_name(open_, wx(shell::strip_mnemonic(label)));
    // With neither a link nor a path the button is hidden, though its label still reads "Open
    // Path".
    open_->Show(!link_.empty() || !path_.empty());
    Layout();
}

// Unlocks the text and puts Save in place of Edit. A successful on_save is what turns this back.
void ClipboardEntryPropertiesDialog::enter_edit_mode() {
    text_->SetEditable(true);
    edit_->Hide();
    save_->Show();
    Layout();
    text_->SetFocus();
    text_->SetInsertionPoint(0);
}

void ClipboardEntryPropertiesDialog::on_save() {
    const std::string text = text_of(text_);
    auto stored = store_.update_clipboard_entry_text(entry_.id, text);
    // Without a value the store has not accepted the text. The field stays editable with what was
    // typed.
    if (!stored.value) {
        error_box(this, "Enter text for this clipboard entry.");
        text_->SetFocus();
        return;
    }
    // When the save is reported as failed, edit mode stays on and neither saved_ nor entry_
    // changes, so another attempt starts from the same state.
    if (!report_texts_save(this, stored.saved)) {
        text_->SetFocus();
        return;
    }
    // saved_ stays empty until a save succeeds, so a caller can tell whether the entry changed.
    saved_ = *stored.value;
    entry_ = *stored.value;
    // The new text may name another target or none, so the Open button is worked out again from
    // the stored entry.
    work_out_targets(entry_.text);
    text_->SetEditable(false);
    save_->Hide();
    edit_->Show();
    Layout();
    text_->SetFocus();
}

void ClipboardEntryPropertiesDialog::on_open() {
    bool opened = false;
    if (!link_.empty())
        opened = openers_.open_link(link_);
    else if (!path_.empty())
        opened = store_.settings().path_launch_mode == PATH_LAUNCH_FILE_MANAGER
                     ? openers_.open_in_file_manager(path_)
                     : openers_.open_path_default(path_);
    else
        return;
    if (!opened) error_box(this, "The item could not be opened.");
}

// ---- QuilmoClipSlotDialog ----

const std::vector<std::string>& quilmo_clip_scripts() {
    // The position gives the clip: index 0 belongs to clip 1 and index 11 to clip 12. The list is
    // built on first use and lives until the program ends, so the returned reference stays valid.
    static const std::vector<std::string> scripts = {
        "CopyClipOneText",  "CopyClipTwoText", "CopyClipThreeText",  "CopyClipFourText",
        "CopyClipFiveText", "CopyClipSixText", "CopyClipSevenText",  "CopyClipEightText",
        "CopyClipNineText", "CopyClipTenText", "CopyClipElevenText", "CopyClipTwelveText"};
    return scripts;
}

QuilmoClipSlotDialog::QuilmoClipSlotDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Copy to Quilmo Clip", wxDefaultPosition, wxSize(360, 360)) {
    shell::Form form(this);
    std::vector<std::string> slots;
    // The number of rows must equal the number of scripts, since choose() uses the row as an index
    // without checking its range.
    for (int n = 1; n <= 12; ++n) slots.push_back("Clip " + std::to_string(n));
    list_ = form.list("Quilmo Clip", slots, -1, 1);
    auto buttons = form.buttons({{wxID_OK, "&OK", "OK"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    form.finish([] { return std::string(); }, help_variant());
    buttons[0]->SetDefault();
    SetEscapeId(wxID_CANCEL);
    list_->SetSelection(0);
    buttons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { choose(); });
    list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { choose(); });
    // Both Enter keys accept directly from the list. Other keys are skipped onwards, which keeps
    // the arrow keys working.
    list_->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER)
            return choose();
        event.Skip();
    });
    SetSize(wxSize(360, 360));
    CentreOnParent();
    list_->SetFocus();
}

void QuilmoClipSlotDialog::choose() {
    // No selection is reported as -1, which becomes 0 and so means clip 1. Row 4 gives slot 5 and
    // "CopyClipFiveText". After Cancel the slot is still 0 and the script name empty.
    const int row = std::max(0, list_->GetSelection());
    slot_ = row + 1;
    script_ = quilmo_clip_scripts()[size_t(row)];
    shell::end_dialog(this, wxID_OK);
}

}  // namespace quilmo::texts
