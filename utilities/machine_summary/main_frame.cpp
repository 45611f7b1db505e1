/*
 * Runs the window on the UI thread and the report build on a background worker. on_generate takes
 * the folder from the field, saves it in the settings, disables the buttons and hands build_report
 * to the worker. The worker returns either paths or an error text, and report_finished or
 * report_failed then restores the buttons and moves the focus. The enabled state of the Generate
 * Report button marks whether a build is under way, and last_report_ holds the file that Open
 * Report opens.
 */
#include "utilities/machine_summary/main_frame.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/processes.h>

#include "base/text.h"
#include "base/url.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/speech.h"
#include "utilities/machine_summary/variant.h"

namespace fs = std::filesystem;

namespace quilmo::machine_summary {

namespace {

std::string utf8(const wxString& text) { return std::string(text.utf8_str()); }

// Joins the parts with one empty line between them. The separator depends on the text gathered so
// far, so the first part gets none: {"A", "B"} gives "A", an empty line, then "B".
std::string paragraphs(std::initializer_list<const char*> parts) {
    std::string text;
    for (const char* part : parts) text += (text.empty() ? "" : "\n\n") + std::string(part);
    return text;
}

const std::string FOLDER_HELP = paragraphs(
    {"Output folder.",
     "This edit field contains the folder where Machine Summary will save the report files. The "
     "app creates both an HTML report and a plain text report in this folder.",
     "Type a folder path, or press Tab to move to Browse. Press Tab to continue through the main "
     "window. Press Enter from most controls to generate the report, but Enter is left alone "
     "while you are editing this field."});
const std::string BROWSE_HELP = paragraphs(
    {"Browse button.",
     "This is the Browse button. Press Enter or Space to choose an output folder with the "
     "desktop's folder chooser.",
     "The folder chooser is the desktop's own, so Quilmo context help is not active inside that "
     "dialog. After choosing a folder, focus returns to Machine Summary."});
const std::string GENERATE_HELP = paragraphs(
    {"Generate Report button.",
     "This is the Generate Report button. Press Enter or Space to create the report.",
     "The report may take a few minutes. Machine Summary gives a short spoken confirmation when "
     "the process starts and when it finishes. When finished, focus moves to Open Report."});
const std::string OPEN_REPORT_HELP = paragraphs(
    {"Open Report button.",
     "This is the Open Report button. Press Enter or Space to open the most recently created "
     "HTML report in your default web browser.",
     "A plain text report is also created in the same folder. Use Open Folder if you want to open "
     "or send the text report instead."});
const std::string OPEN_FOLDER_HELP = paragraphs(
    {"Open Folder button.",
     "This is the Open Folder button. Press Enter or Space to open the report folder in the "
     "desktop's file manager.",
     "Use this when you want to find the HTML report, the plain text report, or the separate "
     "battery report if one was created."});
const std::string CLOSE_HELP = paragraphs(
    {"Close button.", "This is the Close button. Press Enter or Space to close Machine Summary.",
     "You can also press Escape from the main window to close the app."});
const std::string GENERAL_HELP = paragraphs(
    {"Machine Summary.",
     "This app creates a detailed machine summary for support and review. It saves an HTML "
     "report and a plain text report in the selected output folder.",
     "Press Tab to move through the controls. Press Generate Report to create a report. Press "
     "Open Report to open the latest HTML report. Press Open Folder to find the report files. "
     "Press Escape to close the app."});

// What the worker hands back: the two paths, or why there are none.
struct ReportOutcome {
    std::optional<ReportPaths> paths;
    std::string failure;
};

// Climbs from the focused window through its parents, because a control made of several windows
// can have the focus in a child. A null focus skips the loop and gives false.
bool inside(wxWindow* focus, wxWindow* control) {
    for (wxWindow* w = focus; w; w = w->GetParent())
        if (w == control) return true;
    return false;
}

}  // namespace

// settings_ is loaded in the initialiser list because build_controls fills the folder field from
// settings_.report_dir. The default collectors read the real machine.
MainFrame::MainFrame(const fs::path& data_folder, shell::Speaker* speaker,
                     shell::Scheduler& scheduler, Collectors collectors)
    : wxFrame(nullptr, wxID_ANY, APP_TITLE, wxDefaultPosition, wxSize(640, 260)),
      data_folder_(data_folder),
      speaker_(speaker),
      collectors_(std::move(collectors)),
      settings_(load_settings(data_folder)),
      // Closing ends the program at once: a report under way is not waited for.
      worker_(scheduler, shell::BackgroundTask::OnCancel::Abandon) {
    build_controls();
    Bind(wxEVT_CHAR_HOOK, &MainFrame::on_key, this);
    // Skip() lets the default close handling go on and destroy the frame. Without it the window
    // would stay open, with its worker already cancelled.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        worker_.cancel();
        event.Skip();
    });
    Centre();
    // CallAfter puts the notice off until the event loop runs, when the constructor has finished.
    if (!settings_.notice.empty()) CallAfter([this] { say(settings_.notice); });
}

