/*
 * Provides three dialogs for entering a stream address or a media location. Each on_ok checks the
 * cleaned-up fields, shows an error and leaves the dialog open when they do not fit, and ends it
 * with wxID_OK when they do; the caller then reads the values through the getters. OpenMediaDialog
 * adds another route: file text that does not name an existing file leads to the file picker,
 * whose starting point file_dialog_start works out from that text and the last folder.
 */
#include "mediacentre/dialogs/stream_dialogs.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "base/http.h"
#include "base/text.h"
#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/engine/command_line.h"
#include "shell/form_builder.h"
#include "shell/help_text.h"
#include "shell/prompts.h"

namespace fs = std::filesystem;

namespace quilmo::media {

const std::vector<std::string> CATEGORIES = {
    "Public Community and Speech", "Classical", "Country",  "Folk",   "Oldies", "Pop",
    "Praise and Worship",          "Smooth",    "Soul/R&B", "Variety"};

// A wildcard is made of pairs of description and patterns split by "|". The extensions stand in
// both halves: the first is only shown to the user, the second does the filtering, so a new
// extension belongs in both.
const char* const AUDIO_WILDCARD =
    "Playable media files "
    "(*.mp3;*.m4a;*.m4b;*.aac;*.wav;*.flac;*.ogg;*.opus;*.wma;*.mp4;*.mkv;*.m4v;*.mov;*.avi;*.webm;"
    "*.wmv;*.3gp)|"
    "*.mp3;*.m4a;*.m4b;*.aac;*.wav;*.flac;*.ogg;*.opus;*.wma;*.mp4;*.mkv;*.m4v;*.mov;*.avi;*.webm;"
    "*.wmv;*.3gp|All files (*.*)|*.*";

// The extensions of AUDIO_WILDCARD plus the playlist types m3u, m3u8 and pls; a change to the
// media types has to be made in both constants.
const char* const OPENABLE_MEDIA_WILDCARD =
    "Playable media and playlist files "
    "(*.mp3;*.m4a;*.m4b;*.aac;*.wav;*.flac;*.ogg;*.opus;*.wma;*.mp4;*.mkv;*.m4v;*.mov;*.avi;*.webm;"
    "*.wmv;*.3gp;*.m3u;*.m3u8;*.pls)|"
    "*.mp3;*.m4a;*.m4b;*.aac;*.wav;*.flac;*.ogg;*.opus;*.wma;*.mp4;*.mkv;*.m4v;*.mov;*.avi;*.webm;"
    "*.wmv;*.3gp;*.m3u;*.m3u8;*.pls|All files (*.*)|*.*";

namespace {

std::string value_of(const wxTextCtrl* text) { return text->GetValue().utf8_string(); }

// The error_code overload makes a failed lookup, such as an unreachable drive, count as "not a
// file" instead of throwing.
bool is_file(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

bool is_folder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

std::string home_folder() { return wxGetHomeDir().utf8_string(); }

}  // namespace

StreamDialog::StreamDialog(wxWindow* parent, const std::string& title, const std::string& name,
                           const std::string& url, bool offer_category)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition, wxSize(520, 300),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this);
    url_text = form.text("Stream URL", url);
    name_text = form.text("Station name", name);
    if (offer_category) {
        std::vector<std::string> items = CATEGORIES;
        // "None" goes after the ten categories, so its index equals CATEGORIES.size(), and that
        // index is passed as the initial choice.
        items.push_back("None");
        category_choice =
            form.choice("Suggested category", items, static_cast<int>(CATEGORIES.size()));
    }
    auto* ok = form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}})[0];
    form.finish("Use this dialog to enter or submit a stream URL and station name.", media_help());
    SetEscapeId(wxID_CANCEL);
    SetSize(520, 300);
    ok->Bind(wxEVT_BUTTON, &StreamDialog::on_ok, this);
    url_text->SetFocus();
}

std::tuple<std::string, std::string, std::string> StreamDialog::get_values() const {
    std::string category = "None";
    if (category_choice && category_choice->GetSelection() != wxNOT_FOUND)
        category = category_choice->GetStringSelection().utf8_string();
    return {base::trim(value_of(name_text)), base::trim(value_of(url_text)), category};
}

