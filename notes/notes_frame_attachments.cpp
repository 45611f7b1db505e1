// The advanced window's attachments, links, audio notes and navigation between
// notes; the advanced note's fields and the field templates; the text export.
#include <algorithm>
#include <ctime>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "notes/audio_note_dialog.h"
#include "notes/field_dialogs.h"
#include "notes/link_dialog.h"
#include "notes/notes_dialogs.h"
#include "notes/notes_frame.h"
#include "notes/notes_shell_ui.h"
#include "notes/notes_text.h"
#include "notes/variant.h"
#include "shell/data_files.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"

namespace quilmo::notes {

namespace {

// Indexed by tm_mon, which runs from 0 to 11, so the order is fixed. Spelling the months out here
// keeps an audio note's file name in English whatever the locale, which strftime would not.
const char* const MONTH_NAMES[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

// Compared with an extension that has already been lowercased and still has its dot, so a new
// entry must be written the same way or it will not match.
const char* const TEXT_IMPORT_EXTENSIONS[] = {".md", ".ini", ".jkm", ".log", ".markdown", ".txt"};

// Gives the array under key for reading or changing in place. A missing value, or one of another
// type, is replaced by an empty array, so even a caller that only looks can alter the note. The
// reference points into note and lasts only while that value stays where it is.
Json& list_in(Json& note, const char* key) {
    if (!note.contains(key) || !note[key].is_array()) note[key] = Json::array();
    return note[key];
}

// "March 05 2026 1407": the stamp of an audio note's file name.
std::string audio_stamp(std::chrono::system_clock::time_point when) {
    // The stamp is in local time, as localtime_r converts it. It stops at minutes, so two
    // recordings made within one minute get the same text; the caller passes the finished name
    // through unique_path.
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[64];
    // tm_mon 2, tm_mday 5, tm_year 126, tm_hour 14 and tm_min 7 give the example above, since
    // tm_year counts from 1900. There is no colon between hour and minute, because Windows does
    // not allow one in a file name.
    std::snprintf(buffer, sizeof buffer, "%s %02d %04d %02d%02d", MONTH_NAMES[tm.tm_mon],
                  tm.tm_mday, tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
    return buffer;
}

// The name of a link in messages and undo labels: its title, else its address, else the plain word
// "link", so a message has something to call it even when the entry is blank.
std::string link_title(const Json& link) {
    const std::string title = base::json_string(link, "title");
    if (!title.empty()) return title;
    const std::string url = base::json_string(link, "url");
    return url.empty() ? "link" : url;
}

// Puts the files themselves on the clipboard, not their paths as text. Returns false if the
// clipboard cannot be opened or refuses the data.
bool put_files_on_clipboard(const std::vector<std::string>& paths) {
    if (!wxTheClipboard->Open()) return false;
    auto* files = new wxFileDataObject;
    for (const std::string& path : paths) files->AddFile(wxString::FromUTF8(path));
    // The clipboard takes ownership of the data object here, so it must not be deleted afterwards.
    // Flush then asks for the data to stay available after the program exits, and Close has to
    // follow every successful Open or other programs stay locked out.
    const bool placed = wxTheClipboard->SetData(files);
    wxTheClipboard->Flush();
    wxTheClipboard->Close();
    return placed;
}

}  // namespace

// Bundles what the dialogs need from the frame. The callbacks capture this, so a host must not
// outlive the frame; confirm_deletion is the setting as it stands at the call, so build a fresh
// host for each dialog.
NoteDialogHost QuilmoNotesFrame::dialog_host() {
    NoteDialogHost host;
    host.announce = [this](const std::string& m) { announce(m); };
    host.save = [this] { return save_data(); };
    host.confirm_deletion = state_.confirm_deletion;
    host.save_template = [this](const std::string& name, const Json& fields) {
        save_field_template(name, fields);
    };
    return host;
}

void QuilmoNotesFrame::reload_note(Json& note) { load_note_into_editor(note); }

// Works out the path only and creates nothing. On nullopt the reason has already been announced,
// so callers just return.
std::optional<fs::path> QuilmoNotesFrame::note_attachments_folder(const Json& note) {
    const std::string id = node_id(note);
    // Only a UUID names a folder: an id from the file must not lead out of Attachments.
    if (!is_uuid_text(id)) {
        announce("This note's id cannot name an attachments folder, so nothing was attached");
        return std::nullopt;
    }
    return store_.attachments_dir() / id;
}

// The shared end of attaching a file, a folder or a recording. The caller supplies the copying
// step and the wording; this method runs the copy, and only when it succeeds records the undo
// step, adds the entry, saves and refreshes the list. It takes an id, not a reference, because the
// callers have saved text and shown a dialog since they looked the note up.
void QuilmoNotesFrame::attach_copy(const std::string& note_id, const AttachmentCopy& how) {
    auto found = find_node(state_.items, note_id);
    if (!found) return;
    const auto folder = note_attachments_folder(*found->node);
    if (!folder) return;
    fs::path target;
    try {
        // An existing folder is no error here. A failure throws, because no error_code is passed,
        // and is reported by the same handler as a failed copy.
        fs::create_directories(*folder);
        target = how.copy(*folder);
    } catch (const std::exception& error) {
        // The note stays as it was: nothing refers to a copy that is not there.
        announce(how.what + " could not be attached. " + error.what());
        return;
    }
    // Taken from the finished copy, not from the source, because the copying step may have settled
    // on another name.
    const std::string name = target.filename().string();
    push_undo((how.folder ? "attached folder " : "attached ") + name);
    // Found again by id after push_undo, so the edit does not rest on a reference taken before it.
    Json& note = *find_node(state_.items, note_id)->node;
    Json entry = {{"name", name}, {"path", target.string()}};
    // Only folders carry a "kind"; an entry without one is a file.
    if (how.folder) entry["kind"] = "folder";
    list_in(note, "attachments").push_back(std::move(entry));
    const bool saved = save_data();
    reload_note(note);
    // The new entry was appended, so after the reload it is the last row. This relies on the list
    // box showing attachments in array order, as does every lookup by row.
    attachments_->SetSelection(static_cast<int>(attachments_->GetCount()) - 1);
    attachments_->SetFocus();
    // Success is announced only if the save succeeded. The entry stays in the note either way.
    if (saved) announce(how.said + " " + name);
}

// Turns the selected row into the entry at the same index. Returns nullptr without a note, without
// a selection, or when the row lies past the end of the array. The pointer leads into the note's
// array, so use it before anything changes the list.
Json* QuilmoNotesFrame::selected_attachment() {
    Json* note = selected_note();
    const int row = attachments_->GetSelection();
    if (!note || row == wxNOT_FOUND) return nullptr;
    Json& list = list_in(*note, "attachments");
    return static_cast<size_t>(row) < list.size() ? &list[static_cast<size_t>(row)] : nullptr;
}

// The counterpart for links, with the same reliance on row order and the same short-lived pointer.
Json* QuilmoNotesFrame::selected_link() {
    Json* note = selected_note();
    const int row = links_->GetSelection();
    if (!note || row == wxNOT_FOUND) return nullptr;
    Json& list = list_in(*note, "links");
    return static_cast<size_t>(row) < list.size() ? &list[static_cast<size_t>(row)] : nullptr;
}

void QuilmoNotesFrame::on_attach_file() {
    Json* note = selected_note();
    if (!note) {
        announce("Select a note first");
        return;
    }
    // The id is kept as a string because the note is looked up again after the text is saved and
    // the dialog has closed. Saving first matters too: attach_copy ends by reloading the editor
    // from the note.
    const std::string id = node_id(*note);
    save_current_text();
    const auto chosen = shell::choose_open_file(this, {"Attach file", "", "", "", false});
    if (!chosen) return;
    const fs::path source = *chosen;
    // The lambda borrows source by reference, which is fine because attach_copy calls it before
    // returning and does not keep it.
    attach_copy(id, {[&](const fs::path& folder) {
                         const fs::path target = unique_path(folder / source.filename());
                         base::copy_file_keeping_times(source, target);
                         return target;
                     },
                     "File", "Attached"});
}

void QuilmoNotesFrame::on_attach_folder() {
    Json* note = selected_note();
    if (!note) {
        announce("Select a note first");
        return;
    }
    const std::string id = node_id(*note);
    save_current_text();
    const auto chosen = shell::choose_existing_folder(this, "Attach folder", "");
    if (!chosen) return;
    std::error_code ec;
    // The error_code form does not throw, so a path that cannot be examined is treated like one
    // that is not a folder.
    if (!fs::is_directory(*chosen, ec)) {
        announce("Folder not found");
        return;
    }
    const fs::path source = fs::path(*chosen).lexically_normal();
    // A path ending in a separator has no file name of its own: "/home/me/Docs/" yields an empty
    // one, so the name comes from its parent path, "/home/me/Docs", as "Docs". Without the
    // trailing separator the first branch gives "Docs" directly.
    const std::string base_name = source.has_filename() ? source.filename().string()
                                                        : source.parent_path().filename().string();
    attach_copy(id, {[&](const fs::path& folder) {
                         const fs::path target =
                             unique_path(folder / safe_file_name(base_name, "Attached Folder"));
                         // Without the recursive option only the files directly inside would be
                         // copied and subfolders would be left out.
                         fs::copy(source, target, fs::copy_options::recursive);
                         return target;
                     },
                     "Folder", "Folder attached", true});
}

// Works in stages: choose a folder, collect and sort the files, decide where the notes go, read
// everything, and only then touch the tree. An import that yields nothing therefore leaves the
// tree and the undo steps alone.
void QuilmoNotesFrame::on_import_text_files_from_folder() {
    std::error_code ec;
    // Starts where the last import did if that folder still exists, otherwise in the home folder.
    const std::string start = fs::is_directory(state_.last_import_folder, ec)
                                  ? state_.last_import_folder
                                  : platform::known_folder(platform::KnownFolder::Home).string();
    const auto chosen = shell::choose_existing_folder(this, "Import text files from folder", start);
    if (!chosen) return;
    // Set before save_data, so the choice is remembered even when the folder turns out to hold no
    // text files.
    state_.last_import_folder = *chosen;
    save_current_text();
    save_data();
    std::vector<fs::path> files;
    // Looks at this folder only, not below it. An error while listing ends the loop and keeps the
    // files found so far, while a failed type check skips just that entry, because increment sets
    // ec afresh.
    for (fs::directory_iterator it(*chosen, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        // "Notes.TXT" is accepted as ".txt". A file named just ".txt" is not, because
        // std::filesystem treats a name that only starts with a dot as having no extension.
        const std::string ext = base::to_lower_ascii(it->path().extension().string());
        if (std::find(std::begin(TEXT_IMPORT_EXTENSIONS), std::end(TEXT_IMPORT_EXTENSIONS), ext) !=
            std::end(TEXT_IMPORT_EXTENSIONS))
            files.push_back(it->path());
    }
    // The notes are inserted in this order, and directory order is unspecified. Folding case puts
    // "apple.txt" before "Banana.txt", where plain byte order would put the capital first.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return base::casefold(a.filename().string()) < base::casefold(b.filename().string());
    });
    if (files.empty()) {
        announce("No text files found");
        return;
    }
    // Where the notes go: a selected category (collapsed or not) takes them at its end.
    Json* siblings = &state_.items;
    // With nothing selected the notes go at the end of the top level.
    size_t index = state_.items.size();
    std::string parent_name = "top level";
    bool inside = false;
    if (auto selected = get_selected_node()) {
        if (node_type(*selected->node) == "category") {
            siblings = &list_in(*selected->node, "children");
            index = siblings->size();
            parent_name = base::json_string(*selected->node, "title", "category");
            inside = true;
        } else {
            // A selected note takes the new ones directly after itself, in whichever list holds
            // it. Without a parent that list is the top level, so inside stays false and no
            // category is named in the message.
            siblings = selected->siblings;
            index = selected->index + 1;
            if (selected->parent) {
                parent_name = base::json_string(*selected->parent, "title", "category");
                inside = true;
            }
        }
    }
    std::vector<Json> made;
    size_t failed = 0;
    for (const fs::path& file : files) {
        try {
            // The title comes from the file name without its extension, so "Plan.md" becomes a
            // note called "Plan". A file that throws while being read is counted and skipped, and
            // the others still come in.
            made.push_back(make_note(safe_file_name(file.stem().string(), "Imported Note"),
                                     read_plain_text_file(file)));
        } catch (...) {
            ++failed;
        }
    }
    if (made.empty()) {
        announce("No text files could be imported");
        return;
    }
    const size_t n = made.size();
    // Taken now, because the loop below moves the notes out of made. The rebuilt tree uses this id
    // to select the first imported note.
    const std::string first_id = node_id(made.front());
    push_undo("imported " + std::to_string(n) + " text files");
    for (size_t i = 0; i < made.size(); ++i)
        siblings->insert(
            siblings->begin() + static_cast<long>(std::min(index + i, siblings->size())),
            std::move(made[i]));
    const bool saved = save_data();
    if (saved) store_.create_note_backup_if_needed(true);
    // Rebuilt even when the save failed, because the notes are already in the list and the tree
    // has to show them.
    rebuild_tree(first_id, true);
    if (!saved) return;
    // Failures take precedence over the category name: five files with one unreadable announce
    // "Imported 4 notes. 1 files could not be imported".
    if (failed > 0)
        announce("Imported " + std::to_string(n) + " notes. " + std::to_string(failed) +
                 " files could not be imported");
    else if (inside)
        announce("Imported " + std::to_string(n) + " notes to category " + parent_name);
    else
        announce("Imported " + std::to_string(n) + " notes");
}

// Records through a modal dialog, which leaves its result in a file of its own; attach_copy then
// brings that file into the note's folder under a dated name.
void QuilmoNotesFrame::on_record_audio_note() {
    Json* note = selected_note();
    if (!note) {
        announce("Select a note first");
        return;
    }
    const std::string id = node_id(*note);
    save_current_text();
    auto* dialog = new AudioNoteDialog(
        this, state_.recording_format, [this](const std::string& m) { announce(m); }, scheduler_,
        audio_recorder);
    const bool ok = dialog->ShowModal() == wxID_OK;
    // Read before Destroy, after which the dialog must not be used.
    const fs::path recorded = dialog->get_path();
    dialog->Destroy();
    if (!ok) return;
    std::error_code ec;
    // Confirming the dialog is not enough: the path may be empty or the file absent, and then
    // nothing is attached.
    if (recorded.empty() || !fs::exists(recorded, ec)) {
        announce("No audio note was recorded");
        return;
    }
    // ".MP3" becomes ".mp3", and anything other than the two known extensions is named ".wav".
    // Only the name is settled here; the contents are not converted.
    std::string ext = base::to_lower_ascii(recorded.extension().string());
    if (ext != ".wav" && ext != ".mp3") ext = ".wav";
    const std::string stem = "Audio note " + audio_stamp(store_.now());
    attach_copy(id, {[&](const fs::path& folder) {
                         const fs::path target = unique_path(folder / (stem + ext));
                         base::copy_file_keeping_times(recorded, target);
                         // Removed only after the copy has returned. A failed removal lands in ec
                         // and does not throw, so it cannot undo an attachment that is already in
                         // place.
                         fs::remove(recorded, ec);
                         return target;
                     },
                     "Audio note", "Audio note attached"});
}

void QuilmoNotesFrame::on_open_attachment() {
    Json* attachment = selected_attachment();
    if (!attachment) {
        announce("Select an attachment first");
        return;
    }
    const std::string path = base::json_string(*attachment, "path");
    std::error_code ec;
    // Checked first so that a file moved or deleted since it was attached gets its own message,
    // apart from the one for a failed open. Zero from shell_open counts as success.
    if (path.empty() || !fs::exists(path, ec)) {
        announce("Attachment file not found");
        return;
    }
    std::string name = base::json_string(*attachment, "name");
    if (name.empty()) name = "attachment";
    if (platform::shell_open(path) != 0) {
        announce("Could not open " + name);
        return;
    }
    announce("Opened " + name);
}

void QuilmoNotesFrame::on_copy_attachment_file() {
    Json* attachment = selected_attachment();
    if (!attachment) {
        announce("Select an attachment first");
        return;
    }
    const std::string path = base::json_string(*attachment, "path");
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) {
        announce("Attachment file not found");
        return;
    }
    if (put_files_on_clipboard({path}))
        announce("Copied attachment " + base::json_string(*attachment, "name"));
}

// With an attachment selected this opens the folder that really holds it, taken from the stored
// path. Otherwise it opens the note's own attachments folder.
void QuilmoNotesFrame::on_open_attachment_folder() {
    std::optional<fs::path> folder;
    if (Json* attachment = selected_attachment()) {
        folder = fs::path(base::json_string(*attachment, "path")).parent_path();
    } else if (Json* note = selected_note()) {
        folder = note_attachments_folder(*note);
        if (!folder) return;
    } else {
        announce("Select a note first");
        return;
    }
    std::error_code ec;
    // A note without attachments may have no folder yet, so it is created and opens empty. The
    // error is ignored here because the open below then fails and is announced.
    fs::create_directories(*folder, ec);
    if (platform::shell_open(folder->string()) != 0) {
        announce("Could not open the attachment folder");
        return;
    }
    announce("Attachment folder opened");
}

// Takes the entry out of the note only; the copied file stays on disk.
void QuilmoNotesFrame::on_delete_attachment() {
    Json* note = selected_note();
    if (!note) {
        announce("Select a note first");
        return;
    }
    const int row = attachments_->GetSelection();
    Json& list = list_in(*note, "attachments");
    if (row == wxNOT_FOUND || static_cast<size_t>(row) >= list.size()) {
        announce("Select an attachment first");
        return;
    }
    // Name and id are copied out now, since the note is looked up again after push_undo and the
    // entry itself is about to go.
    const std::string name = base::json_string(list[static_cast<size_t>(row)], "name");
    const std::string id = node_id(*note);
    if (state_.confirm_deletion &&
        !confirm_destructive_action(this, "Remove attachment " + name + " from this note?"))
        return;
    // The backup is requested while the attachment is still listed, before the removal changes the
    // note.
    store_.create_note_backup_if_needed(true);
    push_undo("removed attachment " + name);
    Json& note_now = *find_node(state_.items, id)->node;
    Json& attachments = list_in(note_now, "attachments");
    attachments.erase(static_cast<size_t>(row));
    const bool saved = save_data();
    reload_note(note_now);
    if (!attachments.empty())
        attachments_->SetSelection(std::min(row, static_cast<int>(attachments.size()) - 1));
    attachments_->SetFocus();
    if (saved) announce("Removed attachment " + name);
}

void QuilmoNotesFrame::on_add_link() {
    Json* note = selected_note();
    if (!note) {
        announce("Select a note first");
        return;
    }
    const std::string id = node_id(*note);
    save_current_text();
    auto* dialog = new LinkDialog(this, "Add Link");
    const bool ok = dialog->ShowModal() == wxID_OK;
    auto [title, address] = dialog->values();
    dialog->Destroy();
    if (!ok) return;
    // The address is stored in its normalised form, and an empty result is refused before any undo
    // step is recorded.
    const std::string url = normalize_url(address);
    if (url.empty()) {
        announce("Web address is empty");
        return;
    }
    // Settled before push_undo, so the undo label, the stored title and the announcement all
    // agree.
    if (title.empty()) title = url;
    push_undo("added link " + title);
    Json& note_now = *find_node(state_.items, id)->node;
    list_in(note_now, "links").push_back({{"title", title}, {"url", url}});
    const bool saved = save_data();
    reload_note(note_now);
    links_->SetSelection(static_cast<int>(links_->GetCount()) - 1);
    links_->SetFocus();
    if (saved) announce("Link added: " + title);
}

void QuilmoNotesFrame::on_open_link() {
    Json* link = selected_link();
    if (!link) {
        announce("Select a link first");
        return;
    }
    // Normalised again on opening, so an entry already in the notes gets the same treatment as one
    // just typed. A missing or blank address stops here.
    const std::string url = normalize_url(base::json_string(*link, "url"));
    if (url.empty()) {
        announce("Link address is empty");
        return;
    }
    const std::string title = link->contains("title") ? base::json_string(*link, "title") : url;
    if (platform::shell_open(url) != 0) {
        announce("Could not open link: " + title);
        return;
    }
    announce("Opened link: " + title);
}

// Edits both the title and the address, despite the wording of the dialog. The row number and the
// note's id are carried across the dialog, and the entry is found again from them afterwards.
void QuilmoNotesFrame::on_rename_link() {
    Json* link = selected_link();
    if (!link) {
        announce("Select a link first");
        return;
    }
    Json* note = selected_note();
    const std::string id = node_id(*note);
    const int row = links_->GetSelection();
    save_current_text();
    auto* dialog = new LinkDialog(this, "Rename Link", base::json_string(*link, "title"),
                                  base::json_string(*link, "url"));
    const bool ok = dialog->ShowModal() == wxID_OK;
    auto [title, address] = dialog->values();
    dialog->Destroy();
    if (!ok) return;
    const std::string url = normalize_url(address);
    if (url.empty()) {
        announce("Web address is empty");
        return;
    }
    Json& note_now = *find_node(state_.items, id)->node;
    Json& target = list_in(note_now, "links")[static_cast<size_t>(row)];
    // An untitled link is called by its address in the undo label and in the announcement.
    std::string old_title = base::json_string(target, "title");
    if (old_title.empty()) old_title = base::json_string(target, "url");
    push_undo("renamed link " + old_title);
    // Looked up once more because push_undo lies between reading the old title and writing the new
    // values.
    Json& again = list_in(*find_node(state_.items, id)->node, "links")[static_cast<size_t>(row)];
    // Clearing the title does not leave it blank: the link then takes its address as title, as
    // when it is added.
    again["title"] = title.empty() ? url : title;
    again["url"] = url;
    const std::string new_title = again["title"];
    const bool saved = save_data();
    reload_note(*find_node(state_.items, id)->node);
    links_->SetFocus();
    if (saved) announce("Renamed link " + old_title + " to " + new_title);
}

void QuilmoNotesFrame::on_delete_link() {
    Json* note = selected_note();
    if (!note) {
        announce("Select a note first");
        return;
    }
    const std::string id = node_id(*note);
    save_current_text();
    // Fetched after save_current_text, so the pointer is not one from before the save. A result
    // other than nullptr also proves that the row read below is valid.
    Json* link = selected_link();
    if (!link) {
        announce("Select a link first");
        return;
    }
    const int row = links_->GetSelection();
    const std::string title = link_title(*link);
    if (state_.confirm_deletion && !confirm_destructive_action(this, "Delete link " + title + "?"))
        return;
    push_undo("deleted link " + title);
    Json& note_now = *find_node(state_.items, id)->node;
    Json& links = list_in(note_now, "links");
    links.erase(static_cast<size_t>(row));
    const bool saved = save_data();
    reload_note(note_now);
    if (!links.empty()) links_->SetSelection(std::min(row, static_cast<int>(links.size()) - 1));
    links_->SetFocus();
    if (saved) announce("Deleted link " + title);
}

void QuilmoNotesFrame::on_copy_link() {
    Json* link = selected_link();
    if (!link) {
        announce("Select a link first");
        return;
    }
    if (set_clipboard_text(normalize_url(base::json_string(*link, "url"))))
        announce("Copied link address");
}

// Swaps the selected link with the one direction rows away, -1 for up and 1 for down. With links
// A, B, C and B selected, -1 gives target 0 and the order B, A, C, announced as "Moving link B to
// above A".
void QuilmoNotesFrame::move_selected_link(int direction) {
    Json* note = selected_note();
    if (!note) {
        announce("Select a note first");
        return;
    }
    const int row = links_->GetSelection();
    Json& links = list_in(*note, "links");
    if (row == wxNOT_FOUND || static_cast<size_t>(row) >= links.size()) {
        announce("Select a link first");
        return;
    }
    // Signed on purpose: moving row 0 up gives -1, which the check below catches. As a size_t it
    // would wrap to a huge number.
    const long target = row + direction;
    if (target < 0 || target >= static_cast<long>(links.size())) {
        announce("Cannot move link any further");
        return;
    }
    const std::string id = node_id(*note);
    save_current_text();
    const std::string title = link_title(links[static_cast<size_t>(row)]);
    push_undo("moved link " + title);
    Json& note_now = *find_node(state_.items, id)->node;
    Json& moved = list_in(note_now, "links");
    std::swap(moved[static_cast<size_t>(row)], moved[static_cast<size_t>(target)]);
    // After the swap the old row holds the link that was passed, which is the one to name in the
    // message.
    const std::string neighbour = link_title(moved[static_cast<size_t>(row)]);
    const bool saved = save_data();
    reload_note(note_now);
    // The selection follows the moved link, so repeating the command carries it further.
    links_->SetSelection(static_cast<int>(target));
    links_->SetFocus();
    if (saved)
        announce((direction < 0 ? "Moving link " + title + " to above "
                                : "Moving link " + title + " to below ") +
                 neighbour);
}

// Jumps to a note from outside the tree. The current text is saved before the editor is loaded
// with the other note, and the target's parents are expanded before the tree is rebuilt so that
// its row can be found.
void QuilmoNotesFrame::open_note_by_id(const std::string& id, bool remember_current,
                                       const std::string& prefix) {
    auto found = find_node(state_.items, id);
    if (!found || node_type(*found->node) != "note") {
        announce("Related note not found");
        return;
    }
    // Reopening the note already shown adds nothing, or going back would seem to do nothing.
    if (remember_current && current_id_ && *current_id_ != id) {
        note_history_.push_back(*current_id_);
        // Keeps the newest 25: at 26 entries the range to erase covers just the oldest one.
        if (note_history_.size() > 25)
            note_history_.erase(note_history_.begin(), note_history_.end() - static_cast<long>(25));
    }
    save_current_text();
    expand_parents_for_node(state_, id);
    rebuild_tree(std::nullopt, false, false);
    // Marks the selection changes below as made by the program. The note is loaded explicitly
    // afterwards, so the flag must be cleared again before leaving.
    loading_selection_ = true;
    const wxDataViewItem item = find_tree_item_by_id(id);
    if (item.IsOk()) {
        tree_->unselect_all();
        tree_->select_row(item);
        tree_->show_row(item);
        tree_->set_current_row(item);
    }
    loading_selection_ = false;
    // Found again, since the text has been saved and the tree rebuilt since the first lookup.
    found = find_node(state_.items, id);
    load_note_into_editor(*found->node);
    remember_selected_id(id);
    editor_->SetFocus();
    announce(prefix + " " + note_title(*found->node));
}

// Takes ids off the end of the history until one still names a note; ids of deleted notes are
// dropped on the way. After going from A to B to C the history holds A and B, and this opens B and
// leaves A.
void QuilmoNotesFrame::on_back_to_previous_note() {
    while (!note_history_.empty()) {
        const std::string id = note_history_.back();
        note_history_.pop_back();
        auto found = find_node(state_.items, id);
        if (found && node_type(*found->node) == "note") {
            // Passing false keeps this jump out of the history; otherwise going back twice would
            // only swap between two notes.
            open_note_by_id(id, false, "Returned to note");
            return;
        }
    }
    announce("No previous note");
}

void QuilmoNotesFrame::on_related_notes() {
    Json* note = selected_note();
    if (!note) {
        announce("Select a note first");
        return;
    }
    const std::string id = node_id(*note);
    save_current_text();
    Json& note_now = *find_node(state_.items, id)->node;
    // The undo step comes before the dialog, which is handed the note and a save callback. This
    // method writes nothing back afterwards.
    push_undo("changed related notes for " + note_title(note_now));
    auto* dialog = new RelatedNotesDialog(this, note_now, state_.items,
                                          note_choices(state_.items, id), dialog_host());
    const bool ok = dialog->ShowModal() == wxID_OK;
    const std::optional<std::string> chosen = dialog->selected_note_id();
    dialog->Destroy();
    if (ok && chosen) {
        open_note_by_id(*chosen, true, "Opened note");
        return;
    }
    // Reached when no note was chosen to open. Only the related list is refreshed, and the note is
    // looked up anew because the dialog may have saved in the meantime.
    if (auto again = find_node(state_.items, id)) refresh_related_list(again->node);
}

// ---- the advanced note and field templates ----

void QuilmoNotesFrame::on_advanced_note() {
    Json* note = selected_note();
    if (!note) {
        announce("Select a note first");
        return;
    }
    const std::string id = node_id(*note);
    save_current_text();
    Json& note_now = *find_node(state_.items, id)->node;
    // Recorded before the dialog opens, because the dialog changes the fields of the note it is
    // given directly. Closing it leaves nothing to copy back, only the field buttons to refresh.
    push_undo("changed advanced fields for " + note_title(note_now));
    auto* dialog = new AdvancedNoteDialog(this, note_now, dialog_host(), true);
    dialog->ShowModal();
    dialog->Destroy();
    if (auto again = find_node(state_.items, id)) refresh_field_buttons(again->node);
}

namespace {

// Reduces fields to what a template keeps: a trimmed name and its text. A name of " Phone "
// becomes "Phone", a field with a blank name is dropped, and anything that is not an array gives
// an empty one.
Json cleaned_fields(const Json& fields) {
    Json kept = Json::array();
    if (fields.is_array())
        for (const Json& field : fields) {
            const std::string name = base::python_strip(base::json_string(field, "name"));
            if (!name.empty())
                kept.push_back({{"name", name}, {"text", base::json_string(field, "text")}});
        }
    return kept;
}

// Sorts by name without regard to case, and templates with equal names keep their order. The whole
// array is replaced, so pointers and references to templates taken before the call are no longer
// valid.
void sort_templates(Json& templates) {
    std::vector<Json> list(templates.begin(), templates.end());
    std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
        return base::casefold(base::json_string(a, "name")) <
               base::casefold(base::json_string(b, "name"));
    });
    templates = Json(list);
}

}  // namespace

