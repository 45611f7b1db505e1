/*
 * Builds two tag-editing dialogs over one shared table of fields. The single-file dialog passes
 * its texts to a caller's save function and stays open when that reports a failure. The batch
 * dialog loads entries through a background task, shows them as list rows in the same order, and
 * lets the fields edit one current entry at a time. A snapshot of the field texts, taken when a
 * file is shown or saved, tells whether there are unsaved edits, and choosing another file,
 * applying a field or closing asks about them first. A load clears entries, current file and
 * snapshot before the worker starts, and the finishing callback then fills the list.
 */
#include "mediacentre/dialogs/tag_dialogs.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "base/text.h"
#include "mediacentre/dialogs/dialog_common.h"
#include "shell/diagnostics.h"
#include "shell/form_builder.h"
#include "shell/help_text.h"
#include "shell/prompts.h"
#include "shell/speaker_host.h"
#include "shell/speech.h"
#include "shell/wx_scheduler.h"

namespace fs = std::filesystem;

namespace quilmo::media {

// The position in this table is also the index into fields_ in both dialogs: tags_of, spec_index
// and set_fields all pair entry i with edit i. Reordering rows moves the edits on screen and
// nothing else. The keys are also written as literals further down, for the list columns, the
// apply buttons and the taller comment field, so a renamed key must be changed there too.
const std::array<TagFieldSpec, 8> TAG_FIELD_SPECS = {{
    {"title", "Title"},
    {"artist", "Artist"},
    {"album", "Album"},
    {"album_artist", "Album artist"},
    {"track_number", "Track number"},
    {"genre", "Genre"},
    {"date", "Year/date"},
    {"comment", "Comment"},
}};

namespace {

// wxWidgets reads this as pairs of description and pattern split by bars, with semicolons between
// the patterns of one pair. The second pair lets any file through, so the extensions only filter
// what the chooser shows and do not limit what reaches load_paths.
constexpr const char* EDITABLE_FILES_WILDCARD =
    "Editable audio files (*.mp3;*.m4a;*.mp4;*.flac;*.ogg;*.opus)|"
    "*.mp3;*.m4a;*.mp4;*.flac;*.ogg;*.opus|All files (*.*)|*.*";

struct FileColumn {
    const char* heading;
    int width;
};
// insert_or_update_row writes text i of row_texts into column i, so a column added or moved here
// needs the same change there.
constexpr FileColumn FILE_COLUMNS[] = {
    {"File, artist and title", 240},
    {"Artist", 160},
    {"Title", 160},
    {"Album", 160},
    {"Track", 70},
    {"Modified", 90},
};

struct ApplyButton {
    const char* key;
    const char* label;
};
// Each key must occur in TAG_FIELD_SPECS, otherwise spec_index gives -1 and the button does
// nothing. The constructor finds these buttons by position, directly after the three fixed ones.
constexpr ApplyButton APPLY_BUTTONS[] = {
    {"artist", "Apply artist to selected files"},
    {"album", "Apply album to selected files"},
    {"album_artist", "Apply album artist to selected files"},
    {"genre", "Apply genre to selected files"},
    {"date", "Apply year/date to selected files"},
};

// Looks up with find because the map is const and a lookup must not add keys. A missing tag and an
// empty one therefore look the same in the fields and the list.
std::string value_of(const AudioTags& tags, const std::string& key) {
    const auto it = tags.find(key);
    return it == tags.end() ? std::string() : it->second;
}

std::string trimmed(const wxTextCtrl* text) { return base::trim(text->GetValue().utf8_string()); }

// A cleared edit still yields its key with an empty string, so the writer can tell an emptied
// field from one that was never mentioned. Because of the trimming, adding blanks at either end of
// a text does not count as an edit.
AudioTags tags_of(const std::array<wxTextCtrl*, TAG_FIELD_SPECS.size()>& fields) {
    AudioTags tags;
    for (std::size_t i = 0; i < TAG_FIELD_SPECS.size(); ++i)
        tags[TAG_FIELD_SPECS[i].key] = trimmed(fields[i]);
    return tags;
}

int spec_index(const std::string& key) {
    for (std::size_t i = 0; i < TAG_FIELD_SPECS.size(); ++i)
        if (key == TAG_FIELD_SPECS[i].key) return static_cast<int>(i);
    return -1;
}

/// The label and its edit for each tag field.
std::array<wxTextCtrl*, TAG_FIELD_SPECS.size()> add_tag_fields(shell::Form& form,
                                                               int comment_height) {
    std::array<wxTextCtrl*, TAG_FIELD_SPECS.size()> fields{};
    for (std::size_t i = 0; i < TAG_FIELD_SPECS.size(); ++i) {
        // The key is wrapped in a std::string because comparing two const char pointers would
        // compare addresses, not text.
        const bool comment = std::string(TAG_FIELD_SPECS[i].key) == "comment";
        fields[i] = comment ? form.multiline(TAG_FIELD_SPECS[i].label, "", comment_height)
                            : form.text(TAG_FIELD_SPECS[i].label);
    }
    return fields;
}

std::string file_name_of(const std::string& path) { return fs::path(path).filename().string(); }

// With artist "A" and title "B", the file x.mp3 reads "A - B, x.mp3"; with the title alone it
// reads "B, x.mp3", and with neither just "x.mp3". Tags holding only blanks count as absent,
// because the values are trimmed before the tests.
std::string first_column_text(const BatchTagEntry& entry) {
    const std::string artist = base::trim(value_of(entry.tags, "artist"));
    const std::string title = base::trim(value_of(entry.tags, "title"));
    const std::string name = file_name_of(entry.path);
    if (!artist.empty() && !title.empty()) return artist + " - " + title + ", " + name;
    if (!title.empty()) return title + ", " + name;
    if (!artist.empty()) return artist + ", " + name;
    return name;
}

// The last column takes the first state that matches. A failed write is tested before the error
// text because it fills that text as well and would otherwise read "Unreadable". An entry with an
// error and pending edits shows the error, not "Yes".
std::vector<std::string> row_texts(const BatchTagEntry& entry) {
    return {first_column_text(entry),
            base::trim(value_of(entry.tags, "artist")),
            base::trim(value_of(entry.tags, "title")),
            value_of(entry.tags, "album"),
            value_of(entry.tags, "track_number"),
            entry.write_failed     ? "Not saved"
            : !entry.error.empty() ? "Unreadable"
            : entry.modified       ? "Yes"
                                   : "No"};
}

}  // namespace

// ---- Edit Audio Tags -------------------------------------------------------------

EditAudioTagsDialog::EditAudioTagsDialog(wxWindow* parent, const std::string& path,
                                         const AudioTags& tags,
                                         std::function<std::string(const AudioTags&)> save)
    : wxDialog(parent, wxID_ANY, "Edit Audio Tags", wxDefaultPosition, wxSize(560, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this);
    form.note("File: " + file_name_of(path));
    fields_ = add_tag_fields(form, 90);
    for (std::size_t i = 0; i < TAG_FIELD_SPECS.size(); ++i)
        fields_[i]->ChangeValue(wxString::FromUTF8(value_of(tags, TAG_FIELD_SPECS[i].key)));
    const auto buttons = form.buttons({{wxID_OK, "&Save", ""}, {wxID_CANCEL, "&Cancel", ""}});
    form.finish(shell::help_lines({"Use this dialog to edit tags for the selected MP3, M4A, FLAC, "
                                   "OGG, or Opus file.",
                                   "", "Tab moves through the fields.",
                                   "Press Enter or Space on Save when finished."}),
                media_help());
    SetSize(560, 520);
    SetEscapeId(wxID_CANCEL);
    save_button = buttons[0];
    // Without a save function the dialog simply closes with OK and the caller reads get_tags
    // afterwards. On failure the handler returns before end_dialog, which is what keeps the typed
    // text on screen.
    buttons[0]->Bind(wxEVT_BUTTON, [this, save = std::move(save)](wxCommandEvent&) {
        if (save) {
            if (const std::string failure = save(get_tags()); !failure.empty()) {
                shell::show_error_box(this, "Could not save tags. " + failure, "Edit Tags");
                fields_[0]->SetFocus();
                return;
            }
        }
        shell::end_dialog(this, wxID_OK);
    });
    buttons[1]->Bind(wxEVT_BUTTON,
                     [this](wxCommandEvent&) { shell::end_dialog(this, wxID_CANCEL); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { shell::end_dialog(this, wxID_CANCEL); });
    fields_[0]->SetFocus();
}

AudioTags EditAudioTagsDialog::get_tags() const { return tags_of(fields_); }

// Gives null for a key that is not in the table, so callers passing a key they have not checked
// must test the result.
wxTextCtrl* EditAudioTagsDialog::field(const std::string& key) const {
    const int i = spec_index(key);
    return i < 0 ? nullptr : fields_[i];
}

// ---- Batch Tag Editor ------------------------------------------------------------

BatchTagEditorDialog::BatchTagEditorDialog(wxWindow* parent, shell::Speaker* speaker)
    : wxDialog(parent, wxID_ANY, "Batch Tag Editor", wxDefaultPosition, wxSize(860, 640),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      speaker_(speaker ? speaker : shell::parent_speaker(parent)) {
    shell::Form form(this);
    shell::FormLine folder_row = form.line();
    folder_text = folder_row.text("Folder");
    auto* load_folder_button = folder_row.button("Load &folder");
    auto* load_files_button = folder_row.button("Load &files");
    subfolders_check = folder_row.check("Include subfolders");

    file_list = new wxDataViewListCtrl(form.panel(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxDV_MULTIPLE);
    for (const auto& c : FILE_COLUMNS)
        file_list->AppendTextColumn(c.heading, wxDATAVIEW_CELL_INERT, c.width);
    form.add(file_list, "Files", 1);

    fields_ = add_tag_fields(form, 80);

    // The order fixes the indices used below: 0 to 2 are Save, Save and next and Reload, 3 to 7
    // are the five apply buttons, and Close is last. A button inserted among the first three
    // shifts the 3 + i offset that ties each apply button to its key.
    std::vector<shell::ButtonSpec> specs = {
        {wxID_ANY, "&Save", ""}, {wxID_ANY, "Save and &next", ""}, {wxID_ANY, "&Reload", ""}};
    for (const auto& apply : APPLY_BUTTONS) specs.push_back({wxID_ANY, apply.label, ""});
    specs.push_back({wxID_CLOSE, "&Close", ""});
    // Ten buttons do not fit one line at this width: the row wraps, left-aligned.
    const auto buttons = form.buttons(specs, shell::ButtonRow::Wrap);
    save_button = buttons[0];
    save_next_button = buttons[1];
    reload_button = buttons[2];
    for (std::size_t i = 0; i < std::size(APPLY_BUTTONS); ++i)
        buttons[3 + i]->Bind(wxEVT_BUTTON, [this, key = std::string(APPLY_BUTTONS[i].key)](
                                               wxCommandEvent&) { apply_field_to_selected(key); });
    close_button = buttons.back();

    status_line_ = form.note("");
    form.finish(shell::help_lines({"Use this dialog to edit tags for several audio files.", "",
                                   "Load folder chooses a folder of audio files.",
                                   "Load files chooses individual audio files.",
                                   "The file list chooses a file.",
                                   "The fields edit the tags of the selected file.",
                                   "Control+S saves the current file."}),
                media_help());
    SetSize(860, 640);

    // No cancel-role button: Escape does nothing.
    SetEscapeId(wxID_NONE);
    // The accelerator carries the Save button's id and arrives as a menu command, not as a button
    // click. That is why on_save is bound twice, once for wxEVT_MENU with this id and once for the
    // button itself.
    wxAcceleratorEntry ctrl_s(wxACCEL_CTRL, 'S', save_button->GetId());
    SetAcceleratorTable(wxAcceleratorTable(1, &ctrl_s));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { on_save(); }, save_button->GetId());
    load_folder_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_load_folder(); });
    load_files_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_load_files(); });
    save_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_save(); });
    save_next_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_save_next(); });
    reload_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_reload(); });
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_close(); });
    // on_close may leave the dialog open, when the user cancels the question or the save fails.
    // The dialog is then still shown, and the veto tells the toolkit that the close was refused.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        on_close();
        if (IsShown() && event.CanVeto()) event.Veto();
    });
    // These handlers run for typing and for SetValue but not for ChangeValue, which is why
    // set_fields can fill the edits without marking the file as modified.
    for (auto* field : fields_)
        field->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { on_field_changed(); });
    file_list->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED,
                    [this](wxDataViewEvent&) { on_selection_changed(); });

    folder_text->SetFocus();
}

