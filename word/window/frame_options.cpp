// The Options command: the dialog's choices into the settings, the default save
// folder made, the data location applied, then one announcement.
#include <filesystem>

#include "shell/prompts.h"
#include "shell/speech.h"
#include "word/engine/data_folder.h"
#include "word/engine/location_choice.h"
#include "word/window/options_dialog.h"
#include "word/window/quilmo_word_frame.h"
#include "word/window/window_texts.h"

namespace quilmo::word {

namespace fs = std::filesystem;

// Applies the dialog's choices in order: the settings object first, then the save folder, then the
// data location, and last the settings file. The two steps that can throw each put the settings
// back, close the dialog and show their own error box before ending the command.
void QuilmoWordFrame::on_options(wxCommandEvent*) {
    OptionsChoices start = options_from_settings(settings_);
    // The dialog shows the location in use now, whatever options_from_settings() put in this
    // field.
    start.data_location = current_data_location_text();
    auto* dialog =
        new OptionsDialog(this, start, [this](const std::string& text) { speaker().say(text); });
    if (dialog->ShowModal() != wxID_OK) {
        dialog->Destroy();
        return;
    }
    const OptionsChoices chosen = dialog->choices();
    // Read before the choices go in, so the comparison after saving can tell whether the open
    // documents need their wrap changed.
    const bool wrap_before = word_wrap_enabled();
    // A save folder or data location that fails leaves every setting as it was.
    const nlohmann::ordered_json settings_before = settings_;
    apply_options_choices(settings_, chosen);

    std::string folder_text;
    try {
        // Giving no folder is a valid choice: the block is skipped and the setting is stored as an
        // empty text.
        if (const auto folder = clean_optional_folder_path(chosen.default_save_folder)) {
            fs::create_directories(*folder);
            if (!fs::is_directory(*folder))
                throw std::runtime_error("Not a folder: " + folder->string());
            folder_text = folder->string();
        }
    } catch (const std::exception& error) {
        settings_ = settings_before;
        dialog->Destroy();
        shell::show_error_box(
            this,
            std::string("The default document save folder could not be created or used.\n\n") +
                error.what(),
            PROGRAM_TITLE);
        announce("Default save folder could not be used");
        return;
    }
    bool location_changed = false;
    try {
        location_changed =
            apply_data_location_choice(this, chosen.data_location, chosen.restore_default_location);
    } catch (const std::exception& error) {
        settings_ = settings_before;
        dialog->Destroy();
        show_data_location_error(this, error.what());
        announce("Data location could not be changed");
        return;
    }
    // What is stored is the cleaned path, and only once both steps that can throw have passed.
    settings_["default_save_folder"] = folder_text;
    dialog->Destroy();
    if (!save_settings()) return;
    const bool wrap_now = word_wrap_enabled();
    if (wrap_now != wrap_before) apply_word_wrap_to_open_documents();
    // A moved data location takes precedence over a wrap change, so when both happened only the
    // location is spoken.
    if (location_changed)
        announce("QuilmoWord data location changed");
    else if (wrap_now != wrap_before)
        announce(wrap_now ? "Word wrap on" : "Word wrap off");
    else
        announce("Options saved");
}

}  // namespace quilmo::word