// A name that matches an existing template apart from case replaces its fields and keeps its id
// and spelling: saving "recipe" over "Recipe" leaves one template, still called "Recipe". With no
// usable field nothing changes.
void QuilmoNotesFrame::save_field_template(const std::string& name, const Json& fields) {
    Json kept = cleaned_fields(fields);
    if (kept.empty()) {
        announce("No fields to save as a template");
        return;
    }
    bool replaced = false;
    for (Json& t : state_.field_templates)
        if (base::casefold(base::json_string(t, "name")) == base::casefold(name)) {
            t["fields"] = kept;
            replaced = true;
            break;
        }
    if (!replaced)
        state_.field_templates.push_back({{"id", new_id()}, {"name", name}, {"fields", kept}});
    sort_templates(state_.field_templates);
    save_data();
}

void QuilmoNotesFrame::delete_field_template(const std::string& id) {
    Json& templates = state_.field_templates;
    const size_t before = templates.size();
    Json kept = Json::array();
    for (const Json& t : templates)
        if (base::json_string(t, "id") != id) kept.push_back(t);
    templates = std::move(kept);
    // An unchanged count means that no template had this id, so there is nothing to save or
    // announce.
    if (templates.size() == before) return;
    if (save_data()) announce("Template deleted");
}

void QuilmoNotesFrame::edit_field_template(const std::string& id) {
    Json* found = nullptr;
    for (Json& t : state_.field_templates)
        if (base::json_string(t, "id") == id) found = &t;
    if (!found) {
        announce("Template not found");
        return;
    }
    std::string name = base::json_string(*found, "name");
    if (name.empty()) name = "Untitled Template";
    // The field dialog expects something shaped like a note, so the template is presented as one,
    // with its name as the title. It is a copy: the stored template stays untouched until the
    // fields have been cleaned and found not to be empty.
    Json working = {{"id", id}, {"title", name}, {"fields", (*found)["fields"]}};
    auto* dialog = new AdvancedNoteDialog(this, working, dialog_host(), false);
    dialog->SetTitle(shell::wx("Edit Template " + name));
    // The result is not consulted. However the dialog is closed, the fields then in working are
    // the ones stored.
    dialog->ShowModal();
    dialog->Destroy();
    Json kept = cleaned_fields(working["fields"]);
    if (kept.empty()) {
        announce("Template must contain at least one field");
        return;
    }
    // Searched for again instead of using found: the dialog's host can save a template, which
    // sorts and replaces the array and would leave that pointer dangling.
    for (Json& t : state_.field_templates)
        if (base::json_string(t, "id") == id) t["fields"] = kept;
    sort_templates(state_.field_templates);
    if (save_data()) announce("Template updated: " + name);
}