BatchTagEditorDialog::~BatchTagEditorDialog() = default;

// The null test lets the dialog work silently when no speaker was found.
void BatchTagEditorDialog::say(const std::string& message) {
    if (speaker_) speaker_->say(message);
}

void BatchTagEditorDialog::show_and_say(const std::string& message) {
    SetStatusText(message);
    say(message);
}

// SetLabelText shows an ampersand as a character, where SetLabel would take it for a mnemonic
// marker. Error texts and file names may contain one, and status_text reads the label back through
// the matching GetLabelText.
void BatchTagEditorDialog::SetStatusText(const std::string& message) {
    status_line_->SetLabelText(wxString::FromUTF8(message));
}

std::string BatchTagEditorDialog::status_text() const {
    return status_line_->GetLabelText().utf8_string();
}

wxTextCtrl* BatchTagEditorDialog::field(const std::string& key) const {
    const int i = spec_index(key);
    return i < 0 ? nullptr : fields_[i];
}

// Row numbers serve directly as indices into entries_, because rows are appended in entry order.
// The sort is required: on_selection_changed passes the result to std::set_difference, which needs
// both ranges in ascending order.
std::vector<int> BatchTagEditorDialog::selected_indices() const {
    wxDataViewItemArray items;
    file_list->GetSelections(items);
    std::vector<int> rows;
    for (const auto& item : items)
        if (const int row = file_list->ItemToRow(item); row != wxNOT_FOUND) rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    return rows;
}

