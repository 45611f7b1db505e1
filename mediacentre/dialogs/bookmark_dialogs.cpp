/*
 * Shows bookmarks or chapters in a list and reports what the user wants done with one of them.
 * Neither dialog carries out the change: it stores the selected index and a request flag, then
 * ends with wxID_OK, and the caller acts on those fields. With no flag set, wxID_OK means the
 * entry was simply chosen. The helpers in list_dialogs give both lists the same key and
 * double-click handling. The dialogs close through EndModal, so they have to be shown with
 * ShowModal.
 */
#include "mediacentre/dialogs/bookmark_dialogs.h"

#include <wx/button.h>
#include <wx/listbox.h>

#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/engine/key_tests.h"
#include "shell/form_builder.h"
#include "shell/help_text.h"

namespace quilmo::media {

namespace list_dialogs {

constexpr const char* ONLY_OWN_CHAPTERS = "Only Quilmo-created MP3 chapters can be changed.";

// Callers test the optional and not the number, so row 0 counts as a selection like the others.
std::optional<int> list_selection(wxListBox* list) {
    const int index = list->GetSelection();
    return index == wxNOT_FOUND ? std::nullopt : std::optional<int>(index);
}

bool is_delete_key(int key_code) { return key_code == WXK_DELETE || key_code == WXK_NUMPAD_DELETE; }

// Enter and Delete reach the list's key handler; the rest are the list's.
void bind_list_keys(wxListBox* list, std::function<bool(int)> on_key, std::function<void()> ok) {
    // The callbacks are moved into the handlers because those outlive this call. A key that on_key
    // declines is skipped, which lets the list move its selection.
    list->Bind(wxEVT_KEY_DOWN, [on_key = std::move(on_key)](wxKeyEvent& event) {
        if (!on_key(event.GetKeyCode())) event.Skip();
    });
    list->Bind(wxEVT_LISTBOX_DCLICK, [ok = std::move(ok)](wxCommandEvent&) { ok(); });
}

}  // namespace list_dialogs

// ---- bookmarks ----

BookmarkDialog::BookmarkDialog(wxWindow* parent, const std::string& title,
                               const std::vector<std::string>& entries)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition, wxSize(480, 360),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this);
    list_ = form.list("Bookmarks", entries, -1, 1);
    const auto buttons = form.buttons(
        {{wxID_OK, "&OK", ""}, {wxID_ANY, "&Delete", ""}, {wxID_CANCEL, "&Cancel", ""}});
    delete_ = buttons[1];
    form.finish(
        "Use this dialog to choose or delete a bookmark for the current local audio file "
        "or podcast temporary playback copy.",
        media_help());
    if (!entries.empty()) list_->SetSelection(0);
    // Takes the place of the dialog's own OK handling, so OK with nothing selected does not close
    // it.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_ok(); }, wxID_OK);
    delete_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_delete(); });
    list_dialogs::bind_list_keys(
        list_, [this](int key) { return on_list_key(key); }, [this] { on_ok(); });
    list_->SetFocus();
}

// The index is overwritten even when nothing is selected; it is then empty and the dialog stays
// open.
void BookmarkDialog::on_ok() {
    selected_index = list_dialogs::list_selection(list_);
    if (selected_index) EndModal(wxID_OK);
}

void BookmarkDialog::on_delete() {
    selected_index = list_dialogs::list_selection(list_);
    if (!selected_index) return;
    // Set only once a selection is certain, so the caller never sees a delete request without an
    // index.
    delete_requested = true;
    EndModal(wxID_OK);
}

bool BookmarkDialog::on_list_key(int key_code) {
    if (is_enter_key(key_code)) {
        on_ok();
        return true;
    }
    if (list_dialogs::is_delete_key(key_code)) {
        on_delete();
        return true;
    }
    return false;
}

// ---- chapters ----

