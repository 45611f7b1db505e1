/*
 * Shows one note as read-only text with lists of its attachments, links and related notes. The
 * constructor fills everything from the note's JSON, and on_char_hook sends Enter, Escape, Home
 * and Alt+Left to the matching action. Opening a related note or going back does not load anything
 * here: the dialog records an id in next_ or previous_ and closes, and whoever showed it reads
 * that id. The history list belongs to the caller, so it lasts from one dialog to the next.
 */
#include "notes/read_only_note_dialog.h"

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/processes.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/json.h"
#include "notes/notes_text.h"
#include "shell/dialog_help.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/help_text.h"

namespace quilmo::notes {

namespace {

// Gives a reference in every case: a missing key or a value that is not an array yields one shared
// empty array, so callers can loop and check an index without testing first.
const Json& list_of(const Json& note, const char* key) {
    static const Json empty = Json::array();
    return note.is_object() && note.contains(key) && note[key].is_array() ? note[key] : empty;
}

bool enter(const wxKeyEvent& event) {
    return (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) &&
           !event.HasAnyModifiers();
}

}  // namespace

// A note with text "Call" and one field "Phone" holding "555" gives "Call", an empty line,
// "Fields", an empty line, "Phone" and "555". Without note text the empty line before "Fields" is
// not added, as the empty first entry already makes one.
std::string render_read_only_text(const Json& note) {
    std::vector<std::string> lines = {note_text(note)};
    const Json& fields = list_of(note, "fields");
    if (!fields.empty()) {
        if (!lines.front().empty()) lines.push_back("");
        lines.push_back("Fields");
        for (const Json& field : fields) {
            lines.push_back("");
            lines.push_back(field.contains("name") ? base::json_string(field, "name") : "Field");
            lines.push_back(base::json_string(field, "text"));
        }
    }
    return base::join(lines, "\n");
}

// Keeps references to the note, the items and the history, so all three must outlive the dialog.
// The title is copied, as later messages use it.
ReadOnlyNoteDialog::ReadOnlyNoteDialog(wxWindow* parent, Json& note, Json& items,
                                       std::vector<std::string>& note_history, Announce announce)
    : wxDialog(parent, wxID_ANY, "", wxDefaultPosition, wxSize(900, 620),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      note_(note),
      items_(items),
      history_(note_history),
      announce_(std::move(announce)),
      title_(note_title(note)) {
    SetTitle(shell::wx("Read Only: " + title_));
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* column = new wxBoxSizer(wxVERTICAL);
    text_ = new wxTextCtrl(panel, wxID_ANY, shell::wx(render_read_only_text(note)),
                           wxDefaultPosition, wxSize(560, 280), wxTE_MULTILINE | wxTE_READONLY);
    platform::set_accessible_name(text_, "Read only note text");
    column->Add(text_, 2, wxEXPAND | wxALL, 12);
    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    // Each block takes an equal share of the row's width; the list's accessible name is set apart
    // from the visible label.
    auto block = [&](const char* label, const char* name) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(panel, wxID_ANY, label), 0, wxBOTTOM, 4);
        auto* list = new wxListBox(panel, wxID_ANY);
        platform::set_accessible_name(list, name);
        sizer->Add(list, 1, wxEXPAND);
        lists->Add(sizer, 1, wxEXPAND | wxRIGHT, 12);
        return list;
    };
    attachments_ = block("Attachments", "Attachments list");
    links_ = block("Links", "Links list");
    related_ = block("Related notes", "Related notes list");
    column->Add(lists, 1, wxEXPAND | wxLEFT, 12);
    auto* close = shell::make_button(panel, wxID_CLOSE, "&Close", "Close");
    close->SetDefault();
    column->Add(close, 0, wxALIGN_RIGHT | wxALL, 12);
    panel->SetSizer(column);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizer(outer);
    SetMinSize(wxSize(600, 420));
    SetSize(900, 620);
    CentreOnParent();

    for (const Json& a : list_of(note, "attachments"))
        attachments_->Append(shell::wx(base::json_string(a, "name")));
    for (const Json& l : list_of(note, "links"))
        links_->Append(shell::wx(l.contains("title") ? base::json_string(l, "title")
                                                     : base::json_string(l, "url")));
    // related_ids_ and the rows of related_ run in step: an id that finds no note still gets a
    // "Missing note" row, otherwise each later row would open the wrong note.
    related_ids_ = related_note_ids_for(items_, &note);
    for (const std::string& id : related_ids_) {
        auto found = find_node(items_, id);
        related_->Append(shell::wx(found && node_type(*found->node) == "note"
                                       ? note_title(*found->node)
                                       : std::string("Missing note")));
    }
    // An empty list has no row 0 to select.
    for (wxListBox* list : {attachments_, links_, related_})
        if (list->GetCount() > 0) list->SetSelection(0);

    attachments_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { open_attachment(); });
    links_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { open_link(); });
    related_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { view_related_note(); });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { shell::end_dialog(this, wxID_CLOSE); });
    bind_context_help(this, [this] { return context_help_text(); });
    Bind(wxEVT_CHAR_HOOK, &ReadOnlyNoteDialog::on_char_hook, this);
    text_->SetInsertionPoint(0);
    shell::give_first_focus(text_);
}