AudioTags BatchTagEditorDialog::current_tags() const { return tags_of(fields_); }

void BatchTagEditorDialog::set_fields(const AudioTags& tags) {
    for (std::size_t i = 0; i < TAG_FIELD_SPECS.size(); ++i)
        fields_[i]->ChangeValue(wxString::FromUTF8(value_of(tags, TAG_FIELD_SPECS[i].key)));
    // The snapshot is read back from the edits instead of being copied from the argument. A stored
    // value of " Blue " becomes "Blue" in current_tags, and absent keys become empty, so comparing
    // with the raw tags would report edits nobody made.
    saved_ = current_tags();
}

// Without a snapshot there is nothing to lose, so text typed before a file is shown is not an
// edit. The comparison is by value: typing a letter and deleting it again leaves the file
// unmodified.
bool BatchTagEditorDialog::has_unsaved_changes() const {
    return saved_ && current_tags() != *saved_;
}

// False means the caller must stop: the user cancelled, or chose Save and the write failed.
// Discard clears the entry's mark and its row but leaves the edits as typed, so
// has_unsaved_changes stays true until set_fields or a new load replaces them.
bool BatchTagEditorDialog::confirm_leave_current() {
    if (!has_unsaved_changes()) return true;
    shell::Question question;
    question.message = "Save changes to this file?";
    question.title = "Unsaved Tags";
    question.with_cancel = true;
    question.yes_label = "Save";
    question.no_label = "Discard";
    question.cancel_label = "Cancel";
    switch (shell::prompts().ask(this, question)) {
        case shell::Answer::Yes:
            return save_current_file();
        case shell::Answer::No:
            if (current_) {
                entries_[*current_].modified = false;
                insert_or_update_row(*current_);
            }
            return true;
        case shell::Answer::Cancel:
            break;
    }
    return false;
}

