// The window's commands that make and rename things and hand them on: Rename, New
// folder, New document, Create zip archive, Send to Quilmo and the main menu, Send
// To, Open With, Show in the file manager, shortcuts, the share links, and the
// context and JAWS menus that hold them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/launching.h>
#include <quilmo/platform/open_with.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/shell_files.h>
#include <quilmo/platform/shell_links.h>
#include <wx/dataview.h>
#include <wx/menu.h>

#include "base/text.h"
#include "filemanager/constants.h"
#include "filemanager/file_manager_frame.h"
#include "filemanager/formatting.h"
#include "filemanager/path_rules.h"
#include "filemanager/send_to.h"
#include "filemanager/settings.h"
#include "filemanager/zip_writer.h"
#include "shell/form_builder.h"
#include "shell/jaws_scripts.h"
#include "shell/main_menu_file.h"
#include "shell/prompts.h"
#include "shell/scheduler.h"

namespace quilmo::filemanager {

namespace fs = std::filesystem;
using shell::wx;

namespace {

std::string items_text(std::size_t n) { return item_count_text(static_cast<long long>(n)); }

// The backslash is refused as well as the slash, although Linux itself would allow it in a name.
bool has_slash(const std::string& name) { return name.find_first_of("/\\") != std::string::npos; }

}  // namespace

// Gives no value when the box is cancelled, and the typed text without surrounding white space
// otherwise. A text of spaces alone therefore comes back empty, and callers must test for both
// cases. The name is not checked for slashes here; callers do that with has_slash.
std::optional<std::string> QuilmoFileManagerFrame::ask_name(const std::string& prompt,
                                                            const std::string& title,
                                                            const std::string& value) {
    // The flag covers just the time the modal box is open. Focus goes back to the list before the
    // answer is looked at, so it returns after a cancel too.
    showing_box_ = true;
    auto typed = shell::ask_text(this, prompt, title, value);
    showing_box_ = false;
    list_->SetFocus();
    if (!typed) return std::nullopt;
    return base::python_strip(*typed);
}

// --- Rename and new folder --------------------------------------------------------------

void QuilmoFileManagerFrame::on_rename() {
    // Portable items have no ordinary path to rename and take their own route through the device;
    // items inside a zip are refused.
    if (view_.in_portable_device()) return rename_portable_item();
    if (view_.in_archive()) return output_status("Rename is not available inside zip files.");
    const FileItem* focused = selected_item();
    if (!focused || !focused->path) return output_status("No item selected.");
    // A copy, because the name box runs its own event loop and the list that the pointer refers to
    // may change while it is open.
    const FileItem item = *focused;
    const fs::path old_path(*item.path);
    const std::string old_name = old_path.filename().string();
    // Offered as it is shown: accepting it unchanged keeps the name's own bytes.
    const std::string shown = item.display_name();
    auto typed = ask_name("Type the new name.", "Rename", shown);
    if (!typed || typed->empty() || *typed == old_name || *typed == shown) return;
    if (has_slash(*typed)) return output_status("The new name cannot contain a slash.");
    std::string name = *typed;
    // A file keeps its extension when the new name has none: "report.txt" renamed to "summary"
    // becomes "summary.txt", while "summary.md" is taken as typed. Folders are left out, since a
    // dot in their names marks no type. A name such as ".profile" has no extension in
    // std::filesystem terms, so nothing is added for it.
    if (!item.is_dir && !fs::path(old_name).extension().empty() &&
        fs::path(name).extension().empty())
        name += fs::path(old_name).extension().string();
    // Only the last part of the path changes; with slashes refused above, the item stays in its
    // own folder.
    const fs::path target = old_path.parent_path() / name;
    if (exists_no_follow(target)) return output_status("An item with that name already exists.");
    try {
        // Never over anything: a name taken meanwhile is refused, not replaced.
        if (!platform::rename_no_replace(old_path, target))
            return output_status("An item with that name already exists.");
    } catch (const std::exception& error) {
        return show_dialog(error.what());
    }
    // Tags are held by path, so the old path has to go or it would stay tagged with no item behind
    // it. The new path is not tagged in its place.
    tags_.erase(old_path.string());
    if (view_.in_search_results) {
        // Search results can come from many folders, and loading one folder would throw them away.
        // The matching row is changed in place instead, and the list is then filled again from
        // items_.
        for (auto& row : items_) {
            if (row.path != item.path) continue;
            row.path = target.string();
            struct statx sx {};
            // With AT_SYMLINK_NOFOLLOW a link is described by itself and not by what it points to.
            // If the call fails, the row keeps its earlier details under the new path.
            if (::statx(AT_FDCWD, target.c_str(), AT_SYMLINK_NOFOLLOW,
                        STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
                row.is_dir = S_ISDIR(sx.stx_mode);
                // A folder gets no size at all rather than the size of its directory entry.
                row.size = row.is_dir ? std::nullopt : std::optional<std::uint64_t>(sx.stx_size);
                row.modified_ts = static_cast<double>(sx.stx_mtime.tv_sec);
                // The date text is emptied so that the old wording does not stay beside the new
                // modified_ts.
                row.modified.clear();
            }
        }
        // Filling the list again loses the position, so the index is read first and handed back;
        // with nothing selected the first row is used.
        const auto index = selected_index().value_or(0);
        configure_columns();
        set_file_list_items(index);
        update_status();
    } else {
        load_folder(view_.current_path, std::nullopt, target.string());
    }
    list_->SetFocus();
    output_status("Renamed to " + name + ".");
}

void QuilmoFileManagerFrame::on_new_folder() {
    if (view_.in_portable_device()) return create_portable_folder();
    if (view_.in_archive()) return output_status("New folder is not available inside zip files.");
    // The rows of a search may lie in different folders, so there is no single folder in which a
    // new one would clearly belong.
    if (view_.in_search_results)
        return output_status(
            "New folder is not available in search results. Use Show in folder first.");
    auto name = ask_name("Type the folder name.", "New Folder", "New Folder");
    if (!name || name->empty()) return;
    if (has_slash(*name)) return output_status("The folder name cannot contain a slash.");
    const fs::path target = view_.current_path / *name;
    if (exists_no_follow(target)) return output_status("An item with that name already exists.");
    // The process's umask takes its bits away from 0777. mkdir also fails if the name was taken
    // after the test above, so an existing item is not touched and the system's reason is shown.
    if (::mkdir(target.c_str(), 0777) != 0)
        return show_dialog("\"" + target.string() +
                           "\" could not be created: " + std::strerror(errno));
    load_folder(view_.current_path, std::nullopt, target.string());
    list_->SetFocus();
    output_status("Folder created: " + *name + ".");
}

void QuilmoFileManagerFrame::rename_portable_item() {
    if (any_operation_running()) return output_status("Another file operation is already running.");
    // A single name in the location means the device's top level, where its storage folders are
    // listed; items can be renamed only below that.
    if (view_.portable_location->names.size() <= 1)
        return output_status(
            "Open Media folder or another storage folder on the portable device before renaming "
            "items.");
    const FileItem* focused = selected_item();
    if (!focused || !focused->shell_reference()) return output_status("No item selected.");
    const FileItem item = *focused;
    auto name = ask_name("Type the new name.", "Rename", item.display_name());
    if (!name || name->empty() || *name == item.display_name()) return;
    if (has_slash(*name)) return output_status("The new name cannot contain a slash.");
    // Names are compared without regard to case, so "photos" clashes with "Photos". The item
    // itself is skipped by its key, which lets the user change just the case of its name.
    for (const auto& other : real_items())
        if (other.portable_key != item.portable_key &&
            base::casefold(other.display_name()) == base::casefold(*name))
            return output_status("An item with that name already exists.");
    // The action key goes along so that the item's tag can be dropped once the task has ended.
    start_portable_edit("rename", *item.shell_reference(), *name, item_action_key(item));
}

void QuilmoFileManagerFrame::create_portable_folder() {
    if (any_operation_running()) return output_status("Another file operation is already running.");
    if (view_.portable_location->names.size() <= 1)
        return output_status(
            "Open Media folder or another storage folder on the portable device before creating a "
            "folder.");
    auto name = ask_name("Type the folder name.", "New Folder", "New Folder");
    if (!name || name->empty()) return;
    if (has_slash(*name)) return output_status("The folder name cannot contain a slash.");
    // The same comparison without case as in the rename, but here no row is left out, since the
    // new folder is not in the list yet.
    for (const auto& other : real_items())
        if (base::casefold(other.display_name()) == base::casefold(*name))
            return output_status("An item with that name already exists.");
    // The reference names the open folder itself, as the parent in which to create, and there is
    // no action key because a new folder cannot have been tagged.
    start_portable_edit("new_folder", {std::nullopt, view_.portable_location->pidl}, *name,
                        std::nullopt);
}

// Carries out both portable edits. The first lambda does the work on the device and the second
// takes its result back to the window. The operation text selects the call: "rename" renames the
// referenced item, and anything else creates a folder inside it.
void QuilmoFileManagerFrame::start_portable_edit(const std::string& operation,
                                                 ShellItemReference reference,
                                                 const std::string& new_name,
                                                 std::optional<std::string> action_key) {
    portable_edit_running_ = true;
    // Remembers where the edit began, since the user can move to another place while the task
    // runs.
    const std::string location_key = view_.portable_location->key();
    output_status(operation == "rename" ? "Renaming to " + new_name + "."
                                        : "Creating folder: " + new_name + ".");
    struct Result {
        std::string error;
    };
    paste_task_.run(
        [operation, reference, new_name](const shell::TaskContext&) {
            Result r;
            // Errors travel back as text in the result, so the dialog is shown by the second
            // lambda and not from the work itself.
            try {
                if (operation == "rename")
                    shell_namespace_rename_operation(reference, new_name);
                else
                    shell_namespace_new_folder_operation(reference, new_name);
            } catch (const std::exception& error) {
                r.error = error.what();
            }
            return r;
        },
        [this, operation, new_name, action_key, location_key](Result r) {
            portable_edit_running_ = false;
            if (action_key) tags_.erase(*action_key);
            // The list is loaded again only if the same portable folder is still open; otherwise
            // the user would be pulled back from wherever they went. This comes before the error
            // test, so the list is fresh after a failed edit too.
            if (view_.in_portable_device() && view_.portable_location->key() == location_key) {
                load_portable_location(view_.portable_location, std::nullopt, std::nullopt,
                                       new_name);
                list_->SetFocus();
            }
            const bool rename = operation == "rename";
            if (!r.error.empty())
                return show_dialog((rename ? "Rename" : "New folder") +
                                   std::string(" did not finish. ") + r.error);
            output_status(rename ? "Renamed to " + new_name + "."
                                 : "Folder created: " + new_name + ".");
        });
}

// --- New document and zip archives ----------------------------------------------------------

void QuilmoFileManagerFrame::on_new_document() {
    if (view_.in_portable_device())
        return output_status(
            "Create the document in a folder on this computer, then copy it onto the portable "
            "device.");
    if (view_.in_archive()) return output_status("New document is not available inside zip files.");
    if (view_.in_search_results)
        return output_status(
            "New document is not available in search results. Use Show in folder first.");
    auto name = ask_name("Type the document name.", "New Document", "New Document.txt");
    if (!name || name->empty()) return;
    if (has_slash(*name)) return output_status("The document name cannot contain a slash.");
    fs::path target = view_.current_path / *name;
    // A name without an extension becomes a text file: "notes" turns into "notes.txt". A name like
    // "plan.v2" already has the extension ".v2" and gets nothing added, so that extension must
    // pass the next test.
    if (target.extension().empty()) target += ".txt";
    // The test ignores case, so "README.TXT" is accepted if ".txt" is in the set. It comes before
    // the file is made, so a refused type leaves nothing on disk.
    if (!QUILMO_WORD_NEW_DOCUMENT_EXTENSIONS.count(base::casefold(target.extension().string())))
        return show_dialog(
            "Use a plain text document extension such as .txt, .md, .html, .ini, .json, .jkm, .cue "
            "or .xml.");
    if (exists_no_follow(target)) return show_dialog("An item with that name already exists.");
    // O_EXCL makes the open fail if anything has taken the name since the test above, so an
    // existing file is not opened or emptied. The descriptor is closed at once, as only an empty
    // file is wanted.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return show_dialog("\"" + target.string() +
                           "\" could not be created: " + std::strerror(errno));
    ::close(fd);
    // The document is shown and focused in the list first. If the program cannot be started, the
    // new file is still there and already listed.
    load_folder(view_.current_path, std::nullopt, target.string());
    list_->SetFocus();
    const fs::path word = platform::program_install_folder("QuilmoWord") / "QuilmoWord";
    send_to_program("QuilmoWord", word, {"--open-file", target.string()});
}

void QuilmoFileManagerFrame::on_create_zip() {
    if (view_.in_portable_device())
        return output_status("Create zip is not available on portable devices.");
    if (view_.in_archive()) return output_status("Create zip is not available inside zip files.");
    // One archive at a time: zip_running_ is raised just before the task starts and lowered by its
    // last step. Cancelling the save box returns before the flag is raised.
    if (zip_running_) return output_status("Zip creation is already running.");
    const auto chosen = action_paths();
    if (chosen.empty()) return output_status("No item selected.");
    // The choice is copied here and goes into the task by value, so later changes to the selection
    // do not alter what is packed.
    std::vector<fs::path> paths(chosen.begin(), chosen.end());
    shell::FileRequest request;
    request.title = "Create zip archive";
    request.folder = view_.current_path.string();
    request.file_name = proposed_zip_name(paths);
    request.wildcard = "Zip archive (*.zip)|*.zip";
    showing_box_ = true;
    const auto picked = shell::prompts().choose_save_file(this, request);
    showing_box_ = false;
    list_->SetFocus();
    if (!picked) return;
    const fs::path zip_path = with_zip_extension(*picked);
    zip_running_ = true;
    output_status("Creating zip archive with " + items_text(paths.size()) + ".");
    // The posted steps use this, so they need a way to tell whether the window still exists when
    // their turn comes.
    std::weak_ptr<bool> alive = alive_;
    const double started = monotonic_();
    // The work may outlive the window (let go at its close): it keeps its own clock.
    zip_task_.start([this, alive, paths, zip_path, started,
                     monotonic = monotonic_](const shell::TaskContext& task) {
        // The last percentage told. Once the delay has passed, 23 is told and the next is 33 or
        // higher; 100 passes whatever came before. Calls during the delay leave it at 0, so a
        // first report below 10 is held back.
        int last = 0;
        const ZipOutcome outcome = create_zip(paths, zip_path, [&](int percent) {
            // Progress only once 10 s have passed, then at 100 or every rise of 10.
            if (monotonic() - started < PROGRESS_REPORT_DELAY_SECONDS) return;
            if (percent != 100 && percent < last + 10) return;
            last = percent;
            // Window members are not touched from the work itself. The step is posted, and it
            // checks alive only when it runs, as the window may close between the two moments.
            task.post([this, alive, percent] {
                if (alive.lock()) indicate_progress(percent);
            });
        });
        task.post([this, alive, outcome, zip_path] {
            if (!alive.lock()) return;
            // Lowered before the error test, so a failed archive does not block the next one.
            zip_running_ = false;
            if (!outcome.error.empty())
                return show_dialog("Zip archive could not be created. " + outcome.error);
            // The user may have opened something else while the archive was made. An ordinary
            // folder, whichever is now shown, is loaded again, while a zip, a portable device or
            // search results are left undisturbed.
            if (!view_.in_archive() && !view_.in_portable_device() && !view_.in_search_results) {
                load_folder(view_.current_path, std::nullopt, zip_path.string());
                list_->SetFocus();
            }
            std::string message = "Zip archive created. " + items_text(outcome.written) + ".";
            // Items that could not be packed do not make the whole archive fail; they are counted
            // and told after the number written, and not mentioned when there are none.
            if (outcome.skipped)
                message += " " + items_text(outcome.skipped) + " could not be added.";
            output_status(message);
        });
    });
}

// --- Sending ------------------------------------------------------------------------

void QuilmoFileManagerFrame::send_to_program(const std::string& name, const fs::path& program,
                                             const std::vector<std::string>& arguments) {
    std::error_code ec;
    // The error-code form does not throw, so a program that is missing or cannot be examined is
    // reported as not found.
    if (!fs::is_regular_file(program, ec)) return output_status(name + " was not found.");
    try {
        launch_quilmo_app(program, arguments);
    } catch (const std::exception& error) {
        return show_dialog(name + " could not be opened. " + error.what());
    }
    // Reached only when the launch raised no exception. It tells that the program was started, not
    // that it has finished with the arguments.
    output_status("Sent to " + name + ".");
}

void QuilmoFileManagerFrame::add_to_main_menu(const fs::path& path) {
    // The label is the file name without its extension, so "Budget.ods" gives "Budget". If
    // stripping leaves nothing, as for a file called " .txt", the whole file name is used instead.
    std::string name = base::python_strip(path.stem().string());
    if (name.empty()) name = path.filename().string();
    const fs::path file = main_menu_file();
    // A menu file that is there but cannot be read is left as it is, not replaced.
    if (exists_no_follow(file)) {
        const auto stored = read_json_file(file);
        if (!stored || !stored->is_object())
            return show_dialog("The item could not be added to the Quilmo Main Menu.\n\n\"" +
                               file.string() + "\" could not be read.");
    }
    try {
        // An entry that is already present is told as plain status and not as an error, and the
        // success message is then skipped.
        if (shell::main_menu::append_main_menu_entry(file, {name, path.string(), "", ""}) ==
            shell::main_menu::AppendResult::AlreadyPresent)
            return output_status(name + " is already on the Quilmo Main Menu.");
    } catch (const std::exception& error) {
        return show_dialog(std::string("The item could not be added to the Quilmo Main Menu.\n\n") +
                           error.what());
    }
    output_status(name + " added to Quilmo Main Menu.");
}

void QuilmoFileManagerFrame::on_add_to_main_menu() {
    const auto paths = action_paths();
    std::error_code ec;
    // The count is tested first, so front() is not called on an empty list. Folders and missing
    // files fail the second test.
    if (paths.size() != 1 || !fs::is_regular_file(absolute_drive_path(paths.front()), ec))
        return output_status("Add to Quilmo Main Menu is available for one file.");
    // The menu entry is used later from other working folders, so the path stored must be
    // absolute.
    add_to_main_menu(fs::absolute(absolute_drive_path(paths.front())));
}

// Returns a menu that the caller must own: on_send_to_quilmo holds it in a unique_ptr, while
// on_context_menu passes it to its parent menu. Its commands are added to runs and start only
// through popup, so the same runs must be given to popup.
wxMenu* QuilmoFileManagerFrame::build_quilmo_send_menu(MenuRuns& runs) {
    auto* menu = new wxMenu;
    const auto actions = quilmo_send_actions(action_paths());
    if (actions.empty()) {
        // The disabled line gives a screen reader something to read instead of an empty menu. It
        // needs no entry in runs, as it cannot be chosen.
        menu->Append(wxID_ANY, "No Quilmo actions available")->Enable(false);
        return menu;
    }
    for (const auto& a : actions) {
        const int id = wxWindow::NewControlId();
        menu->Append(id, wx(a.label));
        // The action is copied into the lambda because the list it comes from is gone by the time
        // the command runs.
        runs.emplace_back(id, [this, a] {
            if (a.kind == SendAction::Kind::MainMenu) return add_to_main_menu(a.main_menu_path);
            send_to_program(a.name, a.program, a.arguments);
        });
    }
    return menu;
}

void QuilmoFileManagerFrame::popup(wxMenu& menu, const MenuRuns& runs) {
    showing_box_ = true;
    const int chosen = list_->GetPopupMenuSelectionFromUser(menu);
    showing_box_ = false;
    // Closing the menu without a choice gives an id that no command has, so the loop ends and
    // nothing runs.
    for (const auto& [id, run] : runs)
        if (id == chosen) {
            // The command runs once the menu has gone, as if chosen from the window.
            CallAfter(run);
            return;
        }
}

void QuilmoFileManagerFrame::on_send_to_quilmo() {
    MenuRuns runs;
    // The unique_ptr frees the menu after popup returns. The chosen command may still be waiting
    // then, but CallAfter holds its own copy and needs neither the menu nor runs.
    std::unique_ptr<wxMenu> menu(build_quilmo_send_menu(runs));
    popup(*menu, runs);
}

std::vector<fs::path> QuilmoFileManagerFrame::send_to_entries() const {
    std::vector<fs::path> entries;
    std::error_code ec;
    // Names that start with a dot are hidden files and are left out. If the folder is missing or
    // cannot be opened, the iterator starts at its end and the list comes back empty.
    for (const auto& e : fs::directory_iterator(send_to_dir(), ec))
        if (e.path().filename().string().rfind('.', 0) != 0) entries.push_back(e.path());
    // A directory is read in no fixed order, so the entries are sorted by the name shown in the
    // menu, without regard to case.
    std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
        return base::casefold(sendto_display_name(a)) < base::casefold(sendto_display_name(b));
    });
    return entries;
}

