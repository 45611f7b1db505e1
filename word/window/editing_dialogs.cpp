/*
 * Builds the Find, Find and Replace, Sort Lines and Font dialogs on the shared form builder and
 * turns their controls into plain values. Each constructor adds its fields in tab order, gives
 * them help text, binds a spoken "where am I" answer, and last sets the size and the first focus.
 * Enter, double-click and the buttons end the dialog through shell::end_dialog, and the caller
 * then reads the result from the value methods. The Font dialog also keeps a short-lived typed
 * prefix, which a timer clears, to search its list of faces.
 */
#include "word/window/editing_dialogs.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/fontenum.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "shell/dialog_help.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/wx_scheduler.h"
#include "word/engine/variant.h"

namespace quilmo::word {

namespace {

// Control text leaves the dialogs as UTF-8, so byte counts and character counts differ from here
// on.
std::string utf8(const wxString& text) { return text.utf8_string(); }

// Help lines joined; an empty line stands for the blank line between groups.
std::string lines(std::initializer_list<const char*> parts) {
    // The separator goes in only once there is text, so {"A", "", "B"} gives "A", two line breaks
    // and "B", while an empty part at the very start adds nothing.
    std::string out;
    for (const char* part : parts) {
        if (!out.empty()) out += '\n';
        out += part;
    }
    return out;
}

// Counts code points by skipping UTF-8 continuation bytes, whose top two bits are 10. "café" is
// five bytes, and its last byte 0xA9 masks to 0x80, so the answer is "4 characters".
std::string characters_text(wxTextCtrl* field) {
    std::size_t n = 0;
    const std::string text = utf8(field->GetValue());
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
    return std::to_string(n) + " characters";
}

// The main and the numeric keypad Enter arrive as different key codes, and both must act alike in
// the lists and the size field.
bool is_enter(int key) { return key == WXK_RETURN || key == WXK_NUMPAD_ENTER; }

// The order fixes the rows of the Font style choice, and the strings themselves come back from
// values() as the style. Changing a string changes what callers receive.
const std::vector<std::string> FONT_STYLES = {"Regular", "Bold", "Italic", "Bold Italic"};

}  // namespace

// ---- Find ----

FindDialog::FindDialog(wxWindow* parent, const std::string& title, const std::string& find_text,
                       const std::vector<std::string>& history, shell::Announce announce)
    : wxDialog(parent, wxID_ANY, shell::wx(title), wxDefaultPosition, wxSize(520, 360),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      title_(title),
      announce_(announce ? std::move(announce) : [](const std::string&) {}) {
    // The list is added before the text field, so Shift+Tab from Find text reaches the history
    // even though the focus starts in the field.
    shell::Form form(this);
    history_ = form.list("Find &history", history, -1, 1);
    history_->SetName("Find history");
    field_ = form.text("Find &text", find_text, wxTE_PROCESS_ENTER, "Find text");
    form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    // The help callback given to finish copies this string, because the local is gone once the
    // constructor returns.
    const std::string dialog = "This is the " + title + " dialog.";
    form.help(history_, dialog + "\n" +
                            lines({"The focus is on Find history.",
                                   "Use Up Arrow and Down Arrow to review recent searches.",
                                   "Press Enter on a search to find that text in the document.",
                                   "Tab moves to Find text if you want to type a new search."}));
    form.finish(
        [dialog] {
            return dialog + "\n" +
                   lines({"The focus is on Find text.", "Type the text to find.", "",
                          "Enter searches for the text.", "Tab moves to OK.",
                          "Enter or Space on OK searches for the text.",
                          "Shift+Tab moves to Find history."});
        },
        quilmo_word_variant().context_help);
    // The callback reads the controls when it is asked, so the answer follows the focus and the
    // text as they are at that moment.
    shell::bind_where_am_i(
        this, [this] { return where_am_i(); }, announce_);

    // The field sends this event only because it was created with wxTE_PROCESS_ENTER; without that
    // style Enter would not arrive here.
    field_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); });
    // The list keeps Enter: it takes the row, or says there is none.
    history_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (is_enter(event.GetKeyCode()) && !event.HasAnyModifiers())
            take_history_row();
        else
            event.Skip();
    });
    // A double-click takes the same path as Enter on a row, so both store the entry before the
    // dialog ends.
    history_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { take_history_row(); });
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent& event) {
            // OK pressed while the list has the focus (Enter from the form) takes the row.
            if (wxWindow::FindFocus() == history_ && history_->GetSelection() != wxNOT_FOUND)
                chosen_ = utf8(history_->GetStringSelection());
            // The event is not skipped, so the dialog's default OK handling does not run after
            // this and end the dialog a second time.
            shell::end_dialog(this, wxID_OK);
            (void)event;
        },
        wxID_OK);

    // The newest choice for Enter is ready at once: with a row selected, moving to the list and
    // pressing Enter takes row 0 instead of announcing that nothing is selected.
    if (!history.empty()) history_->SetSelection(0);
    SetSize(wxSize(520, 360));  // the layout fits the window to its content
    CentreOnParent();
    // Focus goes to the field with its whole text selected, so typing replaces the earlier search
    // and Enter repeats it.
    field_->SetFocus();
    field_->SelectAll();
}

