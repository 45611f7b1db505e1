// Sharing to QuilmoSocial: the main window's share command and the hand-off of a
// text through a file in QuilmoSocial's Temp folder.
#include <filesystem>

#include "base/text.h"
#include "mediacentre/engine/quilmo_social.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/main_tasks.h"
#include "shell/diagnostics.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace quilmo_social_share_detail {

// Shared by both error boxes of send_text_to_quilmo_social.
const char* const SHARE_BOX_TITLE = "Quilmo Media Centre";

void share_step(const std::string& message) {
    shell::diagnostics().write_quilmo_social_share_diagnostic(message);
}

}  // namespace quilmo_social_share_detail

// The menu side of sharing. It sends nothing itself: it asks tasks to run the operation by name,
// and only when a player exists.
void MainFrame::on_share_to_quilmo_social() {
    if (!tasks->player_exists()) {
        quilmo_social_share_detail::share_step("Share requested without a player window.");
        speaker.say("No player window is open.");
        return;
    }
    tasks->run_player_operation("share_to_quilmo_social");
}

// Checks the text, then the target program, then hands over a file. An early return has already
// spoken its reason. `scope` is used only in the closing announcement.
void MainFrame::send_text_to_quilmo_social(const std::string& text, const std::string& scope) {
    const std::string trimmed = base::trim(text);
    if (trimmed.empty()) {
        quilmo_social_share_detail::share_step("Nothing to send.");
        speaker.say("No listening status to send to QuilmoSocial.");
        return;
    }
    // Looked up before the folder and file are made, so a missing program leaves nothing behind on
    // disk.
    const auto target = quilmo_social_executable();
    if (!target) {
        const std::string message = "QuilmoSocial was not found.";
        quilmo_social_share_detail::share_step(message);
        speaker.say(message);
        shell::show_error_box(this, message, quilmo_social_share_detail::SHARE_BOX_TITLE);
        return;
    }
    try {
        const std::filesystem::path folder = quilmo_social_handoff_folder();
        std::filesystem::create_directories(folder);
        // Time and a random part form the name, so shares made close together do not land on one
        // file.
        const std::filesystem::path file =
            folder / quilmo_social_handoff_name(std::chrono::system_clock::now(), random_hex8());
        // The file must be complete before the launch, which passes its path on.
        write_quilmo_social_handoff_file(file, trimmed);
        launch_quilmo_social_with_handoff(*target, file);
    } catch (const std::exception& error) {
        const std::string message = "Could not send to QuilmoSocial.";
        quilmo_social_share_detail::share_step(message + " " + shell::describe_error(error));
        speaker.say(message);
        shell::show_error_box(this, message + "\n\n" + error.what(),
                              quilmo_social_share_detail::SHARE_BOX_TITLE);
        return;
    }
    // Reached only if neither the write nor the launch threw.
    speaker.say("Sent " + scope + " to QuilmoSocial.");
}

}  // namespace quilmo::media
