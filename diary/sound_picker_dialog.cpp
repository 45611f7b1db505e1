/*
 * Lets the user pick a reminder sound, hear it, and accept it or leave. selected_path_ carries the
 * state: the constructor seeds it, a change in the list replaces it, and the preview, the enabling
 * of the buttons and the acceptance check read it. Positions in the list equal indexes in
 * options_, which is how a selection becomes a path.
 */
#include "diary/sound_picker_dialog.h"

#include <filesystem>

#include <quilmo/platform/sound.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>

#include "diary/data_location.h"
#include "diary/diary_shell.h"
#include "diary/variant.h"
#include "shell/form_builder.h"

namespace quilmo::diary {

ReminderSoundPickerDialog::ReminderSoundPickerDialog(wxWindow* parent,
                                                     const std::string& current_path)
    : wxDialog(parent, wxID_ANY, "Choose reminder sound") {
    const std::string current = clean_path_text(current_path);
    options_ = available_reminder_sounds();
    bool listed = false;
    // Paths are compared as exact text, so another spelling of a listed file counts as not listed.
    for (const auto& o : options_) listed = listed || o.path == current;
    // Keeps a sound from elsewhere choosable by putting it first, for example bell.wav as "bell
    // (Current sound)". This must come before the labels are made, or list positions and options_
    // would disagree.
    if (!current.empty() && !listed)
        options_.insert(
            options_.begin(),
            {std::filesystem::path(current).stem().string() + " (Current sound)", current});

    shell::Form form(this, shell::FormSpacing{12, 12, 0, 2, 8, 8});
    form.note("Choose a reminder sound from the available screen reader and system sounds.", 500);
    std::vector<std::string> labels;
    for (const auto& o : options_) labels.push_back(o.label);
    list_ = form.choice("Available so&unds", labels);
    auto buttons = form.buttons({{wxID_ANY, "Pre&view", "Preview"},
                                 {wxID_OK, "Ch&oose", "Choose"},
                                 {wxID_CANCEL, "Cancel", "Cancel"}},
                                shell::ButtonRow::Left);
    preview_ = buttons[0];
    choose_ = buttons[1];
    cancel_ = buttons[2];
    form.help(list_,
              "Available sounds. Use Up Arrow and Down Arrow to choose a screen reader or system "
              "sound, then press Tab to reach Preview to hear it.");
    form.help(preview_, "Press Enter or Space to play the selected sound.");
    form.help(choose_, "Press Enter or Space to use the selected sound as the reminder sound.");
    form.help(cancel_, "Press Enter or Space to leave without changing the reminder sound.");
    form.finish(
        [] {
            return std::string(
                "Choose reminder sound. Select a sound, preview it if needed, then choose it or "
                "press Escape to leave.");
        },
        quilmo_diary_variant().context_help);

    // Without a current sound the first entry is selected. With no options at all the path stays
    // empty, and update_buttons() disables Preview and Choose.
    if (!options_.empty()) {
        int selection = 0;
        for (size_t i = 0; i < options_.size(); ++i)
            if (options_[i].path == current) selection = int(i);
        list_->SetSelection(selection);
        selected_path_ = options_[size_t(selection)].path;
    }
    update_buttons();

    choose_->SetDefault();
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_CANCEL);
    list_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        const int i = list_->GetSelection();
        selected_path_ = i == wxNOT_FOUND ? std::string() : options_[size_t(i)].path;
        update_buttons();
    });
    preview_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { play_preview_sound(selected_path_); });
    choose_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_choose(); });
    cancel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_cancel(); });
    // The hook sees Escape before the focused control does, and on_cancel() then also silences the
    // preview.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            on_cancel();
            return;
        }
        event.Skip();
    });
    Fit();
    // The fitted size is raised to at least 540 by 220: 480 by 260 becomes 540 by 260, used both
    // as the minimum and as the opening size.
    SetMinSize(wxSize(std::max(540, GetSize().GetWidth()), std::max(220, GetSize().GetHeight())));
    SetSize(GetMinSize());
    CentreOnParent();
}

void ReminderSoundPickerDialog::update_buttons() {
    preview_->Enable(!selected_path_.empty());
    choose_->Enable(!selected_path_.empty());
}

void ReminderSoundPickerDialog::on_choose() {
    // Backs up the disabled button, so wxID_OK is not returned with an empty path.
    if (selected_path_.empty()) {
        show_diary_error(this, "Choose a sound first.");
        return;
    }
    // The preview plays in the background and could otherwise go on after the dialog has ended.
    platform::stop_sound();
    shell::end_dialog(this, wxID_OK);
}

// selected_path_ keeps the last highlighted sound here, so callers may use it only after wxID_OK.
void ReminderSoundPickerDialog::on_cancel() {
    platform::stop_sound();
    shell::end_dialog(this, wxID_CANCEL);
}

}  // namespace quilmo::diary