void BatchTagEditorDialog::on_load_folder() {
    std::string start = trimmed(folder_text);
    std::error_code ec;
    // The error_code overload makes a bad path count as "not a directory" without throwing. An
    // empty or stale folder text then starts the chooser in the home directory.
    if (start.empty() || !fs::is_directory(start, ec)) start = wxGetHomeDir().utf8_string();
    const auto chosen = shell::choose_existing_folder(
        this, "Choose folder containing MP3, M4A, FLAC, OGG, or Opus files", start);
    if (!chosen) return;
    folder_text->SetValue(wxString::FromUTF8(*chosen));
    load_folder(*chosen);
}

void BatchTagEditorDialog::on_load_files() {
    // The question comes here because load_paths does not ask about unsaved edits itself, unlike
    // load_folder.
    if (!confirm_leave_current()) return;
    shell::FileRequest request;
    request.title = "Choose MP3, M4A, FLAC, OGG, or Opus files";
    request.wildcard = EDITABLE_FILES_WILDCARD;
    request.multiple = true;
    const auto chosen = shell::prompts().choose_open_files(this, request);
    if (!chosen || chosen->empty()) return;
    // Reload works from this text, so after loading single files it loads the folder of the first
    // one.
    folder_text->SetValue(wxString::FromUTF8(fs::path(chosen->front()).parent_path().string()));
    load_paths(*chosen);
}

