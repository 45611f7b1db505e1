/*
 * Carries out the file clipboard's work: remembering a cut, planning and running a paste, choosing
 * focus after a delete, and taking virtual files and mail attachments. plan_paste settles targets
 * and asks about replacements; run_paste then copies or moves the plain items in one run and takes
 * the harder replacements one by one, hiding the old item meanwhile. Copies under new names and
 * hidden replacements are journalled first, and end_stopped_replaces settles what a kill left, so
 * the keys and step names on both sides must agree. The cut marker is a JSON file, so separate
 * windows can share it.
 */
#include "filemanager/file_clipboard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <system_error>

#include <quilmo/platform/automation.h>
#include <quilmo/platform/file_operations.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "filemanager/formatting.h"
#include "filemanager/path_rules.h"
#include "shell/error_words.h"
#include "shell/operation_journal.h"

namespace quilmo::filemanager {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Absolute, "." and repeated separators gone; letter case stays and counts.
std::string normal_text(const fs::path& p) { return fs::absolute(p).lexically_normal().string(); }

// Whether the target is the source itself: the same name in the same folder, the
// folder known by its identity, so one reached through a link counts too.
bool same_place(const fs::path& source, const fs::path& target) {
    if (normal_text(source) == normal_text(target)) return true;
    if (source.filename() != target.filename()) return false;
    // The parents are compared by device and inode. stat follows links, so with /a linked to /b,
    // /a/x and /b/x are the same place. If either parent cannot be read, the answer is false.
    struct stat a {};
    struct stat b {};
    return ::stat(fs::absolute(source).parent_path().c_str(), &a) == 0 &&
           ::stat(fs::absolute(target).parent_path().c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

std::string random_hex(std::size_t digits) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < digits; ++i) out += HEX[random() % 16];
    return out;
}

}  // namespace

// --- The cut marker -------------------------------------------------------------

void save_clipboard_state(const fs::path& marker, const std::vector<fs::path>& paths,
                          const std::string& operation, double created) {
    // get_clipboard_operation reads these keys back and compares the paths position by position,
    // so the order of the list matters as well as its content.
    Json state = Json::object();
    state["operation"] = operation;
    state["paths"] = Json::array();
    for (const auto& p : paths) state["paths"].push_back(p.string());
    state["created"] = created;
    fs::create_directories(marker.parent_path());
    base::write_json_file(marker, state, {2, true, false, false});
}

void clear_clipboard_state(const fs::path& marker) {
    std::error_code ec;
    fs::remove(marker, ec);
}

// Says "cut" only when the marker lists these same paths in this order; every doubt gives "copy",
// which leaves the sources in place. A marker left from an earlier cut therefore cannot turn a
// later copy of other files into a move.
std::string get_clipboard_operation(const fs::path& marker, const std::vector<fs::path>& paths) {
    if (paths.empty()) return "copy";
    const auto state = base::read_json_file(marker);
    if (!state || !state->is_object()) return "copy";
    if (base::json_string(*state, "operation") != "cut") return "copy";
    const auto it = state->find("paths");
    if (it == state->end() || !it->is_array() || it->size() != paths.size()) return "copy";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const Json& p = (*it)[i];
        if (!p.is_string() || normal_text(base::replace_all(p.get<std::string>(), "\\", "/")) !=
                                  normal_text(paths[i]))
            return "copy";
    }
    return "cut";
}

// Live paths win and refresh what is remembered. Without them the remembered list answers, unless
// a changed sequence number or a lost cut marker shows that it is out of date; then it is
// forgotten and the result is empty.
ClipboardFiles current_file_clipboard(FileClipboard& remembered,
                                      const std::vector<fs::path>& live_paths,
                                      std::optional<std::uint64_t> live_sequence,
                                      const fs::path& marker) {
    if (!live_paths.empty()) {
        const std::string operation = get_clipboard_operation(marker, live_paths);
        remembered = {live_paths, operation == "cut", live_sequence};
        return {live_paths, operation};
    }
    // The numbers are compared only when both are known. For example, 7 remembered and 8 live
    // means that the clipboard has changed since, so the old list must not be pasted.
    if (remembered.sequence && live_sequence && *remembered.sequence != *live_sequence) {
        remembered = {};
        return {};
    }
    const std::string operation = get_clipboard_operation(marker, remembered.paths);
    if (remembered.cut && operation != "cut") {
        // Another window's copy removed the marker meanwhile.
        remembered = {};
        return {};
    }
    return {remembered.paths, remembered.cut ? "cut" : operation};
}

// --- Pasting --------------------------------------------------------------------

