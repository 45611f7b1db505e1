/*
 * Lets the user pick a file to open or a name to save under, by typing in the Path field or by
 * moving through a folder list. Both routes meet in the Path field: the result is read back from
 * it once the dialog ends with wxID_OK. The list shows either current_folder_ or, while
 * showing_drives_ is set, the drives; change_folder and show_drives switch that state and then
 * call fill, which rebuilds rows_ and the list together. Save mode adds the format choice, whose
 * suffix goes into the result. Outcomes are also spoken through options_.say, since the focus
 * often stays where it was.
 */
#include "word/window/simple_file_dialog.h"

#include <system_error>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <quilmo/platform/paths.h>
#include "shell/form_builder.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"
#include "word/engine/data_folder.h"
#include "word/engine/variant.h"
#include "word/window/window_texts.h"

namespace quilmo::word {

namespace fs = std::filesystem;

namespace {

// The error_code overloads keep a bad path from throwing. A root such as "/" has no relative part,
// so the trimming of a trailing separator leaves it whole.
fs::path resolved(const fs::path& folder) {
    std::error_code error;
    fs::path full = fs::weakly_canonical(fs::absolute(folder, error), error);
    // On failure the folder comes back as given, so a caller still has to test that it is a
    // directory.
    if (error || full.empty()) return folder;
    // "/home/ann/" and "/home/ann" are one folder.
    if (full.has_relative_path() && full.filename().empty()) full = full.parent_path();
    return full;
}

// An empty entry after the first makes a blank line: "a", "", "b" becomes "a", then an empty line,
// then "b".
std::string joined_help(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace

// The base class reads options.title before options is moved into options_, because bases are
// initialised before members; from then on only options_ may be used.
SimpleFileDialog::SimpleFileDialog(wxWindow* parent, SimpleFileDialogOptions options)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(options.title), wxDefaultPosition,
               wxSize(650, 460), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      options_(std::move(options)) {
    // An empty function stands in for a missing one, so the other methods call say without testing
    // it.
    if (!options_.say) options_.say = [](const std::string&) {};
    shell::Scheduler& scheduler = options_.scheduler ? *options_.scheduler : shell::ui_scheduler();
    // Forgets the letters typed in the list once the pause set in type_in_list has passed.
    search_timer_ = scheduler.make_timer([this] { search_.clear(); });

    std::error_code error;
    fs::path start = options_.start_folder;
    // A start folder that is empty or no longer there gives way to the home folder.
    if (start.empty() || !fs::is_directory(start, error))
        start = platform::known_folder(platform::KnownFolder::Home);
    current_folder_ = resolved(start);
    const std::string title = options_.title;

    shell::Form form(this);
    const std::string start_text = options_.default_filename.empty()
                                       ? current_folder_.string()
                                       : (current_folder_ / options_.default_filename).string();
    // Without wxTE_PROCESS_ENTER the field would not send wxEVT_TEXT_ENTER, and on_path_enter
    // would not run.
    path_ = form.text("Path", start_text, wxTE_PROCESS_ENTER);
    form.help(path_, joined_help({"This is the " + title + " dialog.",
                                  "The focus is on the Path edit field.", "Type a full path.", "",
                                  "Enter uses the path.",
                                  "If the path is a folder, QuilmoWord opens that folder.",
                                  "If the path is a file, QuilmoWord uses that file."}));
    if (options_.save_mode) {
        std::vector<std::string> labels;
        for (const SaveFormat& format : save_as_formats()) labels.push_back(format.label);
        selected_format_ = normalize_save_format(options_.default_format);
        // Stays at the first format when no key matches, so the choice and default_suffix_ still
        // have a valid entry.
        int index = 0;
        for (size_t i = 0; i < save_as_formats().size(); ++i)
            if (save_as_formats()[i].key == selected_format_) index = static_cast<int>(i);
        default_suffix_ = save_as_formats()[static_cast<size_t>(index)].suffix;
        format_ = form.choice("Save as type", labels, index);
        form.help(format_,
                  joined_help({"This is the " + title + " dialog.", "The focus is on Save as type.",
                               "Choose the format to create. Choose Word document if you "
                               "want QuilmoWord to create a real DOCX file."}));
        format_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_format_changed(); });
    }
    list_ = form.list("Folder list", {}, -1, 1);
    form.help(list_,
              joined_help({"This is the " + title + " dialog.", "The focus is on the Folder list.",
                           "Use Up Arrow and Down Arrow to move through folders and files.", "",
                           "Enter on a folder opens it.", "Enter on a file chooses it.",
                           "Backspace moves back one folder."}));
    form.buttons({{wxID_OK, options_.action_label, shell::strip_mnemonic(options_.action_label)},
                  {wxID_CANCEL, "&Cancel", "Cancel"}});
    form.finish(
        joined_help({"This is the " + title + " dialog.", "Type a path, or use the Folder list.",
                     "", "Enter on a folder opens it.",
                     "Backspace in the list moves back one folder."}),
        quilmo_word_variant().context_help);
    SetMinSize(wxSize(650, 460));
    SetSize(wxSize(650, 460));

