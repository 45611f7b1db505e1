// Builds the windows of the suite's dialogs: one column of labelled controls with
// the dialogs' margin, lines of controls side by side and a closing button row.
// Every control is named from its label (mnemonic stripped) for the screen reader,
// a label's access key moves the focus to its control, help texts given for
// controls answer Ctrl+Alt+Z while they have the focus, and a dialog's Enter
// presses its default button.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/defs.h>

#include "shell/variant.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxDialog;
class wxListBox;
class wxNotebook;
class wxRadioBox;
class wxRadioButton;
class wxSizer;
class wxStaticText;
class wxString;
class wxTextCtrl;
class wxWindow;

namespace quilmo::shell {

/// The suite's UTF-8 text as a wx string.
wxString wx(const std::string& text);

/// The label as a screen reader should say it: "&Browse..." gives "Browse...".
std::string strip_mnemonic(const std::string& label);

/// A button named from its label, or `name` when given.
wxButton* make_button(wxWindow* parent, int id, const std::string& label,
                      const std::string& name = "");

/// Ends the modal loop with `code`; a dialog shown without one only records it and hides.
void end_dialog(wxDialog* dialog, int code);

/// Ends every modal dialog with `code`, the innermost first and each one beneath
/// only once the loop above it has returned: a modal loop ended while another runs
/// on top of it never returns. `then` runs once none is left (at once when none is).
void end_modal_dialogs(int code, std::function<void()> then = {});

/// Gives a radio box made outside a form the keys of the forms' radio groups: each
/// arrow chooses the previous or next button (wrapping round), which the screen
/// reader reads once, checked.
void give_radio_keys(wxRadioBox* box);
/// The same for a group of radio buttons made outside a form, in their order.
void give_radio_keys(const std::vector<wxRadioButton*>& group);

/// A button of a row: its id, label and, when it differs from the label, its name.
struct ButtonSpec {
    int id;
    std::string label;
    std::string name;
};

enum class ButtonRow {
    Right,  // the closing row of a dialog
    Left,   // a row of action buttons inside the column
    Wrap,   // left-aligned, wrapping when the window is too narrow
};

/// The spaces of a form's column, in pixels. The defaults are the dialogs'.
struct FormSpacing {
    int margin = 8;       // left and right of the column
    int edge = 8;         // above and below the column
    int label_above = 0;  // above a label
    int label_below = 2;  // between a label and its control
    int below = 6;        // below a control, a line or a button row
    int between = 6;      // between the controls of a line or a row
};

/// Rows of a label left and its field right, the field column stretching.
struct GridRow {
    wxStaticText* label;
    wxTextCtrl* text;
};

class Form;

/// Controls side by side in one line of the column; a text stretches.
class FormLine {
  public:
    wxTextCtrl* text(const std::string& name, const std::string& value = "", long style = 0);
    /// A choice named `name`; it stretches like a text.
    wxChoice* choice(const std::string& name, const std::vector<std::string>& items = {},
                     int selection = wxNOT_FOUND);
    wxButton* button(const std::string& label, int id = wxID_ANY, const std::string& name = "");
    wxCheckBox* check(const std::string& label, bool value = false);
    /// A radio button; the first of a line starts its group.
    wxRadioButton* radio(const std::string& label);
    /// A control made by the caller on the form's panel, named `name`.
    wxWindow* add(wxWindow* control, const std::string& name, int proportion = 0);

  private:
    friend class Form;
    friend class FormGrid;
    FormLine(wxWindow* panel, wxBoxSizer* sizer, int between,
             std::shared_ptr<wxStaticText*> pending_label)
        : panel_(panel),
          sizer_(sizer),
          between_(between),
          pending_label_(std::move(pending_label)) {}
    void add(wxWindow* control, int proportion);
    wxWindow* panel_;
    wxBoxSizer* sizer_;
    int between_;
    std::shared_ptr<wxStaticText*> pending_label_;  // the form's label above this line
    // The line's radio group, which its buttons' arrow keys move through.
    std::shared_ptr<std::vector<wxRadioButton*>> radios_ =
        std::make_shared<std::vector<wxRadioButton*>>();
};

/// Rows of a label on the left and its control (or a line of controls) on the
/// right, the right column stretching; each control is named after its label.
class FormGrid {
  public:
    wxTextCtrl* text(const std::string& label, const std::string& value = "", long style = 0,
                     const std::string& name = "");
    wxChoice* choice(const std::string& label, const std::vector<std::string>& items,
                     int selection = wxNOT_FOUND, const std::string& name = "");
    /// A control made by the caller on the form's panel.
    wxWindow* add(const std::string& label, wxWindow* control, const std::string& name = "");
    /// A row whose right side is a line of controls; the label names its first one.
    FormLine line(const std::string& label);
    /// A line of text under the right column, the left cell empty.
    wxStaticText* note(const std::string& text = "", int wrap = -1);
    /// The label made last.
    wxStaticText* last_label() const { return last_label_; }

