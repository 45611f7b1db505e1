/*
 * Runs the converter window, from choosing a Markdown file to opening the folder of the result.
 * The constructor loads the settings, builds the controls and fills them, and only then binds the
 * events. A conversion goes through validate_paths, which hands on checked paths or speaks the
 * first problem and moves the focus to its field. Success updates the settings that later propose
 * folders and names, and records the path that Open Folder tries first. Messages go through speak,
 * which needs the status text to exist.
 */
#include "word/format_shifter/main_frame.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>

#include "base/json.h"
#include "shell/data_files.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/speech.h"
#include "word/format_shifter/conversion.h"
#include "word/format_shifter/converter_settings.h"
#include "word/format_shifter/unicode_text.h"

namespace quilmo::format_shifter {

namespace fs = std::filesystem;

namespace {

constexpr const char* TITLE = "Format Shifter";

/// The converter speaks through the screen reader only: no Braille status file and
/// no status-bar fallback, since its own status text already shows every message.
shell::SpeechVariant converter_speech_variant() {
    shell::SpeechVariant variant;
    variant.braille = false;
    variant.status_bar_fallback = false;
    return variant;
}

wxString from_utf8(const std::string& text) { return wxString::FromUTF8(text.c_str()); }
std::string to_utf8(const wxString& text) { return std::string(text.utf8_str()); }
wxString path_text(const fs::path& path) { return from_utf8(path.string()); }

// Only ASCII letters change, so the bytes of other UTF-8 characters stay intact.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

/// The folder of a file, made absolute so that default paths work from anywhere.
fs::path folder_of(const fs::path& file) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec);
    return (ec ? file : absolute).parent_path();
}

}  // namespace

// The order of the members in the class matters: load_settings reads settings_path_ and may fill
// settings_notice_, so both must be constructed before settings_. The converter is held by
// reference and has to outlive the window.
MainFrame::MainFrame(const fs::path& program_folder, const MarkdownConverter& converter)
    : wxFrame(nullptr, wxID_ANY, TITLE, wxDefaultPosition, wxSize(720, 330)),
      converter_(converter),
      program_folder_(program_folder),
      settings_path_(program_folder / SETTINGS_FILE_NAME),
      settings_(load_settings(settings_path_, &settings_notice_)) {
    try {
        speaker_ = std::make_unique<shell::Speaker>(converter_speech_variant(), nullptr);
    } catch (...) {
        speaker_.reset();  // no speech output; the status text still shows everything
    }
    build_controls();
    bind_events();
    Layout();
    Centre();
    input_field_->SetFocus();
    // Once the window is up, so that the status line shows it too.
    if (!settings_notice_.empty()) CallAfter([this] { speak(settings_notice_); });
}

// Defined here because the unique_ptr needs the complete Speaker type to delete it, and the header
// only declares that class.
MainFrame::~MainFrame() = default;

void MainFrame::build_controls() {
    shell::Form form(this);
    auto* heading = form.note(TITLE);
    wxFont font = heading->GetFont();
    font.SetPointSize(font.GetPointSize() + 2);
    font.MakeBold();
    heading->SetFont(font);

    const shell::PathRow input =
        form.path_row("Markdown file path", "", "&Browse...", "Browse for Markdown file");
    input_field_ = input.text;
    browse_input_button_ = input.browse;

    const auto formats =
        form.radio_line("Convert to", {"&HTML web page", "Microsoft &Word document"});
    html_radio_ = formats[0];
    docx_radio_ = formats[1];

    const shell::PathRow output =
        form.path_row("Save converted file as", "", "B&rowse...", "Browse for save location");
    output_field_ = output.text;
    browse_output_button_ = output.browse;

    status_text_ = form.note("Ready.");
    platform::set_accessible_name(status_text_, "Status");

    const auto buttons = form.buttons(
        {{wxID_ANY, "&Convert", ""}, {wxID_ANY, "&Open Folder", ""}, {wxID_ANY, "Close", ""}});
    convert_button_ = buttons[0];
    open_folder_button_ = buttons[1];
    close_button_ = buttons[2];
    convert_button_->SetDefault();
    form.finish();

    // This happens before bind_events, so restoring the format cannot trigger on_format_changed
    // and replace the saved output path.
    input_field_->SetValue(from_utf8(base::json_string(settings_, "input_path")));
    output_field_->SetValue(from_utf8(base::json_string(settings_, "output_path")));
    if (base::json_string(settings_, "format") == "docx")
        docx_radio_->SetValue(true);
    else
        html_radio_->SetValue(true);
}

