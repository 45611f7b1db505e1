/*
 * Shows an account's nickname pairs in a list and edits one pair at a time in a small modal
 * editor. The manager changes only its own copy of the records: New, Edit and Delete alter that
 * copy and then refill the list, so a list row and a record share the same index. A pair from the
 * editor is taken in only when both of its texts are filled after trimming. get_nicknames hands
 * the copy out; the window has no Cancel, and closing it leaves the changes in the copy.
 */
#include "social/settings/nicknames_dialogs.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "shell/form_builder.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"
#include "social/core/constants.h"
#include "social/core/post_html.h"
#include "social/settings/settings_support.h"
#include "social/ui/activation.h"
#include "social/ui/dialog_help.h"
#include "social/ui/speaker.h"

namespace quilmo::social {

using shell::wx;
using Json = nlohmann::ordered_json;

namespace {

bool both_filled(const Nickname& nickname) {
    return !text_member(nickname, "original").empty() &&
           !text_member(nickname, "substitute").empty();
}

// An empty text is shown as a word, so a half-filled record still has a readable row: "Ann" with
// an empty substitute reads "Ann becomes Blank". No record is skipped, which keeps rows and record
// indices in step.
std::string nickname_row(const Nickname& nickname) {
    const auto part = [&](const char* key) {
        const std::string text = text_member(nickname, key);
        return text.empty() ? std::string("Blank") : text;
    };
    return part("original") + " becomes " + part("substitute");
}

}  // namespace

NicknameEditDialog::NicknameEditDialog(wxWindow* parent, const std::string& title,
                                       const std::optional<Nickname>& nickname)
    : wxDialog(parent, wxID_ANY, wx(title)) {
    // Anything but a JSON object counts as an empty record, so the two lookups below are given an
    // object in each case.
    const Nickname record = nickname && nickname->is_object() ? *nickname : Json::object();
    shell::Form form(this);
    original_ = form.text("Name or username", text_member(record, "original"));
    original_->SetToolTip("Name or username");
    substitute_ = form.text("Say instead", text_member(record, "substitute"));
    substitute_->SetToolTip("Say instead");
    ok_cancel_row(form);
    form.finish();
    // The kit's help about the focused control, as in every window of the suite.
    bind_context_help(this);
    Fit();
    CentreOnParent();
    focus_when_shown(this, original_);
}

Nickname NicknameEditDialog::get_nickname() const {
    return {{"original", base::python_strip(field_text(original_))},
            {"substitute", base::python_strip(field_text(substitute_))}};
}

NicknamesManagerDialog::NicknamesManagerDialog(wxWindow* parent, const Json& nicknames,
                                               const std::string& focused_name)
    : wxDialog(parent, wxID_ANY, "Nicknames Manager", wxDefaultPosition, wxSize(620, 380),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      focused_name_(base::python_strip(focused_name)) {
    // Entries that are not objects are dropped and the rest keep their order, so get_nicknames
    // does not return the dropped ones either.
    if (nicknames.is_array())
        for (const auto& entry : nicknames)
            if (entry.is_object()) nicknames_.push_back(entry);
    shell::Form form(this);
    list_ = form.list("Nicknames", {}, -1, 1);
    list_->SetToolTip("Nicknames");
    const auto buttons = form.buttons({{wxID_NEW, "&New", ""},
                                       {wxID_EDIT, "&Edit", ""},
                                       {wxID_DELETE, "&Delete", ""},
                                       {wxID_CLOSE, "&Close", ""}});
    form.finish();
    SetEscapeId(wxID_CLOSE);
    buttons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_new(); });
    buttons[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_edit(); });
    buttons[2]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_delete(); });
    buttons[3]->Bind(wxEVT_BUTTON,
                     [this](wxCommandEvent&) { shell::end_dialog(this, wxID_CLOSE); });
    list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_edit(); });
    bind_list_keys(list_, {}, [this] { on_delete(); });
    // The first fill has to wait until list_ exists.
    fill();
    bind_context_help(this);
    SetSize(620, 380);
    CentreOnParent();
    focus_when_shown(this, list_);
}

void NicknamesManagerDialog::fill(int select) {
    std::vector<std::string> rows;
    for (const auto& nickname : nicknames_) rows.push_back(nickname_row(nickname));
    shell::replace_items(list_, rows, row_in_range(select, rows.size()));
}

Json NicknamesManagerDialog::get_nicknames() const { return nicknames_; }

void NicknamesManagerDialog::on_new() {
    std::optional<Nickname> start;
    // The name given at opening fills the first field of every New, not just the first one,
    // because it is never cleared.
    if (!focused_name_.empty()) start = Json{{"original", focused_name_}, {"substitute", ""}};
    NicknameEditDialog editor(this, "New Nickname", start);
    if (editor.ShowModal() != wxID_OK) return;
    const Nickname nickname = editor.get_nickname();
    // The texts are trimmed by now, so a field of spaces counts as empty. A refused pair leaves
    // the records and the list as they were.
    if (!both_filled(nickname)) {
        shell::show_information_box(this, "Both fields are required.", APP_NAME);
        return;
    }
    nicknames_.push_back(nickname);
    fill();
    speaker().speak("Nickname added");
}

void NicknamesManagerDialog::on_edit() {
    const int at = list_->GetSelection();
    // The row is used directly as an index, so no selection or a row past the last record, as in
    // an empty list, ends here.
    if (at == wxNOT_FOUND || size_t(at) >= nicknames_.size()) return;
    NicknameEditDialog editor(this, "Edit Nickname", nicknames_[size_t(at)]);
    if (editor.ShowModal() != wxID_OK) return;
    const Nickname nickname = editor.get_nickname();
    if (!both_filled(nickname)) {
        shell::show_information_box(this, "Both fields are required.", APP_NAME);
        return;
    }
    nicknames_[size_t(at)] = nickname;
    fill(at);
    speaker().speak("Nickname updated");
}

void NicknamesManagerDialog::on_delete() {
    const int at = list_->GetSelection();
    if (at == wxNOT_FOUND || size_t(at) >= nicknames_.size()) return;
    // This refers into nicknames_, so it must not be used after the erase below.
    const Json& record = nicknames_[size_t(at)];
    const std::string name =
        record.contains("original") ? text_member(record, "original") : "this nickname";
    if (!confirmation_dialog(this, "Delete " + name + "?", "Delete Nickname")) return;
    nicknames_.erase(nicknames_.begin() + at);
    fill();
    speaker().speak("Nickname deleted");
}

}  // namespace quilmo::social
