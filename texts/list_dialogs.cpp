/*
 * Dialogs that let the user pick a snippet or clipboard entry from a list, and two more that show
 * or edit a snippet's body. The list dialogs work on their own copies of the records; a choice is
 * put in selected_ and the dialog ends with wxID_OK, while the pasting itself is not done here.
 * Key handlers sit on the dialog, so plain Enter leads to the same choose() as a double click.
 * What goes to the store passes through report_texts_save, whose result decides whether a deletion
 * or a body edit goes on.
 */
#include "texts/list_dialogs.h"

#include <algorithm>

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "shell/data_files.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"
#include "texts/data_store.h"
#include "texts/services.h"
#include "texts/variant.h"

namespace quilmo::texts {

using shell::wx;

namespace {

bool is_enter(int code) { return code == WXK_RETURN || code == WXK_NUMPAD_ENTER; }

// Enter or Delete with a modifier held is not taken as a command and goes on to the focused
// control.
bool plain_key(const wxKeyEvent& event) {
    return !event.ControlDown() && !event.AltDown() && !event.ShiftDown() && !event.MetaDown();
}

// The caret as the store keeps it, within the body.
long caret_within(const wxTextCtrl* body, long long position) {
    // The stored position may no longer fit the body: 500 in a text whose last position is 120
    // becomes 120, and a negative one becomes 0.
    return long(std::clamp<long long>(position, 0, body->GetLastPosition()));
}

void place_caret(wxTextCtrl* body, long position) {
    // The focus moves first, so whatever that does to the caret is overridden by the position set
    // next.
    body->SetFocus();
    body->SetInsertionPoint(position);
    body->ShowPosition(position);
}

std::optional<size_t> list_box_row(const wxListBox* list) {
    const int at = list->GetSelection();
    // wxNOT_FOUND is negative and would turn into a huge index if cast to size_t, so it is sorted
    // out first.
    return at == wxNOT_FOUND ? std::nullopt : std::optional<size_t>(size_t(at));
}

const shell::ContextHelpVariant& list_help_variant() { return quilmo_texts_variant().context_help; }

}  // namespace

// ---- PasteListDialog ----

PasteListDialog::PasteListDialog(wxWindow* parent, DataStore& store, std::vector<QuilmoText> items,
                                 platform::WindowHandle target, StatusSpeaker& speaker,
                                 std::function<void(const std::string&)> after_delete)
    : wxDialog(parent, wxID_ANY, APP_TITLE, wxDefaultPosition, wxSize(520, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      store_(store),
      items_(std::move(items)),
      target_(target),
      speaker_(speaker),
      after_delete_(std::move(after_delete)) {
    shell::Form form(this);
    form.label(APP_TITLE);
    list_ = new wxDataViewListCtrl(form.panel(), wxID_ANY, wxDefaultPosition, wxSize(-1, 300),
                                   wxDV_SINGLE | wxDV_ROW_LINES | wxDV_VERT_RULES);
    list_->AppendTextColumn("Name", wxDATAVIEW_CELL_INERT, 460);
    form.add(list_, APP_TITLE, 1);
    form.buttons({{wxID_CANCEL, "&Cancel", "Cancel"}});
    form.finish(
        [] {
            return std::string(
                "This is the simple QuilmoTexts list.\nUse Up Arrow and Down Arrow to choose a "
                "text. Press Enter to paste the selected text into the application you were "
                "using. Press Delete to remove the selected text after confirmation. Press "
                "Escape to close the list without pasting.");
        },
        list_help_variant());
    SetSize(wxSize(520, 420));
    // Escape acts as the Cancel button, which leaves selected_ without a value.
    SetEscapeId(wxID_CANCEL);
    list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) { choose(); });
    // The char hook runs before the focused control gets the key, so Enter and Delete reach on_key
    // ahead of the list's own handling.
    Bind(wxEVT_CHAR_HOOK, &PasteListDialog::on_key, this);
    populate(0);
    list_->SetFocus();
    // In front over the program the hotkey came from once shown; keys the user has
    // pressed in it by then keep their focus.
    shell::schedule_foreground_activation(this, list_, quilmo_texts_variant().foreground);
}

void PasteListDialog::populate(std::optional<size_t> select) {
    std::vector<std::vector<std::string>> rows;
    for (const QuilmoText& item : items_) rows.push_back({item.name});
    // With no rows there is nothing to select, so the requested row is dropped; the constructor
    // can therefore ask for row 0 without looking at the list.
    if (items_.empty()) select.reset();
    shell::replace_rows(list_, rows, select);
}

// Brings a dialog that is already open back to the front, restoring it first if it was minimised.
void PasteListDialog::activate_dialog() {
    Show();
    Iconize(false);
    shell::schedule_foreground_activation(this, list_, quilmo_texts_variant().foreground);
}

void PasteListDialog::choose() {
    const auto row = shell::selected_row(list_);
    // The list rows follow the order of items_, so the row number is the index. With no selection
    // the dialog just stays open.
    if (!row || *row >= items_.size()) return;
    selected_ = items_[*row];
    shell::end_dialog(this, wxID_OK);
}

void PasteListDialog::delete_selected() {
    const auto row = shell::selected_row(list_);
    if (!row || *row >= items_.size())
        return shell::show_error_box(this, "Choose a QuilmoText to delete.", APP_TITLE);
    // A copy is needed: the callback and the erase below still use the id, and a reference into
    // items_ would go stale while erase_if moves the elements.
    const QuilmoText item = items_[*row];
    if (!shell::ask_yes_no(this, "Delete " + item.name + "?", APP_TITLE)) return list_->SetFocus();
    // The store goes first. If the removal could not be saved, the list keeps the entry and stays
    // in step with the store.
    if (!report_texts_save(this, store_.remove(item.id))) return list_->SetFocus();
    if (after_delete_) after_delete_(item.id);
    std::erase_if(items_, [&](const QuilmoText& t) { return t.id == item.id; });
    // An empty list offers no further choice, so the dialog closes as if cancelled.
    if (items_.empty()) {
        populate(std::nullopt);
        speaker_.speak("QuilmoText deleted");
        shell::end_dialog(this, wxID_CANCEL);
        return;
    }
    // The selection stays on the same row, which now holds the following text, or moves up when
    // the last one went: deleting row 2 of three gives min(2, 1) = 1.
    populate(std::min(*row, items_.size() - 1));
    list_->SetFocus();
    speaker_.speak("QuilmoText deleted");
}

void PasteListDialog::on_key(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    // A handled key is not skipped, so the list does not act on the same Enter a second time.
    if (is_enter(code) && plain_key(event)) return choose();
    if (code == WXK_DELETE && plain_key(event)) return delete_selected();
    event.Skip();
}

// ---- ClipboardPasteListDialog ----

ClipboardPasteListDialog::ClipboardPasteListDialog(wxWindow* parent,
                                                   std::vector<ClipboardHistoryEntry> entries,
                                                   platform::WindowHandle target)
    : wxDialog(parent, wxID_ANY, "Clipboard History", wxDefaultPosition, wxSize(560, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      entries_(std::move(entries)),
      target_(target) {
    shell::Form form(this);
    // Enter in the search pastes the selected entry, as it does in the list.
    search_ = form.text("Search", "", wxTE_PROCESS_ENTER, "Search");
    list_ = form.list("Clipboard History", {}, 260, 1);
    form.buttons({{wxID_CANCEL, "&Cancel", "Cancel"}});
    form.finish(
        [] {
            return std::string(
                "This is the simple Clipboard History paste list.\nUse Control+F to search. Use "
                "Up Arrow and Down Arrow to choose a clipboard entry. Press Enter to paste it "
                "into the application you were using. Press Escape to close the list without "
                "pasting.");
        },
        list_help_variant());
    SetSize(wxSize(560, 420));
    SetEscapeId(wxID_CANCEL);
    search_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { filter(); });
    search_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { choose(); });
    list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { choose(); });
    Bind(wxEVT_CHAR_HOOK, &ClipboardPasteListDialog::on_key, this);
    // The list was created empty; this first call, with an empty query, fills it with all the
    // entries.
    filter();
    list_->SetFocus();
    // In front over the program the hotkey came from once shown; keys the user has
    // pressed in it by then keep their focus.
    shell::schedule_foreground_activation(this, list_, quilmo_texts_variant().foreground);
}