void BatchTagEditorDialog::on_reload() {
    const std::string folder = trimmed(folder_text);
    std::error_code ec;
    if (!folder.empty() && fs::is_directory(folder, ec)) load_folder(folder);
}

void BatchTagEditorDialog::load_folder(const std::string& folder) {
    if (loading_ || !confirm_leave_current()) return;
    // The check box is read here, on the UI thread, and captured by value together with the
    // folder, because the work runs on the worker after this function has returned.
    const bool subfolders = subfolders_check->GetValue();
    start_load(
        [folder, subfolders](const std::atomic<bool>* stop, const BatchLoadProgress& progress) {
            return load_batch_tag_folder(folder, subfolders, progress, stop);
        });
}

void BatchTagEditorDialog::load_paths(const std::vector<std::string>& paths) {
    if (loading_) return;
    start_load([paths](const std::atomic<bool>* stop, const BatchLoadProgress&) {
        return load_batch_tag_paths(paths, stop);
    });
}

// Callers must already have settled unsaved edits, since the entries and the snapshot are dropped
// here without asking. With current_ and saved_ empty, on_field_changed ignores anything typed
// while the worker runs.
void BatchTagEditorDialog::start_load(
    std::function<std::vector<BatchTagEntry>(const std::atomic<bool>*, const BatchLoadProgress&)>
        work) {
    loading_ = true;
    entries_.clear();
    current_.reset();
    saved_.reset();
    // Deleting rows can raise selection events. The flag makes on_selection_changed ignore them,
    // as the entries those rows stood for are already gone.
    selecting_ = true;
    file_list->DeleteAllItems();
    selecting_ = false;
    last_selection_.clear();
    show_and_say("Loading tags.");

    loader_.run(
        [this, work = std::move(work)](const shell::TaskContext& task) {
            // This callback is called from the worker, which must not touch controls, so the
            // status update is posted. The count is captured by value because the posted code runs
            // later.
            const BatchLoadProgress progress = [this, &task](std::size_t count) {
                task.post(
                    [this, count] { SetStatusText(std::to_string(count) + " files loaded."); });
            };
            return work(task.stop_flag(), progress);
        },
        [this](std::vector<BatchTagEntry> entries) { finish_load_folder(std::move(entries)); });
}

void BatchTagEditorDialog::finish_load_folder(std::vector<BatchTagEntry> entries) {
    loading_ = false;
    entries_ = std::move(entries);
    selecting_ = true;
    file_list->DeleteAllItems();
    selecting_ = false;
    // Going up from 0 matters: insert_or_update_row appends when the index lies beyond the last
    // row, so this order makes row i show entry i.
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) insert_or_update_row(i);
    set_column_widths();
    if (!entries_.empty()) {
        // select_only suppresses the selection handler, so on_file_selected has to be called
        // explicitly to fill the fields. No question can appear, because start_load has emptied
        // current_.
        select_only(0);
        file_list->SetFocus();
        on_file_selected(0);
    }
    show_and_say("Complete, " + std::to_string(entries_.size()) + " files.");
}

void BatchTagEditorDialog::insert_or_update_row(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    const auto texts = row_texts(entries_[index]);
    // With two rows in the list, index 2 appends a third row while index 1 rewrites the second in
    // place. An index further ahead would also land at the end, so new rows must be added without
    // gaps.
    if (index >= static_cast<int>(file_list->GetItemCount())) {
        wxVector<wxVariant> values;
        for (const auto& text : texts) values.push_back(wxVariant(wxString::FromUTF8(text)));
        file_list->AppendItem(values);
        return;
    }
    for (std::size_t column = 0; column < texts.size(); ++column)
        file_list->SetTextValue(wxString::FromUTF8(texts[column]), index, static_cast<int>(column));
}

