/*
 * Shows appointment details, asks for a date, a day count or a search, and lists search results.
 * Each constructor builds its form and binds its keys and buttons. In the dialogs that ask for
 * something, Enter and the main button lead to one method, confirm or choose, which checks the
 * input, stores the answer in a member and only then ends the dialog with wxID_OK. Input that is
 * refused leaves the dialog open, so the stored answer is meaningful only after OK. The details
 * dialog stores no answer and instead passes its link or attachment on to be opened.
 */
#include "diary/query_dialogs.h"

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "diary/dates.h"
#include "diary/diary_shell.h"
#include "diary/open_targets.h"
#include "diary/recurrence.h"
#include "diary/row_list.h"
#include "diary/variant.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"

namespace quilmo::diary {

using shell::wx;

namespace {

// Escape presses the dialog's escape button, whatever holds the focus.
void close_on_escape(wxDialog* dialog, int code) {
    // The char hook sees a key before the focused control does, so a text field cannot swallow
    // Escape. Every other key must be skipped onward, or typing and Tab would stop working.
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog, code](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            shell::end_dialog(dialog, code);
            return;
        }
        event.Skip();
    });
}

const shell::FormSpacing QUERY_SPACING{12, 12, 0, 2, 8, 8};

}  // namespace

// Builds one line per fact, joined by newlines. Date, time, subject, recurrence and reminder lines
// are always present, while link and attachment lines appear only when their trimmed text is not
// empty. Dates come from the occurrence and the rest from its appointment, so a repeating
// appointment shows the day of this instance.
std::string appointment_details_text(const AppointmentOccurrence& o,
                                     const std::string& time_display) {
    const Appointment& a = o.appointment;
    std::vector<std::string> lines = {
        "Date: " + date_range_description(o.instance_start_date, o.instance_end_date),
        "Time: " + time_description(a.time_mode, a.start_time, a.end_time, time_display),
        "Subject: " + a.subject, "Recurrence: " + recurrence_description(a.recurrence),
        "Reminder: " + reminder_description(a.reminder)};
    if (const std::string link = base::trim(a.meeting_link); !link.empty())
        lines.push_back("Meeting link: " + link);
    if (const std::string path = base::trim(a.attachment_path); !path.empty())
        lines.push_back("Attachment: " + path);
    // Leaves an empty line before the notes, or before the sentence saying that there are none.
    lines.push_back("");
    if (const std::string notes = base::trim(a.notes); !notes.empty()) {
        lines.push_back("Notes:");
        lines.push_back(notes);
    } else {
        lines.push_back("No notes saved.");
    }
    return base::join(lines, "\n");
}

DetailsDialog::DetailsDialog(wxWindow* parent, const AppointmentOccurrence& occurrence,
                             const std::string& time_display)
    : wxDialog(parent, wxID_ANY, "Appointment details", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      occurrence_(occurrence) {
    const Appointment& a = occurrence.appointment;
    shell::Form form(this, QUERY_SPACING);
    details_ctrl = new wxTextCtrl(
        form.panel(), wxID_ANY, wx(appointment_details_text(occurrence, time_display)),
        wxDefaultPosition, wxSize(560, 280), wxTE_MULTILINE | wxTE_READONLY);
    details_ctrl->SetMinSize(wxSize(560, 280));
    form.add(details_ctrl, "Appointment details", 1);
    auto buttons = form.buttons({{wxID_ANY, "Open meeting &link", "Open meeting link"},
                                 {wxID_ANY, "Open &attachment", "Open attachment"}},
                                shell::ButtonRow::Left);
    link_button = buttons[0];
    attachment_button = buttons[1];
    // Text made only of spaces counts as no link and no attachment. The buttons stay in place but
    // disabled, and the two opening methods repeat the test themselves.
    link_button->Enable(!base::trim(a.meeting_link).empty());
    attachment_button->Enable(!base::trim(a.attachment_path).empty());
    close_button = form.buttons({{wxID_CLOSE, "Close", "Close"}})[0];
    form.help(details_ctrl,
              "Appointment details text. Review the full appointment details here with the arrow "
              "keys.");
    form.help(link_button,
              "This is the Open meeting link button. Press Enter or Space to open the meeting "
              "link for this appointment.");
    form.help(attachment_button,
              "This is the Open attachment button. Press Enter or Space to open the file linked "
              "to this appointment.");
    form.finish(
        [] {
            return std::string(
                "Appointment details. Review the appointment information in the text field. If "
                "a meeting link or attachment is available, you can open it from the buttons "
                "below.");
        },
        quilmo_diary_variant().context_help);
    SetEscapeId(wxID_CLOSE);
    close_on_escape(this, wxID_CLOSE);
    link_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { open_link(); });
    attachment_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { open_attachment_now(); });
    close_button->Bind(wxEVT_BUTTON,
                       [this](wxCommandEvent&) { shell::end_dialog(this, wxID_CLOSE); });
    Fit();
    // The window is never smaller than 600 by 420: a fit of 584 by 450 gives 600 by 450.
    SetMinSize(wxSize(std::max(600, GetSize().GetWidth()), std::max(420, GetSize().GetHeight())));
    CentreOnParent();
    // Puts the caret at the top before the field gets focus, so reading with the arrow keys starts
    // at the date line.
    details_ctrl->SetInsertionPoint(0);
    shell::give_first_focus(details_ctrl);
}