PastePlan plan_paste(const std::vector<fs::path>& sources, const fs::path& folder,
                     const std::string& operation,
                     const std::function<ReplaceAnswer(const fs::path&)>& ask) {
    PastePlan plan;
    std::set<fs::path> reserved;
    for (const auto& source : sources) {
        fs::path target = folder / source.filename();
        PasteItem item{source, target, false};
        if (same_place(source, target)) {
            // A cut back into its own folder has nothing to move. Without this check the item
            // would go on to be planned as a copy under another name.
            if (operation == "cut") continue;
            item.target = same_folder_copy_target(source, reserved);
        } else if (exists_no_follow(target)) {
            switch (ask(target)) {
                case ReplaceAnswer::Cancel:
                    // Cancel drops the items already settled too, so a paste is either answered to
                    // the end or not begun.
                    plan.items.clear();
                    plan.cancelled = true;
                    return plan;
                case ReplaceAnswer::Skip:
                    continue;
                case ReplaceAnswer::Replace:
                    item.replace = true;
                    break;
            }
        }
        // Recorded so that same_folder_copy_target can be told of names this paste has already
        // given out, which the disk does not show yet.
        reserved.insert(item.target);
        plan.items.push_back(item);
    }
    return plan;
}

namespace {

// Whether the item's target must wait aside: anything but a file over a file, which
// the copy itself replaces whole.
bool needs_aside(const PasteItem& item) {
    if (!item.replace || !exists_no_follow(item.target)) return false;
    // symlink_status looks at the entry itself, so a link to a file is no regular file here and
    // the old item goes aside. A folder over a folder does so too; of the replacements, only file
    // over file goes to the direct run.
    std::error_code ec;
    return !(fs::is_regular_file(fs::symlink_status(item.source, ec)) &&
             fs::is_regular_file(fs::symlink_status(item.target, ec)));
}

std::vector<std::string> folder_entry_names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    return names;
}

// Puts back into the new folder whatever of the old one it lacks, so a replace by a
// cut folder never drops what only the target held (the files an earlier move that
// stopped halfway put there). Both lie in one folder, so these are renames.
void keep_what_only_the_old_held(const fs::path& old_folder, const fs::path& new_folder) {
    // With old {a, sub/b} and new {a, sub/c}, the new a stays, sub is entered and b moves in
    // beside c. Where names clash and are not both folders, the new entry wins, and the old one
    // stays behind in the old folder. The names are listed first, as the renames change that
    // folder.
    for (const auto& name : folder_entry_names(old_folder)) {
        const fs::path from = old_folder / name, to = new_folder / name;
        struct stat old_st {};
        struct stat new_st {};
        if (::lstat(to.c_str(), &new_st) != 0) {
            if (::rename(from.c_str(), to.c_str()) != 0)
                throw std::runtime_error("\"" + from.filename().string() +
                                         "\" could not be kept: " + std::strerror(errno));
        } else if (::lstat(from.c_str(), &old_st) == 0 && S_ISDIR(old_st.st_mode) &&
                   S_ISDIR(new_st.st_mode)) {
            keep_what_only_the_old_held(from, to);
        }
    }
}

using PasteProgress = std::function<void(const platform::FileOperationProgress&)>;

bool copy_or_move_into(const std::vector<PasteItem>& items, const fs::path& destination,
                       platform::FileOperationKind kind, const std::atomic<bool>* cancel,
                       const PasteProgress& progress) {
    // Entry i of the sources belongs to entry i of the target names, so both are filled together.
    // Only the last part of each target is used; its folder is the destination passed in. The
    // callers treat a true result as a cancel.
    platform::FileOperationRequest request;
    request.destination = destination;
    request.kind = kind;
    for (const auto& item : items) {
        request.sources.push_back(item.source);
        request.target_names.push_back(item.target.filename().string());
    }
    request.cancel = cancel;
    request.progress = progress;
    return platform::copy_or_move(request);
}

// This is the record end_stopped_replaces works from after a kill. "replacing" leads it to bring
// the old item back, "placed" to finish the replace, so a new step name needs a branch there.
Json replace_detail(const PasteItem& item, const fs::path& aside, bool cut, const char* step) {
    Json detail = Json::object();
    detail["destination"] = item.target.string();
    detail["hidden"] = aside.string();
    detail["source"] = item.source.string();
    detail["operation"] = cut ? "cut" : "copy";
    detail["step"] = step;
    return detail;
}

