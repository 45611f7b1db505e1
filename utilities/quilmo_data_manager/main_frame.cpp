/*
 * Builds the data manager's window and carries out what its controls and the hidden update check
 * need. A button click goes through a small forwarding method to a free function, which gets the
 * window back as its ActionHost, asks it for the data root and answers through its boxes and
 * speech. The update check fetches the manifest on the calling thread, downloads the package on a
 * background task, returns to the UI thread to start the installer, and then closes the window.
 * Closing the window cancels a download still running.
 */
#include "utilities/quilmo_data_manager/main_frame.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/paths.h>

#include "base/text.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/speech.h"
#include "utilities/quilmo_data_manager/app_pointers.h"
#include "utilities/quilmo_data_manager/jaws_settings.h"
#include "utilities/quilmo_data_manager/manager_settings.h"
#include "utilities/quilmo_data_manager/variant.h"

namespace fs = std::filesystem;

namespace quilmo::datamanager {

namespace {

std::string utf8(const wxString& text) { return std::string(text.utf8_str()); }

const char* const LOCATION_NAME = "Backup location";

// Labels point at string constants, while each text owns its string because some entries are
// joined with paths at run time.
struct ButtonHelp {
    const char* label;
    std::string text;
};

// The data folder and the screen reader's settings file by their paths here.
std::vector<ButtonHelp> button_help() {
    const std::string root = standard_root().string();
    const std::string version_file = platform::map_windows_path(JAWS_VERSION_FILE).string();
    return {
        {"Browse",
         "Browse.\n\nThis button opens the desktop's folder chooser so you can choose the backup "
         "location. Tab to Browse and press Enter or Space. The folder chooser is the desktop's "
         "own dialog, so its own keyboard behaviour applies."},
        {USE_LOCATION_LABEL,
         "Use this location for modern Quilmo applications.\n\nThis button makes supported "
         "modern Quilmo applications use the selected QuilmoData location. The app copies modern "
         "application data there if needed and writes the application pointers.\n\nTab to this "
         "button and press Enter or Space. You may be asked to confirm before changes are made."},
        {BACK_TO_C_LABEL,
         "Restore modern Quilmo applications from this location to the home folder.\n\nThis "
         "button copies modern Quilmo application data from the selected location back to " +
             root +
             ". It also clears the custom application pointers so supported modern applications "
             "use " +
             root +
             " again.\n\nTab to this button and press Enter or Space. You may be asked to confirm "
             "before changes are made."},
        {BACKUP_LABEL,
         "Make a Backup copy of your Quilmo settings using this location.\n\nThis button copies "
         "supported Quilmo settings from " +
             root +
             " to the selected QuilmoData backup location. It does not make modern Quilmo "
             "applications use that location.\n\nTab to this button and press Enter or Space. If "
             "supported Quilmo apps are running, you may be asked whether to continue."},
        {RESTORE_LABEL,
         "Restore a copy of your Quilmo settings from this location to the home folder.\n\nThis "
         "button copies backed-up Quilmo settings from the selected QuilmoData location back to " +
             root +
             ". It does not change where modern Quilmo applications store live data.\n\nTab to "
             "this button and press Enter or Space. If supported Quilmo apps are running, you may "
             "be asked whether to continue."},
        {JAWS_BACKUP_LABEL,
         "Make a Backup copy of your JAWS settings using this location.\n\nThis button backs up "
         "the active JAWS enu, Notifications, and VoiceProfiles folders into the selected "
         "QuilmoData location under JAWSSettings. The active JAWS settings path is read from " +
             version_file +
             ".\n\nTab to this button and press Enter or Space. You may be asked to confirm the "
             "backup folder."},
        {JAWS_RESTORE_LABEL,
         "Restore a copy of your JAWS settings from this location to this computer.\n\nThis "
         "button restores the backed-up JAWS enu, Notifications, and VoiceProfiles folders from "
         "the selected QuilmoData location. The current folders are cleared first, the restored "
         "files are verified, and JAWS is restarted when a matching restart file is "
         "available.\n\nTab to this button and press Enter or Space. You may be asked to "
         "confirm because this replaces live JAWS settings."},
        {"Close",
         "Close.\n\nThis button closes Quilmo Data Manager. Tab to Close and press Enter or "
         "Space."},
    };
}

const char* const LOCATION_HELP =
    "Backup location.\n\nThis edit field contains the folder to use for backup or restore work. If "
    "you type a folder such as /media/backup, Quilmo Data Manager uses "
    "/media/backup/QuilmoData.\n\n"
    "Type or edit the path here. You can also Tab to Browse and press Enter or Space to choose a "
    "folder. Press Tab to move to the action buttons.";

const char* const GENERAL_HELP =
    "Quilmo Data Manager.\n\nThis window manages QuilmoData backup locations, modern Quilmo "
    "application locations, and separate JAWS settings backups. Use Tab and Shift Tab to move "
    "through the backup location field and the action buttons. Press Enter or Space on a button "
    "to perform that action.\n\nThe Browse button opens the desktop's folder chooser. "
    "Confirmation and error messages use the suite's message boxes.";

}  // namespace

MainFrame::MainFrame(shell::Speaker* speaker, shell::Scheduler& scheduler, FrameOptions options)
    : wxFrame(nullptr, wxID_ANY, APP_TITLE, wxDefaultPosition, wxSize(920, 420)),
      speaker_(speaker),
      options_(std::move(options)),
      download_(scheduler, shell::BackgroundTask::OnCancel::Abandon) {
    build_controls();
    // Cancelling first keeps a late download result from reaching a window that is going away.
    // Skip() then lets the default wxWidgets handling destroy the frame; without it the window
    // would stay open.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        download_.cancel();
        event.Skip();
    });
}

