// Copy, Cut, Paste and Delete in the window: the file clipboard with the cut
// marker, the paste kinds in their order (device items, files, a staged
// attachment, Outlook, virtual files), the paste worker with its progress window,
// and delete to the trash or for good, also on devices.
#include <algorithm>
#include <chrono>
#include <system_error>

#include <quilmo/platform/automation.h>
#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/shell_files.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include "base/text.h"
#include "filemanager/constants.h"
#include "filemanager/existing_paths.h"
#include "filemanager/file_manager_frame.h"
#include "filemanager/formatting.h"
#include "filemanager/path_rules.h"
#include "filemanager/settings.h"
#include "filemanager/variant.h"
#include "filemanager/zip_archive.h"
#include "shell/form_builder.h"
#include "shell/jaws_scripts.h"
#include "shell/progress_window.h"
#include "shell/prompts.h"

namespace quilmo::filemanager {

namespace fs = std::filesystem;
using shell::wx;

/// The kit's progress window for a paste or a copy out of a zip file: Cancel stops
/// the copy at its next chunk.
class ProgressDialog : public shell::ProgressWindow {
  public:
    // The flag is shared and not owned by the window, because the worker holds it too and either
    // of them may end first.
    ProgressDialog(wxWindow* parent, const std::string& title,
                   std::shared_ptr<std::atomic<bool>> cancel)
        : ProgressWindow(parent, title, std::move(cancel),
                         "The copy in progress. Press Cancel or Escape to stop it.",
                         quilmo_file_manager_variant().context_help) {}
};

namespace {

std::string count_text(std::size_t n) { return item_count_text(static_cast<long long>(n)); }
std::string attachment_count(std::size_t n) {
    return n == 1 ? "1 attachment" : std::to_string(n) + " attachments";
}

// Wall clock seconds for the cut marker. The steady clock used for the progress updates would not
// do, as its values have no meaning as a date in a file.
double unix_now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Each flag here covers one kind of background work. A paste, an extraction and a delete on a
// device ask this before they start; the size report has a flag of its own and does not block
// them.
bool QuilmoFileManagerFrame::any_operation_running() const {
    return paste_running_ || portable_delete_running_ || portable_edit_running_ ||
           portable_open_running_ || extract_running_;
}

ReplaceAnswer QuilmoFileManagerFrame::ask_replace(const std::string& message) {
    shell::Question q;
    q.message = message;
    q.title = APP_NAME;
    q.with_cancel = true;
    // No is the default and leaves out just this item. Any answer other than Yes or No, such as
    // closing the box, gives up the whole operation.
    q.default_answer = shell::Answer::No;
    // Raised only while the box is open: the modal box runs its own event loop, so other handlers
    // of the window can run before ask returns.
    showing_box_ = true;
    const shell::Answer answer = shell::prompts().ask(this, q);
    showing_box_ = false;
    return answer == shell::Answer::Yes  ? ReplaceAnswer::Replace
           : answer == shell::Answer::No ? ReplaceAnswer::Skip
                                         : ReplaceAnswer::Cancel;
}

void QuilmoFileManagerFrame::show_progress(const std::string& title,
                                           std::shared_ptr<std::atomic<bool>> cancel) {
    // Any earlier window goes first, so progress_ points to one window at most.
    close_progress();
    progress_ = new ProgressDialog(this, title, std::move(cancel));
    progress_->Show();
}

void QuilmoFileManagerFrame::close_progress() {
    // wxWidgets deletes a destroyed top-level window later, from the event loop. The pointer is
    // emptied at once, so an update posted by the worker that arrives afterwards finds null and
    // does nothing.
    if (progress_) progress_->Destroy();
    progress_ = nullptr;
}

// --- Copy and Cut ---------------------------------------------------------------------

void QuilmoFileManagerFrame::on_copy() {
    if (view_.in_archive()) return copy_from_archive();
    if (view_.in_portable_device()) return copy_from_portable_device();
    const auto paths = action_paths();
    if (paths.empty()) return output_status("No item selected.");
    std::vector<fs::path> files;
    // The paths are made absolute and tidied by text alone, without following links:
    // "/data/docs/../a.txt" becomes "/data/a.txt".
    for (const auto& p : paths) files.push_back(fs::absolute(p).lexically_normal());
    if (!platform::set_clipboard_files(files))
        return output_status("Could not access the clipboard.");
    // The number is read after the clipboard was set, so it belongs to this copy. Read earlier, it
    // would belong to the previous contents.
    file_clipboard_ = {files, false, platform::clipboard_sequence_number()};
    // on_paste looks at device items before files, so an older device copy must not remain. The
    // marker of an earlier cut goes as well, since the paste consults that file for its operation.
    portable_clipboard_items_.clear();
    clear_clipboard_state(clipboard_state_file());
    // Tags are dropped only after the copy has succeeded; on the failures above the user still has
    // them.
    tags_.clear();
    update_status();
    output_status(count_text(files.size()) + " copied.");
}

void QuilmoFileManagerFrame::on_cut() {
    if (view_.in_archive()) return output_status("Cut is not available inside zip files.");
    if (view_.in_portable_device())
        return output_status("Cut is not yet available on portable devices. Use Copy instead.");
    const auto paths = action_paths();
    if (paths.empty()) return output_status("No item selected.");
    std::vector<fs::path> files;
    for (const auto& p : paths) files.push_back(fs::absolute(p).lexically_normal());
    if (!platform::set_clipboard_files(files))
        return output_status("Could not access the clipboard.");
    // The same road as on_copy, except that the record says cut and the marker file is written
    // instead of cleared. The tags stay until the marker has been saved.
    file_clipboard_ = {files, true, platform::clipboard_sequence_number()};
    portable_clipboard_items_.clear();
    try {
        save_clipboard_state(clipboard_state_file(), files, "cut", unix_now());
    } catch (const std::exception& error) {
        // Without the marker the paste would copy: say so rather than pretend a cut.
        file_clipboard_.cut = false;
        return show_dialog(std::string("The cut could not be recorded. ") + error.what());
    }
    tags_.clear();
    update_status();
    output_status(count_text(files.size()) + " cut.");
}

void QuilmoFileManagerFrame::copy_from_archive() {
    auto chosen = action_items();
    if (chosen.empty()) return output_status("No item selected.");
    extract_from_archive(std::move(chosen), false);
}

// Copying out of an archive, or a member opened, is extracted on a worker: the
// archive's directory is read first, so that a copy too large for the disk is
// refused and a large one asked about before a byte is written.
void QuilmoFileManagerFrame::extract_from_archive(std::vector<FileItem> chosen, bool to_open) {
    // Extraction takes two rounds on the same task: this one only plans, and run_extraction
    // writes. to_open chooses the words and, at the end, whether the result is opened or put on
    // the clipboard.
    if (any_operation_running()) return output_status("Another file operation is already running.");
    extract_running_ = true;
    // error is empty when the plan succeeded, and free is empty when the free space could not be
    // found out.
    struct Planned {
        ZipExtraction plan;
        std::string error;
        std::optional<std::uint64_t> free;
    };
    extract_task_.run(
        [archive = *view_.archive_path, chosen = std::move(chosen),
         clipboard = zip_clipboard_dir()](const shell::TaskContext&) {
            // An exception is turned into text here on the worker, so that the function below can
            // show it in the window.
            Planned p;
            try {
                p.plan = plan_zip_extraction(archive, chosen);
            } catch (const std::exception& error) {
                p.error = error.what();
            }
            // The space that counts is on the disk of the zip clipboard folder, where the files
            // are written, and not that of the folder shown.
            p.free = free_space_for(clipboard);
            return p;
        },
        [this, to_open](Planned p) {
            const std::string failure = to_open ? "" : "Zip items could not be copied. ";
            // Lowered before the checks because most ways out below end the operation;
            // run_extraction raises it again.
            extract_running_ = false;
            if (!p.error.empty()) return show_dialog(failure + p.error);
            const ZipExtraction& plan = p.plan;
            // With nothing to extract, the ending still goes through finish_extraction, which
            // reports how many items were left out.
            if (plan.members.empty() && plan.folders.empty())
                return finish_extraction({}, "", plan.left_out, to_open);
            // Checked only when the free space is known. A plan of 3 GB with 2 GB free ends here
            // with both sizes in the message; one that fits exactly goes on.
            if (p.free && plan.total_bytes > *p.free)
                return show_dialog((to_open ? "The file could not be opened. " : failure) +
                                   "There is not enough free space: it takes " +
                                   format_size(plan.total_bytes) + " and " + format_size(*p.free) +
                                   " is free.");
            if (plan.total_bytes > ZIP_EXTRACT_QUESTION_BYTES &&
                !ask_yes_no(
                    (to_open ? "Opening this file writes " : "Copying these items writes ") +
                        format_size(plan.total_bytes) + " to the disk.\n\nDo you want to continue?",
                    true))
                return output_status(to_open ? "Open cancelled." : "Copy cancelled.");
            // plan is a reference to p.plan, so it must not be read after this move.
            run_extraction(std::move(p.plan), to_open);
        });
}

void QuilmoFileManagerFrame::run_extraction(ZipExtraction plan, bool to_open) {
    extract_running_ = true;
    // The same flag object serves every extraction. Left set by an earlier Cancel, it would stop
    // this one at once.
    extract_cancel_->store(false);
    // Small extractions get neither a starting message nor a window, so progress_ can be null
    // while the worker runs.
    if (plan.total_bytes >= ZIP_EXTRACT_PROGRESS_BYTES) {
        output_status(to_open ? "Opening." : "Copying from the zip file.");
        show_progress("Copying", extract_cancel_);
    }
    // Old copies that no clipboard holds are removed as a new one starts.
    std::vector<fs::path> keep = platform::get_clipboard_files();
    // Both the system clipboard and the window's own record are spared, since a paste consults
    // both.
    keep.insert(keep.end(), file_clipboard_.paths.begin(), file_clipboard_.paths.end());
    struct Extracted {
        ZipExtracted done;
        std::string error;
        std::size_t left_out = 0;
    };
    // The frame may be gone by the time a posted update runs. The weak pointer lets that update
    // find out before it touches any member.
    std::weak_ptr<bool> alive = alive_;
    extract_task_.run(
        [this, alive, plan = std::move(plan), keep, clipboard = zip_clipboard_dir(),
         cancel = extract_cancel_](const shell::TaskContext& task) {
            Extracted r;
            // The plan belongs to the worker now, so the number of items left out travels back
            // with the result.
            r.left_out = plan.left_out;
            sweep_zip_clipboard(clipboard, keep, ZIP_CLIPBOARD_MAX_AGE_SECONDS);
            auto last = std::chrono::steady_clock::now();
            try {
                r.done = extract_zip_plan(
                    plan, clipboard, cancel.get(), [&](std::uint64_t done, std::uint64_t total) {
                        const auto now = std::chrono::steady_clock::now();
                        // At most one update in 200 milliseconds: of chunks finished at 50, 150
                        // and 210 milliseconds after the last update, only the one at 210 is
                        // posted.
                        if (now - last < std::chrono::milliseconds(200)) return;
                        last = now;
                        // A plan that holds only folders or empty files can have a total of zero,
                        // which must not be divided by.
                        const double fraction =
                            total ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
                        // Windows may be touched only on the main thread, so the worker posts the
                        // update. It tests progress_ as well as the frame, because the progress
                        // window may be closed or may never have been opened.
                        task.post([this, alive, fraction] {
                            if (alive.lock() && progress_) progress_->update(fraction, "");
                        });
                    });
            } catch (const std::exception& error) {
                r.error = error.what();
            }
            return r;
        },
        [this, to_open](Extracted r) {
            // The flag and the progress window are cleared before the result is handled, so they
            // are settled on every way out of finish_extraction, also after an error or a cancel.
            extract_running_ = false;
            close_progress();
            finish_extraction(r.done, r.error, r.left_out, to_open);
        });
}

void QuilmoFileManagerFrame::finish_extraction(const ZipExtracted& done, const std::string& error,
                                               std::size_t left_out, bool to_open) {
    // An opened member leaves the clipboard, the tags and zip_copy_folder_ as they are; only the
    // first output is opened.
    if (to_open) {
        if (!error.empty()) return show_dialog(error);
        if (done.cancelled) return output_status("Open cancelled.");
        if (done.outputs.empty() || !is_existing_file(done.outputs.front()))
            return output_status("File could not be opened.");
        return open_with_default_program(done.outputs.front());
    }
    if (!error.empty()) return show_dialog("Zip items could not be copied. " + error);
    if (done.cancelled) return output_status("Copy cancelled.");
    // Example: 0 items add nothing, 1 has its own sentence, and 3 use the plural with the count.
    // The text is added to both "Nothing copied." and the success message.
    const std::string left = left_out == 0 ? ""
                             : left_out == 1
                                 ? " 1 item was left out because its name cannot be used here."
                                 : " " + count_text(left_out) +
                                       " were left out because their names cannot be used here.";
    if (done.outputs.empty()) return output_status("Nothing copied." + left);
    // Nothing below runs if this fails, so the folder of the earlier copy stays on disk for as
    // long as that copy may still be on the clipboard.
    if (!platform::set_clipboard_files(done.outputs))
        return output_status("Could not access the clipboard.");
    // The copy this one replaces on the clipboard can no longer be pasted.
    if (zip_copy_folder_ && *zip_copy_folder_ != done.folder)
        zip_clean_task_.start([stale = *zip_copy_folder_](const shell::TaskContext&) {
            // The error code form does not throw: a folder that cannot be removed does not disturb
            // the new copy. The path was captured by value, because zip_copy_folder_ changes right
            // after the task starts.
            std::error_code ec;
            fs::remove_all(stale, ec);
        });
    zip_copy_folder_ = done.folder;
    // Pasting extracted items is always a copy, and the sequence number is again read after the
    // clipboard was set.
    file_clipboard_ = {done.outputs, false, platform::clipboard_sequence_number()};
    clear_clipboard_state(clipboard_state_file());
    tags_.clear();
    update_status();
    output_status(count_text(done.outputs.size()) + " copied." + left);
}

void QuilmoFileManagerFrame::copy_from_portable_device() {
    const auto chosen = action_items();
    if (chosen.empty()) return output_status("No item selected.");
    // Items without a shell reference are left out, as the paste could not name them to the shell.
    // The spoken count is that of the kept ones.
    std::vector<PortableClipboardItem> kept;
    for (const auto& i : chosen)
        if (const auto ref = i.shell_reference())
            kept.push_back({*ref, i.display_name(), i.is_dir, i.portable_key});
    if (kept.empty()) return output_status("Nothing copied.");
    // The items themselves stay in the window's record. The clipboard is emptied so that its older
    // contents do not compete with them, and so that its number can show later whether something
    // else was copied.
    if (!platform::set_clipboard_data_persistent({}))
        return output_status("Could not access the clipboard.");
    portable_clipboard_items_ = kept;
    portable_clipboard_sequence_ = platform::clipboard_sequence_number();
    // The record of files is emptied too, so that a paste does not fall back to an older copy or
    // cut.
    file_clipboard_ = {};
    clear_clipboard_state(clipboard_state_file());
    tags_.clear();
    update_status();
    output_status(count_text(kept.size()) + " copied from portable device.");
}

std::vector<PortableClipboardItem> QuilmoFileManagerFrame::current_portable_clipboard() {
    if (portable_clipboard_items_.empty()) return {};
    const auto now = platform::clipboard_sequence_number();
    // A different number means that something was copied since, here or in another program: with
    // 41 stored and 42 now, the device items are dropped. When either number is unknown they are
    // kept.
    if (portable_clipboard_sequence_ && now && *portable_clipboard_sequence_ != *now) {
        portable_clipboard_items_.clear();
        return {};
    }
    return portable_clipboard_items_;
}

// --- Paste ------------------------------------------------------------------------------

void QuilmoFileManagerFrame::on_paste() {
    if (view_.in_archive()) return output_status("Paste is not available inside zip files.");
    if (view_.in_search_results)
        return output_status("Paste is not available in search results. Use Show in folder first.");
    // Asked before the paste kinds part, so it holds for devices and folders alike.
    if (any_operation_running()) return output_status("Another file operation is already running.");
    if (view_.in_portable_device()) return paste_into_portable_device();
    // Device items come first. They go to the shell operation by reference, and the name of the
    // first one is passed along so that it can get the focus after the reload.
    if (const auto device_items = current_portable_clipboard(); !device_items.empty()) {
        std::vector<ShellItemReference> refs;
        for (const auto& i : device_items) refs.push_back(i.reference);
        return start_shell_namespace_paste(refs, {view_.current_path.string(), std::nullopt},
                                           "copy", view_.current_path, std::nullopt,
                                           device_items.front().name, device_items.size());
    }
    // The window's record, the real clipboard, its number and the cut marker together decide which
    // paths are pasted and whether they are moved or copied.
    ClipboardFiles clip =
        current_file_clipboard(file_clipboard_, platform::get_clipboard_files(),
                               platform::clipboard_sequence_number(), clipboard_state_file());
    std::vector<fs::path> sources;
    // Files that have disappeared since the copy are dropped here; if none is left, the other
    // paste kinds get their turn.
    for (const auto& p : clip.paths)
        if (exists_no_follow(p)) sources.push_back(p);
    if (sources.empty()) {
        // Each of these returns true once it has dealt with the paste, also after a cancel or a
        // failure, and false to let the next one try.
        if (paste_quilmo_attachment_from_clipboard()) return;
        // Outlook is merely tried here, so a missing or unreachable Outlook is passed over without
        // a message.
        if (paste_from_outlook_message(false)) return;
        if (paste_virtual_files()) return;
        // The shell's own Paste has no form here: nothing else takes the paste.
        return output_status("Nothing to paste.");
    }
    PastePlan plan;
    try {
        // All questions about existing targets are asked now, on this thread. The worker gets a
        // finished list and has nothing to ask.
        plan =
            plan_paste(sources, view_.current_path, clip.operation, [this](const fs::path& target) {
                return ask_replace(target.filename().string() +
                                   " already exists in this folder.\n\nDo you want to replace it?");
            });
    } catch (const std::exception& error) {
        return show_dialog(error.what());
    }
    if (plan.cancelled) return output_status("Paste cancelled.");
    if (plan.items.empty()) return output_status("Nothing pasted.");
    start_paste_worker(std::move(plan.items), clip.operation, view_.current_path);
}

void QuilmoFileManagerFrame::start_paste_worker(std::vector<PasteItem> items,
                                                const std::string& operation,
                                                const fs::path& destination) {
    // Raised before the worker starts and lowered in finish_paste, so no second operation can
    // begin in between.
    paste_running_ = true;
    paste_cancel_->store(false);
    output_status((operation == "cut" ? "Moving " : "Copying ") + count_text(items.size()) + ".");
    show_progress(operation == "cut" ? "Moving" : "Copying", paste_cancel_);
    std::weak_ptr<bool> alive = alive_;
    paste_task_.start([this, alive, items = std::move(items), operation, destination,
                       cancel = paste_cancel_,
                       journals = data_dir()](const shell::TaskContext& task) {
        auto last = std::chrono::steady_clock::now();
        // This call lasts for the whole paste. It reads the shared cancel flag and reports through
        // the callback, while items and destination are the worker's own copies.
        const PasteOutcome outcome = run_paste(
            items, operation, destination, cancel.get(),
            [&](double fraction, const std::string& current) {
                // A few updates a second are enough for the gauge.
                const auto now = std::chrono::steady_clock::now();
                if (now - last < std::chrono::milliseconds(200)) return;
                last = now;
                task.post([this, alive, fraction, current] {
                    if (alive.lock() && progress_) progress_->update(fraction, current);
                });
            },
            journals);
        // The result is posted rather than handled here, because finish_paste changes the list and
        // speaks. If the frame is gone by then, nothing more happens.
        task.post([this, alive, outcome, operation, destination] {
            if (alive.lock()) finish_paste(outcome, operation, destination);
        });
    });
}

void QuilmoFileManagerFrame::end_stopped_pastes() {
    // Without pending replaces there is no flag, no worker and no reload.
    if (!stopped_replaces_pending(data_dir())) return;
    // Held as a paste meanwhile: no other file operation meets the items it puts back.
    paste_running_ = true;
    paste_task_.run(
        [journals = data_dir()](const shell::TaskContext&) {
            return end_stopped_replaces(journals);
        },
        [this](std::vector<std::string> said) {
            paste_running_ = false;
            // No sentences means nothing to report, and the list is not reloaded either.
            if (said.empty()) return;
            // A reload makes sense only in an ordinary folder; it would take the user out of an
            // archive, a device or search results.
            if (!view_.in_archive() && !view_.in_portable_device() && !view_.in_search_results)
                load_folder(view_.current_path);
            for (const auto& sentence : said) output_status(sentence);
        });
}

void QuilmoFileManagerFrame::forget_cut_after_paste() {
    // The moved files are no longer where the cut found them, so all three records of it are
    // emptied: the window's own, the marker file and the system clipboard. Otherwise a second
    // paste would look for them at their old places.
    file_clipboard_ = {};
    clear_clipboard_state(clipboard_state_file());
    platform::set_clipboard_data_persistent({});
    tags_.clear();
}

void QuilmoFileManagerFrame::finish_paste(const PasteOutcome& outcome, const std::string& operation,
                                          const fs::path& destination) {
    paste_running_ = false;
    close_progress();
    // After an error or a cancel some sources may still be in their old place. The cut is then
    // kept, so that another paste can go on with them.
    if (operation == "cut" && outcome.error.empty() && !outcome.aborted) forget_cut_after_paste();
    // The user may have moved on while the worker ran. The list is reloaded, and takes the focus,
    // only if it still shows the destination folder.
    if (!view_.in_archive() && !view_.in_portable_device() && !view_.in_search_results &&
        view_.current_path == destination) {
        load_folder(
            destination, std::nullopt,
            outcome.first_target ? std::optional(outcome.first_target->string()) : std::nullopt);
        list_->SetFocus();
    }
    // Messages come after the reload, since an unfinished paste may have brought some items over
    // already and the list should show them.
    if (!outcome.error.empty()) return show_dialog("Paste did not finish. " + outcome.error);
    if (outcome.aborted)
        return output_status(outcome.note.empty() ? "Paste cancelled."
                                                  : "Paste cancelled. " + outcome.note);
    if (outcome.count > 0)
        return output_status("Paste finished. " + count_text(outcome.count) + ".");
    output_status("Nothing pasted.");
}

void QuilmoFileManagerFrame::paste_into_portable_device() {
    const auto& location = view_.portable_location;
    // With one name or none the view is on the device itself and not inside one of its storage
    // folders, so there is no folder to paste into.
    if (location->names.size() <= 1)
        return output_status(
            "Open Media folder or another storage folder on the portable device before pasting.");
    struct Source {
        ShellItemReference reference;
        std::string name;
    };
    std::vector<Source> sources;
    // Items from a device are always copied; only the file clipboard below can turn this into a
    // move.
    std::string operation = "copy";
    if (const auto device_items = current_portable_clipboard(); !device_items.empty()) {
        for (const auto& i : device_items) sources.push_back({i.reference, i.name});
    } else {
        const ClipboardFiles clip =
            current_file_clipboard(file_clipboard_, platform::get_clipboard_files(),
                                   platform::clipboard_sequence_number(), clipboard_state_file());
        operation = clip.operation;
        // Files are passed by path without a device identifier, the reverse of the destination
        // given at the end.
        for (const auto& p : clip.paths)
            if (exists_no_follow(p))
                sources.push_back({{p.string(), std::nullopt}, p.filename().string()});
    }
    if (sources.empty()) return output_status("Nothing to paste onto the portable device.");
    // Clashes are looked up among the rows already loaded, ignoring case: "Photo.JPG" meets
    // "photo.jpg" and is asked about.
    std::set<std::string> present;
    for (const auto& i : real_items()) present.insert(base::casefold(i.display_name()));
    std::vector<ShellItemReference> kept;
    std::string first;
    for (const auto& s : sources) {
        if (present.count(base::casefold(s.name))) {
            const ReplaceAnswer answer = ask_replace(
                s.name + " already exists on the portable device.\n\nDo you want to replace it?");
            // Cancel drops the items accepted so far as well, since nothing is started until every
            // question has been answered.
            if (answer == ReplaceAnswer::Cancel) return output_status("Paste cancelled.");
            if (answer == ReplaceAnswer::Skip) continue;
        }
        // The focus goes to the first item really pasted: if "a" is skipped and "b" accepted, that
        // is "b".
        if (kept.empty()) first = s.name;
        kept.push_back(s.reference);
    }
    if (kept.empty()) return output_status("Nothing pasted.");
    // Taken before the call, because kept is moved in the same argument list and could already be
    // empty there.
    const std::size_t count = kept.size();
    start_shell_namespace_paste(std::move(kept), {std::nullopt, location->pidl}, operation,
                                std::nullopt, location->key(), first, count);
}

void QuilmoFileManagerFrame::start_shell_namespace_paste(std::vector<ShellItemReference> sources,
                                                         ShellItemReference destination,
                                                         const std::string& operation,
                                                         std::optional<fs::path> destination_path,
                                                         std::optional<std::string> destination_key,
                                                         std::optional<std::string> first_name,
                                                         std::size_t count) {
    // Used for a paste from a device into a folder and for every paste onto a device. It opens no
    // progress window, but hands the shell operation the cancel flag.
    paste_running_ = true;
    paste_cancel_->store(false);
    output_status((operation == "cut" ? "Moving " : "Copying ") + count_text(count) + ".");
    std::weak_ptr<bool> alive = alive_;
    // error and aborted stay apart because they end differently: an error is shown in a dialog,
    // while a cancel is only announced.
    struct Result {
        std::string error;
        bool aborted = false;
    };
    paste_task_.run(
        [sources = std::move(sources), destination, operation,
         cancel = paste_cancel_](const shell::TaskContext&) {
            Result r;
            try {
                r.aborted =
                    shell_namespace_file_operation(sources, destination, operation, cancel.get());
            } catch (const std::exception& error) {
                r.error = error.what();
            }
            return r;
        },
        [this, operation, destination_path, destination_key, first_name, count](Result r) {
            paste_running_ = false;
            if (!r.error.empty()) return show_dialog("Paste did not finish. " + r.error);
            if (r.aborted) return output_status("Paste cancelled.");
            // Reached only after the error and the cancel have returned, so the cut is forgotten
            // only when the whole move is done.
            if (operation == "cut") forget_cut_after_paste();
            // on_paste gives a destination path and paste_into_portable_device a location key, so
            // one of the two branches can apply. As in finish_paste, the list is reloaded only if
            // it still shows that place.
            if (destination_path && !view_.in_portable_device() && !view_.in_archive() &&
                view_.current_path == *destination_path) {
                load_folder(*destination_path, std::nullopt,
                            first_name ? std::optional((*destination_path / *first_name).string())
                                       : std::nullopt);
                list_->SetFocus();
            } else if (destination_key && view_.in_portable_device() &&
                       view_.portable_location->key() == *destination_key) {
                load_portable_location(view_.portable_location);
                list_->SetFocus();
            }
            output_status("Paste finished. " + count_text(count) + ".");
        });
}

bool QuilmoFileManagerFrame::paste_quilmo_attachment_from_clipboard() {
    const auto text = platform::get_clipboard_text();
    if (!text) return false;
    // Ordinary text gives no path here, and the paste goes on to the next kind.
    const auto staged = quilmo_attachment_path_from_clipboard_text(*text);
    if (!staged) return false;
    std::error_code ec;
    // The link itself is examined and not what it points to, so a symbolic link is refused like a
    // missing file. True is returned because the paste was meant for this attachment and no other
    // kind should take it.
    if (!fs::is_regular_file(fs::symlink_status(*staged, ec))) {
        output_status("The Quilmo attachment is no longer available to paste.");
        return true;
    }
    const fs::path target = view_.current_path / staged->filename();
    // The file would be moved onto itself, and the question about replacing would make no sense.
    if (target == *staged) {
        output_status("The attachment is already in this folder.");
        return true;
    }
    bool replace = false;
    if (exists_no_follow(target)) {
        const ReplaceAnswer answer =
            ask_replace(target.filename().string() +
                        " already exists in this folder.\n\nDo you want to replace it?");
        if (answer == ReplaceAnswer::Cancel) {
            output_status("Paste cancelled.");
            return true;
        }
        if (answer == ReplaceAnswer::Skip) {
            output_status("Nothing pasted.");
            return true;
        }
        replace = true;
    }
    // The staged file is moved, not copied. As with every finished cut, finish_paste then empties
    // the clipboard, so the same text is not pasted twice.
    start_paste_worker({{*staged, target, replace}}, "cut", view_.current_path);
    return true;
}

void QuilmoFileManagerFrame::on_outlook_attachments() {
    if (view_.in_portable_device())
        return output_status(
            "Save the Outlook attachment to a folder on this computer before copying it to a "
            "portable "
            "device.");
    if (view_.in_archive())
        return output_status("Outlook attachments cannot be pasted inside a zip file.");
    if (view_.in_search_results)
        return output_status(
            "Outlook attachments cannot be pasted into search results. Use Show in folder first.");
    // The user asked for Outlook by name here, so failures are explained instead of passed over as
    // in on_paste.
    paste_from_outlook_message(true);
}

bool QuilmoFileManagerFrame::paste_from_outlook_message(bool show_errors) {
    std::vector<OutlookAttachment> attachments;
    try {
        // Thrown so that a missing component and a failed connection end in the same handler,
        // which speaks only when show_errors is set.
        if (!platform::component_available(platform::Component::Outlook))
            throw platform::AutomationError("Classic Microsoft Outlook support is unavailable.");
        const auto application = platform::create_automation_object("Outlook.Application");
        attachments = outlook_attachments_from_active_message(*application);
    } catch (const std::exception& error) {
        if (show_errors)
            show_dialog(
                std::string(
                    "File Manager could not connect to classic Microsoft Outlook. Make sure "
                    "Outlook "
                    "is running. If it is running, make sure Outlook and Quilmo File Manager are "
                    "both "
                    "running normally rather than one of them being run as administrator.\n\n") +
                    error.what(),
                "Outlook attachments");
        return false;
    }
    if (attachments.empty()) {
        if (show_errors)
            show_dialog("No Outlook message containing attachments is open or selected.",
                        "Outlook attachments");
        return false;
    }
    std::vector<std::string> names;
    for (const auto& a : attachments) names.push_back(a.name);
    // Raised for the choice box just as ask_replace does for its own question.
    showing_box_ = true;
    const auto chosen = shell::prompts().choose_one(
        this, "Select an attachment to paste into " + view_.current_path.string() + ".",
        "Outlook attachments", names);
    showing_box_ = false;
    if (!chosen) {
        list_->SetFocus();
        output_status("Paste cancelled.");
        return true;
    }
    // The answer is a signed number, so both ends are checked before it is used as an index.
    if (*chosen < 0 || *chosen >= static_cast<int>(attachments.size())) {
        output_status("Nothing pasted.");
        return true;
    }
    const OutlookAttachment& attachment = attachments[static_cast<std::size_t>(*chosen)];
    const fs::path target = view_.current_path / attachment.name;
    if (exists_no_follow(target)) {
        const ReplaceAnswer answer = ask_replace(
            attachment.name + " already exists in this folder.\n\nDo you want to replace it?");
        if (answer == ReplaceAnswer::Cancel) {
            output_status("Paste cancelled.");
            return true;
        }
        if (answer == ReplaceAnswer::Skip) {
            output_status("Nothing pasted.");
            return true;
        }
    }
    output_status("Saving " + attachment.name + ".");
    // Saved under a temporary name first, so a failed save leaves the old file.
    const fs::path temp = target.parent_path() / ("." + attachment.name + ".quilmopaste");
    // Both names lie in the same folder, so the rename stays on one disk and replaces the old file
    // in one step. For "report.pdf" the temporary name is ".report.pdf.quilmopaste".
    try {
        attachment.attachment->call("SaveAsFile", {temp.string()});
        fs::rename(temp, target);
    } catch (const std::exception& error) {
        // The half-saved file is removed without throwing, so that the message below still shows
        // the first error.
        std::error_code ec;
        fs::remove(temp, ec);
        show_dialog(std::string("The Outlook attachment could not be pasted. ") + error.what());
        return true;
    }
    load_folder(view_.current_path, std::nullopt, target.string());
    list_->SetFocus();
    output_status("Paste finished. 1 attachment.");
    return true;
}

bool QuilmoFileManagerFrame::paste_virtual_files() {
    const auto descriptor = platform::get_clipboard_data(VIRTUAL_FILE_DESCRIPTOR_TARGET);
    if (!descriptor) return false;
    const auto files = virtual_files_from_descriptor_bytes(*descriptor);
    // A descriptor that names no files counts as no virtual files at all, and on_paste says that
    // there is nothing to paste.
    if (files.empty()) return false;
    // Targets already given out in this paste. They are not on disk yet, so two attachments of the
    // same name would otherwise get the same path.
    std::set<fs::path> reserved;
    std::vector<std::pair<VirtualClipboardFile, fs::path>> items;
    for (const auto& file : files) {
        const fs::path target =
            unique_virtual_paste_target(view_.current_path, file.name, reserved);
        if (exists_no_follow(target)) {
            const ReplaceAnswer answer =
                ask_replace(target.filename().string() +
                            " already exists in this folder.\n\nDo you want to replace it?");
            if (answer == ReplaceAnswer::Cancel) {
                output_status("Paste cancelled.");
                return true;
            }
            if (answer == ReplaceAnswer::Skip) continue;
        }
        reserved.insert(target);
        items.emplace_back(file, target);
    }
    if (items.empty()) {
        output_status("Nothing pasted.");
        return true;
    }
    paste_running_ = true;
    output_status("Pasting " + attachment_count(items.size()) + ".");
    // Read before the contents and compared after them. If the number went from 57 to 58, another
    // copy came in between and the bytes may belong to it.
    const auto expected = platform::clipboard_sequence_number();
    const fs::path destination = view_.current_path;
    struct Result {
        std::vector<fs::path> written;
        std::string error;
    };
    // The contents are read on this thread (the clipboard is served by our event
    // loop too); only the writing goes to the worker.
    std::vector<std::optional<std::string>> contents;
    for (const auto& [file, target] : items) {
        // file.index is the place in the descriptor and not in items, which can be shorter after
        // skipped files.
        auto bytes = platform::get_clipboard_data(
            virtual_file_contents_target(static_cast<long>(file.index)));
        // Some sources offer a single file without an index, so minus one is tried too. With
        // several files it would not be clear which one was meant.
        if (!bytes && items.size() == 1)
            bytes = platform::get_clipboard_data(virtual_file_contents_target(-1));
        // Missing contents are added as an empty optional, because contents and items must keep
        // the same positions for the worker.
        contents.push_back(std::move(bytes));
    }
    const bool changed = platform::clipboard_sequence_number() != expected;
    paste_task_.run(
        [items, contents = std::move(contents), changed](const shell::TaskContext&) {
            Result r;
            // Nothing is written in this case; the error goes the same way back as a failed write.
            if (changed) {
                r.error = "The clipboard changed before the attachments could be pasted.";
                return r;
            }
            try {
                for (std::size_t i = 0; i < items.size(); ++i) {
                    fs::create_directories(items[i].second.parent_path());
                    // The bytes were read beforehand, so the callback ignores the index it is
                    // asked for and returns those that belong to this item.
                    write_virtual_file_content([&](long) { return contents[i]; }, items[i].first,
                                               items[i].second, items.size() == 1);
                    r.written.push_back(items[i].second);
                }
            } catch (const std::exception& error) {
                // Emptying the list only takes away the item to focus. Files finished before the
                // error stay in the folder, and the reload shows them.
                r.written.clear();
                r.error = error.what();
            }
            return r;
        },
        [this, destination](Result r) {
            paste_running_ = false;
            if (!view_.in_portable_device() && !view_.in_archive() &&
                view_.current_path == destination) {
                load_folder(
                    destination, std::nullopt,
                    r.written.empty() ? std::nullopt : std::optional(r.written.front().string()));
                list_->SetFocus();
            }
            if (!r.error.empty()) return show_dialog("Attachments could not be pasted. " + r.error);
            output_status("Paste finished. " + attachment_count(r.written.size()) + ".");
        });
    return true;
}

// --- Delete ------------------------------------------------------------------------------

// Deleting never depends on the screen reader: a script that cannot run changes
// nothing else.
void QuilmoFileManagerFrame::stop_speech_before_delete() {
    try {
        shell::run_jaws_script(JFWAPI_STOP_SPEECH_SCRIPT_NAME);
    } catch (const shell::JawsScriptError&) {
    }
}

void QuilmoFileManagerFrame::on_delete(bool permanent) {
    if (view_.in_portable_device()) return delete_portable_items();
    if (view_.in_archive()) return output_status("Delete is not available inside zip files.");
    const auto paths = action_paths();
    if (paths.empty()) return output_status("No item selected.");
    // Without the setting the question is asked. The settings are loaded at each delete, so a
    // change counts from the next one on.
    const bool ask = !setting_truth(load_settings(), "skip_delete_confirmation", false);
    if (ask && !ask_yes_no(permanent ? "Permanently delete " + count_text(paths.size()) + "?"
                                     : "Move " + count_text(paths.size()) + " to the Recycle Bin?",
                           false))
        return output_status("Delete cancelled.");
    stop_speech_before_delete();
    std::set<std::string> deleted;
    std::size_t failed = 0;
    // Items the trash could not take, with its reason: offered a permanent delete.
    std::vector<std::pair<std::string, std::string>> untrashed;
    // Puts each path in one group: deleted, untrashed when only the trash refused it, or failed
    // when deleting for good did not work.
    const auto remove = [&](const std::string& p, bool for_good) {
        try {
            if (for_good)
                remove_existing_target(p);
            else
                platform::move_to_trash(p);
            deleted.insert(p);
        } catch (const std::exception& error) {
            // Gone all the same (another program, or the trash despite its error)?
            if (!exists_no_follow(p))
                deleted.insert(p);
            else if (!for_good)
                untrashed.emplace_back(p, error.what());
            else
                ++failed;
        }
    };
    for (const auto& p : paths) remove(p, permanent);
    // Only the first item's reason is read out, with a full stop added if it has none. A refused
    // offer counts the items as failed: of 5 items with 3 in the trash and 2 declined, the result
    // is 3 deleted and 2 failed.
    if (!untrashed.empty()) {
        const auto left = std::move(untrashed);
        std::string reason = left.front().second;
        if (!reason.empty() && reason.back() != '.') reason += '.';
        if (ask_yes_no(count_text(left.size()) + " could not be moved to the Recycle Bin. " +
                           reason + "\n\nDo you want to delete " +
                           (left.size() == 1 ? "it" : "them") + " permanently?",
                       true))
            for (const auto& [p, why] : left) remove(p, true);
        else
            failed += left.size();
    }
    // One entry for each row, placeholders included, so the index that comes back fits items_.
    // This must happen before the rows are changed or reloaded below.
    std::vector<std::string> keys;
    std::vector<bool> placeholders;
    for (const auto& i : items_) {
        keys.push_back(i.path.value_or(""));
        placeholders.push_back(i.is_placeholder);
    }
    const auto focus = focus_after_delete(keys, placeholders, deleted);
    for (const auto& d : deleted) tags_.erase(d);
    const std::string message = deletion_result_message(deleted.size(), failed);
    // Search results do not come from one folder listing that could be reloaded, so the deleted
    // rows are taken out in place.
    if (view_.in_search_results) {
        std::optional<std::size_t> first_deleted;
        std::vector<FileItem> kept;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (!items_[i].is_placeholder && deleted.count(items_[i].path.value_or(""))) {
                // The number of rows kept so far is where the next surviving one will land:
                // deleting b and c from a, b, c, d gives 1, and row 1 then holds d.
                if (!first_deleted) first_deleted = kept.size();
                continue;
            }
            kept.push_back(items_[i]);
        }
        items_ = std::move(kept);
        bool real = false;
        for (const auto& i : items_) real = real || !i.is_placeholder;
        // The list always keeps at least one row, so the size minus one below cannot wrap around.
        if (!real) items_ = {no_matches_item()};
        configure_columns();
        // If the last row was deleted, the focus moves up: from a and b without b, 1 is limited to
        // 0. When nothing was deleted, the selected row stays.
        set_file_list_items(first_deleted ? std::min(*first_deleted, items_.size() - 1)
                                          : selected_index().value_or(0));
        update_status();
        list_->SetFocus();
        return output_status(message);
    }
    // With nothing deleted the focus stays on the same item, otherwise it goes to the neighbour
    // found above. The path is taken now, because load_folder brings new rows.
    const std::optional<std::string> focus_path =
        deleted.empty() ? (selected_item() ? selected_item()->path : std::nullopt)
                        : (focus ? std::optional(items_[*focus].path.value_or("")) : std::nullopt);
    load_folder(view_.current_path, std::nullopt, focus_path);
    list_->SetFocus();
    output_status(message);
}

void QuilmoFileManagerFrame::delete_portable_items() {
    if (any_operation_running()) return output_status("Another file operation is already running.");
    const auto& location = view_.portable_location;
    if (location->names.size() <= 1)
        return output_status(
            "Open Media folder or another storage folder on the portable device before deleting "
            "items.");
    // Only items with a shell reference are kept, which is why the reference can be read without a
    // check further down.
    std::vector<FileItem> chosen;
    for (const auto& i : action_items())
        if (i.is_portable() && i.shell_reference()) chosen.push_back(i);
    if (chosen.empty()) return output_status("No item selected.");
    const bool ask = !setting_truth(load_settings(), "skip_delete_confirmation", false);
    // The device offers no trash here, so every delete is permanent and the question says so.
    if (ask && !ask_yes_no("Permanently delete " + count_text(chosen.size()) +
                               " from the portable device? This cannot be undone.",
                           false))
        return output_status("Delete cancelled.");
    std::vector<std::string> keys;
    std::vector<bool> placeholders;
    // Two sets of keys for the same items: portable_key matches the rows when the next focus is
    // sought, and the action key is what tags_ holds.
    std::set<std::string> deleted_keys;
    std::vector<ShellItemReference> refs;
    std::set<std::string> action_keys;
    for (const auto& c : chosen) {
        deleted_keys.insert(c.portable_key);
        refs.push_back(*c.shell_reference());
        action_keys.insert(item_action_key(c));
    }
    for (const auto& i : items_) {
        keys.push_back(i.portable_key);
        placeholders.push_back(i.is_placeholder);
    }
    const auto focus_index = focus_after_delete(keys, placeholders, deleted_keys);
    // Kept as a key and not as a row number, because the rows are built anew when the device
    // folder is loaded again.
    const std::optional<std::string> focus_key =
        focus_index ? std::optional(items_[*focus_index].portable_key) : std::nullopt;
    // location refers into view_, which may show another place when the worker ends, so the key is
    // copied for the comparison.
    const std::string location_key = location->key();
    portable_delete_running_ = true;
    stop_speech_before_delete();
    output_status("Deleting " + count_text(chosen.size()) + ".");
    struct Result {
        std::string error;
    };
    const std::size_t count = chosen.size();
    // The paste task serves here too. The check at the top keeps a paste and a device delete from
    // using it at the same time.
    paste_task_.run(
        [refs](const shell::TaskContext&) {
            Result r;
            try {
                shell_namespace_delete_operation(refs);
            } catch (const std::exception& error) {
                r.error = error.what();
            }
            return r;
        },
        [this, action_keys, location_key, focus_key, count](Result r) {
            portable_delete_running_ = false;
            // The tags go even after an error, since it is not known here which of the items are
            // still on the device.
            for (const auto& k : action_keys) tags_.erase(k);
            if (view_.in_portable_device() && view_.portable_location->key() == location_key) {
                load_portable_location(view_.portable_location, std::nullopt, focus_key);
                list_->SetFocus();
            }
            // As with a paste, the list is loaded before the error is shown, because part of the
            // items may be gone already.
            if (!r.error.empty()) return show_dialog("Delete did not finish. " + r.error);
            output_status(count_text(count) + " deleted.");
        });
}

}  // namespace quilmo::filemanager