void StreamDialog::on_ok(wxCommandEvent&) {
    const auto [name, url, category] = get_values();
    // The address is checked before the name, so when both are wrong only the address error
    // appears, and the name error follows on the next try.
    if (!base::is_web_address(url)) {
        shell::show_error_box(this, "The stream URL must begin with http or https.", "Stream");
        return;
    }
    if (name.empty()) {
        shell::show_error_box(this, "Type a station name.", "Stream");
        return;
    }
    shell::end_dialog(this, wxID_OK);
}

OpenStreamUrlDialog::OpenStreamUrlDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Open Stream URL", wxDefaultPosition, wxSize(560, 240),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this);
    // Without wxTE_PROCESS_ENTER the field would not send the wxEVT_TEXT_ENTER that is bound to
    // on_ok below.
    url_text = form.text("Stream URL", "", wxTE_PROCESS_ENTER);
    name_text = form.text("Station name, optional", "", wxTE_PROCESS_ENTER, "Station name");
    auto* ok = form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}})[0];
    form.finish(
        "Use this dialog to paste a direct radio stream URL for temporary playback. "
        "The station name is optional.",
        media_help());
    SetEscapeId(wxID_CANCEL);
    SetSize(560, 240);
    ok->Bind(wxEVT_BUTTON, &OpenStreamUrlDialog::on_ok, this);
    url_text->Bind(wxEVT_TEXT_ENTER, &OpenStreamUrlDialog::on_ok, this);
    name_text->Bind(wxEVT_TEXT_ENTER, &OpenStreamUrlDialog::on_ok, this);
    url_text->SetFocus();
}

std::pair<std::string, std::string> OpenStreamUrlDialog::get_values() const {
    // Trimming comes first, so that quotes in a pasted text with spaces around it are at the very
    // ends when they are stripped.
    return {base::trim(value_of(name_text)), strip_double_quotes(base::trim(value_of(url_text)))};
}

void OpenStreamUrlDialog::on_ok(wxCommandEvent&) {
    // Only the address is checked; an empty station name is accepted.
    if (!base::is_web_address(get_values().second)) {
        shell::show_error_box(this, "The stream URL must begin with http or https.",
                              "Open Stream URL");
        url_text->SetFocus();
        return;
    }
    shell::end_dialog(this, wxID_OK);
}

// Tries the most specific reading of the text first: a bare drive, then an existing folder, then a
// path whose parent folder exists. Empty text and web addresses say nothing about a folder, so
// they fall back to the last folder, or to the home folder if that one is gone.
FileDialogStart file_dialog_start(const std::string& text, const std::string& last_folder) {
    if (text.empty() || base::is_web_address_any_case(text))
        return {is_folder(last_folder) ? last_folder : home_folder(), ""};
    // On Windows "D:" alone means the current directory of that drive, not its root, so a slash is
    // added. The cast is needed because std::isalpha is undefined for negative char values.
    if (text.size() == 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
        const std::string root = text + "/";
        if (is_folder(root)) return {root, ""};
    }
    if (is_folder(text)) return {text, ""};
    // Stored paths may use either separator.
    std::string path = text;
    for (char& c : path)
        if (c == '\\') c = '/';
    // "C:\Music\song.mp3" gives the folder "C:/Music" and the name "song.mp3" when that folder
    // exists. When it does not, the picker opens in the home folder and still proposes "song.mp3".
    // A bare file name has an empty parent and takes the same way home.
    const fs::path p(path);
    const std::string name = p.filename().string();
    const std::string parent = p.parent_path().string();
    if (is_folder(parent)) return {parent, name};
    return {home_folder(), name};
}

