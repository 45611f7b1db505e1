/*
 * Collects what a holiday import needs through three dialogs: the service address and key, then a
 * year, country and kinds of holiday, then the holidays to keep from a list of candidates. Each
 * constructor builds its form, binds the keys and buttons, and sets the first focus. Each
 * confirm() checks the controls; on a bad entry it shows an error, returns false and leaves the
 * dialog open. On success it stores the result in members before ending the dialog with wxID_OK,
 * so those members hold the user's answer only after that code.
 */
#include "diary/holiday_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "base/http.h"
#include "base/text.h"
#include "diary/dates.h"
#include "diary/diary_shell.h"
#include "diary/variant.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"

namespace quilmo::diary {

using shell::wx;

namespace {

// The char hook sees a key before the focused control does, so Escape cancels from a text field, a
// list or a check box alike. The early return consumes Escape; without the Skip() for other keys,
// typing and Tab would stop working in the dialog.
void holiday_escape(wxDialog* dialog) {
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            shell::end_dialog(dialog, wxID_CANCEL);
            return;
        }
        event.Skip();
    });
}

const shell::FormSpacing HOLIDAY_SPACING{12, 12, 0, 2, 8, 8};

}  // namespace

HolidayServiceDialog::HolidayServiceDialog(wxWindow* parent, const std::string& host)
    : wxDialog(parent, wxID_ANY, "Holiday service") {
    shell::Form form(this, HOLIDAY_SPACING);
    form.note(
        "The holiday import needs the address of the public-holiday web service and your key "
        "for it. The key is kept protected for your user and is never shown.",
        460);
    host_ctrl = form.text("Service &address", host);
    // Starts empty whatever was entered before, so the key has to be typed again even when just
    // the address changes.
    key_ctrl = form.text("Service &key", "", wxTE_PASSWORD);
    auto buttons = form.buttons({{wxID_OK, "&OK", "OK"}, {wxID_CANCEL, "Cancel", "Cancel"}});
    form.help(host_ctrl,
              "Service address. Type the web address of the holiday service, such as "
              "https://holidays.example.");
    form.help(key_ctrl, "Service key. Type your key for the holiday service. It is not shown.");
    form.finish(
        [] {
            return std::string(
                "Holiday service. Type the service address and your key, then "
                "press Enter.");
        },
        quilmo_diary_variant().context_help);
    SetEscapeId(wxID_CANCEL);
    SetAffirmativeId(wxID_OK);
    holiday_escape(this);
    // buttons follows the order of the list given to form.buttons, so index 0 is OK. The handler
    // does not call Skip(), which keeps wxDialog's own OK handling from closing the dialog when
    // confirm() has refused the input. The other two dialogs rely on the same two points.
    buttons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { confirm(); });
    Fit();
    CentreOnParent();
    // Focus goes to the first field that still needs typing: the address when it is blank,
    // otherwise the key.
    shell::give_first_focus(host_ctrl->IsEmpty() ? host_ctrl : key_ctrl);
}

bool HolidayServiceDialog::confirm() {
    const std::string host = base::trim(host_ctrl->GetValue().utf8_string());
    const std::string key = base::trim(key_ctrl->GetValue().utf8_string());
    if (!base::is_web_address(host) || host.rfind("https://", 0) != 0) {
        show_diary_error(this, "Please enter the service address, starting with https://.");
        return false;
    }
    if (key.empty()) {
        show_diary_error(this, "Please enter the service key.");
        return false;
    }
    // Written after both checks have passed, so a refused attempt leaves the earlier values as
    // they were. Both are the trimmed texts.
    host_ = host;
    key_ = key;
    shell::end_dialog(this, wxID_OK);
    return true;
}