// A frame can be destroyed without a close event, so the task is cancelled here too. The worker's
// completion callback captures `this` and must not outlive the frame.
MainFrame::~MainFrame() { worker_.cancel(); }

// Creates the controls in their order on the form and fills the public pointers. It runs once,
// from the constructor, before the key handler is bound, since on_key uses generate_button and
// folder_field without a null check.
void MainFrame::build_controls() {
    shell::FormSpacing spacing;
    spacing.margin = 10;
    spacing.edge = 10;
    shell::Form form(this, spacing);
    wxStaticText* heading = form.heading(APP_TITLE);
    wxFont font = heading->GetFont();
    font.SetPointSize(GetFont().GetPointSize() + 4);
    font.SetWeight(wxFONTWEIGHT_BOLD);
    heading->SetFont(font);
    form.note(
        "Create an HTML report with system details, installed apps, drivers, network "
        "information, and other useful diagnostics.");

    // wxTE_PROCESS_ENTER makes the field send wxEVT_TEXT_ENTER. Without it, Enter would not reach
    // the empty handler below and could press the default button.
    const shell::PathRow row = form.path_row("Output &folder:", settings_.report_dir, "&Browse...",
                                             "Browse", wxTE_PROCESS_ENTER, "Output folder");
    folder_field = row.text;
    browse_button = row.browse;
    // Enter in the field is the user's own: it starts nothing.
    folder_field->Bind(wxEVT_TEXT_ENTER, [](wxCommandEvent&) {});
    browse_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse(); });

    shell::FormLine status_line = form.line();
    auto* status_label = new wxStaticText(form.panel(), wxID_ANY, "Status:");
    status_line.add(status_label, "Status:");
    status_text = new wxStaticText(form.panel(), wxID_ANY, "Ready.");
    status_line.add(status_text, "Status", 1);

    // The positions in this list are the indexes used below: 0 is Generate Report, 3 is Close.
    // Reordering the list means changing the indexes as well.
    const auto buttons = form.buttons({{wxID_ANY, "&Generate Report", "Generate Report"},
                                       {wxID_ANY, "&Open Report", "Open Report"},
                                       {wxID_ANY, "Open Fol&der", "Open Folder"},
                                       {wxID_CLOSE, "&Close", "Close"}},
                                      shell::ButtonRow::Right);
    generate_button = buttons[0];
    open_report_button = buttons[1];
    open_folder_button = buttons[2];
    close_button = buttons[3];
    generate_button->SetDefault();
    // Nothing has been built in this session yet; report_finished enables the button.
    open_report_button->Disable();
    generate_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_generate(); });
    open_report_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_open_report(); });
    open_folder_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_open_folder(); });
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    // The help text is worked out at each call of this function, so it follows the focus of that
    // moment.
    form.finish([this] { return get_context_help(); }, machine_summary_variant().context_help);
    folder_field->SetFocus();
}

// Picks the help text of the control that holds the focus. When the focus is null or in none of
// the listed controls, the general text is returned.
std::string MainFrame::get_context_help() const {
    wxWindow* focus = wxWindow::FindFocus();
    const std::pair<wxWindow*, const std::string*> helps[] = {
        {folder_field, &FOLDER_HELP},
        {browse_button, &BROWSE_HELP},
        {generate_button, &GENERATE_HELP},
        {open_report_button, &OPEN_REPORT_HELP},
        {open_folder_button, &OPEN_FOLDER_HELP},
        {close_button, &CLOSE_HELP},
    };
    // The pointers start as null, and inside() must not be asked about a control that does not
    // exist yet.
    for (const auto& [control, text] : helps)
        if (control && inside(focus, control)) return *text;
    return GENERAL_HELP;
}

// wxEVT_CHAR_HOOK reaches the frame before the focused control gets the key, so these shortcuts
// work from anywhere in the window.
void MainFrame::on_key(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE && !event.HasAnyModifiers()) {
        Close();
        return;
    }
    // A disabled Generate Report means a build is running, so Enter starts no second one and goes
    // on to the focused control. The folder field is left out so that Enter there does not start a
    // build.
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers() &&
        generate_button->IsEnabled() && !inside(wxWindow::FindFocus(), folder_field)) {
        on_generate();
        return;
    }
    // Keys not handled above must be skipped, or typing, Tab and Space would stop working in the
    // controls.
    event.Skip();
}

