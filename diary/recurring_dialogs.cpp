/*
 * Asks the two questions that come before a change to a calendar entry: whether to edit or delete
 * one occurrence or its whole series, and which date a copy should go to. Each constructor builds
 * its controls and spoken help through a form, then sets the Enter and Escape behaviour, binds the
 * events and places the first focus. An accepted answer is stored in a member before the dialog
 * ends with wxID_OK, so the caller reads it after that result.
 */
#include "diary/recurring_dialogs.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "diary/conflicts.h"
#include "diary/dates.h"
#include "diary/diary_shell.h"
#include "diary/variant.h"
#include "shell/context_help.h"
#include "shell/dialog_help.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/where_am_i.h"

namespace quilmo::diary {

using shell::wx;

// One layout serves both questions; `change` picks the title, the wording and whether Enter has a
// default answer.
RecurringChangeDialog::RecurringChangeDialog(wxWindow* parent,
                                             const AppointmentOccurrence& occurrence, Change change)
    : wxDialog(parent, wxID_ANY,
               change == Change::Delete ? "Delete recurring appointment"
                                        : "Edit recurring appointment") {
    const bool deleting = change == Change::Delete;
    const std::string verb = deleting ? "delete" : "edit";
    shell::Form form(this, shell::FormSpacing{12, 12, 0, 2, 8, 8});
    form.note("This appointment is part of a recurring series.\n\n" +
                  friendly_date(occurrence.instance_start_date) + "\n" +
                  occurrence.appointment.subject + "\n\nDo you want to " + verb +
                  " just this appointment or the whole series?",
              430);
    // The results are taken by position below, so this order must match the three members. The
    // first two have no standard id and close the dialog through their own handlers.
    auto buttons = form.buttons(
        {{wxID_ANY, deleting ? "Delete &this appointment" : "Edit &this appointment", ""},
         {wxID_ANY, deleting ? "Delete &whole series" : "Edit &whole series", ""},
         {wxID_CANCEL, "Cancel", "Cancel"}},
        shell::ButtonRow::Left);
    one_button = buttons[0];
    series_button = buttons[1];
    cancel_button = buttons[2];
    const std::string word = deleting ? "Delete" : "Edit";
    form.help(one_button,
              "This is the " + word + " this appointment button. Press Enter or Space to " + verb +
                  " only this occurrence " + (deleting ? "from" : "in") + " the recurring series.");
    form.help(series_button, "This is the " + word +
                                 " whole series button. Press Enter or Space to " + verb +
                                 " every occurrence in the recurring series.");
    form.help(cancel_button, deleting ? "This is the Cancel button. Press Enter or Space to leave "
                                        "without deleting anything."
                                      : "This is the Cancel button. Press Enter or Space to leave "
                                        "without changing anything.");
    const std::string other = word + " recurring appointment. Choose whether to " + verb +
                              " only this occurrence or the whole recurring series.";
    // The text is captured by value because the local string is gone once the constructor returns.
    form.finish([other] { return other; }, quilmo_diary_variant().context_help);
    // Only the delete question answers Enter with its first button.
    if (deleting) {
        one_button->SetDefault();
        SetAffirmativeId(one_button->GetId());
    } else {
        // With no affirmative id, wxWidgets has no button to treat as OK, so the edit question
        // needs an explicit choice.
        SetAffirmativeId(wxID_NONE);
    }
    SetEscapeId(wxID_CANCEL);
    // Both answers end with wxID_OK, so only `mode_` tells them apart and it has to be set first.
    one_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        mode_ = "one";
        shell::end_dialog(this, wxID_OK);
    });
    series_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        mode_ = "series";
        shell::end_dialog(this, wxID_OK);
    });
    Fit();
    CentreOnParent();
    // Focus starts on the narrower choice, the one that touches a single occurrence.
    shell::give_first_focus(one_button);
}

