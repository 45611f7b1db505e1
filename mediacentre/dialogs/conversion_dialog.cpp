/*
 * Gathers audio files from a file picker or a folder, then converts them in a background task
 * while the dialog stays open. Both ways of loading end in set_files, which replaces the list, its
 * source folder and the last results together. on_convert takes a copy of that state as a job,
 * locks the controls and starts the task; finish unlocks them and records the files that
 * on_transcribe may offer. The output folder and format are kept in the shared settings map, and
 * converting_ blocks a second run and closing.
 */
#include "mediacentre/dialogs/conversion_dialog.h"

#include <system_error>

#include <quilmo/platform/paths.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "mediacentre/dialogs/conversion_plan.h"
#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/explorer_integration.h"
#include "mediacentre/engine/ffmpeg_tools.h"
#include "mediacentre/engine/media_variant.h"
#include "shell/diagnostics.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/help_text.h"
#include "shell/prompts.h"
#include "shell/speaker_host.h"
#include "shell/speech.h"
#include "shell/variant.h"
#include "shell/wx_scheduler.h"

namespace fs = std::filesystem;

namespace quilmo::media {

namespace {

constexpr const char* TITLE = "Audio Converter";
constexpr const char* OUTPUT_FOLDER_KEY = "audio_converter_output_folder";
constexpr const char* FORMAT_KEY = "audio_converter_format";
constexpr const char* FILES_WILDCARD =
    "Convertible audio files (*.mp3;*.m4a;*.aac;*.wav;*.flac;*.ogg;*.opus;*.wma;*.mp4)|"
    "*.mp3;*.m4a;*.aac;*.wav;*.flac;*.ogg;*.opus;*.wma;*.mp4|All files (*.*)|*.*";

std::string value_of(const wxTextCtrl* text) { return text->GetValue().utf8_string(); }

// Folds three cases into false: no path, a path that is not a directory, and a lookup that fails,
// which the error_code overload keeps from throwing.
bool is_folder(const std::optional<fs::path>& path) {
    std::error_code ec;
    return path && fs::is_directory(*path, ec);
}

std::string home_folder() { return wxGetHomeDir().utf8_string(); }

// A missing, empty or non-string setting falls back to the user's Music folder.
std::string stored_output_folder(const UserData& data) {
    if (auto it = data.find(OUTPUT_FOLDER_KEY);
        it != data.end() && it->is_string() && !it->get<std::string>().empty())
        return it->get<std::string>();
    return platform::known_folder(platform::KnownFolder::Music).string();
}

// A stored string passes through the same conversion_profile_or_wav as the user's choice does; a
// missing or non-string setting gives WAV.
std::string stored_format(const UserData& data) {
    if (auto it = data.find(FORMAT_KEY); it != data.end() && it->is_string())
        return conversion_profile_or_wav(it->get<std::string>());
    return "WAV";
}

}  // namespace

// Builds the form, binds the events, then loads what the caller supplied. Without a speaker it
// takes the parent's, which may also be null. The settings map is held by reference and must
// outlive the dialog.
AudioConversionDialog::AudioConversionDialog(wxWindow* parent, shell::Speaker* speaker,
                                             UserData& data,
                                             const std::vector<std::string>& initial_files,
                                             const std::string& initial_folder)
    : wxDialog(parent, wxID_ANY, TITLE, wxDefaultPosition, wxSize(720, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      speaker_(speaker ? speaker : shell::parent_speaker(parent)),
      data_(data) {
    shell::Form form(this);
    load_files_button = form.button("Load &files");
    const shell::PathRow folder_row = form.path_row("Folder to convert", initial_folder, "Browse");
    folder_text = folder_row.text;
    browse_folder_button = folder_row.browse;
    subfolders_check = form.check("Include subfolders");
    file_list = form.list("Files to convert", {}, -1, 1);
    const shell::PathRow output_row = form.path_row("Output folder", stored_output_folder(data));
    output_text = output_row.text;
    browse_output_button = output_row.browse;
    std::vector<std::string> formats(AUDIO_CONVERSION_FORMATS.begin(),
                                     AUDIO_CONVERSION_FORMATS.end());
    format_choice = form.choice("Output format", formats);
    format_choice->SetStringSelection(wxString::FromUTF8(stored_format(data)));
    const auto buttons = form.buttons({{wxID_ANY, "&Convert", ""},
                                       {wxID_ANY, "&Transcribe file to Text", ""},
                                       {wxID_CLOSE, "&Close", ""}});
    convert_button = buttons[0];
    transcribe_button = buttons[1];
    close_button = buttons[2];
    status_line_ = form.note("");
    form.finish(
        shell::help_lines({"Use this dialog to convert local audio files.", "",
                           "Load files chooses individual files.",
                           "The Folder to convert field accepts a typed or pasted folder path.",
                           "Browse chooses a folder of files.",
                           "Choose an output folder. If you load a folder, converted files are "
                           "placed in a folder with the same "
                           "name inside the output folder.",
                           "Choose an output format.",
                           "Press Enter or Space on Convert to begin conversion.",
                           "Transcribe file to Text opens the separate Audio Transcription app for "
                           "a converted output file."}),
        media_help());
    SetSize(720, 520);
    // Escape is Close, also while the Close button is disabled during a run.
    SetEscapeId(wxID_NONE);

    load_files_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_load_files(); });
    browse_folder_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse_folder(); });
    browse_output_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse_output(); });
    format_choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_format_change(); });
    convert_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_convert(); });
    transcribe_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_transcribe(); });
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_close(); });
    // A close request during a run is vetoed with a spoken reason; otherwise it takes the same
    // path as the Close button.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (converting_ && event.CanVeto()) {
            event.Veto();
            say("Conversion is still running.");
            return;
        }
        on_close();
    });
    // The hook sees keys before the focused control does. Only plain Escape is taken; Skip passes
    // every other key on, without which typing in the fields would stop working.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers()) {
            on_close();
            return;
        }
        event.Skip();
    });

    // Explicit files win over a folder when both are given. They carry no source folder, so
    // nothing is mirrored. The folder case reads the field that was filled with initial_folder
    // above.
    if (!initial_files.empty()) {
        std::vector<fs::path> paths(initial_files.begin(), initial_files.end());
        set_files(paths, std::nullopt, false);
    } else if (!initial_folder.empty()) {
        load_folder(true);
    }

    load_files_button->SetFocus();
    // The input count is taken now, before the posted call runs, so any key pressed in between is
    // noticed. The lambda holds its own copy of the alive_ pointer and can test the flag after the
    // dialog has been destroyed.
    const unsigned long long input = shell::user_input_count();
    shell::ui_scheduler().post([this, alive = alive_, input] {
        if (*alive) bring_to_front(3, input);
    });
}