// The settings are read only to preselect the last country; the new choice is not written back
// here and reaches the caller through result_.
HolidayImportDialog::HolidayImportDialog(wxWindow* parent, const AppSettings& settings,
                                         const Date& today)
    : wxDialog(parent, wxID_ANY, "Import holidays", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this, HOLIDAY_SPACING);
    form.note("Choose a year, choose a country, then choose which holiday types to retrieve.", 520);
    // The starting year is never below the 2001 limit that confirm() enforces: a clock set to 1999
    // gives 2001, while 2026 gives 2026. wxTE_PROCESS_ENTER makes the field send the
    // wxEVT_TEXT_ENTER event bound further down; without the flag that binding would not fire.
    year_ctrl =
        form.text("&Year", std::to_string(std::max(2001, year_of(today))), wxTE_PROCESS_ENTER);
    std::vector<std::string> names;
    // Names are added in the order of holiday_countries(), so a row number in the control is also
    // an index into that list. The preselection below and confirm() both depend on this, so
    // sorting or filtering the names here would pick wrong countries.
    for (const auto& [name, code] : holiday_countries()) names.push_back(name);
    country_ctrl = form.choice("&Country", names);
    const std::string stored = normalize_holiday_country_code(settings.last_holiday_country);
    // When the stored code matches no entry, this loop selects nothing, and confirm() asks for a
    // country if the control has no selection.
    for (size_t i = 0; i < holiday_countries().size(); ++i)
        if (holiday_countries()[i].second == stored) country_ctrl->SetSelection(int(i));
    public_ctrl = form.check("Include &public holidays", true);
    religious_ctrl = form.check("Include &religious holidays", false);
    non_public_ctrl = form.check("Include &non-public holidays", false);
    // Alt+R is the religious box's: the button takes Alt+T.
    auto buttons = form.buttons(
        {{wxID_OK, "Re&trieve holidays", "Retrieve holidays"}, {wxID_CANCEL, "Cancel", "Cancel"}});
    retrieve_button = buttons[0];
    form.help(year_ctrl, "Year. Type the year whose holidays you want to retrieve.");
    form.help(country_ctrl,
              "Country. Use Up Arrow and Down Arrow to choose the country whose "
              "holidays you want to retrieve.");
    form.help(public_ctrl,
              "Include public holidays. Press Space to include or exclude public "
              "holidays from the results.");
    form.help(religious_ctrl,
              "Include religious holidays. Press Space to include or exclude "
              "religious holidays from the results.");
    form.help(non_public_ctrl,
              "Include non-public holidays. Press Space to include or exclude "
              "non-public holidays from the results.");
    form.finish(
        [] {
            return std::string(
                "Import holidays. Choose a year, choose the country, choose the "
                "holiday types, then retrieve the holiday list.");
        },
        quilmo_diary_variant().context_help);
    // The two buttons have no entry of their own, so they are left to the general text given to
    // otherwise().
    shell::FocusTextTable where;
    where.add(year_ctrl,
              "Year. Type the year for the holidays you want to retrieve, for "
              "example 2027.");
    where.add(country_ctrl,
              "Country. Use Up Arrow and Down Arrow to choose the country whose "
              "holidays you want to retrieve.");
    where.add(public_ctrl,
              "Include public holidays. Press Space to include or exclude public holidays.");
    where.add(religious_ctrl,
              "Include religious holidays. Press Space to include or exclude "
              "religious holidays.");
    where.add(non_public_ctrl,
              "Include non-public holidays. Press Space to include or exclude "
              "non-public holidays.");
    where.otherwise([](wxWindow*) {
        return std::string(
            "Import holidays. Choose the year, choose the country, choose the "
            "holiday types, then retrieve the holidays.");
    });
    bind_diary_where_am_i(this, std::move(where));
    SetEscapeId(wxID_CANCEL);
    SetAffirmativeId(wxID_OK);
    holiday_escape(this);
    retrieve_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { confirm(); });
    year_ctrl->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { confirm(); });
    Fit();
    // Taken after Fit(), so the minimum is the larger of the fitted size and 560 by 300. A fitted
    // width of 520 becomes 560, while 610 stays 610 and the controls cannot be squeezed below
    // their natural width.
    SetMinSize(wxSize(std::max(560, GetSize().GetWidth()), std::max(300, GetSize().GetHeight())));
    CentreOnParent();
    // With the text selected, typing a new year replaces the suggested one.
    year_ctrl->SelectAll();
    shell::give_first_focus(year_ctrl);
}

bool HolidayImportDialog::confirm() {
    const std::string year = base::trim(year_ctrl->GetValue().utf8_string());
    // One to four digits and nothing else, so a sign, a decimal point or an inner space is
    // refused. This must come before std::stoi, which throws on text without a number or on one
    // too large for int; here the largest possible value is 9999.
    if (year.empty() || year.size() > 4 ||
        year.find_first_not_of("0123456789") != std::string::npos) {
        show_diary_error(this, "Please enter a valid year.");
        return false;
    }
    if (std::stoi(year) < 2001) {
        show_diary_error(this, "Years from 2001 onwards are supported.");
        return false;
    }
    const int row = country_ctrl->GetSelection();
    // No selection becomes an empty code, which fails the two-letter length test below together
    // with any name that has no usable code. The row must not be used as an index before
    // wxNOT_FOUND is ruled out.
    const std::string code =
        row == wxNOT_FOUND ? std::string()
                           : holiday_country_code_from_name(holiday_countries()[size_t(row)].first);
    if (code.size() != 2) {
        show_diary_error(this, "Please choose a country.");
        return false;
    }
    // The values are matched by position, so the order public, religious, non-public has to follow
    // the fields of HolidayKinds.
    HolidayKinds kinds{public_ctrl->GetValue(), religious_ctrl->GetValue(),
                       non_public_ctrl->GetValue()};
    if (!kinds.public_ && !kinds.religious && !kinds.non_public) {
        show_diary_error(this, "Please choose at least one type of holiday to include.");
        return false;
    }
    result_ = HolidayRequest{std::stoi(year), code, kinds};
    shell::end_dialog(this, wxID_OK);
    return true;
}