// Stores the selected entry and ends with OK. Without a selection it only announces that and
// leaves the dialog open, so chosen_ stays empty and value() still means the text field.
void FindDialog::take_history_row() {
    if (history_->GetSelection() == wxNOT_FOUND) {
        announce_("No search selected");
        return;
    }
    chosen_ = utf8(history_->GetStringSelection());
    shell::end_dialog(this, wxID_OK);
}

// An empty chosen_ means that no history row was taken, so the typed text counts. The text is not
// trimmed, since spaces can be part of a search.
std::string FindDialog::value() const {
    return chosen_.empty() ? utf8(field_->GetValue()) : chosen_;
}

// The list is reported only while the focus is within it; from any other control, the buttons
// included, the answer describes the Find text field. The const_cast is there because the focus
// helper is handed a non-const window.
std::string FindDialog::where_am_i() const {
    if (shell::focus_within(shell::focused_control_of(const_cast<FindDialog*>(this)), history_)) {
        const int count = static_cast<int>(history_->GetCount());
        const int row = history_->GetSelection();
        if (row == wxNOT_FOUND)
            return title_ + ", Find history, " + std::to_string(count) + " searches";
        // Rows count from zero but are spoken from one: row 0 of 5 searches is read as "1 of 5".
        return title_ + ", Find history, " + utf8(history_->GetString(row)) + ", " +
               std::to_string(row + 1) + " of " + std::to_string(count);
    }
    return title_ + ", Find text, " + characters_text(field_);
}

// ---- Find and Replace ----