// Runs before the focused control and the default button see the key. A handled key returns
// without Skip, which ends its processing; any other key goes on as usual.
void ReadOnlyNoteDialog::on_char_hook(wxKeyEvent& event) {
    wxWindow* focus = FindFocus();
    if (shell::focus_within(focus, text_) && is_plain_home_key(event)) {
        move_text_control_to_current_line_start(text_);
        return;
    }
    if (event.GetKeyCode() == WXK_LEFT && event.AltDown() && !event.ControlDown() &&
        !event.ShiftDown()) {
        go_back();
        return;
    }
    if (event.GetKeyCode() == WXK_ESCAPE) {
        shell::end_dialog(this, wxID_CLOSE);
        return;
    }
    // Close is the default button, so Enter on a list has to be caught here or it would close the
    // window instead of opening the row.
    if (enter(event)) {
        if (shell::focus_within(focus, attachments_)) return open_attachment();
        if (shell::focus_within(focus, links_)) return open_link();
        if (shell::focus_within(focus, related_)) return view_related_note();
        if (focus && focus->GetId() == wxID_CLOSE) return shell::end_dialog(this, wxID_CLOSE);
    }
    event.Skip();
}

void ReadOnlyNoteDialog::open_attachment() {
    const int row = attachments_->GetSelection();
    const Json& list = list_of(note_, "attachments");
    // Covers no selection and a row past the end, should the note's array have become shorter than
    // the list built from it.
    if (row == wxNOT_FOUND || static_cast<size_t>(row) >= list.size()) {
        announce_("Select an attachment first");
        return;
    }
    const Json& attachment = list[row];
    const std::string path = base::json_string(attachment, "path");
    std::error_code ec;
    // With the error code given, a failed check does not throw; a path that cannot be checked
    // counts as not found.
    if (path.empty() || !fs::exists(path, ec)) {
        announce_("Attachment file not found");
        return;
    }
    std::string name = base::json_string(attachment, "name");
    if (name.empty()) name = "attachment";
    // By argument vector through the desktop's opener; a failure leaves the view open.
    if (platform::shell_open(path) != 0) {
        announce_("Could not open " + name);
        return;
    }
    announce_("Opened " + name);
}

void ReadOnlyNoteDialog::open_link() {
    const int row = links_->GetSelection();
    const Json& list = list_of(note_, "links");
    if (row == wxNOT_FOUND || static_cast<size_t>(row) >= list.size()) {
        announce_("Select a link first");
        return;
    }
    const Json& link = list[row];
    const std::string url = normalize_url(base::json_string(link, "url"));
    if (url.empty()) {
        announce_("Link address is empty");
        return;
    }
    // A link without a title is announced by its normalised address.
    const std::string title = link.contains("title") ? base::json_string(link, "title") : url;
    if (platform::shell_open(url) != 0) {
        announce_("Could not open link: " + title);
        return;
    }
    announce_("Opened link: " + title);
}

void ReadOnlyNoteDialog::view_related_note() {
    const int row = related_->GetSelection();
    if (row == wxNOT_FOUND || static_cast<size_t>(row) >= related_ids_.size()) {
        announce_("Select a related note first");
        return;
    }
    const std::string chosen = related_ids_[row], own = node_id(note_);
    // Only a note with an id can be returned to, and a note related to itself would make going
    // back land on the same note.
    if (!own.empty() && own != chosen) {
        history_.push_back(own);
        // Keeps the newest 25: with 26 entries, end minus 25 is one past the first, so just the
        // oldest is erased.
        if (history_.size() > 25)
            history_.erase(history_.begin(), history_.end() - static_cast<long>(25));
    }
    next_ = chosen;
    shell::end_dialog(this, wxID_CLOSE);
}

void ReadOnlyNoteDialog::go_back() {
    // Ids are taken off until one still names a note. With a then b in the history and b deleted,
    // b is dropped, previous_ becomes a and the history ends up empty.
    while (!history_.empty()) {
        const std::string id = history_.back();
        history_.pop_back();
        auto found = find_node(items_, id);
        if (found && node_type(*found->node) == "note") {
            previous_ = id;
            shell::end_dialog(this, wxID_CLOSE);
            return;
        }
    }
    announce_("No previous note");
}

std::string ReadOnlyNoteDialog::context_help_text() const {
    // The lookup takes a non-const window, hence the cast in this const method.
    wxWindow* focus = shell::focused_control_of(const_cast<ReadOnlyNoteDialog*>(this));
    // An empty list has no selected text to read, so its own sentence stands in.
    auto line = [](wxListBox* list, const char* empty) {
        return list->IsEmpty() ? std::string(empty) : selected_list_item_text(list);
    };
    if (shell::focus_within(focus, attachments_))
        return shell::help_lines({"This is the Attachments list for " + title_ + ".",
                                  line(attachments_, "There are no attachments."),
                                  "Press Enter to open the selected attachment."});
    if (shell::focus_within(focus, links_))
        return shell::help_lines({"This is the Links list for " + title_ + ".",
                                  line(links_, "There are no links."),
                                  "Press Enter to open the selected web link in your browser."});
    if (shell::focus_within(focus, related_))
        return shell::help_lines(
            {"This is the Related notes list for " + title_ + ".",
             line(related_, "There are no related notes."),
             "Press Enter to open the selected related note in read only view.",
             "Press Alt+Left Arrow to return to the previous note when available."});
    return shell::help_lines(
        {"This is the read only view for " + title_ + ".",
         "The note text is shown first, followed by attachments, links, and related notes.",
         "Tab through the lists. Press Enter on an attachment, link, or related note to open it.",
         "Press Alt+Left Arrow to return to the previous note when available."});
}

}  // namespace quilmo::notes