void ClipboardPasteListDialog::filter() {
    // Trimming and folding the query makes surrounding blanks and letter case irrelevant, and a
    // query of blanks alone shows everything.
    const std::string query = fold(trimmed(search_->GetValue().utf8_string()));
    shown_.clear();
    // An entry matches by its full text or by its copy time as formatted for display. Since the
    // row shows just a summary, a match may lie in a part of the text that the row does not show.
    for (const ClipboardHistoryEntry& e : entries_)
        if (query.empty() || fold(e.text).find(query) != std::string::npos ||
            fold(format_iso_timestamp(e.copied)).find(query) != std::string::npos)
            shown_.push_back(e);
    std::vector<std::string> rows;
    for (const ClipboardHistoryEntry& e : shown_) rows.push_back(clipboard_summary(e.text));
    // The first match is selected each time, so Enter pressed in the search field has an entry to
    // choose.
    shell::replace_items(list_, rows, shown_.empty() ? std::nullopt : std::optional<size_t>(0));
}

// Unlike PasteListDialog, this one raises itself and forces the foreground at once instead of
// scheduling it, and then puts the focus in the list.
void ClipboardPasteListDialog::activate_dialog() {
    Show();
    Iconize(false);
    Raise();
    shell::force_foreground_window(this, list_, quilmo_texts_variant().foreground);
    list_->SetFocus();
}