  private:
    friend class Form;
    FormGrid(wxWindow* panel, wxSizer* grid, int between)
        : panel_(panel), grid_(grid), between_(between) {}
    wxStaticText* label(const std::string& text);
    wxWindow* panel_;
    wxSizer* grid_;
    int between_;
    wxStaticText* last_label_ = nullptr;
};

/// A path field with its Browse button.
struct PathRow {
    wxTextCtrl* text;
    wxButton* browse;
};

class Form {
  public:
    /// A form filling `window` (a dialog or a frame): a panel holding the column.
    explicit Form(wxWindow* window, const FormSpacing& spacing = FormSpacing());
    /// A page of `notebook` titled `title`; its help goes with this form's.
    Form page(wxNotebook* notebook, const std::string& title);
    /// A form built straight into `panel` (a panel class of its own, such as a page).
    static Form inside(wxWindow* panel, const FormSpacing& spacing = FormSpacing());

    wxWindow* panel() const { return panel_; }
    wxBoxSizer* column() const { return column_; }

    /// A line of text the focus does not visit; wrapped at `wrap` pixels when given.
    wxStaticText* note(const std::string& text, int wrap = -1);
    /// A label above the next control; its access key moves the focus to that
    /// control (a field, choice, list or a line's first control).
    wxStaticText* label(const std::string& text);
    /// The label made last (to hide it with its control).
    wxStaticText* last_label() const { return last_label_; }

    /// A label and its one-line field; the field is named after `name`, else the label.
    wxTextCtrl* text(const std::string& label, const std::string& value = "", long style = 0,
                     const std::string& name = "");
    /// A label and a multi-line field of at least `height` pixels (-1: natural), taking
    /// `proportion` of the spare height.
    wxTextCtrl* multiline(const std::string& label, const std::string& value, int height,
                          long style = 0, int proportion = 0);
    /// A label and its choice, named after `name`, else the label.
    wxChoice* choice(const std::string& label, const std::vector<std::string>& items,
                     int selection = wxNOT_FOUND, const std::string& name = "");
    wxComboBox* combo(const std::string& label, const std::vector<std::string>& items,
                      const std::string& value, long style = 0);
    wxCheckBox* check(const std::string& label, bool value = false);
    /// A framed group of radio buttons in one column, named after `label`.
    wxRadioBox* radio_box(const std::string& label, const std::vector<std::string>& items,
                          int selection = 0);
    /// A label, then radio buttons side by side.
    std::vector<wxRadioButton*> radio_line(const std::string& label,
                                           const std::vector<std::string>& items);
    wxListBox* list(const std::string& label, const std::vector<std::string>& items,
                    int height = -1, int proportion = 0);
    /// A label, then its field (named after `text_name`, else the label) with a
    /// Browse button beside it.
    PathRow path_row(const std::string& label, const std::string& value,
                     const std::string& browse_label = "&Browse",
                     const std::string& browse_name = "", long style = 0,
                     const std::string& text_name = "");
    /// One-line fields in a grid, each with its label on its left and named after it.
    std::vector<GridRow> text_grid(const std::vector<std::string>& labels, long style = 0);
    /// A button on a line of its own.
    wxButton* button(const std::string& label, int id = wxID_ANY, const std::string& name = "");
    /// A control made by the caller on panel(), named `name`; `label` above it when given.
    wxWindow* add(wxWindow* control, const std::string& name, int proportion = 0,
                  const std::string& label = "");
    /// An empty line to fill with controls side by side.
    FormLine line();
    /// A two-column grid of labelled rows, `gap` pixels between cells.
    FormGrid grid(int gap = 10);
    /// A bold heading line.
    wxStaticText* heading(const std::string& text);
    /// A row of buttons; the closing Right row sits at the bottom of the column.
    std::vector<wxButton*> buttons(const std::vector<ButtonSpec>& specs,
                                   ButtonRow row = ButtonRow::Right);

    /// The text Ctrl+Alt+Z shows while `control` (or a window inside it) has the focus.
    void help(wxWindow* control, const std::string& text);

    /// Lays the form out in its window and binds Ctrl+Alt+Z: a control's own help,
    /// else the window's generic help with `purpose`. In a dialog, the closing row's
    /// OK (else Yes, Save, else its first button) becomes the default button unless
    /// one is set, and Enter presses it from a field, choice, check box or radio
    /// button (lists, buttons, multi-line fields and fields that take Enter keep it).
    void finish(const std::string& purpose, const ContextHelpVariant& v);
    /// As above, with `fallback` giving the help where no control has its own.
    void finish(std::function<std::string()> fallback, const ContextHelpVariant& v);
    /// Lays the form out without binding help (notebook pages, help bound elsewhere).
    void finish();

  private:
    struct HelpTexts;
    Form(wxWindow* window, wxWindow* panel, std::shared_ptr<HelpTexts> help,
         const FormSpacing& spacing);
    void add_control(wxWindow* control, int proportion, int flags);
    /// Links the label made last, if it still waits for its control, to `control`.
    void take_label(wxWindow* control);
    void make_default_button();

    wxWindow* window_;
    wxWindow* panel_;
    wxBoxSizer* column_;
    std::shared_ptr<HelpTexts> help_;
    FormSpacing spacing_;
    wxStaticText* last_label_ = nullptr;
    std::shared_ptr<wxStaticText*> pending_label_ = std::make_shared<wxStaticText*>(nullptr);
    std::vector<wxButton*> closing_buttons_;
    bool stretched_ = false;
    bool top_level_ = true;
};

}  // namespace quilmo::shell