// Puts the hidden old item back under its name. What stands at the target is a
// copy only, as a cut's sources go once the new item is whole; but a cut moved
// whole by a rename goes back to where it came from.
bool put_back_replaced(const fs::path& target, const fs::path& aside, const fs::path& source,
                       bool cut) {
    // The target's name must be free before the old item can return. For a cut, a missing source
    // means that the target holds the moved item itself, so it is renamed back; deleting it would
    // lose the user's data.
    if (exists_no_follow(target)) {
        if (cut && !exists_no_follow(source)) {
            if (::rename(target.c_str(), source.c_str()) != 0) return false;
        } else {
            std::error_code ec;
            fs::remove_all(target, ec);
        }
    }
    return ::rename(aside.c_str(), target.c_str()) == 0;
}

// A failed step in the user's words: the system's reason is never shown raw.
std::string failure_words(const std::exception& error) {
    if (const auto* failed = dynamic_cast<const platform::FileOperationError*>(&error);
        failed && failed->code)
        return failed->action + ", as " + shell::reason_words(failed->code) + ".";
    return error.what();
}

// One replace whose old item waits aside: the new one is made whole under the
// target's name (a cut's sources stay until then), and only then is the old one
// removed; on a failure or a cancel the partial new one goes and the old one comes
// back. True when cancelled; throws with what became of the old item.
bool replace_through_aside(const PasteItem& item, bool cut, const std::atomic<bool>* cancel,
                           const PasteProgress& progress, const fs::path& journal_folder,
                           std::string& note) {
    const std::string name = item.target.filename().string();
    // Kept in the target's own folder, so hiding it and bringing it back are plain renames on one
    // file system. end_stopped_replaces accepts only this prefix, so the two must change together.
    const fs::path aside = item.target.parent_path() / (".qfm-replaced-" + random_hex(12));
    // Recorded before the old item is hidden, so that a kill at any point leaves
    // the next start what it needs to put it back.
    shell::OperationJournal journal(journal_folder, REPLACE_JOURNAL_KIND,
                                    replace_detail(item, aside, cut, "replacing"));
    if (::rename(item.target.c_str(), aside.c_str()) != 0) {
        const int error = errno;
        journal.finish();
        throw std::runtime_error("\"" + item.target.string() +
                                 "\" could not be replaced: " + std::strerror(error));
    }
    // The record is closed only when the old item is back under its name; otherwise finish is not
    // called, as the hidden item still has to be dealt with.
    const auto put_back = [&] {
        const bool back = put_back_replaced(item.target, aside, item.source, cut);
        if (back) journal.finish();
        return back;
    };
    const auto kept_as = [&] {
        return "The earlier " + name + " is kept as " + aside.filename().string() + " in " +
               item.target.parent_path().string() + ".";
    };
    // Remembers that a rename has already taken the source away, so that the copy and the later
    // removal of the source are both left out.
    bool moved = false;
    try {
        // EXDEV means that source and target are on different file systems, where rename cannot
        // work; only then does a cut go on to the copy below. Other errors end the replace.
        if (cut) {
            // Within one file system the whole item moves at once, or not at all.
            if (::rename(item.source.c_str(), item.target.c_str()) == 0)
                moved = true;
            else if (errno != EXDEV)
                throw std::runtime_error("\"" + item.source.string() +
                                         "\" could not be moved: " + std::strerror(errno));
        }
        // A copy for a cut as well, so that the source outlives a cancel or a failure. A true
        // result is a cancel: the old item comes back, or the note tells where it is.
        if (!moved && copy_or_move_into({item}, item.target.parent_path(),
                                        platform::FileOperationKind::Copy, cancel, progress)) {
            if (!put_back()) note = kept_as();
            return true;
        }
    } catch (const std::exception& error) {
        const bool back = put_back();
        std::string what = failure_words(error);
        if (!what.empty() && what.back() != '.') what += '.';
        throw std::runtime_error(what + " " +
                                 (back ? name + " is as it was before the paste." : kept_as()));
    }
    // The new item is whole from here on: a start after a kill finishes the replace.
    try {
        // From here a later start goes forward, not back. This must be written before the old item
        // is emptied or the source removed: until then the record tells a later start to undo the
        // new item, which needs both intact.
        journal.update(replace_detail(item, aside, cut, "placed"));
    } catch (const std::exception& error) {
        // Unrecorded, the step cannot be finished after a kill: back to the start.
        const bool back = put_back();
        throw std::runtime_error(std::string(error.what()) + " " +
                                 (back ? name + " is as it was before the paste." : kept_as()));
    }
    if (cut) {
        try {
            // Entries that only the old folder held are moved over before that folder is removed,
            // and a failure stops short of the removal. A hidden item that is a plain file has no
            // entries, so nothing happens.
            keep_what_only_the_old_held(aside, item.target);
        } catch (const std::exception& error) {
            throw std::runtime_error(std::string(error.what()) + ". " + kept_as());
        }
    }
    try {
        remove_existing_target(aside);
    } catch (const std::exception&) {
        // The new item is in place; the old one stays behind under its hidden name.
    }
    // After a rename there is no source left. After a copy this is the moment when the cut takes
    // effect: the new item is whole, and only now does the source go.
    if (cut && !moved) remove_existing_target(item.source);
    journal.finish();
    return false;
}