void ClipboardPasteListDialog::choose() {
    const auto row = list_box_row(list_);
    // The row counts within the filtered entries, so it must index shown_; entries_ would give a
    // different text as soon as a search hides something.
    if (!row || *row >= shown_.size()) return;
    selected_ = shown_[*row];
    shell::end_dialog(this, wxID_OK);
}

void ClipboardPasteListDialog::on_key(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    if (is_enter(code) && plain_key(event)) return choose();
    // GetModifiers is compared as a whole, so Ctrl+Shift+F is not taken for the search key.
    if ((code == 'F' || code == 'f') && event.GetModifiers() == wxMOD_CONTROL) {
        search_->SetFocus();
        // With the old query selected, the next typed character replaces it.
        search_->SelectAll();
        return;
    }
    event.Skip();
}

// ---- ReviewListDialog ----

ReviewListDialog::ReviewListDialog(wxWindow* parent, std::vector<QuilmoText> items,
                                   const std::string& title, const std::string& action)
    : wxDialog(parent, wxID_ANY, wx(title), wxDefaultPosition, wxSize(520, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      items_(std::move(items)) {
    shell::Form form(this);
    std::vector<std::string> names;
    for (const QuilmoText& item : items_) names.push_back(item.name);
    list_ = form.list(APP_TITLE, names, 300, 1);
    form.buttons({{wxID_CANCEL, "&Cancel", "Cancel"}});
    // The action word is used both as a label and as a verb: "edit" gives "the QuilmoTexts edit
    // list" and "to edit the body".
    const std::string help = "This is the QuilmoTexts " + action +
                             " list.\nUse Up Arrow and Down Arrow to choose a text. Press Enter "
                             "to " +
                             action +
                             " the body of the selected text. Press Escape to close "
                             "the list.";
    // The help text is captured by value, because the local string is gone once the constructor
    // returns.
    form.finish([help] { return help; }, list_help_variant());
    SetSize(wxSize(520, 420));
    SetEscapeId(wxID_CANCEL);
    // Row 0 exists only when there are items; selecting it in an empty list would be an invalid
    // index.
    if (!items_.empty()) list_->SetSelection(0);
    list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { choose(); });
    Bind(wxEVT_CHAR_HOOK, &ReviewListDialog::on_key, this);
    list_->SetFocus();
    // In front over the program the hotkey came from once shown; keys the user has
    // pressed in it by then keep their focus.
    shell::schedule_foreground_activation(this, list_, quilmo_texts_variant().foreground);
}

void ReviewListDialog::activate_dialog() {
    Show();
    Iconize(false);
    Raise();
    shell::force_foreground_window(this, list_, quilmo_texts_variant().foreground);
    list_->SetFocus();
}

void ReviewListDialog::choose() {
    const auto row = list_box_row(list_);
    // The names were added in the order of items_, and this list has no filter, so the row indexes
    // items_ directly.
    if (!row || *row >= items_.size()) return;
    selected_ = items_[*row];
    shell::end_dialog(this, wxID_OK);
}

void ReviewListDialog::on_key(wxKeyEvent& event) {
    if (is_enter(event.GetKeyCode()) && plain_key(event)) return choose();
    event.Skip();
}

// ---- QuilmoTextReviewDialog ----

QuilmoTextReviewDialog::QuilmoTextReviewDialog(wxWindow* parent, DataStore& store,
                                               const QuilmoText& item, long long start)
    : wxDialog(parent, wxID_ANY, wx(item.name), wxDefaultPosition, wxSize(680, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      store_(store),
      id_(item.id) {
    // Only the id and the store reference are kept as members, so the caller's item need not
    // outlive the constructor.
    shell::Form form(this);
    form.label(item.name);
    body_ = new wxTextCtrl(form.panel(), wxID_ANY, wx(item.text), wxDefaultPosition,
                           wxSize(-1, 380), wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    form.add(body_, "QuilmoText", 1);
    form.buttons({{wxID_CANCEL, "&Close", "Close"}});
    form.finish([] { return std::string(); }, list_help_variant());
    SetSize(wxSize(680, 520));
    SetEscapeId(wxID_CANCEL);
    // The Close button, Escape and the close box all come here.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { close(); }, wxID_CANCEL);
    // The caller chooses the starting caret; it is clamped here because the body may be shorter
    // than that position.
    place_caret(body_, caret_within(body_, start));
}

// The caret is stored so that reading can resume there. A failed save does not keep the dialog
// open, since there is no user text to lose.
void QuilmoTextReviewDialog::close() {
    (void)report_texts_save(this,
                            store_.remember_text_caret_position(id_, body_->GetInsertionPoint()));
    shell::end_dialog(this, wxID_CANCEL);
}

// ---- QuilmoTextBodyEditDialog ----

QuilmoTextBodyEditDialog::QuilmoTextBodyEditDialog(wxWindow* parent, DataStore& store,
                                                   const QuilmoText& item)
    : wxDialog(parent, wxID_ANY, wx("Edit " + item.name), wxDefaultPosition, wxSize(680, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      store_(store),
      id_(item.id) {
    shell::Form form(this);
    form.label(item.name);
    body_ = new wxTextCtrl(form.panel(), wxID_ANY, wx(item.text), wxDefaultPosition,
                           wxSize(-1, 380), wxTE_MULTILINE | wxTE_DONTWRAP);
    form.add(body_, "QuilmoText", 1);
    auto buttons = form.buttons({{wxID_SAVE, "&Save", "Save"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    form.finish([] { return std::string(); }, list_help_variant());
    buttons[0]->SetDefault();
    SetSize(wxSize(680, 520));
    SetEscapeId(wxID_CANCEL);
    buttons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); }, wxID_CANCEL);
    // Ctrl+S is caught at the dialog, before the text control sees it, and runs the same save() as
    // the button.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int code = event.GetKeyCode();
        if ((code == 'S' || code == 's') && event.GetModifiers() == wxMOD_CONTROL) return save();
        event.Skip();
    });
    // Editing starts at the caret the store remembers for this item, clamped to the body.
    place_caret(body_, caret_within(body_, store.text_caret_position(item)));
}

void QuilmoTextBodyEditDialog::save() {
    // Body and caret go to the store in one call, so the position kept belongs to the text saved
    // with it.
    auto updated =
        store_.update_text_body(id_, body_->GetValue().utf8_string(), body_->GetInsertionPoint());
    // After a failed save the dialog stays open with the edited text still in it, and saved_ is
    // set only on success.
    if (!report_texts_save(this, updated.saved)) return;
    saved_ = updated.value;
    shell::end_dialog(this, wxID_OK);
}

// The edits are dropped but the caret is still remembered. It may lie past the end of the
// unchanged body, for example at 120 after typing 20 characters at the end of 100; caret_within
// brings such a position back to 100 at the next opening.
void QuilmoTextBodyEditDialog::cancel() {
    (void)report_texts_save(this,
                            store_.remember_text_caret_position(id_, body_->GetInsertionPoint()));
    shell::end_dialog(this, wxID_CANCEL);
}

}  // namespace quilmo::texts