void DetailsDialog::open_link() {
    const std::string link = base::trim(occurrence_.appointment.meeting_link);
    if (link.empty()) return;
    if (!open_meeting_link(link)) show_diary_error(this, "The meeting link could not be opened.");
}

void DetailsDialog::open_attachment_now() {
    if (base::trim(occurrence_.appointment.attachment_path).empty()) return;
    // The stored text goes on untrimmed, because open_attachment cleans the path itself. False
    // means that the cleaned path was empty or that the desktop call reported failure.
    if (!open_attachment(occurrence_.appointment.attachment_path))
        show_diary_error(this, "The attachment could not be opened.");
}

DateQueryDialog::DateQueryDialog(wxWindow* parent, const std::string& title,
                                 const std::string& prompt, const DateFormat& format,
                                 bool allow_offset, bool allow_natural_dates, const Date& anchor)
    : wxDialog(parent, wxID_ANY, wx(title)),
      format_(format),
      allow_offset_(allow_offset || !allow_natural_dates),
      anchor_(anchor) {
    shell::Form form(this, QUERY_SPACING);
    form.note(prompt, 420);
    date_ctrl = form.text("Date", format_input_date(anchor, format), wxTE_PROCESS_ENTER);
    // The hint shows only when the field is empty, so it appears once the starting date has been
    // deleted.
    date_ctrl->SetHint(wx(format.example));
    auto buttons = form.buttons({{wxID_OK, "&OK", "OK"}, {wxID_CANCEL, "Cancel", "Cancel"}});
    ok_button = buttons[0];
    const std::string help =
        allow_offset_ ? "Date entry. Type a full date such as " + format.example +
                            " or 19 June 2026. You can also type relative dates such as tomorrow "
                            "or 4 weeks from now based on the currently selected date."
                      : "Date entry. Type a full date such as " + format.example +
                            ", or a natural date such as 19 June 2026.";
    form.finish([help] { return help; }, quilmo_diary_variant().context_help);
    SetEscapeId(wxID_CANCEL);
    SetAffirmativeId(wxID_OK);
    close_on_escape(this, wxID_CANCEL);
    // The handler does not skip the event, so wxDialog's own OK handling never sees the click.
    // That is what lets confirm keep the dialog open when the date is refused.
    ok_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { confirm(); });
    date_ctrl->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { confirm(); });
    Fit();
    CentreOnParent();
    // The anchor date is filled in and fully selected, so Enter accepts it as it stands and typing
    // replaces it.
    date_ctrl->SelectAll();
    shell::give_first_focus(date_ctrl);
}

// Returns true once the dialog has been told to end, and false when the date was refused. The
// anchor goes to either parser as the date that relative text is measured from.
bool DateQueryDialog::confirm() {
    const std::string typed = date_ctrl->GetValue().utf8_string();
    try {
        // A parser that throws does so before the assignment, so value_ keeps its earlier content.
        // Only ValidationError is handled here; its text is shown to the user.
        value_ = allow_offset_ ? parse_go_to_input(typed, format_, anchor_)
                               : parse_natural_input_date(typed, format_, "date", anchor_);
    } catch (const ValidationError& error) {
        show_diary_error(this, error.what());
        return false;
    }
    shell::end_dialog(this, wxID_OK);
    return true;
}

DaysOffsetDialog::DaysOffsetDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Days of future and past") {
    shell::Form form(this, QUERY_SPACING);
    form.note("Enter the number of days. Use a minus sign for days in the past.", 380);
    days_ctrl = form.text("Days", "", wxTE_PROCESS_ENTER, "Number of days");
    auto buttons = form.buttons({{wxID_OK, "&OK", "OK"}, {wxID_CANCEL, "Cancel", "Cancel"}});
    ok_button = buttons[0];
    form.finish(
        [] {
            return std::string(
                "Days entry. Type a whole number of days. Use a minus sign for days in the past, "
                "then press Enter to continue.");
        },
        quilmo_diary_variant().context_help);
    SetEscapeId(wxID_CANCEL);
    SetAffirmativeId(wxID_OK);
    close_on_escape(this, wxID_CANCEL);
    // As the event is not skipped, confirm alone decides whether OK closes the dialog.
    ok_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { confirm(); });
    days_ctrl->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { confirm(); });
    Fit();
    CentreOnParent();
    shell::give_first_focus(days_ctrl);
}