void QuilmoFileManagerFrame::on_send_to(const fs::path& entry) {
    const auto paths = action_paths();
    if (paths.empty()) return output_status("No item selected.");
    std::error_code ec;
    try {
        // A folder entry receives copies of the items; anything else is started with the paths as
        // its arguments. An entry that has vanished is not a folder, so it goes the second way and
        // its failure is told there.
        if (fs::is_directory(entry, ec)) {
            std::size_t sent = 0;
            // Items are copied one by one so that each name clash can be asked about. Cancel stops
            // the loop, as does the first copy error, and items copied before that stay in the
            // folder.
            for (const auto& p : paths) {
                const fs::path source(p);
                bool replace = false;
                if (exists_no_follow(entry / source.filename())) {
                    const ReplaceAnswer answer =
                        ask_replace(source.filename().string() +
                                    " already exists in this folder.\n\nDo you want to "
                                    "replace it?");
                    if (answer == ReplaceAnswer::Cancel) return output_status("Send To cancelled.");
                    // A skipped item adds nothing to the count, so skipping every item ends in
                    // "Nothing sent."
                    if (answer == ReplaceAnswer::Skip) continue;
                    replace = true;
                }
                const PasteOutcome outcome =
                    run_paste({{source, entry / source.filename(), replace}}, "copy", entry,
                              nullptr, {}, data_dir());
                if (!outcome.error.empty()) return show_dialog(outcome.error);
                sent += outcome.count;
            }
            return output_status(sent ? items_text(sent) + " sent." : std::string("Nothing sent."));
        }
        // A launcher (a desktop entry or a program) gets the paths as its arguments.
        const int result = platform::shell_execute(entry.string(), paths);
        // Follows the ShellExecute convention: a result above 32 means success, and 32 or less is
        // an error code.
        if (result <= 32) {
            const std::string why =
                result == platform::SHELL_FILE_NOT_FOUND ? "the program it starts was not found"
                : result == platform::SHELL_ACCESS_DENIED
                    ? "the program it starts is not allowed to run"
                : result == platform::SHELL_NO_ASSOCIATION ? "it names nothing that can start"
                                                           : "it could not be started";
            return show_dialog("Send To failed: " + why + ".");
        }
        output_status(items_text(paths.size()) + " sent.");
    } catch (const std::exception& error) {
        show_dialog(error.what());
    }
}

