/*
 * Turns the folder entered in the options into a move of the data folder, a return to the default,
 * or nothing. Paths are resolved before they are compared, so different spellings of one folder
 * count as the same. Nothing is copied or switched before the user has said yes, and a no returns
 * false just like a choice that changes nothing.
 */
#include "word/engine/location_choice.h"

#include <filesystem>
#include <stdexcept>

#include "shell/prompts.h"
#include "word/engine/data_folder.h"
#include "word/engine/startup.h"

namespace quilmo::word {

namespace fs = std::filesystem;

namespace {

// weakly_canonical resolves the part of the path that exists and normalises the rest, so a folder
// not yet created can be compared too. On an error the path is only tidied as text.
fs::path resolved(const fs::path& p) {
    std::error_code ec;
    const fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? p.lexically_normal() : r;
}

bool ask(wxWindow* parent, const std::string& question) {
    return shell::ask_yes_no(parent, question, APP_NAME);
}

}  // namespace

bool apply_data_location_choice(wxWindow* parent, std::string_view path_value,
                                bool restore_default_requested) {
    const std::optional<fs::path> cleaned = clean_location_path(path_value);
    // Comes before the restore branch, so an empty value throws even when a restore was requested.
    if (!cleaned) throw std::runtime_error("Data location is empty.");
    const fs::path chosen = resolved(*cleaned);
    const fs::path active = resolved(data_dir());
    const fs::path default_folder = resolved(default_data_dir());
    // Entering the default folder by hand counts as a restore, unless it is already the active
    // one.
    if (restore_default_requested || (chosen == default_folder && active != default_folder)) {
        if (!ask(parent, "Restore the QuilmoWord data location to " + default_data_dir().string() +
                             "? Current settings and backups from the previous location will be "
                             "copied there first."))
            return false;
        return restore_default_data_location();
    }
    if (chosen == active) return false;
    // The entered folder is a base, and the data folder derived from it may be another path. Hence
    // the second comparison: naming the base of the active folder changes nothing either.
    const fs::path target = resolved(word_data_dir_for_base_location(chosen));
    if (target == active) return false;
    if (!ask(parent, "Use " + target.string() +
                         " as the QuilmoWord data location? If no settings or backups exist "
                         "there, the current settings and backups will be copied first."))
        return false;
    return change_data_location(target.string());
}

void show_data_location_error(wxWindow* parent, const std::string& reason) {
    shell::show_error_box(parent, "The QuilmoWord data location could not be changed.\n\n" + reason,
                          APP_NAME);
}

}  // namespace quilmo::word