FindReplaceDialog::FindReplaceDialog(wxWindow* parent, const std::string& find_text,
                                     shell::Announce announce)
    : wxDialog(parent, wxID_ANY, "Find and Replace") {
    shell::Form form(this);
    shell::FormGrid grid = form.grid(8);
    find_ = grid.text("&Find text", find_text, wxTE_PROCESS_ENTER, "Find text");
    replace_ = grid.text("Replace &with", "", wxTE_PROCESS_ENTER, "Replace with");
    // Replace All carries wxID_OK, so a caller tests for the ordinary OK result and then reads
    // values().
    form.buttons({{wxID_OK, "&Replace All", ""}, {wxID_CANCEL, "&Cancel", ""}});
    // A pointer to a string literal stays valid for the whole run, so the callbacks can copy the
    // pointer alone.
    const char* intro = "This is the Find and Replace dialog.";
    form.help(replace_, lines({intro, "The focus is on Replace with.",
                               "Type the replacement text to use for every match in the document.",
                               "", "Tab moves to Replace All.",
                               "Enter or Space on Replace All replaces all occurrences.",
                               "Enter or Space on Cancel closes without replacing text."}));
    form.finish(
        [intro] {
            return lines({intro, "The focus is on Find text.", "Type the text to search for.", "",
                          "Tab moves to Replace with.", "Type the replacement text.",
                          "Tab moves to Replace All.",
                          "Enter or Space on Replace All replaces all occurrences.",
                          "Enter or Space on Cancel closes without replacing text."});
        },
        quilmo_word_variant().context_help);
    shell::bind_where_am_i(
        this,
        [this] {
            if (shell::focus_within(shell::focused_control_of(this), replace_))
                return "Find and Replace, Replace with, " + characters_text(replace_);
            return "Find and Replace, Find text, " + characters_text(find_);
        },
        announce ? std::move(announce) : [](const std::string&) {});
    // Enter in either field gives the same result as the Replace All button, even when the
    // replacement is empty.
    for (wxTextCtrl* field : {find_, replace_})
        field->Bind(wxEVT_TEXT_ENTER,
                    [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); });
    Fit();
    // The fitted size becomes the least size, widened to 460 when the content is narrower: a
    // fitted 400 by 180 becomes 460 by 180. Fit must come first, as GetSize supplies both numbers.
    SetMinSize(wxSize(std::max(460, GetSize().GetWidth()), GetSize().GetHeight()));
    SetSize(GetMinSize());
    CentreOnParent();
    find_->SetFocus();
    find_->SelectAll();
}

// Neither string is trimmed, and an empty replacement is passed on as it is, which lets the caller
// replace matches with nothing.
std::pair<std::string, std::string> FindReplaceDialog::values() const {
    return {utf8(find_->GetValue()), utf8(replace_->GetValue())};
}

// ---- Sort Lines ----

SortLinesDialog::SortLinesDialog(wxWindow* parent, shell::Announce announce)
    : wxDialog(parent, wxID_ANY, "Sort Lines") {
    shell::Form form(this);
    // These labels are also the source of sort_mode(), so rewording one changes the mode the
    // caller gets.
    sort_by_ = form.choice("&Sort by", {"Alphabetical", "Whole number", "Date"}, 0, "Sort by");
    order_ = form.radio_box("Sort order", {"A to Z", "Z to A"}, 0);
    form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    form.finish(
        [] {
            return lines({"This is the Sort Lines dialog.",
                          "Choose whether to sort alphabetically, by whole number, or by date.",
                          "For alphabetical sorting, choose A to Z or Z to A.",
                          "For whole number or date sorting, choose Ascending or Descending.", "",
                          "Tab moves to OK.",
                          "Enter or Space on OK sorts the selected lines, or the whole document "
                          "if no text is selected."});
        },
        quilmo_word_variant().context_help);
    shell::bind_where_am_i(
        this,
        [this] {
            if (shell::focus_within(shell::focused_control_of(this), sort_by_))
                return "Sort Lines, Sort by, " + utf8(sort_by_->GetStringSelection());
            return "Sort Lines, Sort order, " + utf8(order_->GetString(order_->GetSelection()));
        },
        announce ? std::move(announce) : [](const std::string&) {});
    // The order labels depend on the sort kind, so they are rewritten at every change of the
    // choice.
    sort_by_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { relabel_orders(); });
    Fit();
    sort_by_->SetFocus();
}

// Renames the two orders in place and keeps the chosen row, so a user who picked Z to A and then
// Date finds Descending selected. No selection (-1) counts as alphabetical.
void SortLinesDialog::relabel_orders() {
    const bool alphabetical = sort_by_->GetSelection() <= 0;
    const int chosen = order_->GetSelection();
    order_->SetString(0, alphabetical ? "A to Z" : "Ascending");
    order_->SetString(1, alphabetical ? "Z to A" : "Descending");
    order_->SetSelection(chosen);
}

