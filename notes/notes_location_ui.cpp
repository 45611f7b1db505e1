/*
 * Turns a typed folder into a question and, on Yes, a move. The text is cleaned, made absolute and
 * compared with the default and active folders, which decides between a restore, a move and
 * nothing. The copying and the change to the active folder are left to the location functions, and
 * their exceptions pass through to the caller.
 */
#include "notes/notes_location_ui.h"

#include <stdexcept>

#include "shell/data_location.h"
#include "shell/prompts.h"

namespace quilmo::notes {

namespace {

// Normalises by text alone, so dot segments go even when the folder does not exist yet; on an
// error the path comes back as given.
fs::path made_absolute(const fs::path& p) {
    std::error_code ec;
    const fs::path a = fs::absolute(p, ec);
    return ec ? p : a.lexically_normal();
}

}  // namespace

bool apply_data_location_choice(wxWindow* parent, fs::path& active, std::string_view folder_text,
                                bool restore_default_requested, const Clock& clock) {
    const std::optional<fs::path> cleaned = clean_location_path(folder_text);
    if (!cleaned) throw std::runtime_error("Data location is empty.");
    const fs::path chosen = made_absolute(*cleaned);
    const fs::path default_folder = default_data_dir();
    // Typing the default folder while another is active counts as a restore, so the restore
    // question is the one asked.
    if (restore_default_requested ||
        (shell::same_path(chosen, default_folder) && !shell::same_path(active, default_folder))) {
        if (!shell::ask_yes_no(parent,
                               "Restore the notes data location to " + default_folder.string() +
                                   "? Current notes from the previous location will be copied "
                                   "there first.",
                               APP_NAME, true))
            return false;
        return restore_default_data_location(active, clock);
    }
    if (shell::same_path(chosen, active)) return false;
    const fs::path target = made_absolute(notes_data_dir_for_base_location(chosen));
    // Compared again after the location rule: with D:\Docs\QuilmoData\Notes active, typing D:\Docs
    // leads to that same folder, so there is nothing to ask.
    if (shell::same_path(target, active)) return false;
    if (!shell::ask_yes_no(parent,
                           "Use " + target.string() +
                               " as the notes data location? If no notes database exists there, "
                               "the current notes and attachments will be copied first.",
                           APP_NAME, true))
        return false;
    // The rule leaves a path ending in QuilmoData\Notes as it is, so the folder named in the
    // question is the folder moved to.
    return change_data_location(active, target.string(), clock);
}

void show_data_location_error(wxWindow* parent, const std::string& reason) {
    shell::show_error_box(parent, "The notes data location could not be changed.\n\n" + reason,
                          APP_NAME);
}

void show_damaged_file_box(wxWindow* parent, const fs::path& kept_as, const std::string& reason) {
    shell::show_error_box(parent,
                          "The notes file could not be read. It was kept as " +
                              kept_as.filename().string() + ". A new empty file will be used.\n\n" +
                              reason,
                          APP_NAME);
}

}  // namespace quilmo::notes