// What stood at each target before the paste, to tell its own work from the rest.
struct TargetBefore {
    bool existed = false;
    dev_t device = 0;
    ino_t inode = 0;
};

TargetBefore target_before(const fs::path& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return {};
    return {true, st.st_dev, st.st_ino};
}

std::string names_text(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += i + 1 == names.size() ? " and " : ", ";
        out += names[i];
    }
    return out;
}

// Counts the entries that are not folders, at any depth: {a, sub/b, sub/c} gives 3. A folder that
// cannot be read ends the count early, so the figure can be too low.
std::size_t files_below(const fs::path& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_directory(ec)) ++n;
    return n;
}

// Removes the folders below (and at) `folder` that hold nothing, deepest first.
void prune_empty_folders(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (fs::is_directory(e.symlink_status(ec))) prune_empty_folders(e.path());
    // Runs after the children, so a folder that held only empty folders is empty by now and goes
    // as well: a/b/c without files disappears from c up to a.
    if (fs::is_empty(folder, ec)) fs::remove(folder, ec);
}

// After a paste that failed part-way: a copy's new items go again, so that the
// folder is as it was, and a cut says exactly what moved (a moved file has no copy
// left to fall back to). Returns what was left, as sentences.
std::string undo_or_tell(const std::vector<PasteItem>& items,
                         const std::vector<TargetBefore>& before, bool cut) {
    std::vector<std::string> moved, replaced, left;
    std::string parts;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PasteItem& item = items[i];
        const std::string name = item.target.filename().string();
        const TargetBefore now = target_before(item.target);
        if (!now.existed) continue;
        const bool made_here = !before[i].existed;
        // A name that existed before still counts as changed when its device or inode differs:
        // another item has taken the place of the old one.
        const bool changed =
            made_here || now.inode != before[i].inode || now.device != before[i].device;
        if (cut) {
            // For a cut the source is the evidence: once it is gone, a changed target is named as
            // moved. With the source still there, a target this paste made may hold a part of it.
            if (!exists_no_follow(item.source)) {
                if (changed) moved.push_back(name);
                continue;
            }
            if (!made_here) continue;
            prune_empty_folders(item.target);
            if (!exists_no_follow(item.target)) continue;
            const std::size_t files = files_below(item.target);
            parts += " Of " + name + ", " +
                     (files == 1 ? "1 file was" : std::to_string(files) + " files were") +
                     " moved to " + item.target.string() + "; the rest is still in " +
                     item.source.string() + ".";
        } else if (made_here) {
            // Only what was absent before is removed. An existing file that was replaced cannot be
            // brought back here, so it is named instead.
            std::error_code ec;
            fs::remove_all(item.target, ec);
            if (exists_no_follow(item.target)) left.push_back(name);
        } else if (changed) {
            replaced.push_back(name);
        }
    }
    std::string out;
    const auto verb = [](const std::vector<std::string>& v) {
        return v.size() == 1 ? std::string(" was ") : std::string(" were ");
    };
    if (cut) {
        if (!moved.empty()) out += " " + names_text(moved) + verb(moved) + "moved.";
        out += parts;
        if (out.empty()) out = " Nothing was moved.";
        return out;
    }
    if (!replaced.empty())
        out += " " + names_text(replaced) + verb(replaced) + "replaced by the new copy.";
    if (!left.empty())
        out += " What was copied of " + names_text(left) + " could not be removed and is left in " +
               items.front().target.parent_path().string() + ".";
    if (out.empty()) out = " Nothing was pasted.";
    return out;
}

}  // namespace