// Accepts an optional sign followed by 1 to 18 digits. "-14" is checked as "14" and stored as -14,
// and "+7" is stored as 7. An empty field, a lone "-", "1.5" and "+-3" are refused, and offset_ is
// then left alone.
bool DaysOffsetDialog::confirm() {
    const std::string text = base::trim(days_ctrl->GetValue().utf8_string());
    // This view points into text, so text must outlive it. Removing the sign moves only the view
    // and leaves the string whole.
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    // Eighteen digits reach at most 999,999,999,999,999,999, which fits in a long long, so stoll
    // below cannot overflow and throw. A number of 19 digits is refused even when leading zeros
    // make it small.
    if (digits.empty() || digits.size() > 18 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        show_diary_error(this, "Enter a whole number of days.");
        return false;
    }
    // Converts the whole text and not the digits view, because the view has lost its minus sign.
    offset_ = std::stoll(text);
    shell::end_dialog(this, wxID_OK);
    return true;
}

SearchDialog::SearchDialog(wxWindow* parent, const std::string& initial_keyword)
    : wxDialog(parent, wxID_ANY, "Search appointments") {
    shell::Form form(this, QUERY_SPACING);
    form.note("Enter a word or phrase to search in subject or notes.", 430);
    keyword_ctrl = form.text("Search &for", initial_keyword, wxTE_PROCESS_ENTER);
    form.note("Search scope");
    auto scope = form.line();
    all_ctrl = scope.radio("Search &entire calendar");
    forward_ctrl = scope.radio("Search from this date &forward");
    backward_ctrl = scope.radio("Search from this date &backward");
    // One scope is selected from the start, so a user who types a word and presses Enter searches
    // the whole calendar.
    all_ctrl->SetValue(true);
    auto buttons =
        form.buttons({{wxID_OK, "&Search", "Search"}, {wxID_CANCEL, "Cancel", "Cancel"}});
    search_button = buttons[0];
    form.help(keyword_ctrl,
              "Search for. Type a word or phrase to search in appointment subjects or notes.");
    form.help(all_ctrl, "Search entire calendar. Press Space to search all appointments.");
    form.help(forward_ctrl,
              "Search from this date forward. Press Space to search from the currently selected "
              "date onward.");
    form.help(backward_ctrl,
              "Search from this date backward. Press Space to search backwards from the "
              "currently selected date.");
    form.finish(
        [] {
            return std::string(
                "Search appointments. Type a search word or phrase, choose the search scope, "
                "then press Enter to search.");
        },
        quilmo_diary_variant().context_help);
    SetEscapeId(wxID_CANCEL);
    SetAffirmativeId(wxID_OK);
    close_on_escape(this, wxID_CANCEL);
    search_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { confirm(); });
    keyword_ctrl->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { confirm(); });
    Fit();
    CentreOnParent();
    shell::give_first_focus(keyword_ctrl);
}

// The keyword is stored trimmed, so " dentist " is searched as "dentist". A keyword of spaces
// alone is refused, with result_ unchanged and the dialog still open.
bool SearchDialog::confirm() {
    const std::string keyword = base::trim(keyword_ctrl->GetValue().utf8_string());
    if (keyword.empty()) {
        show_diary_error(this, "Enter a search word or phrase.");
        return false;
    }
    result_.keyword = keyword;
    // The two directions are tested in turn and "all" is what remains, so the scope always gets
    // one of these three words.
    result_.scope = forward_ctrl->GetValue()    ? "forward"
                    : backward_ctrl->GetValue() ? "backward"
                                                : "all";
    shell::end_dialog(this, wxID_OK);
    return true;
}

namespace {

// The rows as the list draws and reads them: a row's text is made when asked.
class ResultRows : public wxDataViewVirtualListModel {
  public:
    // The count is fixed here, while texts come from the callback each time a row is drawn or
    // read. The callback must therefore stay usable for as long as the model lives and accept each
    // row from 0 to count - 1.
    ResultRows(size_t count, std::function<std::string(size_t)> row)
        : wxDataViewVirtualListModel(unsigned(count)), row_(std::move(row)) {}
    unsigned int GetColumnCount() const override { return 1; }
    // Names the variant type of the column, which has to match the wxString that GetValueByRow
    // puts in.
    wxString GetColumnType(unsigned int) const override { return "string"; }
    void GetValueByRow(wxVariant& value, unsigned int row, unsigned int) const override {
        value = wx(row_(row));
    }
    // Refuses every edit; the rows are for reading only.
    bool SetValueByRow(const wxVariant&, unsigned int, unsigned int) override { return false; }
    std::string text(size_t row) const { return row_(row); }