// Raises the dialog and puts the focus on its first button, trying again while it is not active.
// Starting with 3 retries it makes at most four attempts, 200 ms apart, or about 0.6 seconds in
// all. The original input count is passed along, so a key pressed between attempts ends the
// series.
void AudioConversionDialog::bring_to_front(int retries, unsigned long long input) {
    // Keys the user has pressed since the dialog was made say it is in front: the
    // focus stays where they moved it.
    if (shell::user_input_count() != input) return;
    Raise();
    shell::force_foreground_window(this, load_files_button, media_centre_variant().foreground);
    load_files_button->SetFocus();
    // Shown modally over a parent that is not in front, the dialog may not be mapped
    // yet at the first attempt, and would be left without the focus.
    if (!IsActive() && retries > 0)
        shell::ui_scheduler().call_later(shell::Milliseconds(200),
                                         [this, alive = alive_, retries, input] {
                                             if (*alive) bring_to_front(retries - 1, input);
                                         });
}

// Pending bring_to_front calls share this flag and test it before touching the dialog.
AudioConversionDialog::~AudioConversionDialog() { *alive_ = false; }

void AudioConversionDialog::SetStatusText(const std::string& text) {
    status_line_->SetLabel(wxString::FromUTF8(text));
}

std::string AudioConversionDialog::status_text() const {
    return status_line_->GetLabel().utf8_string();
}

void AudioConversionDialog::say(const std::string& message) {
    if (speaker_) speaker_->say(message);
}

// A failed save is shown and spoken but not passed on, so callers carry on, and the map keeps the
// new value for this session.
void AudioConversionDialog::save_settings() {
    try {
        save_user_data(data_);
    } catch (const std::exception& error) {
        shell::show_error_box(this, error.what(), TITLE);
        say(error.what());
    }
}

std::string AudioConversionDialog::chosen_profile() const {
    return conversion_profile_or_wav(format_choice->GetStringSelection().utf8_string());
}

// Old results are dropped first, so on_transcribe cannot offer files from an earlier list. files_
// holds what convertible_files returns, and the count announced is taken from it, not from the
// paths given. Mirroring needs a source folder, whatever the caller asks for.
void AudioConversionDialog::set_files(const std::vector<fs::path>& paths,
                                      const std::optional<fs::path>& source_folder, bool mirror) {
    converted_.clear();
    files_ = convertible_files(paths);
    source_folder_ = source_folder;
    mirror_ = source_folder.has_value() && mirror;
    wxArrayString items;
    for (const auto& file : files_) items.Add(wxString::FromUTF8(file.string()));
    file_list->Set(items);
    // An empty list has no item 0 to select.
    if (!files_.empty()) file_list->SetSelection(0);
    const std::string message = std::to_string(files_.size()) + " files loaded.";
    SetStatusText(message);
    say(message);
}