// Failures inside the try block come back in outcome.error, not as exceptions. The plain items go
// first and together, then each hidden replacement in turn; cancel is also looked at before each
// of those.
PasteOutcome run_paste(const std::vector<PasteItem>& items, const std::string& operation,
                       const fs::path& destination, const std::atomic<bool>* cancel,
                       const std::function<void(double, const std::string&)>& progress,
                       const fs::path& journal_folder) {
    PasteOutcome outcome;
    if (items.empty()) return outcome;
    outcome.first_target = items.front().target;
    const bool cut = operation == "cut";
    std::vector<PasteItem> direct, aside;
    for (const auto& item : items) (needs_aside(item) ? aside : direct).push_back(item);
    // Each run of the copy reports its own share; the gauge shows the whole.
    const std::size_t runs = (direct.empty() ? 0 : 1) + aside.size();
    // Counts finished runs. With 3 direct items and 1 hidden replacement there are 2 runs;
    // half-way through the second, the gauge gets (1 + 0.5) / 2 = 0.75.
    std::size_t run = 0;
    PasteProgress report;
    if (progress)
        report = [&](const platform::FileOperationProgress& p) {
            const double fraction =
                p.bytes_total
                    ? static_cast<double>(p.bytes_done) / static_cast<double>(p.bytes_total)
                : p.files_total
                    ? static_cast<double>(p.files_done) / static_cast<double>(p.files_total)
                    : 0.0;
            progress((static_cast<double>(run) + fraction) / static_cast<double>(runs),
                     p.current.filename().string());
        };
    // Taken before the copy starts, as undo_or_tell compares with it; a later look would already
    // find the new items.
    std::vector<TargetBefore> before;
    for (const auto& item : direct) before.push_back(target_before(item.target));
    // A copy's new items are recorded before the first is made: after a kill the next
    // start removes what stands under their names, partial or not.
    std::optional<shell::OperationJournal> journal;
    const auto end_journal = [&] {
        if (journal) journal->finish();
    };
    try {
        if (!cut) {
            // Only names that were free go in. A replaced file's name must stay out, or the next
            // start would delete what stands there although the user had a file of that name
            // before.
            nlohmann::ordered_json made = nlohmann::ordered_json::array();
            for (std::size_t i = 0; i < direct.size(); ++i)
                if (!before[i].existed) made.push_back(direct[i].target.filename().string());
            if (!made.empty())
                journal.emplace(journal_folder, PASTE_JOURNAL_KIND,
                                nlohmann::ordered_json{{"destination", destination.string()},
                                                       {"made", std::move(made)}});
        }
        // What cannot be copied is refused before the first change; the direct run
        // checks its own items itself.
        for (const auto& item : aside) {
            platform::FileOperationRequest check;
            check.sources = {item.source};
            check.target_names = {item.target.filename().string()};
            check.destination = item.target.parent_path();
            check.kind =
                cut ? platform::FileOperationKind::Move : platform::FileOperationKind::Copy;
            platform::check_copy_or_move(check);
        }
        if (!direct.empty()) {
            outcome.aborted = copy_or_move_into(
                direct, destination,
                cut ? platform::FileOperationKind::Move : platform::FileOperationKind::Copy, cancel,
                report);
            // Closed on a cancel as well as on success, as the record is there for a kill. Left
            // open after a success, it would make the next start delete copies that are complete.
            end_journal();
            if (outcome.aborted) return outcome;
            ++run;
        }
        for (const auto& item : aside) {
            if (cancel && cancel->load()) {
                outcome.aborted = true;
                return outcome;
            }
            outcome.aborted =
                replace_through_aside(item, cut, cancel, report, journal_folder, outcome.note);
            if (outcome.aborted) return outcome;
            ++run;
        }
    } catch (const std::exception& error) {
        outcome.error = failure_words(error);
        if (!outcome.error.empty() && outcome.error.back() != '.') outcome.error += '.';
        // Only the direct items are undone or told about here; a replacement that failed in
        // replace_through_aside has already said in its message what became of the old item.
        outcome.error += undo_or_tell(direct, before, cut);
        end_journal();
        return outcome;
    }
    outcome.count = items.size();
    return outcome;
}

bool stopped_replaces_pending(const fs::path& journal_folder) {
    return !shell::pending_operations(journal_folder, REPLACE_JOURNAL_KIND).empty() ||
           !shell::pending_operations(journal_folder, PASTE_JOURNAL_KIND).empty();
}