    path_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_path_enter(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_action(); }, wxID_OK);
    shell::open_row_on_activation(list_, [this] { activate_selected_row(); });
    // The hook sees keys before the focused control does. Returning without Skip consumes the key;
    // everything not handled here must reach Skip, or Tab, Escape and the arrows would stop
    // working.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int code = event.GetKeyCode();
        if (event.ControlDown() && event.ShiftDown() && !event.AltDown() && code == 'I') {
            options_.say(where_am_i_text());
            return;
        }
        if (FindFocus() == list_ && !event.ControlDown() && !event.AltDown()) {
            if (code == WXK_BACK) {
                go_to_parent();
                return;
            }
            if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER) {
                activate_selected_row();
                return;
            }
            const wxChar32 typed = event.GetUnicodeKey();
            // Keys without a character, control characters below 32 and Delete are left out, so
            // only text, the space included, feeds the search.
            if (typed != WXK_NONE && typed >= 32 && typed != WXK_DELETE) {
                type_in_list(wxString(wxUniChar(typed)).utf8_string());
                return;
            }
        }
        event.Skip();
    });
    fill();
    // Set before the dialog shows, not queued behind it: a call left for the event
    // loop's idle turn can run after the first typed keys on a busy machine, and
    // take the focus back to Path from where those keys put it.
    path_->SetFocus();
    CentreOnParent();
}

SimpleFileDialog::~SimpleFileDialog() {
    // The timer's callback holds this, so it must not fire once the dialog is going away.
    if (search_timer_) search_timer_->stop();
}

std::vector<fs::path> SimpleFileDialog::drives() const {
    return options_.drives ? options_.drives() : platform::drive_list();
}

// Rows and list items are added in the same order, so a list selection is also an index into
// rows_. The first row is selected unless select_name finds another.
void SimpleFileDialog::fill(const std::string& select_name) {
    rows_ =
        showing_drives_ ? drive_rows(drives()) : folder_rows(current_folder_, options_.save_mode);
    list_->Clear();
    for (const FileRow& row : rows_) list_->Append(wxString::FromUTF8(row.label));
    if (!rows_.empty()) list_->SetSelection(0);
    if (!select_name.empty())
        if (const auto row = row_named(rows_, select_name))
            list_->SetSelection(static_cast<int>(*row));
}

void SimpleFileDialog::show_drives(const std::string& select_name) {
    showing_drives_ = true;
    // The placeholder is not a path, so the methods that read the field compare against it first.
    // ChangeValue sets the text without sending a text event.
    path_->ChangeValue(COMPUTER_PLACEHOLDER);
    fill(select_name);
    list_->SetFocus();
    options_.say("Drive list");
}