void QuilmoNotesFrame::on_new_note_from_template() {
    // Deleting or editing a template leads back to the choice with a new dialog built from the
    // current list. The loop ends with a created note, a cancel, a missing choice, or when the
    // last template is gone.
    for (;;) {
        if (state_.field_templates.empty()) {
            announce("No templates available");
            return;
        }
        auto* dialog = new FieldTemplateChoiceDialog(this, state_.field_templates);
        const int result = dialog->ShowModal();
        const Json* chosen = dialog->selected_template();
        // Copied before Destroy, because the pointer comes from the dialog and the template is
        // needed long after it has closed.
        const Json chosen_copy = chosen ? *chosen : Json();
        const std::string deleted = dialog->deleted_template_id();
        const std::string edit = dialog->edit_template_id();
        dialog->Destroy();
        if (result == TEMPLATE_DELETE_ID) {
            delete_field_template(deleted);
            continue;
        }
        if (result == TEMPLATE_EDIT_ID) {
            edit_field_template(edit);
            continue;
        }
        if (result != wxID_OK) return;
        if (chosen_copy.is_null()) {
            announce("Select a template first");
            return;
        }
        auto* entry = new TextEntryDialog(this, "New Note from Template", "Note title");
        const bool ok = entry->ShowModal() == wxID_OK;
        std::string title = entry->get_value();
        entry->Destroy();
        if (!ok) return;
        save_current_text();
        // Settled before push_undo, so the undo label carries the same title as the note.
        if (title.empty()) title = "Untitled Note";
        push_undo("created note " + title);
        const Location location = new_item_location();
        Json note = make_note(title);
        // The fields are copied into the note, so later edits to the template do not reach notes
        // made from it.
        note["fields"] = chosen_copy.contains("fields") ? chosen_copy["fields"] : Json::array();
        if (!insert_and_select(location, std::move(note))) return;
        focus_editor_after_tree_later();
        const std::string template_name = base::json_string(chosen_copy, "name");
        const std::string added = "Note added from " + template_name + " template: " + title;
        announce(location.inside_category
                     ? "Adding note to category " + location.parent_name + ". " + added
                     : added);
        return;
    }
}