namespace {

// A copy a kill stopped: what stands under the names it was making goes.
std::optional<std::string> end_stopped_copy(const shell::PendingOperation& op) {
    const fs::path destination = base::json_string(op.detail, "destination");
    const auto made = op.detail.is_object() ? op.detail.value("made", nlohmann::ordered_json())
                                            : nlohmann::ordered_json();
    // A record without an absolute destination or a list of names removes nothing and gives no
    // sentence; the caller drops it all the same.
    if (destination.empty() || !destination.is_absolute() || !made.is_array()) return std::nullopt;
    std::vector<std::string> removed, left;
    for (const auto& entry : made) {
        if (!entry.is_string()) continue;
        const std::string name = entry.get<std::string>();
        // Only a plain name inside the destination: a damaged journal reaches nothing else.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            continue;
        const fs::path target = destination / name;
        if (!exists_no_follow(target)) continue;
        std::error_code ec;
        fs::remove_all(target, ec);
        (exists_no_follow(target) ? left : removed).push_back(name);
    }
    const std::string into = destination.filename().string();
    if (!left.empty())
        return "The paste into " + into + " was stopped; what was copied of " + names_text(left) +
               " could not be removed and is left in " + destination.string() + ".";
    if (removed.empty()) return std::nullopt;
    return "The paste into " + into + " was stopped; the partial copy of " + names_text(removed) +
           " was removed.";
}

}  // namespace

// Settles the records a killed run left and returns a sentence for each that has something to
// tell. Copies are dealt with first, then replacements. A replacement's record is kept when the
// old item could not be put back or the replace could not be finished.
std::vector<std::string> end_stopped_replaces(const fs::path& journal_folder) {
    std::vector<std::string> said;
    for (const auto& op : shell::pending_operations(journal_folder, PASTE_JOURNAL_KIND)) {
        if (auto sentence = end_stopped_copy(op)) said.push_back(std::move(*sentence));
        shell::remove_pending(op);
    }
    for (const auto& op : shell::pending_operations(journal_folder, REPLACE_JOURNAL_KIND)) {
        if (!op.detail.is_object()) {
            shell::remove_pending(op);
            continue;
        }
        const auto text = [&](const char* key) { return base::json_string(op.detail, key); };
        const fs::path target = text("destination"), aside = text("hidden"),
                       source = text("source");
        const bool cut = text("operation") == "cut";
        // Only what the journal itself named is touched: a hidden name of our own
        // beside its target.
        if (target.empty() || aside.empty() || aside.parent_path() != target.parent_path() ||
            aside.filename().string().rfind(".qfm-replaced-", 0) != 0) {
            shell::remove_pending(op);
            continue;
        }
        const std::string name = target.filename().string();
        if (!exists_no_follow(aside)) {
            // Stopped before the old item was hidden, or after it was removed.
            shell::remove_pending(op);
            continue;
        }
        // The new item was whole when this step was written, so the replace is finished in the
        // same order as in replace_through_aside: keep what only the old one held, remove the old
        // one, then the source of a cut.
        if (text("step") == "placed") {
            try {
                if (cut) keep_what_only_the_old_held(aside, target);
                remove_existing_target(aside);
                if (cut && exists_no_follow(source)) remove_existing_target(source);
                shell::remove_pending(op);
                said.push_back("The paste into " + name + " was stopped as it ended; it is " +
                               "finished now.");
            } catch (const std::exception&) {
                said.push_back("The paste into " + name + " was stopped; the earlier " + name +
                               " is kept as " + aside.filename().string() + " in " +
                               target.parent_path().string() + ".");
            }
            continue;
        }
        // Any other step counts as not yet placed, so put_back_replaced clears the target's name
        // and returns the old item to it. On failure the record is kept.
        if (put_back_replaced(target, aside, source, cut)) {
            shell::remove_pending(op);
            said.push_back("The paste into " + name + " was stopped; " + name + " is as it was.");
        } else {
            said.push_back("The paste into " + name + " was stopped; the earlier " + name +
                           " is kept as " + aside.filename().string() + " in " +
                           target.parent_path().string() + ".");
        }
    }
    return said;
}

// --- Deleting -------------------------------------------------------------------

std::string deletion_result_message(std::size_t deleted, std::size_t failed) {
    const auto count = [](std::size_t n) { return item_count_text(static_cast<long long>(n)); };
    if (deleted && failed)
        return count(deleted) + " deleted. " + count(failed) + " could not be deleted.";
    if (deleted) return count(deleted) + " deleted.";
    if (failed) return count(failed) + " could not be deleted.";
    return "Nothing deleted.";
}

// keys and placeholders must be of equal length. The next row that stays takes focus, else the
// nearest one above: with rows a, b, c, d, deleting b and c gives 3, and deleting c and d gives 1.
// The indexes are those of the list before the delete.
std::optional<std::size_t> focus_after_delete(const std::vector<std::string>& keys,
                                              const std::vector<bool>& placeholders,
                                              const std::set<std::string>& deleted) {
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (!placeholders[i] && deleted.count(keys[i])) {
            first = i;
            break;
        }
    if (!first) return std::nullopt;
    for (std::size_t i = *first; i < keys.size(); ++i)
        if (!placeholders[i] && !deleted.count(keys[i])) return i;
    // The test comes before the decrement, so the unsigned index runs from the row above the first
    // deleted one down to 0 and then stops.
    for (std::size_t i = *first; i-- > 0;)
        if (!placeholders[i] && !deleted.count(keys[i])) return i;
    return std::nullopt;
}