ChapterListDialog::ChapterListDialog(wxWindow* parent, const std::vector<std::string>& entries,
                                     int select, const std::string& title,
                                     const std::vector<bool>& editable, bool allow_make_permanent,
                                     std::function<void(const std::string&)> say)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition, wxSize(520, 380),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      editable_(editable),
      say_(std::move(say)) {
    shell::Form form(this);
    list_ = form.list(title, entries, -1, 1);
    std::vector<shell::ButtonSpec> specs = {{wxID_ANY, "&Rename", ""}, {wxID_ANY, "&Delete", ""}};
    // The optional button goes in third place, which keeps Rename and Delete at indexes 0 and 1 in
    // either case.
    if (allow_make_permanent) specs.push_back({wxID_ANY, "Make &Permanent", ""});
    specs.push_back({wxID_OK, "&OK", ""});
    specs.push_back({wxID_CANCEL, "&Cancel", ""});
    const auto buttons = form.buttons(specs);
    rename_ = buttons[0];
    delete_ = buttons[1];
    // Without the offer, index 2 is the OK button, so the pointer has to stay null.
    if (allow_make_permanent) make_permanent_ = buttons[2];

    std::string help = shell::help_lines(
        {"Use this dialog to choose a chapter from the current "
         "audio file.",
         "", "Up Arrow moves to the previous chapter.", "Down Arrow moves to the next chapter.",
         "Enter moves playback to the selected chapter.",
         "F2 renames a Quilmo-created MP3 chapter.",
         "Delete deletes a Quilmo-created MP3 chapter."});
    if (allow_make_permanent)
        help += "\nMake Permanent writes suggested chapters to the local MP3 file.";
    help += "\nEscape closes this window.";
    form.finish(help, media_help());

    const int count = static_cast<int>(entries.size());
    // A select outside the list falls back to the first row: with five entries, 3 selects row 3,
    // while -1 or 7 selects row 0. An empty list gets no selection.
    if (count > 0) list_->SetSelection(select >= 0 && select < count ? select : 0);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_ok(); }, wxID_OK);
    rename_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_rename(); });
    delete_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_delete(); });
    if (make_permanent_)
        make_permanent_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_make_permanent(); });
    list_dialogs::bind_list_keys(
        list_, [this](int key) { return on_list_key(key); }, [this] { on_ok(); });
    list_->SetFocus();
}

// Gate for rename and delete. A row beyond the end of editable_ counts as unchangeable, so the
// default empty vector refuses every chapter. Having no selection takes the same path and speaks
// the same message.
std::optional<int> ChapterListDialog::editable_selection() {
    const auto index = list_dialogs::list_selection(list_);
    const bool editable = index && static_cast<std::size_t>(*index) < editable_.size() &&
                          editable_[static_cast<std::size_t>(*index)];
    if (editable) return index;
    // Calling an empty std::function would throw, and say is optional.
    if (say_) say_(list_dialogs::ONLY_OWN_CHAPTERS);
    return std::nullopt;
}

void ChapterListDialog::on_ok() {
    selected_index = list_dialogs::list_selection(list_);
    if (selected_index) EndModal(wxID_OK);
}

void ChapterListDialog::on_rename() { close_with_change(rename_requested); }

void ChapterListDialog::on_delete() { close_with_change(delete_requested); }

// The reference picks which public flag is raised. After a refusal neither the index nor the flag
// has changed and the dialog stays open, so the user can pick another chapter.
void ChapterListDialog::close_with_change(bool& requested) {
    const auto index = editable_selection();
    if (!index) return;
    selected_index = index;
    requested = true;
    EndModal(wxID_OK);
}

// Concerns the chapters as a whole, so it closes without a selection and without the editable
// check. The caller must allow for an empty selected_index here.
void ChapterListDialog::on_make_permanent() {
    make_permanent_requested = true;
    selected_index = list_dialogs::list_selection(list_);
    EndModal(wxID_OK);
}

// Runs the same methods as the buttons, so the editable check holds for keys too. It returns true
// even when the change is refused, which keeps the key from the list.
bool ChapterListDialog::on_list_key(int key_code) {
    if (is_enter_key(key_code)) {
        on_ok();
        return true;
    }
    if (key_code == WXK_F2) {
        on_rename();
        return true;
    }
    if (list_dialogs::is_delete_key(key_code)) {
        on_delete();
        return true;
    }
    return false;
}

}  // namespace quilmo::media
