/*
 * Builds a dialog's controls into one vertical sizer column, and supplies the arrow keys, the
 * Enter handling and the modal ending that go with it. A label made by a form is parked in a
 * shared pointer until a control takes it or a step drops it; a line made by the form holds the
 * same pointer, so its first control can take the label above it. Controls join the sizers as they
 * are made, while help texts gather in a map shared with notebook pages. finish() comes last: it
 * nests the column in its margins, sizes the window and, for a top-level form, sets up the default
 * button, so the closing row must exist by then.
 */
#include "shell/form_builder.h"

#include <algorithm>

#include <quilmo/platform/accessibility.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <wx/wrapsizer.h>

#include "shell/context_help.h"
#include "shell/dialog_help.h"
#include "shell/label_keys.h"
#include "shell/wx_scheduler.h"

namespace quilmo::shell {

namespace {

// Without an explicit name the label is used with its mnemonic removed, so "&Name" is announced as
// "Name". An explicit name goes through unchanged, an ampersand included.
void name(wxWindow* control, const std::string& label, const std::string& explicit_name = "") {
    platform::set_accessible_name(
        control, wx(explicit_name.empty() ? strip_mnemonic(label) : explicit_name));
}

// A check box made by the caller and put in a row without a label of its own is
// read by its own text, not by a heading or a row's label above it.
void label_check_by_own_text(wxWindow* control) {
    // Does nothing for other kinds of control, so callers need not test the type first.
    if (dynamic_cast<wxCheckBox*>(control)) platform::label_by_own_text(control);
}

// `forward` is written only when the key is an arrow; after a false return it still holds the
// caller's value. Up and Left both go back, Down and Right both go on, so a group answers alike
// whether it is laid out in a row or a column.
bool is_arrow(int key, bool& forward) {
    switch (key) {
        case WXK_UP:
        case WXK_LEFT:
        case WXK_NUMPAD_UP:
        case WXK_NUMPAD_LEFT:
            forward = false;
            return true;
        case WXK_DOWN:
        case WXK_RIGHT:
        case WXK_NUMPAD_DOWN:
        case WXK_NUMPAD_RIGHT:
            forward = true;
            return true;
        default:
            return false;
    }
}

// The arrows choose the previous or next button of a group in both directions,
// wrapping round: the toolkit moves only by the buttons' places on the screen, and
// in a framed group it moves the focus without choosing. The button is chosen
// before it takes the focus, so the screen reader reads it once, checked.
// `group` grows as the line gets its buttons.
void move_choice_by_arrows(wxRadioButton* radio,
                           std::shared_ptr<std::vector<wxRadioButton*>> group) {
    // The handler holds the shared list, which therefore outlives the line or the call that made
    // it. The list keeps plain pointers and nothing takes a button out of it, so the buttons of a
    // group must go away together.
    radio->Bind(wxEVT_KEY_DOWN, [radio, group](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        bool forward = false;
        const auto at = std::find(group->begin(), group->end(), radio);
        // Skip() hands the key on to the toolkit: other keys, arrows with a modifier, and a button
        // that is not in its own list keep their usual handling.
        if (event.HasAnyModifiers() || !is_arrow(key, forward) || at == group->end()) {
            event.Skip();
            return;
        }
        const std::size_t n = group->size(), i = static_cast<std::size_t>(at - group->begin());
        // Going back adds n - 1 instead of subtracting one, as the index is unsigned. With three
        // buttons, back from 0 gives (0 + 2) % 3 = 2 and forward from 2 gives (2 + 1) % 3 = 0.
        wxRadioButton* next = (*group)[(i + (forward ? 1 : n - 1)) % n];
        next->SetValue(true);
        next->SetFocus();
        // SetValue sends no event of its own, so the one a click would cause is made by hand;
        // without it, handlers bound to the choice would not hear of a change made by the arrows.
        wxCommandEvent chosen(wxEVT_RADIOBUTTON, next->GetId());
        chosen.SetEventObject(next);
        chosen.SetInt(1);
        next->GetEventHandler()->ProcessEvent(chosen);
    });
}

}  // namespace

void give_radio_keys(const std::vector<wxRadioButton*>& group) {
    // One copy serves the handlers of the whole group, so the caller's vector may be changed or
    // destroyed afterwards.
    auto shared = std::make_shared<std::vector<wxRadioButton*>>(group);
    for (wxRadioButton* radio : group) move_choice_by_arrows(radio, shared);
}

void give_radio_keys(wxRadioBox* box) {
    platform::route_radio_box_keys(box);
    // The char hook comes before the ordinary key events, so an arrow used here, and not skipped,
    // does not also reach the toolkit's own handling.
    box->Bind(wxEVT_CHAR_HOOK, [box](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        bool forward = false;
        const int n = static_cast<int>(box->GetCount());
        // An empty box has to leave here, since the remainder below would divide by zero.
        if (event.HasAnyModifiers() || !is_arrow(key, forward) || n == 0) {
            event.Skip();
            return;
        }
        // With nothing chosen GetSelection gives -1, which counts as the first button. In a box of
        // four, Up then gives (0 + 3) % 4 = 3 and Down gives 1.
        const int current = std::max(box->GetSelection(), 0);
        const int next = (current + (forward ? 1 : n - 1)) % n;
        box->SetSelection(next);
        platform::focus_chosen_button(box);
        // SetSelection is silent as well, so the event is built by hand, with the index and text
        // that handlers read from a real choice.
        wxCommandEvent chosen(wxEVT_RADIOBOX, box->GetId());
        chosen.SetEventObject(box);
        chosen.SetInt(next);
        chosen.SetString(box->GetString(static_cast<unsigned>(next)));
        box->GetEventHandler()->ProcessEvent(chosen);
    });
}

namespace {

// Where Enter belongs to the control itself: a button presses itself, a list
// opens its row, a multi-line field starts a line, a field with its own Enter.
bool keeps_enter(wxWindow* focus, wxWindow* window) {
    // With no known focus the answer is yes, which leaves Enter to the toolkit instead of pressing
    // the default button.
    if (!focus) return true;
    if (control_kind<wxAnyButton>(focus, window) || control_kind<wxListBox>(focus, window) ||
        control_kind<wxDataViewCtrl>(focus, window))
        return true;
    // A one-line field without wxTE_PROCESS_ENTER answers false, so Enter in it presses the
    // dialog's default button.
    if (auto* text = control_kind<wxTextCtrl>(focus, window))
        return text->IsMultiLine() || text->HasFlag(wxTE_PROCESS_ENTER);
    if (auto* combo = control_kind<wxComboBox>(focus, window))
        return combo->HasFlag(wxTE_PROCESS_ENTER);
    // What is left, such as a choice, a check box or a radio button, has no use of its own for
    // Enter here.
    return false;
}

}  // namespace

// Bytes that are not valid UTF-8 give an empty string, so such a label would appear blank.
wxString wx(const std::string& text) { return wxString::FromUTF8(text); }

// A doubled ampersand stands for a real one and survives as one: "Save && &Close" gives "Save &
// Close".
std::string strip_mnemonic(const std::string& label) {
    return wxControl::RemoveMnemonics(wx(label)).utf8_string();
}

// The parent window owns the button, as wx does for child windows; callers keep the pointer only
// for use and must not delete it.
wxButton* make_button(wxWindow* parent, int id, const std::string& label,
                      const std::string& accessible) {
    auto* button = new wxButton(parent, id, wx(label));
    name(button, label, accessible);
    return button;
}

// EndModal is allowed only while the dialog runs modally, hence the test. Otherwise the code is
// stored, so GetReturnCode reads the same in both cases; the dialog is hidden but not destroyed,
// which stays with its owner.
void end_dialog(wxDialog* dialog, int code) {
    if (dialog->IsModal()) {
        dialog->EndModal(code);
    } else {
        dialog->SetReturnCode(code);
        dialog->Hide();
    }
}

namespace {

// Each match overwrites the one before, so the last modal dialog in the list wins.
// wxTopLevelWindows is filled as windows are created, so the dialog made last counts as the one on
// top. Null when no dialog is modal.
wxDialog* innermost_modal_dialog() {
    wxDialog* innermost = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
            innermost = dialog;
    return innermost;
}

// Runs `step` once the dialog ended under `loop` has left it, asking again a
// moment later while that loop is still the running one. On a timer: a call
// posted again from the posted calls would keep the loop from ever returning.
void after_loop_returns(wxWeakRef<wxDialog> ended, wxEventLoopBase* loop,
                        std::function<void()> step) {
    ui_scheduler().call_later(Milliseconds(5), [ended, loop, step] {
        // Another wait of 5 ms follows only while the dialog still exists, is no longer modal and
        // its loop is still the active one. The weak reference turns null if the dialog is
        // destroyed meanwhile, which ends the waiting. `loop` is only compared, never followed, as
        // that object may be gone by then.
        if (ended && !ended->IsModal() && wxEventLoopBase::GetActive() == loop)
            return after_loop_returns(ended, loop, step);
        step();
    });
}

}  // namespace

// Ends one dialog per pass and calls itself again from the timer. With B open on top of A, the
// first pass ends B, the second ends A once B's loop has returned, and the third finds none and
// runs `then`. The call itself returns after the first pass, so work that needs the dialogs gone
// belongs in `then`.
void end_modal_dialogs(int code, std::function<void()> then) {
    wxDialog* innermost = innermost_modal_dialog();
    if (!innermost) {
        if (then) then();
        return;
    }
    // Read before EndModal, while the innermost dialog's loop is still the one running; that is
    // the loop to wait for.
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    innermost->EndModal(code);
    // Without an application object the chain stops after this one dialog and `then` does not run.
    if (!wxTheApp) return;
    after_loop_returns(innermost, loop, [code, then] { end_modal_dialogs(code, then); });
}

// ---- FormLine ----------------------------------------------------------------

void FormLine::add(wxWindow* control, int proportion) {
    // The pointer is shared with the maker of the line, so clearing it also tells the form that
    // its label has been taken. Only the first control can get the label; later ones find null.
    if (*pending_label_)
        link_label(*pending_label_, control);
    else
        label_check_by_own_text(control);
    *pending_label_ = nullptr;
    // The gap goes to the left of every control but the first: with `between` 6, the first starts
    // at the line's edge and the second 6 pixels after it.
    const int flags = wxALIGN_CENTER_VERTICAL | (sizer_->IsEmpty() ? 0 : wxLEFT);
    sizer_->Add(control, proportion, flags, between_);
}

// The control must already have the form's panel as its parent, because the sizer places it but
// does not reparent it.
wxWindow* FormLine::add(wxWindow* control, const std::string& accessible, int proportion) {
    platform::set_accessible_name(control, wx(accessible));
    add(control, proportion);
    return control;
}

wxTextCtrl* FormLine::text(const std::string& accessible, const std::string& value, long style) {
    auto* text =
        new wxTextCtrl(panel_, wxID_ANY, wx(value), wxDefaultPosition, wxDefaultSize, style);
    name(text, accessible);
    add(text, 1);
    return text;
}

wxChoice* FormLine::choice(const std::string& accessible, const std::vector<std::string>& items,
                           int selection) {
    auto* choice = new wxChoice(panel_, wxID_ANY);
    for (const auto& item : items) choice->Append(wx(item));
    // wxNOT_FOUND leaves the choice with nothing selected. Any other value must be an index into
    // `items`, as it is not checked here.
    if (selection != wxNOT_FOUND) choice->SetSelection(selection);
    name(choice, accessible);
    add(choice, 1);
    return choice;
}

wxButton* FormLine::button(const std::string& label, int id, const std::string& accessible) {
    *pending_label_ = nullptr;  // a label's key must not press a button
    auto* button = make_button(panel_, id, label, accessible);
    add(button, 0);
    return button;
}

wxCheckBox* FormLine::check(const std::string& label, bool value) {
    *pending_label_ = nullptr;
    auto* check = new wxCheckBox(panel_, wxID_ANY, wx(label));
    name(check, label);
    platform::label_by_own_text(check);
    check->SetValue(value);
    add(check, 0);
    return check;
}

wxRadioButton* FormLine::radio(const std::string& label) {
    // The list is empty only for the line's first button, which gets wxRB_GROUP and so starts a
    // new group; the later ones join it. Each line has its own list, so the radio buttons of two
    // lines are chosen independently.
    auto* radio = new wxRadioButton(panel_, wxID_ANY, wx(label), wxDefaultPosition, wxDefaultSize,
                                    radios_->empty() ? wxRB_GROUP : 0);
    radios_->push_back(radio);
    move_choice_by_arrows(radio, radios_);
    *pending_label_ = nullptr;  // its key would choose the first button
    name(radio, label);
    // Radio buttons stand three gaps apart, 18 pixels when `between` is 6, so it is clear which
    // text goes with which button. They enter the sizer directly, as the add() of the line would
    // bring its single gap.
    if (!sizer_->IsEmpty()) sizer_->AddSpacer(3 * between_);
    sizer_->Add(radio, 0, wxALIGN_CENTER_VERTICAL);
    return radio;
}

// ---- Form --------------------------------------------------------------------

struct Form::HelpTexts {
    // Windows serve here only as keys to compare, never to follow. The map is held by the form,
    // its pages and the help handler together, so it stays alive after the Form objects are gone.
    std::map<wxWindow*, std::string> texts;
};

Form::Form(wxWindow* window, const FormSpacing& spacing)
    : Form(window, new wxPanel(window), std::make_shared<HelpTexts>(), spacing) {}

// The column belongs to no window yet: finish() puts it into the panel's sizer. A form that is
// never finished leaves its controls without a layout.
Form::Form(wxWindow* window, wxWindow* panel, std::shared_ptr<HelpTexts> help,
           const FormSpacing& spacing)
    : window_(window),
      panel_(panel),
      column_(new wxBoxSizer(wxVERTICAL)),
      help_(std::move(help)),
      spacing_(spacing) {}

// The page keeps the dialog as its window but builds on its own panel, with its own waiting label.
// Sharing the help map lets the handler bound by this form find texts given on the page. The page
// needs its own finish(), which then lays out just its panel.
Form Form::page(wxNotebook* notebook, const std::string& title) {
    auto* panel = new wxPanel(notebook);
    notebook->AddPage(panel, wx(title));
    Form page(window_, panel, help_, spacing_);
    page.top_level_ = false;
    return page;
}

// Window and panel are the same here, so finish() must not treat the form as top-level: it would
// put the panel into a sizer of its own. The help map is new, not shared with an outer form.
Form Form::inside(wxWindow* panel, const FormSpacing& spacing) {
    Form form(panel, panel, std::make_shared<HelpTexts>(), spacing);
    form.top_level_ = false;
    return form;
}

// Must run before add_control, which drops a waiting label without linking it; the other way round
// the label's access key would lead nowhere.
void Form::take_label(wxWindow* control) {
    if (*pending_label_) link_label(*pending_label_, control);
    *pending_label_ = nullptr;
}

void Form::add_control(wxWindow* control, int proportion, int flags) {
    // A control that carries its own text (check box, button, radio box) takes no label.
    *pending_label_ = nullptr;
    // Remembered for buttons(), which adds its own stretching space only if nothing has stretched
    // so far. A stretching control therefore has to be added before the closing row.
    if (proportion > 0) stretched_ = true;
    column_->Add(control, proportion, flags | wxBOTTOM, spacing_.below);
}

wxStaticText* Form::note(const std::string& text, int wrap) {
    // Made empty and filled by SetLabelText, which shows an ampersand as it is; text given to the
    // constructor would have it read as a mnemonic.
    auto* note = new wxStaticText(panel_, wxID_ANY, "");
    note->SetLabelText(wx(text));
    // Wrap breaks the text the note holds at this moment, so it has to follow SetLabelText.
    if (wrap > 0) note->Wrap(wrap);
    column_->Add(note, 0, wxEXPAND | wxBOTTOM, spacing_.below);
    return note;
}

wxStaticText* Form::label(const std::string& text) {
    auto* label = new wxStaticText(panel_, wxID_ANY, wx(text));
    if (spacing_.label_above > 0) column_->AddSpacer(spacing_.label_above);
    column_->Add(label, 0, wxBOTTOM, spacing_.label_below);
    // Kept after a control has taken the label, while pending_label_ is cleared then. Two labels
    // in a row leave only the second one waiting.
    last_label_ = label;
    *pending_label_ = label;
    return label;
}

wxTextCtrl* Form::text(const std::string& label_text, const std::string& value, long style,
                       const std::string& accessible) {
    label(label_text);
    auto* text =
        new wxTextCtrl(panel_, wxID_ANY, wx(value), wxDefaultPosition, wxDefaultSize, style);
    name(text, label_text, accessible);
    take_label(text);
    add_control(text, 0, wxEXPAND);
    return text;
}

wxTextCtrl* Form::multiline(const std::string& label_text, const std::string& value, int height,
                            long style, int proportion) {
    label(label_text);
    auto* text = new wxTextCtrl(panel_, wxID_ANY, wx(value), wxDefaultPosition, wxSize(-1, height),
                                wxTE_MULTILINE | style);
    // The size given to the constructor is only a start; the minimum keeps the sizer from
    // squeezing the field below it. With -1 no minimum is set and the natural height counts.
    if (height > 0) text->SetMinSize(wxSize(-1, height));
    name(text, label_text);
    take_label(text);
    add_control(text, proportion, wxEXPAND);
    return text;
}

wxChoice* Form::choice(const std::string& label_text, const std::vector<std::string>& items,
                       int selection, const std::string& accessible) {
    label(label_text);
    auto* choice = new wxChoice(panel_, wxID_ANY);
    for (const auto& item : items) choice->Append(wx(item));
    if (selection != wxNOT_FOUND) choice->SetSelection(selection);
    // A drop-down without a name is silent to the screen reader: it takes its label's.
    name(choice, label_text, accessible);
    take_label(choice);
    add_control(choice, 0, wxEXPAND);
    return choice;
}

wxComboBox* Form::combo(const std::string& label_text, const std::vector<std::string>& items,
                        const std::string& value, long style) {
    label(label_text);
    wxArrayString entries;
    for (const auto& item : items) entries.Add(wx(item));
    auto* combo = new wxComboBox(panel_, wxID_ANY, wx(value), wxDefaultPosition, wxDefaultSize,
                                 entries, style);
    // Makes the list's selection agree with the field's text. If no entry matches, the value given
    // to the constructor is left as it is.
    combo->SetStringSelection(wx(value));
    name(combo, label_text);
    take_label(combo);
    add_control(combo, 0, wxEXPAND);
    return combo;
}

wxCheckBox* Form::check(const std::string& label_text, bool value) {
    auto* check = new wxCheckBox(panel_, wxID_ANY, wx(label_text));
    name(check, label_text);
    platform::label_by_own_text(check);
    check->SetValue(value);
    add_control(check, 0, 0);
    return check;
}

wxRadioBox* Form::radio_box(const std::string& label_text, const std::vector<std::string>& items,
                            int selection) {
    wxArrayString entries;
    for (const auto& item : items) entries.Add(wx(item));
    auto* box = new wxRadioBox(panel_, wxID_ANY, wx(label_text), wxDefaultPosition, wxDefaultSize,
                               entries, 1, wxRA_SPECIFY_COLS);
    name(box, label_text);
    // An index outside the list is ignored: with three items 0 to 2 are taken, while -1 and 3
    // leave the box as the toolkit made it.
    if (selection >= 0 && selection < static_cast<int>(items.size())) box->SetSelection(selection);
    give_radio_keys(box);
    add_control(box, 0, wxEXPAND);
    return box;
}

std::vector<wxRadioButton*> Form::radio_line(const std::string& label_text,
                                             const std::vector<std::string>& items) {
    label(label_text);
    // The line gets the waiting label, but its first radio button drops it unlinked, so the
    // label's access key does not change the choice. `row` ends with this call; the group's list
    // lives on in the buttons' key handlers.
    FormLine row = line();
    std::vector<wxRadioButton*> radios;
    for (const auto& item : items) radios.push_back(row.radio(item));
    return radios;
}

wxListBox* Form::list(const std::string& label_text, const std::vector<std::string>& items,
                      int height, int proportion) {
    label(label_text);
    wxArrayString entries;
    for (const auto& item : items) entries.Add(wx(item));
    auto* list = new wxListBox(panel_, wxID_ANY, wxDefaultPosition, wxSize(-1, height), entries,
                               wxLB_SINGLE);
    name(list, label_text);
    take_label(list);
    add_control(list, proportion, wxEXPAND);
    return list;
}

PathRow Form::path_row(const std::string& label_text, const std::string& value,
                       const std::string& browse_label, const std::string& browse_name, long style,
                       const std::string& text_name) {
    label(label_text);
    FormLine row = line();
    // The field comes before the button so that it takes the waiting label: the label's access key
    // then goes to the path and not to Browse.
    wxTextCtrl* text =
        row.text(text_name.empty() ? strip_mnemonic(label_text) : text_name, value, style);
    wxButton* browse = row.button(browse_label, wxID_ANY, browse_name);
    return {text, browse};
}

std::vector<GridRow> Form::text_grid(const std::vector<std::string>& labels, long style) {
    // The two gaps are the vertical one, then the horizontal one: by default rows are 6 pixels
    // apart and a field starts 8 pixels after the label column.
    auto* grid = new wxFlexGridSizer(2, spacing_.between, spacing_.margin);
    grid->AddGrowableCol(1, 1);
    std::vector<GridRow> rows;
    for (const auto& label_text : labels) {
        auto* label = new wxStaticText(panel_, wxID_ANY, wx(label_text));
        auto* text = new wxTextCtrl(panel_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, style);
        name(text, label_text);
        // Linked directly, without passing through pending_label_, since each row has both its
        // label and its field at hand.
        link_label(label, text);
        grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(text, 1, wxEXPAND);
        rows.push_back({label, text});
    }
    column_->Add(grid, 0, wxEXPAND | wxBOTTOM, spacing_.below);
    return rows;
}

wxButton* Form::button(const std::string& label_text, int id, const std::string& accessible) {
    auto* button = make_button(panel_, id, label_text, accessible);
    add_control(button, 0, 0);
    return button;
}

wxWindow* Form::add(wxWindow* control, const std::string& accessible, int proportion,
                    const std::string& label_text) {
    // The label has to be made first, so that it is the one waiting when take_label runs. Without
    // one, a label from an earlier label() call may still be waiting and goes to this control.
    if (!label_text.empty()) label(label_text);
    platform::set_accessible_name(control, wx(accessible));
    // Asked before take_label clears the pointer: a check box is read by its own text only when no
    // label is about to be linked to it.
    if (!*pending_label_) label_check_by_own_text(control);
    take_label(control);
    add_control(control, proportion, wxEXPAND);
    return control;
}

FormGrid Form::grid(int gap) {
    auto* grid = new wxFlexGridSizer(2, gap, gap);
    grid->AddGrowableCol(1, 1);
    // The grid takes its place in the column now, so its rows may still be filled after later
    // controls have been added to the form.
    column_->Add(grid, 0, wxEXPAND | wxBOTTOM, spacing_.below);
    return FormGrid(panel_, grid, spacing_.between);
}

// Unlike label(), it does not wait for a control, and an ampersand in it is shown as it is.
wxStaticText* Form::heading(const std::string& text) {
    auto* heading = new wxStaticText(panel_, wxID_ANY, "");
    heading->SetLabelText(wx(text));
    heading->SetFont(heading->GetFont().Bold());
    column_->Add(heading, 0, wxTOP | wxBOTTOM, spacing_.below);
    return heading;
}

wxStaticText* FormGrid::label(const std::string& text) {
    last_label_ = new wxStaticText(panel_, wxID_ANY, wx(text));
    // Cells fill from left to right, two to a row. Each label must therefore be followed by
    // exactly one item for the right column, or all later rows would shift by a cell.
    grid_->Add(last_label_, 0, wxALIGN_CENTER_VERTICAL);
    return last_label_;
}

wxTextCtrl* FormGrid::text(const std::string& label_text, const std::string& value, long style,
                           const std::string& accessible) {
    label(label_text);
    auto* text =
        new wxTextCtrl(panel_, wxID_ANY, wx(value), wxDefaultPosition, wxDefaultSize, style);
    name(text, label_text, accessible);
    link_label(last_label_, text);
    grid_->Add(text, 0, wxEXPAND);
    return text;
}

wxChoice* FormGrid::choice(const std::string& label_text, const std::vector<std::string>& items,
                           int selection, const std::string& accessible) {
    label(label_text);
    auto* choice = new wxChoice(panel_, wxID_ANY);
    for (const auto& item : items) choice->Append(wx(item));
    if (selection != wxNOT_FOUND) choice->SetSelection(selection);
    name(choice, label_text, accessible);
    link_label(last_label_, choice);
    grid_->Add(choice, 0, wxEXPAND);
    return choice;
}

wxWindow* FormGrid::add(const std::string& label_text, wxWindow* control,
                        const std::string& accessible) {
    // An empty text still makes a label, which holds the left cell open; it is just not linked to
    // the control.
    label(label_text);
    name(control, label_text, accessible);
    if (!label_text.empty())
        link_label(last_label_, control);
    else
        label_check_by_own_text(control);
    grid_->Add(control, 0, wxEXPAND);
    return control;
}

FormLine FormGrid::line(const std::string& label_text) {
    label(label_text);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    grid_->Add(sizer, 0, wxEXPAND);
    // The line gets a pointer of its own holding this row's label, so its first control takes that
    // one and the form's waiting label is not touched.
    return FormLine(panel_, sizer, between_, std::make_shared<wxStaticText*>(last_label_));
}

wxStaticText* FormGrid::note(const std::string& text, int wrap) {
    // An empty item fills the left cell, which puts the note under the fields.
    grid_->AddSpacer(0);
    auto* note = new wxStaticText(panel_, wxID_ANY, "");
    note->SetLabelText(wx(text));
    if (wrap > 0) note->Wrap(wrap);
    grid_->Add(note, 0, wxEXPAND);
    return note;
}

FormLine Form::line() {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    column_->Add(sizer, 0, wxEXPAND | wxBOTTOM, spacing_.below);
    // Passes on the form's own pointer, not a copy of the label: whichever control comes first, in
    // the line or on the form, uses the label up for both.
    return FormLine(panel_, sizer, spacing_.between, pending_label_);
}

std::vector<wxButton*> Form::buttons(const std::vector<ButtonSpec>& specs, ButtonRow row) {
    std::vector<wxButton*> made;
    *pending_label_ = nullptr;
    for (const auto& spec : specs)
        made.push_back(make_button(panel_, spec.id, spec.label, spec.name));
    // Only a Right row offers candidates for the default button, and a second such row replaces
    // the first.
    if (row == ButtonRow::Right) closing_buttons_ = made;
    if (row == ButtonRow::Wrap) {
        auto* wrap = new wxWrapSizer(wxHORIZONTAL);
        // Every button brings its own gap to the right and below, so wrapped rows stay apart; that
        // is why the wrap sizer is added to the column without a border.
        for (auto* button : made) wrap->Add(button, 0, wxRIGHT | wxBOTTOM, spacing_.between);
        column_->Add(wrap, 0, wxEXPAND);
        return made;
    }
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    if (row == ButtonRow::Right) {
        // Nothing else takes the spare height: the closing row goes to the bottom.
        if (!stretched_) column_->AddStretchSpacer();
        sizer->AddStretchSpacer();
    }
    for (std::size_t i = 0; i < made.size(); ++i)
        sizer->Add(made[i], 0, i == 0 ? 0 : wxLEFT, spacing_.between);
    // The closing row has its gap above, to part it from the controls; below it comes the edge
    // space that finish() adds.
    column_->Add(sizer, 0, wxEXPAND | (row == ButtonRow::Right ? wxTOP : wxBOTTOM), spacing_.below);
    return made;
}

// A second text for the same control replaces the first.
void Form::help(wxWindow* control, const std::string& text) { help_->texts[control] = text; }

void Form::make_default_button() {
    auto* dialog = dynamic_cast<wxDialog*>(window_);
    if (!dialog) return;
    if (!dialog->GetDefaultItem() && !closing_buttons_.empty()) {
        wxButton* chosen = nullptr;
        // The ids are the outer loop, so their order decides and not the buttons' places: in a row
        // of Save and OK, OK is chosen. A row of Close and Help has none of the three and falls
        // back to Close, its first.
        for (int id : {wxID_OK, wxID_YES, wxID_SAVE})
            for (wxButton* button : closing_buttons_)
                if (!chosen && button->GetId() == id) chosen = button;
        (chosen ? chosen : closing_buttons_.front())->SetDefault();
    }
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) || event.HasAnyModifiers() ||
            keeps_enter(focused_control_of(dialog), dialog)) {
            event.Skip();
            return;
        }
        // Looked up at each press, so a default button changed while the dialog is open is
        // respected. If it is missing, disabled or hidden, Enter goes on to the toolkit.
        auto* button = dynamic_cast<wxButton*>(dialog->GetDefaultItem());
        if (!button || !button->IsEnabled() || !button->IsShownOnScreen()) {
            event.Skip();
            return;
        }
        // Sent as a click would send it: a command event starts at the button and rises to its
        // parents, so handlers bound on the dialog hear it too.
        wxCommandEvent press(wxEVT_BUTTON, button->GetId());
        press.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(press);
    });
}