void QuilmoFileManagerFrame::on_open_with() {
    const auto paths = action_paths();
    // The emptiness test must come first, since front() is used below.
    if (paths.empty()) return output_status("No item selected.");
    if (paths.size() > 1) return output_status("Open With is available for one file.");
    std::error_code ec;
    if (fs::is_directory(paths.front(), ec))
        return output_status("Open With is available for files.");
    std::string error;
    showing_box_ = true;
    const auto result = platform::open_with_dialog(this, paths.front(), &error);
    showing_box_ = false;
    // Only a failure is told; other results, such as a closed box, end without a message.
    if (result == platform::OpenWithResult::Failed) show_dialog("Open With failed. " + error);
}

void QuilmoFileManagerFrame::show_in_file_manager(const fs::path& path) {
    try {
        platform::show_in_file_manager(path);
    } catch (const std::exception& error) {
        show_dialog(error.what());
    }
}

void QuilmoFileManagerFrame::on_show_in_explorer() {
    if (view_.in_portable_device())
        return output_status("The portable device is already open in Quilmo File Manager.");
    const auto paths = action_paths();
    if (paths.empty()) return output_status("No item selected.");
    if (paths.size() > 1)
        return output_status("Show in the desktop's file manager is available for one item.");
    // The list may be older than the disk. The test does not follow links, so a link whose target
    // is gone still counts as existing and can be shown.
    if (!exists_no_follow(paths.front())) return show_dialog("The selected item no longer exists.");
    show_in_file_manager(paths.front());
}

