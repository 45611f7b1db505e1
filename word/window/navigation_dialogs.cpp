/*
 * Builds three dialogs with the shell's form builder and gives each one help text and a where-am-I
 * line. The element list and the voice dialog keep their data in vectors, and the selected_
 * methods turn a control's current index back into an entry. That works because the controls are
 * filled in vector order and the vectors are not changed after construction. In the element list,
 * the key-down handler deals with Enter, while the character handler collects letters in typed_,
 * which a one-shot timer empties.
 */
#include "word/window/navigation_dialogs.h"

#include <quilmo/platform/accessibility.h>

#include <algorithm>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/list_rows.h"
#include "shell/scheduler.h"
#include "word/engine/variant.h"
#include "word/window/quick_navigation.h"

namespace quilmo::word {

namespace {

// An empty string among the parts becomes a blank line, which the help texts use to separate the
// introduction from the keys.
std::string lines(const std::vector<std::string>& parts) { return base::join(parts, "\n"); }

// Runs parallel to SCOPE_LABELS: the radio box shows the labels and selected_scope() returns the
// key at the same index. A change of order or length must also reach the 0, 1 and 2 in the voice
// dialog's constructor and the bound of 3 in selected_scope().
const std::vector<std::string> SCOPE_KEYS = {"selection", "paragraph", "document"};
const std::vector<std::string> SCOPE_LABELS = {"Selected text", "Current paragraph",
                                               "Whole document"};

}  // namespace

// The items parameter is moved into items_ before the body runs, so the body must read items_ and
// not the emptied parameter.
DocumentElementListDialog::DocumentElementListDialog(wxWindow* parent, const std::string& title,
                                                     const std::string& label,
                                                     std::vector<DocumentElementItem> items,
                                                     const std::string& empty_name,
                                                     shell::Scheduler& scheduler,
                                                     shell::Announce announce)
    : wxDialog(parent, wxID_ANY, shell::wx(title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      title_(title),
      items_(std::move(items)) {
    // Row n of the list stands for items_[n]; selected_item() depends on the two keeping the same
    // order and length.
    for (const auto& item : items_) rows_.push_back(item.label);
    shell::Form form(this);
    list_ = form.list(label, rows_, -1, 1);
    form.buttons({{wxID_OK, "&Go To", ""}, {wxID_CANCEL, "&Cancel", ""}});
    const std::string help = lines(
        {"This is the " + title + " dialog.", "The focus is on the " + label + " list.",
         "Use Up Arrow and Down Arrow to review items.",
         "Type the first letters of an item to move to it.", "",
         "Enter moves to the selected item.", "Tab moves to Go To.",
         "Enter or Space on Go To moves to the selected item.", "Escape closes without moving."});
    // The help text is captured by value because the local string is gone by the time help is
    // asked for.
    form.finish([help] { return help; }, quilmo_word_variant().context_help);
    list_->Bind(wxEVT_LISTBOX_DCLICK,
                [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); });
    // Both handlers are needed: a key the key-down handler skips goes on to produce the character
    // event that the typed search reads.
    list_->Bind(wxEVT_KEY_DOWN, &DocumentElementListDialog::on_list_key, this);
    list_->Bind(wxEVT_CHAR, &DocumentElementListDialog::on_list_char, this);
    reset_timer_ = scheduler.make_timer([this] { typed_.clear(); });
    shell::bind_where_am_i(
        this,
        [this, empty_name]() -> std::string {
            // Looked up at the moment of asking, so it follows the current selection. With the
            // title "Headings" and the second of five rows selected, the line is "Headings, " plus
            // the row's label plus ", 2 of 5"; an empty list with the name "heading" gives
            // "Headings, no heading selected, 0 headings".
            const auto row = shell::selected_row(list_);
            if (!row || *row >= rows_.size())
                return title_ + ", no " + empty_name + " selected, " +
                       std::to_string(rows_.size()) + " " + empty_name + "s";
            return title_ + ", " + rows_[*row] + ", " + std::to_string(*row + 1) + " of " +
                   std::to_string(rows_.size());
        },
        std::move(announce));
    SetSize(wxSize(620, 380));
    CentreOnParent();
    // An empty list has no row 0 to select, so it only takes the focus below.
    if (!rows_.empty()) shell::focus_list_row(list_, std::size_t{0});
    list_->SetFocus();
}

// The timer's callback uses this dialog's typed_, so a pending timer is stopped before the members
// are destroyed.
DocumentElementListDialog::~DocumentElementListDialog() {
    if (reset_timer_) reset_timer_->stop();
}

// Gives nothing when no row is selected, which includes an empty list closed with Enter or Go To,
// so callers must check the result even after wxID_OK.
std::optional<DocumentElementItem> DocumentElementListDialog::selected_item() const {
    const auto row = shell::selected_row(list_);
    if (!row || *row >= items_.size()) return std::nullopt;
    return items_[*row];
}

void DocumentElementListDialog::on_list_key(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // Enter on the main keys or the number pad closes the dialog as Go To does; with a modifier
    // held it is passed on like other keys.
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers()) {
        shell::end_dialog(this, wxID_OK);
        return;
    }
    event.Skip();
}

void DocumentElementListDialog::on_list_char(wxKeyEvent& event) {
    const int code = event.GetUnicodeKey();
    // Shortcuts, keys without a character and control codes such as Tab (9) are left to the
    // toolkit. Space is 32 and therefore counts as part of the typed text.
    if (event.ControlDown() || event.AltDown() || code == WXK_NONE || code < 32) {
        event.Skip();
        return;
    }
    std::string character;
    base::append_utf8(character, static_cast<char32_t>(code));
    // Case is folded here, so "H" and "h" add the same letter to the search text.
    typed_ += base::casefold(character);
    if (reset_timer_) {
        // Stopping before starting measures the delay from the latest key, so steady typing keeps
        // building one search text.
        reset_timer_->stop();
        reset_timer_->start(shell::Milliseconds(TYPED_SEARCH_RESET_MS));
    }
    if (rows_.empty()) return;
    const auto row = typed_search_row(rows_, shell::selected_row(list_), typed_);
    // When nothing matches, the selection stays where it was, and the typed text is kept until the
    // timer clears it.
    if (row) shell::focus_list_row(list_, *row);
}

// Shows a finished summary and returns no data; the caller supplies the text with its counts
// already made.
WordCountDialog::WordCountDialog(wxWindow* parent, const std::string& summary,
                                 shell::Announce announce)
    : wxDialog(parent, wxID_ANY, "Word Count", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this);
    wxTextCtrl* field = form.multiline("Word count", summary, -1, wxTE_READONLY, 1);
    form.buttons({{wxID_OK, "OK", ""}});
    const std::string help =
        lines({"This is the Word Count dialog.",
               "The focus is on a read-only summary of the current document.",
               "Use the arrow keys to review the word count, character count, line count, and "
               "paragraph count.",
               "", "Escape closes the dialog.", "Tab moves to OK.",
               "Enter or Space on OK closes the dialog."});
    form.finish([help] { return help; }, quilmo_word_variant().context_help);
    // There is no Cancel button, so Escape is tied to OK.
    SetEscapeId(wxID_OK);
    shell::bind_where_am_i(
        this, [] { return std::string("Word Count"); }, std::move(announce));
    SetSize(wxSize(420, 260));
    CentreOnParent();
    // Puts the caret at the start so that review with the arrow keys begins at the first line.
    field->SetInsertionPoint(0);
    field->SetFocus();
}

