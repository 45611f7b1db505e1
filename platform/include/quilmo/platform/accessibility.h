#pragma once
// platform_ui: accessible names and descriptions of wx controls. wx's SetName does
// not reach the accessibility tree on GTK, so these set the ATK object of the GTK
// widget that takes the focus (the tree view inside a wxDataViewCtrl, the text view
// of a multi-line wxTextCtrl, the entry of a wxComboBox, ...).
#include <functional>

class wxWindow;
class wxString;

namespace quilmo::platform {

/// Once per process, for every window of the process: a dialog gets the dialog
/// role as it is shown (GTK makes it a frame, and screen readers read a new
/// window's text for dialogs and alerts only), a notebook page that goes is not
/// looked up again after it has gone (which GTK complains of), a radio button's
/// group relation is always there for GTK to replace (it complains when there is
/// none), and a choice whose button has the focus says it is focused, so a query
/// for the focused object finds it (GTK's own says nothing of the button inside
/// it). Naming a
/// control calls it too, so that windows made without the kit's start (as tests
/// make them) have it as well.
void install_accessibility_hooks();

/// Sets the name a screen reader announces for the control, and leaves it one
/// Tab stop (not the scrolled window around a list or text, not an editable combo
/// box's button). Works before the control is shown. Nothing for nullptr.
void set_accessible_name(wxWindow* control, const wxString& name);

/// Sets the description a screen reader announces after the name; a top-level
/// window's is read with its title as it comes to the front.
void set_accessible_description(wxWindow* control, const wxString& description);

/// Makes the top-level `window` an alert named `name` whose description is `text`,
/// so a screen reader reads the box out as it appears. Call before it is shown.
void make_accessible_alert(wxWindow* window, const wxString& name, const wxString& text);

/// Whether the widget of the control that takes the focus holds its window's
/// keyboard focus. Also true for a choice reached with Tab, of which the toolkit's
/// own focus query knows nothing on GTK, and for a radio box one of whose buttons
/// holds it.
bool holds_focus(wxWindow* control);

/// Lets the arrow keys on the buttons of a wxRadioBox reach the box's own key
/// events (wx's char hook among them): the toolkit's handling would only move the
/// focus between the buttons, without choosing.
void route_radio_box_keys(wxWindow* radio_box);

/// Gives the keyboard focus to the chosen button of a wxRadioBox.
void focus_chosen_button(wxWindow* radio_box);

/// Keeps a choice reachable with Tab (and announced) while it has no entries; GTK
/// otherwise makes an empty choice insensitive, so the keyboard skips it.
void keep_focusable_when_empty(wxWindow* choice);

/// Makes `row` the focused row of a list (wxListBox, wxCheckListBox or
/// wxDataViewCtrl): the row the arrow keys move from and the screen reader reads,
/// which selecting a row alone does not move on GTK. Selects it too, without the
/// list's selection event. In a list without the focus the row becomes the cursor
/// as the list takes the focus, so that no row of it is reported as focused
/// before. Nothing for a row the list does not have.
void set_list_cursor(wxWindow* list, int row);

/// Whether a list is on `row` already, as set_list_cursor puts it: the row is its
/// only selected one and its cursor (in a list without the focus, the cursor it
/// takes with the focus). Selecting the row again tells the screen reader of it
/// unselected and selected again, cell by cell.
bool list_on_row(wxWindow* list, int row);

/// Keeps the column headers of a wxDataViewCtrl out of the Tab order, those of
/// columns added later too: Tab and Shift+Tab go from the rows to the next control,
/// and the headers are still the table's column names for the screen reader. A
/// header then answers no click.
void keep_headers_out_of_tab_order(wxWindow* list);

/// Runs `refill`, which replaces the rows or columns of a wxDataViewCtrl, with the
/// list's accessible states held as they were: the toolkit tells the screen reader's
/// bridge of every cell that goes or comes, and without this the bridge works out
/// the list's states afresh for each, which costs more than the rows themselves.
/// A list whose accessible object is not made yet is refilled untold, and stays so.
void refill_rows(wxWindow* list, const std::function<void()>& refill);

/// Tells a wxDataViewCtrl and the screen reader's view of it that the cells of its
/// rows changed while the rows stayed: the list draws them again, and its
/// accessible object forgets the cells it made for the screen reader (which make
/// themselves afresh when next asked) and says its rows changed as a whole. Costs
/// nothing per row, where rows removed and added are told cell by cell.
void rows_changed_in_place(wxWindow* list);

/// Tells the screen reader that the focused row of a list has changed under it
/// (its rows were refilled in place), so that it reads the row once.
void announce_focused_row(wxWindow* list);

/// Tells the screen reader that a choice's value changed without the user moving
/// it (a program set it): its selection and shown text changed.
void notify_value_changed(wxWindow* control);

/// Selects `selection` in a choice without telling the screen reader: for a choice the
/// program keeps in step while the focus is on another control, which the screen reader
/// would read beside that control. The choice is read as it is when the user meets it.
void select_choice_untold(wxWindow* choice, int selection);

/// The accessible name of the control's focus widget, as set above (UTF-8 in a
/// wxString); empty when none.
wxString accessible_name(wxWindow* control);

/// Makes the access key of `label` (a static text whose text marks a letter with
/// &) move the keyboard focus to `control`, and relates the two for the screen
/// reader (the control is labelled by the label). Nothing when either is nullptr.
void set_label_target(wxWindow* label, wxWindow* control);

/// Makes a control that carries its own text (a check box) labelled by itself for
/// the screen reader, where the toolkit would otherwise hand it a text beside it
/// (a heading or note above) as its label. Nothing for nullptr.
void label_by_own_text(wxWindow* control);

}  // namespace quilmo::platform