// When the field names no existing folder, the current list stays as it was. Otherwise the
// subfolder box serves twice: it decides whether the search goes deeper and whether mirror_ is
// set, and on_convert relies on that link to notice a changed box.
bool AudioConversionDialog::load_folder(bool speak) {
    const auto folder = clean_folder_text(value_of(folder_text));
    if (!is_folder(folder)) {
        if (speak) say("Folder not found.");
        return false;
    }
    const bool subfolders = subfolders_check->GetValue();
    set_files(collect_convertible_files(*folder, subfolders), folder, subfolders);
    return true;
}

void AudioConversionDialog::on_load_files() {
    shell::FileRequest request;
    request.title = "Choose audio files to convert";
    request.wildcard = FILES_WILDCARD;
    request.multiple = true;
    const auto chosen = shell::prompts().choose_open_files(this, request);
    if (!chosen || chosen->empty()) return;
    // A blank output field is filled with the folder of the first chosen file; a folder the user
    // has entered is kept.
    if (base::trim(value_of(output_text)).empty())
        output_text->SetValue(wxString::FromUTF8(fs::path(chosen->front()).parent_path().string()));
    // Without this, on_convert would find a valid folder in the field and no matching source
    // folder, and would load that folder over the files just chosen.
    folder_text->Clear();
    set_files(std::vector<fs::path>(chosen->begin(), chosen->end()), std::nullopt, false);
}

void AudioConversionDialog::on_browse_folder() {
    const auto typed = clean_folder_text(value_of(folder_text));
    const std::string start = is_folder(typed) ? typed->string() : home_folder();
    const auto chosen = shell::choose_existing_folder(
        this, "Choose folder containing audio files to convert", start);
    if (!chosen) return;
    folder_text->SetValue(wxString::FromUTF8(*chosen));
    if (base::trim(value_of(output_text)).empty()) {
        // Suggests the folder above the chosen one. A trailing separator leaves an empty filename,
        // so it is removed first: "C:\Music\Album\" becomes "C:\Music\Album", whose parent is
        // "C:\Music". Without that step the parent would be the chosen folder itself.
        fs::path folder = fs::path(*chosen).lexically_normal();
        if (folder.filename().empty()) folder = folder.parent_path();
        output_text->SetValue(wxString::FromUTF8(folder.parent_path().string()));
    }
    load_folder(true);
}

// A chosen folder is stored at once, whereas one typed into the field is stored only when a
// conversion starts.
void AudioConversionDialog::on_browse_output() {
    const std::string typed = base::trim(value_of(output_text));
    std::error_code ec;
    const std::string start = !typed.empty() && fs::is_directory(typed, ec) ? typed : home_folder();
    const auto chosen = shell::choose_existing_folder(this, "Choose output folder", start);
    if (!chosen) return;
    output_text->SetValue(wxString::FromUTF8(*chosen));
    data_[OUTPUT_FOLDER_KEY] = *chosen;
    save_settings();
}

void AudioConversionDialog::on_format_change() {
    data_[FORMAT_KEY] = chosen_profile();
    save_settings();
}

// The file list is left out, so it can still be browsed and read during a run.
void AudioConversionDialog::enable_controls(bool enable) {
    for (wxWindow* control : std::initializer_list<wxWindow*>{
             load_files_button, folder_text, browse_folder_button, subfolders_check, output_text,
             browse_output_button, format_choice, convert_button, transcribe_button, close_button})
        control->Enable(enable);
}