void QuilmoFileManagerFrame::on_copy_dropbox_link(bool download) {
    (void)download;
    const auto paths = action_paths();
    if (paths.empty()) return output_status("No item selected.");
    if (paths.size() > 1) return output_status("Copy Dropbox link is available for one item.");
    if (!exists_no_follow(paths.front())) return show_dialog("The selected item no longer exists.");
    // The Dropbox client's verb has no form here.
    output_status("Dropbox command not available. Opening the desktop's file manager.");
    show_in_file_manager(paths.front());
}

void QuilmoFileManagerFrame::on_jaws_settings() {
    // A failure here is told as status, without a dialog that the user would have to close.
    try {
        shell::run_jaws_script(JFWAPI_SETTINGS_SCRIPT_NAME);
        output_status("Screen reader settings opened.");
    } catch (const std::exception&) {
        output_status("Screen reader settings could not be opened.");
    }
}

void QuilmoFileManagerFrame::on_jaws_shell_verb(const std::string& verb) {
    (void)verb;
    const auto paths = action_paths();
    if (paths.empty()) return output_status("No item selected.");
    if (paths.size() > 1) return output_status("Screen reader tools are available for one file.");
    std::error_code ec;
    const fs::path file = fs::absolute(absolute_drive_path(paths.front()));
    if (!fs::is_regular_file(file, ec))
        return output_status("Screen reader tools are available for files.");
    // The screen reader's file verbs have no form here.
    output_status("Screen reader command not available. Opening the desktop's file manager.");
    show_in_file_manager(file);
}