// The list is moved into candidates_ first, so the body must read the member and not the emptied
// parameter. One check box is made per candidate in the same order, and boxes[i] stands for
// candidates_[i] from then on; neither may be reordered or shortened alone.
HolidaySelectionDialog::HolidaySelectionDialog(wxWindow* parent,
                                               std::vector<HolidayImportCandidate> candidates,
                                               const std::string& country_code, int year)
    : wxDialog(parent, wxID_ANY, "Select holidays to import", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      candidates_(std::move(candidates)) {
    shell::Form form(this, HOLIDAY_SPACING);
    form.note(std::to_string(candidates_.size()) + " holidays found for " +
                  holiday_country_name_from_code(country_code) + " in " + std::to_string(year) +
                  ". Choose the holidays you want to add to the diary.",
              560);
    auto* scroller = new wxScrolledWindow(form.panel(), wxID_ANY, wxDefaultPosition,
                                          wxSize(620, 280), wxVSCROLL | wxSUNKEN_BORDER);
    // A horizontal rate of 0 turns sideways scrolling off; vertically one step is 20 pixels. The
    // boxes scroll inside this window, so a long list does not make the dialog taller than the
    // screen.
    scroller->SetScrollRate(0, 20);
    scroller->SetMinSize(wxSize(620, 280));
    auto* column = new wxBoxSizer(wxVERTICAL);
    for (const auto& c : candidates_) {
        auto* box = new wxCheckBox(scroller, wxID_ANY, "");
        // Set through SetLabelText rather than the constructor, because a label there treats & as
        // a shortcut marker. A holiday named "Saints & Martyrs" keeps its ampersand this way.
        box->SetLabelText(wx(c.display_label()));
        box->SetValue(true);
        column->Add(box, 0, wxALL, 4);
        boxes.push_back(box);
    }
    scroller->SetSizer(column);
    form.add(scroller, "Holidays", 1);
    auto line = form.line();
    select_all_button = line.button("Select &all");
    clear_all_button = line.button("C&lear all");
    auto buttons = form.buttons({{wxID_OK, "&Import selected holidays", "Import selected holidays"},
                                 {wxID_CANCEL, "Cancel", "Cancel"}});
    import_button = buttons[0];
    form.help(select_all_button,
              "This is the Select all button. Press Enter or Space to check "
              "every holiday in the list.");
    form.help(clear_all_button,
              "This is the Clear all button. Press Enter or Space to clear "
              "every selected holiday.");
    for (wxCheckBox* box : boxes)
        form.help(box,
                  "Holiday check box. Press Space to check or uncheck this holiday. Only "
                  "checked holidays will be imported.");
    form.finish(
        [] {
            return std::string(
                "Select holidays to import. Review the holiday check boxes, then "
                "import the ones that remain checked.");
        },
        quilmo_diary_variant().context_help);
    shell::FocusTextTable where;
    for (size_t i = 0; i < boxes.size(); ++i) {
        // Built once while the dialog opens, so it gives the name and place but not whether the
        // box is checked. The third of twelve boxes, i = 2, ends with "3 of 12."
        const std::string text =
            "Holiday check box. Press Space to include or exclude this holiday. " +
            candidates_[i].display_label() + ". " + std::to_string(i + 1) + " of " +
            std::to_string(boxes.size()) + ".";
        where.add(boxes[i], text);
    }
    where.add(select_all_button,
              "This is the Select all button. Press Enter or Space to tick "
              "every holiday in the list.");
    where.add(clear_all_button,
              "This is the Clear all button. Press Enter or Space to untick "
              "every holiday in the list.");
    where.otherwise([](wxWindow*) {
        return std::string(
            "Select holidays to import. Review the check boxes, then import the "
            "selected holidays.");
    });
    bind_diary_where_am_i(this, std::move(where));
    SetEscapeId(wxID_CANCEL);
    SetAffirmativeId(wxID_OK);
    holiday_escape(this);
    // This and the next handler change only the boxes. The choice is read from them in confirm(),
    // so there is no separate selection to keep in step.
    select_all_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        for (wxCheckBox* box : boxes) box->SetValue(true);
    });
    clear_all_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        for (wxCheckBox* box : boxes) box->SetValue(false);
    });
    import_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { confirm(); });
    Fit();
    SetMinSize(wxSize(std::max(700, GetSize().GetWidth()), std::max(480, GetSize().GetHeight())));
    CentreOnParent();
    // An empty candidate list leaves no box to focus, and front() on an empty vector is undefined.
    if (!boxes.empty()) shell::give_first_focus(boxes.front());
}

// Copies the checked candidates in list order: with three boxes and the second cleared, chosen
// holds candidates 0 and 2. candidates_ itself stays whole, so the user can change the boxes and
// try again after the error. An empty list always ends in that error, leaving Cancel or Escape as
// the way out.
bool HolidaySelectionDialog::confirm() {
    std::vector<HolidayImportCandidate> chosen;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i]->GetValue()) chosen.push_back(candidates_[i]);
    if (chosen.empty()) {
        show_diary_error(this, "Please choose at least one holiday to import.");
        return false;
    }
    selected_ = std::move(chosen);
    shell::end_dialog(this, wxID_OK);
    return true;
}

}  // namespace quilmo::diary