void MainFrame::bind_events() {
    Bind(wxEVT_CHAR_HOOK, &MainFrame::on_key, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_close, this);
    html_radio_->Bind(wxEVT_RADIOBUTTON, &MainFrame::on_format_changed, this);
    docx_radio_->Bind(wxEVT_RADIOBUTTON, &MainFrame::on_format_changed, this);
    browse_input_button_->Bind(wxEVT_BUTTON, &MainFrame::on_browse_input, this);
    browse_output_button_->Bind(wxEVT_BUTTON, &MainFrame::on_browse_output, this);
    convert_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_convert(); });
    open_folder_button_->Bind(wxEVT_BUTTON, &MainFrame::on_open_folder, this);
    close_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
}

// The text is set first, so the message is visible even when there is no speaker or it throws. The
// new layout gives the label room for its changed length.
void MainFrame::speak(const std::string& message) {
    status_text_->SetLabel(from_utf8(message));
    status_text_->GetParent()->Layout();
    if (!speaker_) return;
    try {
        speaker_->say(message, false);
    } catch (...) {
    }
}

std::string MainFrame::selected_format() const { return docx_radio_->GetValue() ? "docx" : "html"; }

// Trims white space, then the double quotes at both ends, so that a path pasted with quotes works.
// A field holding only quotes counts as empty.
std::string MainFrame::cleaned(const wxTextCtrl* field) const {
    const std::string value(trim(to_utf8(field->GetValue())));
    const auto start = value.find_first_not_of('"');
    if (start == std::string::npos) return {};
    return value.substr(start, value.find_last_not_of('"') - start + 1);
}

fs::path MainFrame::default_output_path(const fs::path& input_file) const {
    const std::string output_dir = base::json_string(settings_, "output_dir");
    // The save folder of the last successful conversion wins over the input file's own folder.
    const fs::path folder = output_dir.empty() ? input_file.parent_path() : fs::path(output_dir);
    // The stem drops only the last extension and the new one is appended: notes.v1.md gives
    // notes.v1.docx, where replace_extension on the stem would give notes.docx.
    fs::path name = input_file.stem();
    name += selected_format() == "docx" ? ".docx" : ".html";
    return folder / name;
}

// The first failed check is spoken, takes the focus to its field and ends the validation. The
// method is not const because it may also correct the output field.
std::optional<CheckedPaths> MainFrame::validate_paths() {
    auto fail = [this](const char* message, wxTextCtrl* field) {
        speak(message);
        field->SetFocus();
        return std::nullopt;
    };
    const std::string input = cleaned(input_field_);
    if (input.empty()) return fail("Enter or browse to a Markdown file.", input_field_);
    // With an error_code, a file check that fails returns false instead of throwing, so it ends in
    // the spoken message.
    std::error_code ec;
    if (!fs::is_regular_file(input, ec))
        return fail("The Markdown file could not be found.", input_field_);
    const std::string output_text = cleaned(output_field_);
    if (output_text.empty()) return fail("Enter or browse to a save location.", output_field_);

    const std::string format = selected_format();
    const std::string wanted = "." + format;
    fs::path output = output_text;
    // With Word chosen, report.txt becomes report.docx and the field shows the change; REPORT.DOCX
    // stays as typed.
    if (lower(output.extension().string()) != wanted) {
        output.replace_extension(wanted);
        output_field_->SetValue(path_text(output));
    }
    // A bare file name has an empty parent path, which is no directory, so the current folder
    // stands in for it.
    const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec))
        return fail("The save folder could not be found.", output_field_);
    return CheckedPaths{input, output, format};
}

// Enter converts whichever control has the focus. The handled keys are not skipped, so the default
// button cannot start a second conversion from the same press.
void MainFrame::on_key(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_ESCAPE:
            Close();
            return;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            on_convert();
            return;
        default:
            // Without Skip the controls would not get the key, and typing in the fields would stop
            // working.
            event.Skip();
    }
}

void MainFrame::on_format_changed(wxCommandEvent&) {
    const std::string input = cleaned(input_field_);
    if (input.empty()) return;
    // Only an empty path or one with either format's extension is replaced, and then by the whole
    // default path; out.txt stays as typed.
    const std::string output = lower(cleaned(output_field_));
    if (output.empty() || output.ends_with(".html") || output.ends_with(".docx"))
        output_field_->SetValue(path_text(default_output_path(input)));
}