wxMenu* QuilmoFileManagerFrame::build_jaws_menu(MenuRuns& runs) {
    auto* menu = new wxMenu;
    // Each command gets a fresh id, used both for the menu line and in runs, which is how popup
    // finds the command that belongs to the chosen line. The lambda holds references to menu and
    // runs and must not be kept beyond this method.
    auto add = [&](const char* label, std::function<void()> run) {
        const int id = wxWindow::NewControlId();
        menu->Append(id, label);
        runs.emplace_back(id, std::move(run));
    };
    add("Screen Reader &Settings", [this] { on_jaws_settings(); });
    menu->AppendSeparator();
    add("Describe &Picture with the Screen Reader",
        [this] { on_jaws_shell_verb("Picture Smart with JAWS"); });
    add("Recognise Text into &Word with the Screen Reader",
        [this] { on_jaws_shell_verb("Convenient OCR to Word with JAWS"); });
    add("Recognise &Text with the Screen Reader",
        [this] { on_jaws_shell_verb("Convenient OCR with JAWS"); });
    return menu;
}

void QuilmoFileManagerFrame::on_jaws_menu() {
    MenuRuns runs;
    std::unique_ptr<wxMenu> menu(build_jaws_menu(runs));
    popup(*menu, runs);
}

std::string QuilmoFileManagerFrame::default_shortcut_name(const fs::path& target) const {
    std::error_code ec;
    if (fs::is_directory(target, ec)) {
        const std::string name =
            target.filename().empty() ? target.root_path().string() : target.filename().string();
        return safe_shortcut_name(name + " - Quilmo File Manager") + ".desktop";
    }
    // A file loses its own extension, so "report.txt" is offered as "report.desktop".
    return safe_shortcut_name(target.stem().string()) + ".desktop";
}