void BatchTagEditorDialog::set_column_widths() {
    for (unsigned i = 0; i < std::size(FILE_COLUMNS) && i < file_list->GetColumnCount(); ++i)
        file_list->GetColumn(i)->SetWidth(FILE_COLUMNS[i].width);
}

void BatchTagEditorDialog::remember_selection() { last_selection_ = selected_indices(); }

// Replaces the whole selection without loading a file. The selection is remembered afterwards so
// that the next user change is compared with this state and not with an older one.
void BatchTagEditorDialog::select_only(int row) {
    selecting_ = true;
    file_list->UnselectAll();
    file_list->SelectRow(row);
    const wxDataViewItem item = file_list->RowToItem(row);
    file_list->SetCurrentItem(item);
    file_list->EnsureVisible(item);
    selecting_ = false;
    remember_selection();
}

// Does not unselect first, so rows selected together with the current one stay selected after a
// save.
void BatchTagEditorDialog::focus_file_list() {
    if (current_) {
        selecting_ = true;
        const wxDataViewItem item = file_list->RowToItem(*current_);
        file_list->Select(item);
        file_list->SetCurrentItem(item);
        file_list->EnsureVisible(item);
        selecting_ = false;
        remember_selection();
    }
    file_list->SetFocus();
}

void BatchTagEditorDialog::on_selection_changed() {
    if (selecting_) return;
    // Only newly selected rows matter. Going from {1} to {1, 2, 3} adds {2, 3}; with the cursor on
    // 2 that file opens, and with the cursor on neither the last one, 3, does. Deselecting adds
    // nothing and keeps the current file.
    const std::vector<int> now = selected_indices();
    std::vector<int> added;
    std::set_difference(now.begin(), now.end(), last_selection_.begin(), last_selection_.end(),
                        std::back_inserter(added));
    last_selection_ = now;
    if (added.empty()) return;
    // Of several rows selected at once, the one the cursor rests on is the user's choice.
    int row = added.back();
    if (const wxDataViewItem cursor = file_list->GetCurrentItem(); cursor.IsOk()) {
        const int at = file_list->ItemToRow(cursor);
        if (std::find(added.begin(), added.end(), at) != added.end()) row = at;
    }
    on_file_selected(row);
}

void BatchTagEditorDialog::on_file_selected(int row) {
    if (row < 0 || row >= static_cast<int>(entries_.size())) return;
    // Filling the fields again for the file already shown would overwrite its unsaved edits.
    if (current_ && *current_ == row) return;
    if (current_ && !confirm_leave_current()) {
        // The toolkit finishes its own selection change first, so ours comes after it.
        CallAfter([this] {
            // Tested again because this runs later, when a load may have cleared the current file.
            if (current_) select_only(*current_);
        });
        return;
    }
    current_ = row;
    set_fields(entries_[row].tags);
    if (!entries_[row].error.empty())
        SetStatusText((entries_[row].write_failed ? "Not saved. " : "Unreadable file. ") +
                      entries_[row].error);
}

// The mark is computed afresh on each change, so restoring the old text turns the row back from
// "Yes" to "No".
void BatchTagEditorDialog::on_field_changed() {
    if (!current_ || !saved_) return;
    entries_[*current_].modified = has_unsaved_changes();
    insert_or_update_row(*current_);
}

bool BatchTagEditorDialog::save_current_file() {
    if (!current_) {
        say("No file selected.");
        return false;
    }
    // Nothing in the entry or the snapshot changes until the write has succeeded. After a failure
    // the edits therefore still count as unsaved, and confirm_leave_current keeps the user on this
    // file.
    BatchTagEntry& entry = entries_[*current_];
    const AudioTags tags = current_tags();
    try {
        write_audio_tags(entry.path, tags);
    } catch (const std::exception& error) {
        shell::write_diagnostic(
            "Batch tag save failed: file=" + entry.path + "; error=" + shell::describe_error(error),
            true);
        shell::show_error_box(this, std::string("Could not save tags. ") + error.what(),
                              "Tag Editor");
        say("Could not save tags.");
        return false;
    }
    entry.tags = tags;
    entry.modified = false;
    entry.error.clear();
    entry.write_failed = false;
    saved_ = tags;
    insert_or_update_row(*current_);
    show_and_say("Tags saved.");
    return true;
}