void remove_existing_target(const fs::path& target) {
    std::error_code ec;
    // remove_all removes a link itself; a folder is emptied without following links.
    fs::remove_all(target, ec);
    if (ec)
        throw std::runtime_error("\"" + target.string() +
                                 "\" could not be deleted: " + ec.message());
}

// --- Virtual files ----------------------------------------------------------------

std::string virtual_file_contents_target(long index) {
    return "application/x-quilmo-filecontents-" + std::to_string(index);
}

// Makes one plain file name out of whatever the source offers: "docs\a:b?.txt" becomes "a_b_.txt".
// The folder part goes first, so the name cannot lead out of the folder it is joined to.
std::string safe_virtual_file_name(const std::string& name, std::size_t index) {
    std::string n = base::replace_all(name, "\\", "/");
    if (const auto slash = n.rfind('/'); slash != std::string::npos) n = n.substr(slash + 1);
    for (char& c : n)
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
            c = '_';
    while (!n.empty() && (n.back() == ' ' || n.back() == '.')) n.pop_back();
    // index counts from 0 and the name from 1, so a nameless first file becomes "Attachment 1".
    if (n.empty() || n == "." || n == "..") n = "Attachment " + std::to_string(index + 1);
    std::string stem = n;
    if (const auto dot = stem.rfind('.'); dot != std::string::npos) stem = stem.substr(0, dot);
    std::string upper;
    for (char c : stem) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::set<std::string> DEVICES = {"CON", "PRN", "AUX", "NUL"};
    // Windows reserves COM1 to COM9 and LPT1 to LPT9, as it does the names in DEVICES, also with
    // an extension. "com1.txt" becomes "_com1.txt", while "com10.txt" stays.
    const bool numbered = upper.size() == 4 &&
                          (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
                          upper[3] >= '1' && upper[3] <= '9';
    if (DEVICES.count(upper) || numbered) n = "_" + n;
    return n;
}

// Reads a little-endian count followed by fixed-size records. A count of 0, one above the limit,
// or data shorter than the count calls for gives an empty list, not a partial one.
std::vector<VirtualClipboardFile> virtual_files_from_descriptor_bytes(const std::string& raw) {
    auto u32 = [&raw](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(raw[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(raw[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(raw[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(raw[at + 3])) << 24;
    };
    if (raw.size() < 4) return {};
    const std::uint32_t count = u32(0);
    if (count == 0 || count > VIRTUAL_FILE_MAX_COUNT) return {};
    if (raw.size() < 4 + static_cast<std::size_t>(count) * VIRTUAL_FILE_DESCRIPTOR_SIZE) return {};
    std::vector<VirtualClipboardFile> files;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 4 + static_cast<std::size_t>(i) * VIRTUAL_FILE_DESCRIPTOR_SIZE;
        std::u16string name;
        // The name is UTF-16, low byte first, and ends at the first zero unit; one that fills its
        // field ends with the field.
        for (std::size_t k = 0; k < VIRTUAL_FILE_NAME_BYTES; k += 2) {
            const auto unit = static_cast<char16_t>(
                static_cast<unsigned char>(raw[at + VIRTUAL_FILE_NAME_OFFSET + k]) |
                static_cast<unsigned char>(raw[at + VIRTUAL_FILE_NAME_OFFSET + k + 1]) << 8);
            if (unit == 0) break;
            name += unit;
        }
        // The high half comes before the low one: 1 and 0 give 4294967296 bytes, 4 GiB.
        const std::uint64_t size = static_cast<std::uint64_t>(u32(at + 64)) << 32 | u32(at + 68);
        files.push_back({i, safe_virtual_file_name(base::utf16_to_utf8(name), i), size});
    }
    return files;
}

fs::path unique_virtual_paste_target(const fs::path& folder, const std::string& name,
                                     const std::set<fs::path>& reserved) {
    // The plain name is turned down only when it is reserved; files on disk count from the first
    // numbered name on. With report.pdf reserved, the next is "report (2).pdf", or "report
    // (3).pdf" if that one is taken.
    const fs::path first = folder / name;
    if (!reserved.count(first)) return first;
    const fs::path as_path(name);
    const std::string stem = as_path.has_extension() ? as_path.stem().string() : name;
    const std::string extension = as_path.has_extension() ? as_path.extension().string() : "";
    for (unsigned n = 2;; ++n) {
        const fs::path candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
        if (!exists_no_follow(candidate) && !reserved.count(candidate)) return candidate;
    }
}

void write_virtual_file_content(const std::function<std::optional<std::string>(long)>& contents,
                                const VirtualClipboardFile& file, const fs::path& target,
                                bool allow_unindexed) {
    // Fetched whole before any file is made, so content that is unavailable leaves nothing on
    // disk. Index -1 is a second request, tried only when the first gave nothing and the caller
    // allows it.
    std::optional<std::string> bytes = contents(static_cast<long>(file.index));
    if (!bytes && allow_unindexed) bytes = contents(-1);
    if (!bytes) throw std::runtime_error("The attachment content is unavailable.");
    // Hidden, with a random part, and in the target's folder, so the final rename stays on one
    // file system and puts the whole file in place at once.
    const fs::path temp = target.parent_path() / ("." + target.filename().string() + "." +
                                                  random_hex(32) + ".quilmopaste");
    try {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            throw std::runtime_error("\"" + target.string() +
                                     "\" could not be written: " + std::strerror(errno));
        bool ok = true;
        // write may take fewer bytes than asked, so the loop goes on from done. Empty content
        // skips the loop and still gives an empty file.
        for (std::size_t done = 0; done < bytes->size() && ok;) {
            const std::size_t n = std::min(VIRTUAL_FILE_COPY_BUFFER_SIZE, bytes->size() - done);
            const ssize_t w = ::write(fd, bytes->data() + done, n);
            if (w < 0)
                ok = false;
            else
                done += static_cast<std::size_t>(w);
        }
        // Saved before close, which can set errno itself. close is checked too, as some file
        // systems report a failed write only there.
        const int error = errno;
        if (::close(fd) != 0) ok = false;
        if (!ok)
            throw std::runtime_error("\"" + target.string() +
                                     "\" could not be written: " + std::strerror(error));
        if (::rename(temp.c_str(), target.c_str()) != 0)
            throw std::runtime_error("\"" + target.string() +
                                     "\" could not be written: " + std::strerror(errno));
    } catch (...) {
        std::error_code ec;
        fs::remove(temp, ec);
        throw;
    }
}

// --- Outlook ------------------------------------------------------------------------

namespace {

// Outlook's collections count from 1, while safe_virtual_file_name takes an index from 0, hence i
// - 1. Only names and attachment objects are gathered here; the content is not asked for.
std::vector<OutlookAttachment> attachments_of(platform::AutomationObject& item) {
    std::vector<OutlookAttachment> out;
    const auto attachments = item.get("Attachments").to_object();
    const long long count = platform::automation_count(*attachments);
    for (long long i = 1; i <= count; ++i) {
        auto attachment = platform::automation_item(*attachments, i);
        out.push_back({safe_virtual_file_name(attachment->get("FileName").to_text(),
                                              static_cast<std::size_t>(i - 1)),
                       attachment});
    }
    return out;
}

// Turns a failure into an empty result, so that the next source can be tried. What f returns must
// have a default value, and exceptions not derived from std::exception still pass through.
template <class F>
auto quietly(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::vector<OutlookAttachment> outlook_attachments_from_active_message(
    platform::AutomationObject& application) {
    // The message shown in the active window first, then every open message window
    // from the last, then the first selected message.
    auto found = quietly([&]() -> std::vector<OutlookAttachment> {
        auto inspector = application.call("ActiveInspector").to_object();
        return attachments_of(*inspector->get("CurrentItem").to_object());
    });
    if (!found.empty()) return found;
    found = quietly([&]() -> std::vector<OutlookAttachment> {
        auto inspectors = application.get("Inspectors").to_object();
        for (long long i = platform::automation_count(*inspectors); i >= 1; --i) {
            // Wrapped on its own: one window that fails counts as empty, and the loop goes on to
            // the window before it.
            auto item = quietly([&]() -> std::vector<OutlookAttachment> {
                return attachments_of(
                    *platform::automation_item(*inspectors, i)->get("CurrentItem").to_object());
            });
            if (!item.empty()) return item;
        }
        return {};
    });
    if (!found.empty()) return found;
    return quietly([&]() -> std::vector<OutlookAttachment> {
        auto selection =
            application.call("ActiveExplorer").to_object()->get("Selection").to_object();
        // Checked first, since item 1 does not exist in an empty selection.
        if (platform::automation_count(*selection) < 1) return {};
        return attachments_of(*platform::automation_item(*selection, 1));
    });
}

}  // namespace quilmo::filemanager