void MainFrame::on_browse_input(wxCommandEvent&) {
    std::string start = base::json_string(settings_, "input_dir");
    if (start.empty()) start = platform::known_folder(platform::KnownFolder::Home).string();
    shell::FileRequest request;
    request.title = "Choose a Markdown file";
    request.folder = start;
    request.wildcard =
        "Markdown files (*.md;*.markdown;*.txt)|*.md;*.markdown;*.txt|All files (*.*)|*.*";
    const auto picked = shell::choose_open_file(this, request);
    if (!picked) return;
    const fs::path chosen = *picked;
    input_field_->SetValue(path_text(chosen));
    // Uses the format selected now and replaces whatever the field held.
    output_field_->SetValue(path_text(default_output_path(chosen)));
    speak("Markdown file selected.");
    output_field_->SetFocus();
}

void MainFrame::on_browse_output(wxCommandEvent&) {
    const bool docx = selected_format() == "docx";
    const std::string input = cleaned(input_field_);
    // The proposal follows the input file, not the text in the output field; without an input it
    // is a fixed name in the home folder.
    const fs::path proposed = !input.empty() ? default_output_path(input)
                                             : platform::known_folder(platform::KnownFolder::Home) /
                                                   (docx ? "converted.docx" : "converted.html");
    shell::FileRequest request;
    request.title = "Save converted file";
    request.folder = proposed.parent_path().string();
    request.file_name = proposed.filename().string();
    request.wildcard = docx ? "Word documents (*.docx)|*.docx" : "HTML files (*.html)|*.html";
    const auto chosen = shell::prompts().choose_save_file(this, request);
    if (!chosen) return;
    output_field_->SetValue(from_utf8(*chosen));
    speak("Save location selected.");
    convert_button_->SetFocus();
}

void MainFrame::on_convert() {
    const auto paths = validate_paths();
    if (!paths) return;
    std::size_t sections = 0;
    try {
        // When this throws, the handler returns before anything is recorded, so the settings and
        // last_output_path_ still describe the last success.
        sections = convert_markdown(paths->input, paths->output, paths->format, converter_);
    } catch (const std::exception& e) {
        speak(std::string("Error: ") + e.what());
        shell::show_error_box(this, e.what(), "Conversion error");
        return;
    }
    last_output_path_ = paths->output;
    settings_["input_path"] = paths->input.string();
    settings_["input_dir"] = folder_of(paths->input).string();
    settings_["output_path"] = paths->output.string();
    settings_["output_dir"] = folder_of(paths->output).string();
    settings_["format"] = paths->format;
    speak("Conversion finished. " + std::to_string(sections) + " sections saved.");
    open_folder_button_->SetFocus();
    // The conversion stands; only the paths to offer next time were not kept.
    (void)shell::report_save(this, save_settings(settings_path_, settings_));
}

void MainFrame::on_open_folder(wxCommandEvent&) {
    // The last result comes first, then the output field, which may name a file not yet written,
    // then the program folder.
    fs::path target = last_output_path_;
    if (target.empty()) target = cleaned(output_field_);
    if (target.empty()) target = program_folder_;
    // An extension marks a file: out/notes.html leads to out, while out leads to itself. A bare
    // notes.html has an empty parent and leads to the current folder.
    fs::path folder = target.has_extension() ? target.parent_path() : target;
    if (folder.empty()) folder = ".";
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        const fs::path absolute = fs::absolute(folder, ec);
        if (platform::open_with_shell((ec ? folder : absolute).string()))
            speak("Folder opened.");
        else
            speak("The folder could not be opened.");
    } else {
        speak("The folder could not be found.");
    }
}

// Keeps the fields as typed, even if nothing was converted; input_dir and output_dir change only
// after a conversion.
void MainFrame::on_close(wxCloseEvent&) {
    settings_["input_path"] = to_utf8(input_field_->GetValue());
    settings_["output_path"] = to_utf8(output_field_->GetValue());
    settings_["format"] = selected_format();
    (void)shell::report_save(this, save_settings(settings_path_, settings_));
    // The close event is handled here without Skip, so the window has to destroy itself, after the
    // settings are saved.
    Destroy();
}

}  // namespace quilmo::format_shifter