// Derives the mode from the visible label by folding case and turning spaces into underscores:
// "Whole number" becomes "whole_number". With nothing selected the label is empty and alphabetical
// is used.
std::string SortLinesDialog::sort_mode() const {
    std::string mode = base::casefold(utf8(sort_by_->GetStringSelection()));
    std::replace(mode.begin(), mode.end(), ' ', '_');
    return mode.empty() ? "alphabetical" : mode;
}

// Row 1 is the downward order under both sets of labels, so this does not depend on the sort kind.
bool SortLinesDialog::descending() const { return order_->GetSelection() == 1; }

// ---- Font ----

std::vector<std::string> font_dialog_faces(std::vector<std::string> system_faces) {
    // Names are filtered before the emptiness test below, so a system that reports only empty or
    // "@" names also gets the four fallback faces. The result is therefore never empty, and the
    // Font dialog counts on having a row 0.
    std::erase_if(system_faces,
                  [](const std::string& face) { return face.empty() || face.front() == '@'; });
    std::sort(system_faces.begin(), system_faces.end());
    // std::unique drops only neighbouring equals, so the sort has to come first. {"Beta",
    // "@Alpha", "", "Beta"} ends as {"Beta"}.
    system_faces.erase(std::unique(system_faces.begin(), system_faces.end()), system_faces.end());
    if (system_faces.empty()) return {"Consolas", "Courier New", "Arial", "Calibri"};
    return system_faces;
}

std::optional<std::size_t> font_search_match(const std::vector<std::string>& faces,
                                             const std::string& prefix,
                                             std::optional<std::size_t> selected) {
    if (faces.empty()) return std::nullopt;
    // A missing or out-of-range selection starts the search at row 0, which keeps the index below
    // valid if the list has become shorter.
    const std::size_t start = selected && *selected < faces.size() ? *selected : 0;
    for (std::size_t step = 0; step < faces.size(); ++step) {
        // Wraps round so that each row is tried once: with five faces and row 3 selected the order
        // is 3, 4, 0, 1, 2.
        const std::size_t row = (start + step) % faces.size();
        // Only the face is folded here, so the prefix must come in already folded; "Co" would
        // match nothing, while "co" finds Consolas.
        if (base::casefold(faces[row]).starts_with(prefix)) return row;
    }
    return std::nullopt;
}