WindowsVoiceReadDialog::WindowsVoiceReadDialog(wxWindow* parent, std::vector<WindowsVoice> voices,
                                               const std::string& default_scope,
                                               shell::Announce announce)
    : wxDialog(parent, wxID_ANY, "Read with Speech Dispatcher Voice"), voices_(std::move(voices)) {
    shell::Form form(this);
    std::vector<std::string> displays;
    displays.reserve(voices_.size());
    for (const auto& voice : voices_) displays.push_back(voice.display);
    // Without voices nothing is selected, and selected_voice() then returns nothing.
    voice_ = form.choice("Voice", displays, displays.empty() ? wxNOT_FOUND : 0);
    // The numbers are positions in SCOPE_KEYS. A default that is neither "selection" nor
    // "document" falls to 1, the paragraph, which is also the fallback of selected_scope().
    const int scope = default_scope == "selection" ? 0 : default_scope == "document" ? 2 : 1;
    scope_ = form.radio_box("Read", SCOPE_LABELS, scope);
    const auto buttons = form.buttons({{wxID_OK, "OK", ""}, {wxID_CANCEL, "Cancel", ""}});
    const std::string intro = "This is the Read with Speech Dispatcher Voice dialog.";
    form.help(
        voice_,
        lines(
            {intro, "The focus is on Voice. Choose the Speech Dispatcher voice you want to use."}));
    form.help(scope_, lines({intro,
                             "The focus is on Read. Choose whether to read selected text, the "
                             "current paragraph, or the whole document."}));
    const std::string help =
        lines({intro, "Choose a voice and choose what part of the document should be read.", "",
               "Tab moves to OK.", "Enter or Space on OK begins reading."});
    form.finish([help] { return help; }, quilmo_word_variant().context_help);
    shell::bind_where_am_i(
        this,
        [this, buttons]() -> std::string {
            const std::string title = "Read with Speech Dispatcher Voice";
            // The toolkit's own focus: wx keeps naming a drop-down after Tab has left it,
            // and a radio group's buttons are not windows of their own.
            if (platform::holds_focus(voice_))
                return title + ", Voice, " + voice_->GetStringSelection().utf8_string();
            const bool on_button = std::any_of(buttons.begin(), buttons.end(), [](wxButton* b) {
                return platform::holds_focus(b);
            });
            // The Read group is found by elimination: the dialog is active and the focus is on
            // neither the voice list nor a button. In an inactive dialog only the title is given.
            if (!on_button && IsActive())
                return title + ", Read, " + scope_->GetStringSelection().utf8_string();
            return title;
        },
        std::move(announce));
    Fit();
    // Widens the fitted dialog to at least 520 and keeps the fitted height.
    SetSize(wxSize(std::max(520, GetSize().GetWidth()), GetSize().GetHeight()));
    CentreOnParent();
    // Given again once the loop runs: a drop-down focused before the window is up
    // does not report the focus on GTK.
    shell::give_first_focus(voice_);
}

// The index is checked against voices_ before use, so an empty list or a missing selection yields
// no voice.
std::optional<WindowsVoice> WindowsVoiceReadDialog::selected_voice() const {
    const int selection = voice_->GetSelection();
    if (selection == wxNOT_FOUND || selection >= static_cast<int>(voices_.size()))
        return std::nullopt;
    return voices_[static_cast<std::size_t>(selection)];
}

std::string WindowsVoiceReadDialog::selected_scope() const {
    const int selection = scope_->GetSelection();
    return selection >= 0 && selection < 3 ? SCOPE_KEYS[static_cast<std::size_t>(selection)]
                                           : "paragraph";
}

}  // namespace quilmo::word