void BatchTagEditorDialog::on_save() {
    if (save_current_file()) focus_file_list();
}

void BatchTagEditorDialog::on_save_next() {
    if (!save_current_file()) return;
    // A successful save implies a current file, so the dereference is valid. On the last file the
    // method stops here and that file stays current.
    const int next = *current_ + 1;
    if (next >= static_cast<int>(entries_.size())) return;
    selecting_ = true;
    const wxDataViewItem item = file_list->RowToItem(next);
    file_list->Select(item);
    file_list->SetCurrentItem(item);
    file_list->EnsureVisible(item);
    selecting_ = false;
    remember_selection();
    // The save has just renewed the snapshot, so this moves on without asking about unsaved edits.
    on_file_selected(next);
    file_list->SetFocus();
}

void BatchTagEditorDialog::apply_field_to_selected(const std::string& key) {
    const int spec = spec_index(key);
    if (spec < 0) return;
    // Taken before the question below, because discarding refills the fields. An artist typed but
    // not saved is still applied to the selected rows after Discard. An empty field is applied as
    // well, as an empty value.
    const std::string value = trimmed(fields_[spec]);
    const std::vector<int> rows = selected_indices();
    if (rows.empty()) {
        say("No files selected.");
        return;
    }
    // Writing the rows replaces the fields of the current file, so its unsaved edits
    // are offered for saving first rather than lost.
    if (!confirm_leave_current()) return;
    if (current_ && has_unsaved_changes()) set_fields(entries_[*current_].tags);  // discarded
    if (rows.size() > 1) {
        const std::string question = std::string("Apply ") + TAG_FIELD_SPECS[spec].label + " to " +
                                     std::to_string(rows.size()) + " selected files?";
        if (!shell::ask_yes_no(this, question, "Batch Tags")) return;
    }
    int updated = 0;
    int failed = 0;
    std::string first_failure;
    for (const int row : rows) {
        BatchTagEntry& entry = entries_[row];
        // Works on a copy, so the file's other tags are written back unchanged and the entry keeps
        // its old values if the write throws. A failure moves on to the next row instead of ending
        // the run.
        AudioTags tags = entry.tags;
        tags[key] = value;
        try {
            write_audio_tags(entry.path, tags);
        } catch (const std::exception& error) {
            shell::write_diagnostic("Batch field save failed: file=" + entry.path + "; field=" +
                                        key + "; error=" + shell::describe_error(error),
                                    true);
            // A file that could not be read stays marked as such.
            entry.write_failed = entry.error.empty() || entry.write_failed;
            entry.error = error.what();
            insert_or_update_row(row);
            if (++failed == 1) first_failure = error.what();
            continue;
        }
        entry.tags = std::move(tags);
        entry.modified = false;
        entry.error.clear();
        entry.write_failed = false;
        insert_or_update_row(row);
        ++updated;
    }
    // Refreshes the fields and the snapshot from the entry. If this file's write failed, the field
    // goes back to the value the entry still holds.
    if (current_ && std::find(rows.begin(), rows.end(), *current_) != rows.end())
        set_fields(entries_[*current_].tags);
    // With five rows and two failures this reads "3 files updated. 2 files could not be written;
    // the first: " and the first error text. The other errors are found in the list entries and
    // the diagnostics.
    std::string message = std::to_string(updated) + " files updated.";
    if (failed == 1)
        message += " 1 file could not be written: " + first_failure;
    else if (failed > 1)
        message += " " + std::to_string(failed) +
                   " files could not be written; the first: " + first_failure;
    show_and_say(message);
}

// Cancelling the question leaves a running load untouched. Otherwise the loader is cancelled
// before the dialog ends, since its callbacks use this dialog.
void BatchTagEditorDialog::on_close() {
    if (!confirm_leave_current()) return;
    loader_.cancel();
    shell::end_dialog(this, wxID_OK);
}

}  // namespace quilmo::media