FormattingDialog::FormattingDialog(wxWindow* parent, const std::string& face_name, int point_size,
                                   const std::string& font_style, bool underlined,
                                   shell::Announce announce, shell::Scheduler* scheduler,
                                   std::vector<std::string> system_faces)
    : wxDialog(parent, wxID_ANY, "Font") {
    // The system is asked for its fonts only when the caller supplies no list, so a given list
    // fully decides what is shown, apart from the current face added below.
    if (system_faces.empty()) {
        for (const wxString& face : wxFontEnumerator::GetFacenames())
            system_faces.push_back(utf8(face));
    }
    faces_ = font_dialog_faces(std::move(system_faces));
    // A current face that is not installed goes in at the top, so opening the dialog and pressing
    // OK does not silently switch the text to another font. The comparison is exact, case
    // included.
    if (!face_name.empty() && std::find(faces_.begin(), faces_.end(), face_name) == faces_.end())
        faces_.insert(faces_.begin(), face_name);
    for (const auto& face : faces_) folded_faces_.push_back(base::casefold(face));

    shell::Form form(this);
    shell::FormGrid grid = form.grid(8);
    fonts_ = new wxListBox(form.panel(), wxID_ANY);
    // Rows of the list box and indexes into faces_ must stay the same, because the typed search
    // and the first selection pass one as the other.
    for (const auto& face : faces_) fonts_->Append(shell::wx(face));
    grid.add("&Font", fonts_, "Font");
    size_ = new wxSpinCtrl(form.panel(), wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                           wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, FONT_MIN_POINT_SIZE,
                           FONT_MAX_POINT_SIZE, 12);
    // Out-of-range sizes are pulled to the nearest bound: 200 shows as 96 and 2 as 6.
    size_->SetValue(std::clamp(point_size, FONT_MIN_POINT_SIZE, FONT_MAX_POINT_SIZE));
    grid.add("&Point size", size_, "Point size");
    // The found offset is the row: "Italic" is row 2. An unknown style falls back to row 0,
    // Regular.
    const auto style_at = std::find(FONT_STYLES.begin(), FONT_STYLES.end(), font_style);
    styles_ = grid.choice(
        "Font st&yle", FONT_STYLES,
        style_at == FONT_STYLES.end() ? 0 : static_cast<int>(style_at - FONT_STYLES.begin()),
        "Font style");
    underline_ = form.check("&Underline", underlined);
    const std::vector<wxButton*> buttons = form.buttons(
        {{wxID_OK, "&OK", ""}, {wxID_APPLY, "Set as &Default", ""}, {wxID_CANCEL, "&Cancel", ""}});
    // Index 1 is Set as Default in the button list just above, so reordering that list means
    // changing this index.
    default_button_ = buttons[1];

    const char* intro = "This is the Font dialog.";
    form.help(fonts_, lines({intro, "The focus is on Font.", "",
                             "Use Up Arrow and Down Arrow to move through fonts.",
                             "Type the first few letters of a font name to jump to it."}));
    form.help(size_, lines({intro, "The focus is on Point size.", "",
                            "Use Up Arrow and Down Arrow to change size.",
                            "Type a size between 6 and 96."}));
    form.help(styles_, lines({intro,
                              "The focus is on Font style. Choose Regular, Bold, Italic, "
                              "or Bold Italic."}));
    form.help(underline_,
              lines({intro, "The focus is on Underline.", "", "Space checks or unchecks it."}));
    form.help(default_button_,
              lines({intro, "This is the Set as Default button.", "",
                     "Enter or Space saves these font choices for new documents."}));
    form.finish(
        [intro] {
            return lines({intro, "Choose a font, point size, style, and underline setting.", "",
                          "Tab moves to OK.", "Enter or Space on OK applies them."});
        },
        quilmo_word_variant().context_help);
    shell::bind_where_am_i(
        this, [this] { return where_am_i(); },
        announce ? std::move(announce) : [](const std::string&) {});

    // With no current face Consolas is preferred, and if it is not in the list the first row is
    // selected, so the dialog opens with a font chosen.
    const std::string wanted = face_name.empty() ? "Consolas" : face_name;
    const auto wanted_at = std::find(faces_.begin(), faces_.end(), wanted);
    fonts_->SetSelection(wanted_at == faces_.end() ? 0
                                                   : static_cast<int>(wanted_at - faces_.begin()));

    // A caller can pass its own scheduler to control the time of the typed search; otherwise the
    // user interface's scheduler runs the timer.
    shell::Scheduler& clock = scheduler ? *scheduler : shell::ui_scheduler();
    typed_timer_ = clock.make_timer([this] { typed_.clear(); });

    fonts_->Bind(wxEVT_LISTBOX_DCLICK,
                 [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); });
    // The typed search sees the keys before the list's own handling.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Returning without Skip consumes the key. Enter closes with OK, and a key the typed
        // search takes goes no further, so the list does not also search by its own rules.
        if (wxWindow::FindFocus() == fonts_) {
            if (is_enter(event.GetKeyCode()) && !event.HasAnyModifiers()) {
                shell::end_dialog(this, wxID_OK);
                return;
            }
            if (font_list_key(static_cast<char32_t>(event.GetUnicodeKey()), event.GetKeyCode(),
                              event.ControlDown(), event.AltDown()))
                return;
        }
        // The focus may sit on a window inside the spin control, so its descendants count as the
        // size field too.
        if (wxWindow::FindFocus() == size_ || (size_ && size_->IsDescendant(wxWindow::FindFocus())))
            if (is_enter(event.GetKeyCode()) && !event.HasAnyModifiers()) {
                shell::end_dialog(this, wxID_OK);
                return;
            }
        // Keys not taken above, such as Tab, the arrows and Escape, go on to their usual handling.
        event.Skip();
    });
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // Set before the dialog ends, so the caller can tell saving a default from applying
            // the font with OK.
            default_requested_ = true;
            shell::end_dialog(this, wxID_APPLY);
        },
        wxID_APPLY);

    Fit();
    SetMinSize(wxSize(std::max(620, GetSize().GetWidth()), std::max(420, GetSize().GetHeight())));
    SetSize(GetMinSize());
    CentreOnParent();
    fonts_->SetFocus();
}