// The occurrence's own date, not the series' first, is the base for the suggested dates and for
// reading a typed one. The format is kept because confirm needs it after construction.
DuplicateAppointmentDialog::DuplicateAppointmentDialog(wxWindow* parent,
                                                       const AppointmentOccurrence& occurrence,
                                                       const DateFormat& format)
    : wxDialog(parent, wxID_ANY, "Duplicate appointment"),
      occurrence_date_(occurrence.occurrence_date),
      format_(format) {
    shell::Form form(this, shell::FormSpacing{12, 12, 0, 2, 8, 8});
    form.note(
        "Choose when the copied appointment should take place. The copy will then open in the "
        "normal editor for review.",
        420);
    std::vector<std::string> labels;
    // Labels go in table order, so a selected row can be used directly as an index into
    // duplicate_options().
    for (const auto& o : duplicate_options()) labels.push_back(o.label);
    option_ctrl = form.choice("Duplicate &to", labels, 2);
    // The field starts with the occurrence's date in the user's format. Without wxTE_PROCESS_ENTER
    // it would not send the wxEVT_TEXT_ENTER event bound below.
    custom_ctrl = form.text("Custom &date (" + format.example + ")",
                            format_input_date(occurrence_date_, format), wxTE_PROCESS_ENTER);
    // Taken straight after the field is added, while its label is still the form's latest;
    // apply_choice needs it to enable and disable the two together.
    custom_label = form.last_label();
    custom_ctrl->SetHint(wx(format.example));
    auto buttons =
        form.buttons({{wxID_OK, "&Continue", "Continue"}, {wxID_CANCEL, "Cancel", "Cancel"}});
    continue_button = buttons[0];
    // Shared by the field's help and the where-am-I table, so both say the same.
    const std::string custom_text =
        "Custom date. Type the date for the copied appointment, for "
        "example " +
        format.example + ", 19 June, or June 19.";
    form.help(option_ctrl,
              "Duplicate to. Use Up Arrow and Down Arrow to choose when the copied appointment "
              "should take place. If you choose Custom date, move to the date field and type the "
              "date.");
    form.help(custom_ctrl, custom_text);
    form.finish(
        [] {
            return std::string(
                "Duplicate appointment. Choose one of the suggested dates or choose Custom date "
                "and type your own, then continue.");
        },
        quilmo_diary_variant().context_help);
    shell::FocusTextTable where;
    where.add(option_ctrl,
              "Duplicate to. Choose when the copied appointment should take place. If you choose "
              "Custom date, tab to the custom date field.");
    where.add(custom_ctrl, custom_text);
    where.otherwise([](wxWindow*) {
        return std::string(
            "Duplicate appointment. Choose one of the suggested dates or choose Custom date and "
            "type your own, then press Continue.");
    });
    bind_diary_where_am_i(this, std::move(where));
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_CANCEL);
    option_ctrl->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { apply_choice(true); });
    // The handler does not skip the event, so the standard wxID_OK handling does not close the
    // dialog and a rejected date leaves it open for correction.
    continue_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { confirm(); });
    custom_ctrl->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { confirm(); });
    // Brings the date field into line with the initial choice, which sends no event of its own,
    // and leaves the focus alone.
    apply_choice(false);
    Fit();
    CentreOnParent();
    shell::give_first_focus(option_ctrl);
}

// Focus moves to the date field only when the user has just picked the custom row. Having no
// selection, which wxWidgets reports as -1, counts as not custom.
void DuplicateAppointmentDialog::apply_choice(bool move_focus) {
    const int i = option_ctrl->GetSelection();
    const bool custom = i >= 0 && duplicate_options()[size_t(i)].mode == "custom";
    custom_ctrl->Enable(custom);
    custom_label->Enable(custom);
    if (custom && move_focus) custom_ctrl->SetFocus();
}

// Returns true only once a date is stored and the dialog is ending. Each failure shows its message
// and returns false with the dialog still open.
bool DuplicateAppointmentDialog::confirm() {
    const int i = option_ctrl->GetSelection();
    // With nothing selected the first option is used, which keeps the index within the table.
    const DuplicateOption& option = duplicate_options()[size_t(i < 0 ? 0 : i)];
    // Stays empty for the suggested options, so text left in the disabled field is never read.
    std::optional<Date> custom;
    if (option.mode == "custom") {
        try {
            // Read as its help promises: written dates as well as the input form.
            custom = parse_natural_input_date(custom_ctrl->GetValue().utf8_string(), format_,
                                              "custom date", occurrence_date_);
        } catch (const ValidationError& error) {
            show_diary_error(this, error.what());
            return false;
        }
    }
    try {
        // Stored before the dialog ends; if the calculation throws, the assignment does not happen
        // and the earlier value remains.
        selected_ = apply_duplicate_option(occurrence_date_, option, custom);
    } catch (const std::out_of_range&) {
        // Reached when the resulting date falls outside what the calendar can hold, as opposed to
        // text that could not be read.
        show_diary_error(this, "Custom date must be in the form " + format_.example + ".");
        return false;
    }
    shell::end_dialog(this, wxID_OK);
    return true;
}

}  // namespace quilmo::diary