// ---- export ----

std::string QuilmoNotesFrame::export_dialog_default_dir() {
    const std::string folder = trim_folder_text(state_.export_folder);
    if (folder.empty()) return "";
    try {
        fs::create_directories(folder);
        return folder;
    } catch (const std::exception& error) {
        shell::show_error_box(
            this, std::string("The default export folder could not be used.\n\n") + error.what(),
            APP_NAME);
        announce("Default export folder could not be used");
        return "";
    }
}

// Writes the given nodes to one text file, in the order passed. A cancelled dialog ends quietly,
// and a failed write is reported without the closing announcement.
void QuilmoNotesFrame::export_items(std::vector<Json*> nodes, const std::string& title,
                                    const std::string& default_filename) {
    const auto chosen = shell::prompts().choose_save_file(
        this, {title, export_dialog_default_dir(),
               default_filename.empty() ? "Quilmo Notes Export.txt" : default_filename,
               "Text files (*.txt)|*.txt|Markdown files (*.md)|*.md|All files (*.*)|*.*", false});
    if (!chosen) return;
    std::vector<std::string> parts;
    for (Json* node : nodes) parts.push_back(export_node_text(state_.items, *node, 1));
    // Converted after joining, so the breaks between items change too: "A\nB" and "C" become
    // "A\r\nB\r\nC".
    const std::string text = base::replace_all(base::join(parts, "\n"), "\n", "\r\n");
    // Through a temporary file and a rename: a failed write leaves the old file whole.
    if (!shell::report_save(this, shell::write_data_file(*chosen, text, shell::unbounded_file()),
                            "The export could not be written.\n\n{reason}"))
        return;
    announce("Exported to " + fs::path(*chosen).filename().string());
}

void QuilmoNotesFrame::on_export_selected() {
    auto selected = get_selected_node();
    if (!selected) {
        announce("Select a note or category first");
        return;
    }
    const std::string id = node_id(*selected->node);
    save_current_text();
    // Found again by id after the text is saved, so the export holds what was just typed and does
    // not use the node from before the save.
    auto found = find_node(state_.items, id);
    if (!found) return;
    export_items({found->node}, "Export selected",
                 safe_export_filename(node_title(state_.items, *found->node)));
}

void QuilmoNotesFrame::on_export_all() {
    save_current_text();
    // These point straight into state_.items, so the list must not grow or be reordered until
    // export_items returns. They are gathered after the save for the same reason.
    std::vector<Json*> nodes;
    for (Json& node : state_.items) nodes.push_back(&node);
    export_items(nodes, "Export all notes", "Quilmo Notes Export.txt");
}

}  // namespace quilmo::notes