// Nothing changes until the target is known to be a folder; on false the list, the field and
// current_folder_ are as before.
bool SimpleFileDialog::change_folder(const fs::path& folder, const std::string& select_name) {
    const fs::path target = resolved(folder);
    std::error_code error;
    if (!fs::is_directory(target, error)) {
        options_.say("Folder not found");
        return false;
    }
    showing_drives_ = false;
    current_folder_ = target;
    // Saving keeps the typed file name while the folder changes: "/home/ann/letter.docx" moved to
    // "/home/ann/Docs" becomes "/home/ann/Docs/letter.docx".
    if (options_.save_mode) {
        const std::string text = clean_dialog_path(path_->GetValue().utf8_string());
        const std::string name =
            text == COMPUTER_PLACEHOLDER ? std::string() : fs::path(text).filename().string();
        std::error_code kind_error;
        // A field that names an existing folder holds no file name. Without this test, going from
        // "/home/ann" into "Docs" would give "/home/ann/Docs/ann".
        const bool names_folder = !text.empty() && fs::is_directory(text, kind_error);
        path_->ChangeValue(wxString::FromUTF8(
            name.empty() || names_folder ? target.string() : (target / name).string()));
    } else {
        path_->ChangeValue(wxString::FromUTF8(target.string()));
    }
    fill(select_name);
    list_->SetFocus();
    // A root has an empty filename, so its whole path is spoken instead.
    const bool root = is_drive_root(target, drives());
    options_.say("Folder " + (root ? target.string() : target.filename().string()));
    return true;
}

void SimpleFileDialog::go_to_parent() {
    if (showing_drives_) {
        options_.say("Drive list");
        return;
    }
    const std::vector<fs::path> known = drives();
    // The second test catches a root missing from the drive list: the parent of a root is the root
    // itself.
    if (is_drive_root(current_folder_, known) || current_folder_.parent_path() == current_folder_) {
        show_drives(current_folder_.string());
        return;
    }
    // Passed on as the row to select, so the user lands on the folder just left.
    const std::string left = current_folder_.filename().string();
    change_folder(current_folder_.parent_path(), left);
}

void SimpleFileDialog::activate_selected_row() {
    const int selection = list_->GetSelection();
    if (selection == wxNOT_FOUND || static_cast<size_t>(selection) >= rows_.size()) return;
    // A copy, because change_folder refills rows_ and a reference into it would dangle.
    const FileRow row = rows_[static_cast<size_t>(selection)];
    switch (row.kind) {
        case FileRowKind::folder:
        case FileRowKind::drive:
            change_folder(row.path);
            return;
        case FileRowKind::empty:
            options_.say(showing_drives_ ? row.label : empty_folder_text(options_.save_mode));
            return;
        case FileRowKind::file:
            path_->ChangeValue(wxString::FromUTF8(row.path.string()));
            shell::end_dialog(this, wxID_OK);
            return;
    }
}

void SimpleFileDialog::type_in_list(const std::string& character) {
    // Each character restarts the pause, so letters typed quickly build one search and a later one
    // begins afresh.
    search_timer_->stop();
    search_timer_->start(shell::Milliseconds(TYPED_SEARCH_RESET_MS));
    const int selection = list_->GetSelection();
    std::optional<std::size_t> selected;
    if (selection != wxNOT_FOUND) selected = static_cast<std::size_t>(selection);
    if (rows_.empty()) return;
    const auto row = search_.type(character, rows_, selected);
    if (!row) {
        options_.say("No match");
        return;
    }
    list_->SetSelection(static_cast<int>(*row));
}

// A typed folder is opened rather than accepted, in save mode too; anything else is judged by
// on_action.
void SimpleFileDialog::on_path_enter() {
    const std::string text = clean_dialog_path(path_->GetValue().utf8_string());
    std::error_code error;
    if (!text.empty() && text != COMPUTER_PLACEHOLDER && fs::is_directory(text, error)) {
        change_folder(text);
        return;
    }
    on_action();
}