// Brings the file list up to date, checks the output folder, saves the settings and only then
// locks the dialog. Each refusal before that point is spoken and leaves the controls usable.
void AudioConversionDialog::on_convert() {
    if (converting_) return;
    // A folder typed or pasted into the field, or a changed subfolder box, is picked up here.
    const auto folder = clean_folder_text(value_of(folder_text));
    // Reloads when the field names a folder other than the loaded one, when the current files came
    // from no folder, or when the subfolder box differs from the setting used for loading. An
    // invalid folder text is ignored here if files are already loaded.
    if (is_folder(folder) && (!source_folder_ || !platform::same_path(*source_folder_, *folder) ||
                              mirror_ != subfolders_check->GetValue()))
        load_folder(true);
    // With nothing loaded, the folder is tried once more. The two messages separate a missing
    // folder from one that exists but holds nothing convertible.
    if (files_.empty()) {
        if (!load_folder(true)) {
            say("No files loaded.");
            return;
        }
        if (files_.empty()) {
            say("No convertible audio files were found.");
            return;
        }
    }
    const auto output = clean_folder_text(value_of(output_text));
    if (!output) {
        say("No output folder selected.");
        return;
    }
    data_[OUTPUT_FOLDER_KEY] = output->string();
    data_[FORMAT_KEY] = chosen_profile();
    save_settings();

    // The job copies the list, folder and options, so the worker never reads the dialog's members
    // or its controls.
    ConversionJob job{files_, destination_root(*output, source_folder_), source_folder_, mirror_,
                      chosen_profile()};
    // Set before the task starts, so the Close button, Escape and another Convert are already
    // refused when the first progress text arrives.
    converting_ = true;
    converted_.clear();
    enable_controls(false);
    SetStatusText("Conversion started.");
    say("Conversion started.");

    // The worker owns copies of everything it reads and reaches the dialog only
    // through posted calls, which do nothing once the dialog is gone; the files of a
    // run started are all converted even then.
    conversion_.run(
        [this, job = std::move(job),
         journal = data_paths().user_data_dir](const shell::TaskContext& task) {
            // Progress texts come from the worker thread, while wx controls belong to the main
            // thread, so each text is copied into a posted call. Capturing task by reference
            // relies on run_conversion using the callback only until it returns.
            return run_conversion(
                job,
                [this, &task](const std::string& text) {
                    task.post([this, text] { SetStatusText(text); });
                },
                journal);
        },
        [this](ConversionOutcome outcome) { finish(outcome); });
}

// Ends a run on the dialog's side: keeps the usable results, unlocks the controls, then reports.
// Unlocking comes before the early return and the message box, so a refused run leaves the dialog
// usable too.
void AudioConversionDialog::finish(const ConversionOutcome& outcome) {
    converting_ = false;
    converted_.clear();
    for (const auto& file : outcome.converted) {
        std::error_code ec;
        // Only files that exist now are kept, and the success count in the message is taken from
        // them: if five are reported and one is gone, the message counts four.
        if (fs::is_regular_file(file, ec)) converted_.push_back(file);
    }
    enable_controls(true);
    if (!outcome.refused.empty()) {
        SetStatusText(outcome.refused);
        say(outcome.refused);
        file_list->SetFocus();
        return;
    }
    const std::string message =
        conversion_outcome_message(converted_.size(), outcome.failures.size());
    // The warning box is shown first, so the status line and the spoken message follow once the
    // user has dismissed it.
    if (!outcome.failures.empty()) {
        shell::show_warning_box(this,
                                message + "\n\nDetails have been written to:\n" +
                                    shell::diagnostics().log_path().string(),
                                TITLE);
    }
    SetStatusText(message);
    say(message);
    file_list->SetFocus();
}

// Results are checked on disk again, as files may have been moved or deleted since the run. A
// single remaining file is used without asking; several bring up a choice.
void AudioConversionDialog::on_transcribe() {
    std::vector<std::string> available;
    for (const auto& file : converted_) {
        std::error_code ec;
        if (fs::is_regular_file(file, ec)) available.push_back(file.string());
    }
    std::optional<std::string> file;
    if (available.size() == 1) {
        file = available.front();
    } else if (available.size() > 1) {
        const auto index =
            shell::prompts().choose_one(this, "Choose the converted file to transcribe.",
                                        "Transcribe Converted File", available);
        // The index is used only when it lies inside the list: with three files, 0 to 2 are
        // accepted. No choice leaves file empty.
        if (index && *index >= 0 && *index < static_cast<int>(available.size()))
            file = available[*index];
    }
    if (!file) {
        say("No converted file is available to transcribe.");
        return;
    }
    // A failed launch is logged, shown and spoken, then returns before the status line could claim
    // that the program opened.
    try {
        launch_transcribe_app(*file);
    } catch (const std::exception& error) {
        shell::write_diagnostic("Could not launch Audio Transcription: file=" + *file +
                                    "; error=" + shell::describe_error(error),
                                true);
        shell::show_error_box(
            this, std::string("Could not launch Audio Transcription.\n\n") + error.what(), TITLE);
        say("Could not launch Audio Transcription.");
        return;
    }
    SetStatusText("Audio Transcription opened for " + fs::path(*file).filename().string() + ".");
    say("Audio Transcription opened.");
}

// Common end for the Close button, Escape and the window's close event, so the check for a running
// conversion covers all three. It ends with wxID_OK because there is nothing to cancel: settings
// are saved as they change.
void AudioConversionDialog::on_close() {
    if (converting_) {
        say("Conversion is still running.");
        return;
    }
    shell::end_dialog(this, wxID_OK);
}

}  // namespace quilmo::media