// Covers a frame destroyed without a close event, since the download's completion callback holds
// this pointer.
MainFrame::~MainFrame() { download_.cancel(); }

void MainFrame::build_controls() {
    const SavedLocation saved = load_saved_backup_location();
    settings_notice_ = saved.notice;

    shell::FormSpacing spacing;
    spacing.margin = 10;
    spacing.edge = 10;
    shell::Form form(this, spacing);
    const shell::PathRow row =
        form.path_row(LOCATION_NAME, saved.location, "Browse", "", wxTE_PROCESS_ENTER);
    // on_browse() and selected_quilmo_data_root() use this pointer without a check, so it is set
    // before any button can be pressed.
    path_ctrl = row.text;
    // The field takes Enter itself: Enter starts nothing.
    path_ctrl->Bind(wxEVT_TEXT_ENTER, [](wxCommandEvent&) {});
    row.browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse(); });

    // Rows run in the order the buttons are created, which is also their tab order. The labels are
    // the constants button_help() uses, so a new action needs an entry there too, or its help
    // falls back to the general text.
    const std::pair<const char*, void (MainFrame::*)()> actions[] = {
        {USE_LOCATION_LABEL, &MainFrame::on_use_location_for_modern_apps},
        {BACK_TO_C_LABEL, &MainFrame::on_restore_modern_apps},
        {BACKUP_LABEL, &MainFrame::on_backup_quilmo_settings},
        {RESTORE_LABEL, &MainFrame::on_restore_quilmo_settings},
        {JAWS_BACKUP_LABEL, &MainFrame::on_backup_jaws_settings},
        {JAWS_RESTORE_LABEL, &MainFrame::on_restore_jaws_settings},
    };
    for (const auto& [label, handler] : actions) {
        wxButton* button = shell::make_button(form.panel(), wxID_ANY, label);
        form.add(button, label);
        // The handler is copied because the table is local and gone by the time of a click. The
        // init-capture is needed because C++17 lambdas cannot capture a structured binding by
        // name.
        button->Bind(wxEVT_BUTTON,
                     [this, handler = handler](wxCommandEvent&) { (this->*handler)(); });
    }
    const auto closing = form.buttons({{wxID_CLOSE, "Close", ""}}, shell::ButtonRow::Right);
    closing[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    form.finish([this] { return context_help_text(wxWindow::FindFocus()); },
                data_manager_variant().context_help);
    path_ctrl->SetFocus();
    // Queued for the event loop, so the notice is spoken after the constructor has finished and
    // focus is in the field.
    if (!settings_notice_.empty()) CallAfter([this] { speak_and_log(settings_notice_); });
}

// Tries the location field first, then a button by its label, then the general text. The
// accessible name also catches a focused window that carries the field's name without being
// path_ctrl itself.
std::string MainFrame::context_help_text(wxWindow* focus) const {
    if (!focus) return GENERAL_HELP;
    if (focus == path_ctrl || utf8(platform::accessible_name(focus)) == LOCATION_NAME)
        return LOCATION_HELP;
    if (auto* button = dynamic_cast<wxButton*>(focus)) {
        // A label may carry a mnemonic mark, as in "&Close", which has to go before it can equal
        // the table's "Close".
        const std::string label = shell::strip_mnemonic(utf8(button->GetLabel()));
        for (const ButtonHelp& help : button_help())
            if (label == help.label) return help.text;
    }
    return GENERAL_HELP;
}

// Only speaks, and does nothing without a speaker. Exceptions stop here because callers such as
// fail_update() still have to show their box and close the window.
void MainFrame::speak_and_log(const std::string& message) {
    if (!speaker_) return;
    try {
        speaker_->say(message, false);
    } catch (...) {
        // Speech failures are silent.
    }
}

// Throws for a blank field or a failed save instead of returning an empty path. The suite's
// actions call this inside run_action(), which turns the exception into spoken words and an error
// box.
fs::path MainFrame::selected_quilmo_data_root() {
    const std::string text = base::trim(utf8(path_ctrl->GetValue()));
    if (text.empty()) throw std::runtime_error("Choose or type a backup location first.");
    // Remembers the trimmed text, not the resolved root: /media/backup is saved as typed, although
    // the work goes to /media/backup/QuilmoData. The suite's actions call this before their
    // questions, so a cancelled one still leaves the location remembered.
    const shell::SaveResult saved = save_backup_location(text);
    if (!saved) throw std::runtime_error(saved.reason());
    return resolve_quilmo_data_root(clean_path_text(text));
}