void Form::finish() {
    auto* margin = new wxBoxSizer(wxVERTICAL);
    margin->AddSpacer(spacing_.edge);
    // The proportion of 1 hands the panel's spare height to the column; without it, stretching
    // controls and the spacer above the closing row would have nothing to share.
    margin->Add(column_, 1, wxEXPAND | wxLEFT | wxRIGHT, spacing_.margin);
    margin->AddSpacer(spacing_.edge);
    panel_->SetSizer(margin);
    if (!top_level_) {
        // A page or a panel inside a window is drawn once before its window lays it
        // out: its controls start at the sizes the form gives them, not each at its
        // own (an empty list is narrow, and GTK complains of a list's scroll bar
        // laid out narrower than it can be).
        panel_->Fit();
        panel_->Layout();
        return;
    }
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel_, 1, wxEXPAND);
    window_->SetSizer(outer);
    // Never smaller than what the form needs: squeezed controls are drawn cut off
    // and make GTK complain.
    if (window_->IsTopLevel()) {
        const wxSize needed = outer->ComputeFittingClientSize(window_);
        const wxSize now = window_->GetClientSize();
        window_->SetMinClientSize(needed);
        // The window only ever grows here, each direction by itself: at 400 x 500 with 450 x 300
        // needed it becomes 450 x 500. A larger size set by the caller stays.
        if (now.x < needed.x || now.y < needed.y)
            window_->SetClientSize(wxSize(std::max(now.x, needed.x), std::max(now.y, needed.y)));
    }
    make_default_button();
}

void Form::finish(const std::string& purpose, const ContextHelpVariant& v) {
    wxWindow* window = window_;
    // The generic help is worked out when it is asked for, not now. The window is captured instead
    // of the form, which may be a local object gone by then.
    finish([window, purpose] { return generic_dialog_context_help(window, purpose); }, v);
}

void Form::finish(std::function<std::string()> fallback, const ContextHelpVariant& v) {
    finish();
    wxWindow* window = window_;
    bind_context_help(
        window,
        [window, help = help_, fallback = std::move(fallback)] {
            // Climbs from the focused control through its parents, so the nearest text wins and a
            // text given for a composite control also serves the parts inside it. The climb stops
            // before the window itself; with no focus or no text found, the fallback answers, so
            // it must hold a callable function.
            for (wxWindow* w = focused_control_of(window); w && w != window; w = w->GetParent())
                if (auto it = help->texts.find(w); it != help->texts.end()) return it->second;
            return fallback();
        },
        v);
}

}  // namespace quilmo::shell