void QuilmoFileManagerFrame::on_create_shortcut() {
    if (view_.in_portable_device())
        return output_status("Shortcuts cannot be created for portable-device items.");
    const FileItem* focused = selected_item();
    // Without a focused item that has a path, the shortcut is for the open folder itself.
    const fs::path target =
        focused && focused->path ? fs::path(*focused->path) : view_.current_path;
    if (!exists_no_follow(target))
        return show_dialog("The item for this shortcut could not be found.");
    const fs::path desktop = platform::known_folder(platform::KnownFolder::Desktop);
    std::error_code ec;
    shell::FileRequest request;
    request.title = "Create shortcut";
    // A system may have no desktop folder; the save box then opens in the home folder.
    request.folder = fs::is_directory(desktop, ec)
                         ? desktop.string()
                         : platform::known_folder(platform::KnownFolder::Home).string();
    request.file_name = default_shortcut_name(target);
    request.wildcard = "Desktop launcher (*.desktop)|*.desktop";
    showing_box_ = true;
    const auto picked = shell::prompts().choose_save_file(this, request);
    showing_box_ = false;
    list_->SetFocus();
    if (!picked) return output_status("Shortcut cancelled.");
    fs::path path(*picked);
    // The launcher needs this extension whatever was typed: "Music" becomes "Music.desktop" and
    // "Music.txt" also becomes "Music.desktop". The test ignores case, so "Music.DESKTOP" stays as
    // it is.
    if (base::to_lower_ascii(path.extension().string()) != ".desktop")
        path.replace_extension(".desktop");
    platform::ShellLink link;
    if (fs::is_directory(target, ec)) {
        // A folder opens in this file manager.
        link.target = platform::executable_path();
        // The folder is passed as an argument to this program's own executable, whereas a file
        // below is the link's target directly.
        link.arguments = {target.string()};
        link.working_folder = link.target.parent_path();
        // The name shown for the launcher comes from the file name the user chose in the save box,
        // not from the target.
        link.name = path.stem().string();
        link.description = "Open " + target.string() + " in Quilmo File Manager";
    } else {
        link.target = target;
        link.working_folder = target.parent_path();
        link.name = path.stem().string();
        link.description = "Open " + target.filename().string();
    }
    try {
        platform::write_shell_link(path, link);
    } catch (const std::exception& error) {
        return show_dialog(std::string("Shortcut could not be created. ") + error.what());
    }
    output_status("Shortcut created.");
}