void SimpleFileDialog::on_format_changed() {
    const int index = format_->GetSelection();
    if (index < 0 || static_cast<size_t>(index) >= save_as_formats().size()) return;
    selected_format_ = save_as_formats()[static_cast<size_t>(index)].key;
    // Set before the early returns below, so result_path follows the new format even when the
    // field holds no name to rewrite.
    default_suffix_ = save_as_formats()[static_cast<size_t>(index)].suffix;
    const std::string text = clean_dialog_path(path_->GetValue().utf8_string());
    if (text.empty() || text == COMPUTER_PLACEHOLDER) return;
    const fs::path path(text);
    if (path.filename().empty()) return;
    std::error_code error;
    if (fs::is_directory(path, error)) return;
    std::string name = path.filename().string();
    const std::string extension = name_extension(name);
    // With ".docx" as the extension, "letter.docx" shrinks from 11 characters to 6, and a ".txt"
    // suffix then makes "letter.txt".
    if (!extension.empty()) name.resize(name.size() - extension.size());
    path_->ChangeValue(
        wxString::FromUTF8((path.parent_path() / (name + default_suffix_)).string()));
}

fs::path SimpleFileDialog::selected_path() const {
    return fs::path(clean_dialog_path(path_->GetValue().utf8_string()));
}

// Opening takes the path as typed; saving passes it through the chosen format's suffix.
fs::path SimpleFileDialog::result_path() const {
    const fs::path path = selected_path();
    return options_.save_mode ? with_format_suffix(path, default_suffix_) : path;
}

std::string SimpleFileDialog::selected_format_key() const {
    return options_.save_mode ? selected_format_ : std::string();
}

void SimpleFileDialog::on_action() {
    const std::string text = clean_dialog_path(path_->GetValue().utf8_string());
    std::error_code error;
    if (options_.save_mode) {
        // The drive list's placeholder, a root or a folder names no file to save.
        if (text.empty() || text == COMPUTER_PLACEHOLDER || fs::is_directory(text, error) ||
            fs::path(text).filename().empty()) {
            options_.say("Type a file name");
            path_->SetFocus();
            return;
        }
        // The suffixed path is the one checked, asked about and put back in the field, so the
        // question names the file that the caller will receive.
        const fs::path path = result_path();
        std::error_code made;
        // Missing folders on the way are created before the replace question, and stay even if the
        // user then declines.
        fs::create_directories(path.parent_path(), made);
        if (made || !fs::is_directory(path.parent_path(), error)) {
            shell::show_error_box(this,
                                  "The folder could not be created or used.\n\n" +
                                      (made ? made.message() : std::string("Not a folder.")),
                                  PROGRAM_TITLE);
            options_.say("Folder could not be used");
            return;
        }
        if (fs::exists(path, error)) {
            shell::Question question;
            question.message = path.filename().string() + " already exists. Replace it?";
            question.title = PROGRAM_TITLE;
            // Any answer but Yes leaves the dialog open with the field unchanged.
            if (shell::prompts().ask(this, question) != shell::Answer::Yes) return;
        }
        path_->ChangeValue(wxString::FromUTF8(path.string()));
        shell::end_dialog(this, wxID_OK);
        return;
    }
    // Opening needs an existing regular file, so a folder left in the field is refused here.
    if (text.empty() || !fs::is_regular_file(text, error)) {
        shell::show_error_box(this, "The file could not be found.", PROGRAM_TITLE);
        options_.say("File could not be found");
        return;
    }
    shell::end_dialog(this, wxID_OK);
}

std::string SimpleFileDialog::where_am_i_text() const {
    const std::string title = options_.title;
    wxWindow* focus = FindFocus();
    if (focus == path_) return title + ", Path, " + path_->GetValue().utf8_string();
    // The choice is made only in save mode; without the first test, a null format_ would match
    // when nothing has the focus.
    if (format_ && focus == format_)
        return title + ", Save as type, " + format_->GetStringSelection().utf8_string();
    if (focus == list_) {
        const int selection = list_->GetSelection();
        // Positions are spoken from 1: selection 2 in 7 rows is "3 of 7".
        if (rows_.empty() || selection == wxNOT_FOUND) return title + ", Folder list, empty";
        return title + ", Folder list, " + rows_[static_cast<size_t>(selection)].label + ", " +
               std::to_string(selection + 1) + " of " + std::to_string(rows_.size());
    }
    return title;
}

}  // namespace quilmo::word