void MainFrame::information(const std::string& text) {
    shell::show_information_box(this, text, APP_TITLE);
}

void MainFrame::error(const std::string& text) { shell::show_error_box(this, text, APP_TITLE); }

// Only Yes gives true, and the caller decides what false means: it cancels a confirmation, but in
// the existing-data question it means setting the old files aside and copying over them.
bool MainFrame::ask(const std::string& text, bool yes_is_default, bool warning) {
    shell::Question question;
    question.message = text;
    question.title = APP_TITLE;
    question.default_answer = yes_is_default ? shell::Answer::Yes : shell::Answer::No;
    question.warning = warning;
    return shell::prompts().ask(this, question) == shell::Answer::Yes;
}

void MainFrame::on_browse() {
    const std::string typed = base::trim(utf8(path_ctrl->GetValue()));
    const std::string start =
        typed.empty() ? platform::known_folder(platform::KnownFolder::Home).string() : typed;
    const auto chosen = shell::choose_existing_folder(this, "Choose backup location", start);
    if (!chosen) return;
    path_ctrl->SetValue(wxString::FromUTF8(*chosen));
    path_ctrl->SetFocus();
    (void)shell::report_save(this, save_backup_location(*chosen));
}

// The window passes itself as the ActionHost, with the clock that dates files set aside. The
// handlers below follow the same pattern.
void MainFrame::on_use_location_for_modern_apps() {
    use_location_for_modern_apps(*this, options_.clock);
}
void MainFrame::on_restore_modern_apps() { restore_modern_apps(*this, options_.clock); }
void MainFrame::on_backup_quilmo_settings() { backup_quilmo_settings(*this, options_.clock); }
void MainFrame::on_restore_quilmo_settings() { restore_quilmo_settings(*this, options_.clock); }
void MainFrame::on_backup_jaws_settings() { backup_jaws_settings(*this, options_.clock); }
void MainFrame::on_restore_jaws_settings() { restore_jaws_settings(*this, options_.clock); }

// Each early exit goes through fail_update() or end_update_pass(), and once a download starts its
// completion callback does so instead. A new exit that skips both would leave the hidden window
// open.
void MainFrame::check_for_updates() {
    const UpdateInfo info = read_update_info(options_.beta_updates);
    nlohmann::ordered_json manifest;
    try {
        manifest = fetch_json(manifest_url_for_update(info));
    } catch (const ManifestRequestError& e) {
        // Kept apart from the general handler below, so a failed request is announced as a failed
        // check and not as a failed update.
        return fail_update("Could not check for updates",
                           std::string("Could not check for updates.\n\n") + e.what());
    } catch (const std::exception& e) {
        return fail_update("Update failed",
                           std::string("Update could not be completed.\n\n") + e.what());
    }
    UpdatePackage package;
    try {
        if (const auto refused = manifest_error(manifest)) throw std::runtime_error(*refused);
        package = parse_update_package(manifest);
    } catch (const std::exception& e) {
        return fail_update("Update failed",
                           std::string("Update could not be completed.\n\n") + e.what());
    }
    if (!offers_update(info, package)) {
        speak_and_log("No update available.");
        return end_update_pass();
    }
    speak_and_log(update_announcement(package));
    speak_and_log("Downloading update. Please wait.");
    struct Outcome {
        fs::path file;
        std::string error;
    };
    // The package is captured by value because this function returns while the download is still
    // running. The first lambda touches no member of the window; the second does, and gets its
    // result on the UI thread.
    download_.run(
        [package](const shell::TaskContext&) {
            try {
                return Outcome{download_update_package(package), {}};
            } catch (const std::exception& e) {
                return Outcome{{}, e.what()};
            }
        },
        [this, package](Outcome outcome) {
            if (outcome.error.empty())
                on_update_download_complete(outcome.file, package);
            else
                on_update_download_failed(outcome.error);
        });
}

void MainFrame::on_update_download_complete(const fs::path& downloaded,
                                            const UpdatePackage& package) {
    try {
        // The path returned here, not the downloaded one, is what gets launched. If this throws,
        // launch_installer() is not reached.
        const fs::path installer = accept_downloaded_installer(downloaded, package);
        speak_and_log("Download complete. Starting the installer.");
        launch_installer(installer, package.arguments);
    } catch (const std::exception& e) {
        return fail_update("Update failed",
                           std::string("Update could not be completed.\n\n") + e.what());
    }
    end_update_pass();
}

void MainFrame::on_update_download_failed(const std::string& error) {
    fail_update("Update download failed", "The update could not be downloaded.\n\n" + error);
}

// Closing comes last because the error box takes this window as its parent.
void MainFrame::fail_update(const std::string& spoken, const std::string& text) {
    speak_and_log(spoken);
    error(text);
    end_update_pass();
}

// Passing true means a handler cannot veto the close. The close event is still sent, so the
// constructor's handler still cancels the download.
void MainFrame::end_update_pass() { Close(true); }

}  // namespace quilmo::datamanager