// --- The context menus ------------------------------------------------------------------

void QuilmoFileManagerFrame::on_context_menu() {
    // One list serves the main menu and all its submenus. popup looks up the chosen id there, so a
    // command missing from it would be shown but do nothing.
    MenuRuns runs;
    wxMenu menu;
    auto add = [&](wxMenu& into, const std::string& label, const std::string& shortcut,
                   std::function<void()> run) {
        const int id = wxWindow::NewControlId();
        // A key with the Windows key cannot be a menu's accelerator: its text is left out.
        const bool shown = !shortcut.empty() && shortcut.find("Windows") == std::string::npos;
        into.Append(id, wx(shown ? label + "\t" + shortcut : label));
        runs.emplace_back(id, std::move(run));
    };
    // On a portable device only this short menu is built. The fuller one below is shown in zips
    // and search results too, so commands such as New folder and Create zip check the place
    // themselves and answer with a message.
    if (view_.in_portable_device()) {
        add(menu, "&Open", "Enter", [this] { on_open_item(); });
        add(menu, "&Properties", "Alt+Enter", [this] { on_properties(); });
        menu.AppendSeparator();
        add(menu, "&Copy", "Ctrl+C", [this] { on_copy(); });
        add(menu, "&Paste", "Ctrl+V", [this] { on_paste(); });
        menu.AppendSeparator();
        add(menu, "Go &up", "Alt+Up", [this] { on_go_up(); });
        add(menu, "&Back", "Alt+Left", [this] { go_back(); });
        add(menu, "&Refresh", "F5", [this] { on_refresh(); });
        add(menu, "Where am &I", "Ctrl+Shift+I", [this] { output_status(where_am_i_text()); });
        return popup(menu, runs);
    }
    add(menu, "&Open", "Enter", [this] { on_open_item(); });
    add(menu, "Open wit&h", "", [this] { on_open_with(); });
    // AppendSubMenu hands the new menu over to its parent, which deletes it. The builders' raw
    // pointers therefore need no freeing here, unlike in on_jaws_menu.
    menu.AppendSubMenu(build_jaws_menu(runs), "Scr&een reader tools\tCtrl+Shift+J");
    menu.AppendSubMenu(build_quilmo_send_menu(runs), "Send to &Quilmo\tCtrl+Shift+L");
    add(menu, "Show in the desktop's file &manager", "", [this] { on_show_in_explorer(); });
    add(menu, "Create &Quilmo File Manager shortcut", "", [this] { on_create_shortcut(); });
    add(menu, "&Properties", "Alt+Enter", [this] { on_properties(); });
    add(menu, "&Rename", "F2", [this] { on_rename(); });
    add(menu, "New &document", "Ctrl+N", [this] { on_new_document(); });
    add(menu, "New &folder", shortcut_label("new_folder"), [this] { on_new_folder(); });
    add(menu, "&Tag or remove tag", "", [this] { toggle_tag(); });
    add(menu, "Clear &tags", "Escape", [this] { clear_tags(); });
    add(menu, "Report tagged items", shortcut_label("report_tags"), [this] { report_tags(); });
    add(menu, "Report tag count", shortcut_label("report_tag_count"),
        [this] { report_tag_count(); });
    add(menu, "Report selected si&ze", shortcut_label("report_selected_size"),
        [this] { on_report_selected_size(); });
    add(menu, "&Find", "Ctrl+F", [this] { on_find(); });
    add(menu, "Quilmo Command &Centre", "Ctrl+Shift+C", [this] { on_command_centre(); });
    add(menu, "Where am &I", "Ctrl+Shift+I", [this] { output_status(where_am_i_text()); });
    add(menu, "Show in f&older", "", [this] { on_show_result_in_folder(); });
    add(menu, "Cancel search", "", [this] { on_cancel_search(); });
    add(menu, "Create &zip archive", "Ctrl+4", [this] { on_create_zip(); });
    menu.AppendSeparator();
    add(menu, "&Copy", "Ctrl+C", [this] { on_copy(); });
    add(menu, "Cu&t", "Ctrl+X", [this] { on_cut(); });
    add(menu, "&Paste", "Ctrl+V", [this] { on_paste(); });
    auto* send_to = new wxMenu;
    // Read from disk each time the menu opens, so launchers added or removed since the last time
    // are taken into account.
    const auto entries = send_to_entries();
    if (entries.empty()) send_to->Append(wxID_ANY, "No Send To items available")->Enable(false);
    for (const auto& e : entries)
        add(*send_to, sendto_display_name(e), "", [this, e] { on_send_to(e); });
    menu.AppendSubMenu(send_to, "Send &to");
    auto* dropbox = new wxMenu;
    add(*dropbox, "Copy Dropbox &link", "", [this] { on_copy_dropbox_link(false); });
    add(*dropbox, "Copy Dropbox link as &download", "", [this] { on_copy_dropbox_link(true); });
    add(*dropbox, "Show in the desktop's file manager", "", [this] { on_show_in_explorer(); });
    menu.AppendSubMenu(dropbox, "Dropbo&x");
    add(menu, "&Delete", "Delete", [this] { on_delete(false); });
    add(menu, "Permanently delete", "Shift+Delete", [this] { on_delete(true); });
    menu.AppendSeparator();
    add(menu, "Go &up", "Alt+Up", [this] { on_go_up(); });
    add(menu, "&Back", "Alt+Left", [this] { go_back(); });
    add(menu, "&Downloads", "Ctrl+J", [this] { on_open_downloads(); });
    add(menu, "Open This &PC", "", [this] { on_open_this_pc(); });
    add(menu, "&Refresh", "F5", [this] { on_refresh(); });
    menu.AppendSeparator();
    add(menu, "Show file &name only", "", [this] { on_show_name_only(); });
    add(menu, "Show &details", "", [this] { on_show_details(); });
    menu.AppendSeparator();
    add(menu, "Copy full &path", shortcut_label("copy_full_path"), [this] { on_copy_path(); });
    add(menu, "&Options", "Ctrl+,", [this] { on_options(); });
    // Both the menu and runs live on this method's stack. That is enough, since popup waits for
    // the choice and queues a copy of the command.
    popup(menu, runs);
}

}  // namespace quilmo::filemanager