  private:
    std::function<std::string(size_t)> row_;
};

}  // namespace

// Hands over to the constructor below with a callback that makes each label on request. The lambda
// holds its own copies of the results and the time format, since rows are still drawn after the
// caller's references may have gone. A row past the end would throw from at().
SearchResultsDialog::SearchResultsDialog(wxWindow* parent,
                                         const std::vector<AppointmentOccurrence>& results,
                                         const std::string& time_display)
    : SearchResultsDialog(parent, results.size(), [results, time_display](size_t row) {
          return occurrence_label(results.at(row), time_display);
      }) {}

SearchResultsDialog::SearchResultsDialog(wxWindow* parent, size_t count,
                                         std::function<std::string(size_t)> row)
    : wxDialog(parent, wxID_ANY, "Search results", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this, QUERY_SPACING);
    form.note("Matching appointments. Press Enter on a result to move to that date.", 520);
    results_ctrl = new wxDataViewCtrl(form.panel(), wxID_ANY, wxDefaultPosition, wxSize(-1, 260),
                                      wxDV_SINGLE | wxDV_NO_HEADER);
    auto* model = new ResultRows(count, std::move(row));
    results_ctrl->AssociateModel(model);
    // A new model starts with one reference, and AssociateModel adds the control's own. Dropping
    // the first leaves the control as the owner, so the model is freed with it. Doing this before
    // the association would delete the model too early.
    model->DecRef();
    results_ctrl->AppendTextColumn("Matching appointments", 0, wxDATAVIEW_CELL_INERT, 640);
    take_no_typing(results_ctrl);
    form.add(results_ctrl, "Matching appointments", 1, "Matching appointments");
    auto buttons = form.buttons({{wxID_OK, "&Open", "Open"}, {wxID_CANCEL, "Cancel", "Cancel"}});
    open_button = buttons[0];
    cancel_button = buttons[1];
    // Row 0 exists only when there are results. With none, nothing is selected and choose does
    // nothing, so the dialog can only be cancelled.
    if (count > 0) {
        const wxDataViewItem first = model->GetItem(0);
        results_ctrl->Select(first);
        results_ctrl->SetCurrentItem(first);
    }
    form.help(results_ctrl,
              "Search results. Use Up Arrow and Down Arrow to review matching appointments. Press "
              "Enter to move the diary to the selected result.");
    form.finish(
        [] {
            return std::string(
                "Search results. Review the matching appointments in the list, then press Enter "
                "to move to the selected result.");
        },
        quilmo_diary_variant().context_help);
    SetEscapeId(wxID_CANCEL);
    SetAffirmativeId(wxID_OK);
    open_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { choose(); });
    // Covers activation by the mouse, such as a double click; plain Enter is already taken by the
    // key hook below.
    results_ctrl->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) { choose(); });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int code = event.GetKeyCode();
        if (code == WXK_ESCAPE) {
            shell::end_dialog(this, wxID_CANCEL);
            return;
        }
        // Enter chooses the selected row wherever the focus is, Cancel included.
        if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers()) {
            choose();
            return;
        }
        event.Skip();
    });
    Fit();
    SetMinSize(wxSize(std::max(680, GetSize().GetWidth()), std::max(420, GetSize().GetHeight())));
    SetSize(GetMinSize());
    CentreOnParent();
    shell::give_first_focus(results_ctrl);
}

size_t SearchResultsDialog::row_count() const {
    // The cast holds because the constructor gives the control a ResultRows model and this code
    // sets no other. The same goes for the casts in row_text and selected_row.
    return static_cast<ResultRows*>(results_ctrl->GetModel())->GetCount();
}

std::string SearchResultsDialog::row_text(size_t row) const {
    return static_cast<ResultRows*>(results_ctrl->GetModel())->text(row);
}

// Gives the zero-based row, the same number the row callback takes, or nullopt when no row is
// selected.
std::optional<size_t> SearchResultsDialog::selected_row() const {
    const wxDataViewItem item = results_ctrl->GetSelection();
    if (!item.IsOk()) return std::nullopt;
    return static_cast<ResultRows*>(results_ctrl->GetModel())->GetRow(item);
}

// With no selection the dialog stays open. Otherwise the row is stored before the dialog ends, so
// that it is ready when the caller sees wxID_OK.
void SearchResultsDialog::choose() {
    const auto row = selected_row();
    if (!row) return;
    selected_ = *row;
    shell::end_dialog(this, wxID_OK);
}

}  // namespace quilmo::diary