OpenMediaDialog::OpenMediaDialog(wxWindow* parent, const std::string& folder)
    : wxDialog(parent, wxID_ANY, "Open Media", wxDefaultPosition, wxSize(640, 260),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      last_folder(base::trim(folder)) {
    shell::Form form(this);
    url_text = form.text("Streaming URL", "", wxTE_PROCESS_ENTER);
    file_text = form.text("Audio file", "", wxTE_PROCESS_ENTER);
    auto* ok = form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}})[0];
    form.finish(
        shell::help_lines({"Use this dialog to open either a direct radio stream URL or a local "
                           "audio, video or playlist file.",
                           "", "Type or paste a stream URL in Streaming URL.",
                           "Type a complete file path in Audio file.",
                           "Type a drive, folder, or partial path in Audio file and press Enter "
                           "to use the standard Windows file dialog from that location."}),
        media_help());
    SetEscapeId(wxID_CANCEL);
    SetSize(640, 260);
    ok->Bind(wxEVT_BUTTON, &OpenMediaDialog::on_ok, this);
    url_text->Bind(wxEVT_TEXT_ENTER, &OpenMediaDialog::on_ok, this);
    // Enter in this field has its own handler, which looks at the file text alone and ignores
    // whatever stands in the URL field.
    file_text->Bind(wxEVT_TEXT_ENTER, &OpenMediaDialog::on_audio_file_enter, this);
    url_text->SetFocus();
}

std::string OpenMediaDialog::get_stream_url() const {
    return clean_typed_media_location(value_of(url_text));
}

std::string OpenMediaDialog::get_audio_file() const {
    // A file taken from the picker wins over the typed text, which may still be the partial path
    // the picker started from.
    if (!selected_audio_file.empty()) return selected_audio_file;
    return clean_typed_media_location(value_of(file_text));
}

std::string OpenMediaDialog::get_audio_folder() const {
    const std::string file = get_audio_file();
    // Empty unless the location is an existing file. A file name without a folder part also gives
    // an empty result, because its parent path is empty.
    if (!is_file(file)) return {};
    const std::string folder = fs::path(file).parent_path().string();
    return is_folder(folder) ? folder : std::string();
}

void OpenMediaDialog::on_ok(wxCommandEvent&) {
    const std::string url = get_stream_url();
    const std::string file = get_audio_file();
    // The two fields exclude each other, so this comes before either one is checked by itself.
    if (!url.empty() && !file.empty()) {
        shell::show_error_box(this, "Use either Streaming URL or Audio file, not both.",
                              "Open Media");
        url_text->SetFocus();
        return;
    }
    if (!url.empty()) {
        if (!base::is_web_address(url)) {
            shell::show_error_box(this, "The streaming URL must begin with http or https.",
                                  "Open Media");
            url_text->SetFocus();
            return;
        }
        shell::end_dialog(this, wxID_OK);
        return;
    }
    if (file.empty()) {
        shell::show_error_box(this, "Type a streaming URL or audio file path.", "Open Media");
        url_text->SetFocus();
        return;
    }
    if (is_file(file)) {
        shell::end_dialog(this, wxID_OK);
        return;
    }
    // The text is not an existing file but may be a drive, a folder or a partial path, so it
    // becomes the picker's starting point instead of an error.
    open_file_picker();
}

void OpenMediaDialog::on_audio_file_enter(wxCommandEvent&) {
    // An empty field also ends up in the picker here, whereas OK with both fields empty shows an
    // error.
    if (is_file(get_audio_file())) {
        shell::end_dialog(this, wxID_OK);
        return;
    }
    open_file_picker();
}

void OpenMediaDialog::open_file_picker() {
    // Starts from the typed text and not from get_audio_file(), which would prefer an earlier
    // pick.
    const FileDialogStart start =
        file_dialog_start(clean_typed_media_location(value_of(file_text)), last_folder);
    shell::FileRequest request;
    request.title = "Open audio, video or playlist file";
    request.folder = start.folder;
    request.file_name = start.file_name;
    request.wildcard = OPENABLE_MEDIA_WILDCARD;
    const std::optional<std::string> chosen = shell::choose_open_file(this, request);
    if (chosen && !chosen->empty()) {
        // Must be stored before the dialog ends, since get_audio_file() is how the caller learns
        // of the pick. The text field itself is not updated.
        selected_audio_file = *chosen;
        shell::end_dialog(this, wxID_OK);
        return;
    }
    // Reached when the picker was cancelled: the dialog stays open with the typed text unchanged,
    // ready to be corrected.
    file_text->SetFocus();
}

}  // namespace quilmo::media