// Gathers typed letters into a prefix and moves the selection to the face that matches. From Arial
// in the list Arial, Calibri, Cambria, Consolas, "c" selects Calibri, "ca" stays there, and "cam"
// moves to Cambria.
bool FormattingDialog::font_list_key(char32_t character, int key_code, bool ctrl, bool alt) {
    if (key_code == WXK_BACK || key_code == WXK_DELETE || key_code == WXK_ESCAPE) {
        typed_.clear();
        if (typed_timer_) typed_timer_->stop();
        return false;  // the key goes on to its usual effect
    }
    // Shortcuts, control characters and keys without a character are left alone and do not disturb
    // the prefix typed so far.
    if (ctrl || alt || character < 32 || character == WXK_NONE) return false;
    std::string typed_character;
    base::append_utf8(typed_character, character);
    // Folded as it is added, because font_search_match expects a folded prefix.
    typed_ += base::casefold(typed_character);
    // Each letter starts the pause again; once 900 milliseconds pass without one, the next letter
    // begins a new prefix.
    if (typed_timer_) typed_timer_->start(FONT_SEARCH_PAUSE);
    const int selected = fonts_->GetSelection();
    const auto row = font_search_match(
        faces_, typed_,
        selected == wxNOT_FOUND ? std::nullopt
                                : std::optional<std::size_t>(static_cast<std::size_t>(selected)));
    // Without a match the selection stays, yet the key is still taken and kept in the prefix.
    if (row) fonts_->SetSelection(static_cast<int>(*row));
    return true;
}

FontValues FormattingDialog::values() const {
    FontValues values;
    const int row = fonts_->GetSelection();
    // Consolas stands in both when no row is selected and when the name is blank after stripping,
    // so callers do not get an empty face name.
    values.face_name =
        row == wxNOT_FOUND ? "Consolas" : base::python_strip(utf8(fonts_->GetString(row)));
    if (values.face_name.empty()) values.face_name = "Consolas";
    values.point_size = size_->GetValue();
    const std::string style = utf8(styles_->GetStringSelection());
    values.font_style = style.empty() ? "Regular" : style;
    values.underlined = underline_->GetValue();
    return values;
}

// Goes through the controls from top to bottom and names the one holding the focus with its
// present value; elsewhere, as on OK or Cancel, only the dialog is named.
std::string FormattingDialog::where_am_i() const {
    wxWindow* focus = shell::focused_control_of(const_cast<FormattingDialog*>(this));
    if (shell::focus_within(focus, fonts_))
        return "Font, Font, " + utf8(fonts_->GetStringSelection());
    if (shell::focus_within(focus, size_))
        return "Font, Point size, " + std::to_string(size_->GetValue());
    if (shell::focus_within(focus, styles_))
        return "Font, Font style, " + utf8(styles_->GetStringSelection());
    if (shell::focus_within(focus, underline_))
        return std::string("Font, Underline, ") +
               (underline_->GetValue() ? "checked" : "not checked");
    if (shell::focus_within(focus, default_button_)) return "Font, Set as Default";
    return "Font dialog";
}

}  // namespace quilmo::word
