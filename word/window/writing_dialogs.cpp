/*
 * Lets the user pick HTML or Markdown and then one of that format's components to insert. The
 * format choice decides what refresh_components puts in the list, and Enter in the list, a double
 * click and the Insert button all end in on_ok. That stores the two chosen names in the dialog
 * before closing it with wxID_OK. where_am_i builds the spoken position from the live controls.
 */
#include "word/window/writing_dialogs.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>

#include "base/text.h"
#include "shell/form_builder.h"
#include "word/engine/variant.h"
#include "word/window/web_writing.h"

namespace quilmo::word {

namespace {

constexpr const char* LIST_HELP =
    "This is the Document Writing Tools dialog.\n"
    "The focus is on Component.\n"
    "Use Up Arrow and Down Arrow to choose the HTML or Markdown component you want to insert.\n"
    "\n"
    "Enter inserts or wraps that component in the document.\n"
    "Tab moves to Insert.\n"
    "Enter or Space on Insert inserts or wraps that component in the document.";

constexpr const char* FORMAT_HELP =
    "This is the Document Writing Tools dialog.\n"
    "The focus is on Format.\n"
    "Choose HTML or Markdown.\n"
    "\n"
    "Tab moves to Component.\n"
    "Use Up Arrow and Down Arrow to choose the item you want to insert.\n"
    "The tool can use selected text where appropriate, such as headings, paragraphs, links, "
    "lists and block quotes.";

// The keypad's Enter has its own key code in wxWidgets, so both are tested.
bool is_writing_enter(int key) { return key == WXK_RETURN || key == WXK_NUMPAD_ENTER; }

}  // namespace

// The format is compared without regard to case, and anything other than "markdown" starts on
// HTML. An empty announce is replaced by one that does nothing, so announce_ can be called without
// a test.
WebWritingToolsDialog::WebWritingToolsDialog(wxWindow* parent, const std::string& format,
                                             const std::string& component, shell::Announce announce)
    : wxDialog(parent, wxID_ANY, "Document Writing Tools", wxDefaultPosition, wxSize(520, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      initial_component_(component),
      announce_(announce ? std::move(announce) : [](const std::string&) {}) {
    shell::Form form(this);
    format_ = form.choice("&Format", {"HTML", "Markdown"},
                          base::casefold(format) == "markdown" ? 1 : 0, "Format");
    components_ = form.list("Com&ponent", {}, -1, 1);
    components_->SetName("Component");
    form.help(components_, LIST_HELP);
    form.buttons({{wxID_OK, "&Insert", "Insert"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    form.finish([] { return std::string(FORMAT_HELP); }, quilmo_word_variant().context_help);
    shell::bind_where_am_i(
        this, [this] { return where_am_i(); }, announce_);
    // Both controls must exist by now. The list was created empty, and no choice event comes for
    // the starting format, so the first fill is done by hand.
    refresh_components();
    format_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { refresh_components(); });
    // Plain Enter accepts the component. Other keys, and Enter with a modifier, must be skipped
    // on, or the arrow keys would no longer move through the list.
    components_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (is_writing_enter(event.GetKeyCode()) && !event.HasAnyModifiers())
            on_ok();
        else
            event.Skip();
    });
    components_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_ok(); });
    // Handling wxID_OK here keeps wxDialog's default handler from closing the dialog before on_ok
    // has stored the choice.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_ok(); }, wxID_OK);
    SetSize(wxSize(520, 420));
    CentreOnParent();
    format_->SetFocus();
}

// Selects the component given at construction if this format has it, else the first row.
// initial_component_ is not updated, so a row picked by hand is forgotten when the format changes.
void WebWritingToolsDialog::refresh_components() {
    const auto& list =
        format_->GetSelection() == 1 ? markdown_writing_components() : html_writing_components();
    components_->Clear();
    int selected = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        components_->Append(shell::wx(list[i]));
        if (list[i] == initial_component_) selected = static_cast<int>(i);
    }
    components_->SetSelection(selected);
}

void WebWritingToolsDialog::on_ok() {
    const int row = components_->GetSelection();
    // With no row selected the dialog stays open and the stored names are left untouched.
    if (row == wxNOT_FOUND) {
        announce_("No component selected");
        return;
    }
    selected_format_ = format_->GetStringSelection().utf8_string();
    selected_component_ = components_->GetString(static_cast<unsigned>(row)).utf8_string();
    shell::end_dialog(this, wxID_OK);
}

std::string WebWritingToolsDialog::where_am_i() const {
    // Only focus on the list itself gives the component and its place; with focus elsewhere the
    // format is reported.
    if (wxWindow::FindFocus() == components_) {
        const int row = components_->GetSelection();
        const std::string count = std::to_string(components_->GetCount());
        if (row == wxNOT_FOUND)
            return "Document Writing Tools, Component, " + count + " components";
        // Rows count from 0, so row 2 of a list of 9 is spoken as "3 of 9".
        return "Document Writing Tools, Component, " +
               components_->GetString(static_cast<unsigned>(row)).utf8_string() + ", " +
               std::to_string(row + 1) + " of " + count;
    }
    return "Document Writing Tools, Format, " + format_->GetStringSelection().utf8_string();
}

}  // namespace quilmo::word