// Speech is an extra: a null speaker or an exception from it must not stop the action that wanted
// to speak.
void MainFrame::say(const std::string& message) {
    if (!speaker_) return;
    try {
        speaker_->say(message, false);
    } catch (...) {
        // Speech failures are silent.
    }
}

// Layout() is needed after the label changes, as the new text can be longer or shorter than the
// old one. `speak` is false where the caller says a shorter phrase of its own.
void MainFrame::update_status(const std::string& message, bool speak) {
    status_text->SetLabel(wxString::FromUTF8(message));
    Layout();
    if (speak) say(message);
}

// Used by both on_generate and on_open_folder, so both act on the same folder. A field with only
// blanks counts as empty and gives default_report_dir().
fs::path MainFrame::chosen_folder() const {
    const std::string typed = base::trim(utf8(folder_field->GetValue()));
    return typed.empty() ? default_report_dir() : fs::path(typed);
}

void MainFrame::on_browse() {
    const auto chosen =
        shell::choose_existing_folder(this, "Choose output folder", utf8(folder_field->GetValue()));
    // No choice means the dialog was cancelled, and the field keeps its text. A chosen folder
    // stays in the field only; on_generate is what stores it in the settings.
    if (!chosen) return;
    folder_field->SetValue(wxString::FromUTF8(*chosen));
    update_status("Output folder selected.", true);
}

void MainFrame::on_generate() {
    // The method is public and can be called without a click, so the button's state is checked
    // here as well to keep a second build from starting.
    if (!generate_button->IsEnabled()) return;
    const fs::path folder = chosen_folder();
    settings_.report_dir = folder.string();
    // The report can still be made when the setting cannot be kept; the box says so.
    (void)shell::report_save(this, save_settings(data_folder_, settings_));
    generate_button->Disable();
    open_report_button->Disable();
    update_status("Generating report. This may take a few minutes.", true);
    // The first function runs on the worker and works on copies of the collectors and the folder,
    // so it does not touch the frame. The second receives its result and updates the controls.
    worker_.run(
        [collectors = collectors_, folder](const shell::TaskContext&) {
            ReportOutcome outcome;
            // Exceptions are turned into text here, so the outcome reaches the second function
            // either way and the Generate Report button is enabled again.
            try {
                outcome.paths = build_report(folder, collectors);
            } catch (const std::exception& error) {
                outcome.failure = error.what();
            } catch (...) {
                outcome.failure = "An unknown error occurred.";
            }
            return outcome;
        },
        [this](ReportOutcome outcome) {
            if (outcome.paths)
                report_finished(*outcome.paths);
            else
                report_failed(outcome.failure);
        });
}

// The buttons are enabled before the focus moves, as a disabled control cannot take it. The focus
// is set last because the message box takes it while open.
void MainFrame::report_finished(const ReportPaths& paths) {
    last_report_ = paths.html;
    last_text_report_ = paths.text;
    generate_button->Enable();
    open_report_button->Enable();
    update_status("Reports created: " + paths.html.string() + " and " + paths.text.string(), false);
    // Only this short phrase is spoken; the status line above holds both full paths, which would
    // be long to listen to.
    say("Report created.");
    shell::show_information_box(this,
                                "Reports created.\n\nHTML report:\n" + paths.html.string() +
                                    "\n\nText report:\n" + paths.text.string(),
                                APP_TITLE);
    open_report_button->SetFocus();
}

void MainFrame::report_failed(const std::string& message) {
    generate_button->Enable();
    open_report_button->Disable();
    update_status("Report failed.", false);
    say("Error. Report failed.");
    shell::show_error_box(this, "The report could not be created.\n\n" + message, APP_TITLE);
    generate_button->SetFocus();
}

void MainFrame::on_open_report() {
    std::error_code ec;
    // The file may have been deleted or moved since it was made, so its existence is checked at
    // each click. With `ec` given, exists() reports an error instead of throwing.
    if (!last_report_ || !fs::exists(*last_report_, ec)) {
        shell::show_information_box(this, "No report has been created yet.", APP_TITLE);
        return;
    }
    const std::string uri = "file://" + base::percent_encode(last_report_->string(), "/");
    if (platform::shell_open(uri) == 0)
        say("Report opened.");
    else
        update_status("The report could not be opened.", true);
}

void MainFrame::on_open_folder() {
    const fs::path folder = chosen_folder();
    std::error_code ec;
    // The folder may not exist before the first report. An error here is left in `ec`; the result
    // of shell_open decides what the user is told.
    fs::create_directories(folder, ec);
    if (platform::shell_open(folder.string()) == 0)
        say("Folder opened.");
    else
        update_status("The folder could not be opened.", true);
}

}  // namespace quilmo::machine_summary
