/*
 * Decides which folder holds the program's data, keeps that choice in a small JSON pointer file,
 * and copies the data over when the choice changes. Reading starts from the default folder and
 * lets a usable pointer override it; typed text is cleaned, checked and turned into a final
 * folder. A move runs through copy_data_folder: MoveRecord journals each step before it is taken,
 * copy_recorded picks the copying rules by policy, and finish or roll_back ends the journal. A
 * journal left by a killed process is settled by end_stopped_data_moves. The source files stay
 * where they are throughout.
 */
#include "shell/data_location.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include <unistd.h>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/shell_files.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "shell/diagnostics.h"
#include "shell/operation_journal.h"

namespace fs = std::filesystem;

namespace quilmo::shell {

namespace {

const char* const DATA_ROOT_NAME = "QuilmoData";

// "/a/b/" and "/a/b" are the same folder; drop the empty last component.
fs::path without_trailing_separator(fs::path p) {
    p = p.lexically_normal();
    // The root "/" has no file name either, but it has no relative part, so it passes through
    // unchanged.
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

// Windows forms the platform knows are mapped; other backslashes (typed, or in a
// pointer written on Windows) read as separators.
fs::path local_path(const std::string& text) {
    fs::path mapped = platform::map_windows_path(text);
    if (mapped.string() != text) return mapped;
    std::string slashed = text;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    return slashed;
}

std::string expand_home(std::string s) {
    // Only a "~" that stands alone or before a separator means the home folder: "~/x" becomes the
    // home path plus "/x", while "~data/x" stays as typed.
    if (!s.empty() && s[0] == '~' && (s.size() == 1 || s[1] == '/' || s[1] == '\\'))
        return platform::known_folder(platform::KnownFolder::Home).string() + s.substr(1);
    return s;
}

// Key of a folder for nesting tests: absolute, links resolved as far as it exists.
fs::path resolved(const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
    // When links cannot be resolved, the absolute path tidied as text alone still gives a usable
    // key.
    if (ec) r = fs::absolute(p, ec).lexically_normal();
    return without_trailing_separator(r);
}

// Compares whole components, so "/a/bc" is not inside "/a/b". Equal paths give false too, as the
// inner one must have a component left over. Both paths must be normalised and without a trailing
// separator: an outer "/a/b/" ends in an empty component that "/a/b/c" does not match.
bool is_inside(const fs::path& inner, const fs::path& outer) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o) return false;
    }
    return i != inner.end();
}

void copy_one_file(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    // The time is set after the content, since writing the content would change it.
    fs::last_write_time(to, fs::last_write_time(from));
    fs::permissions(to, fs::status(from).permissions(), fs::perm_options::replace);
}

// Looks at the link itself, so a link whose target is gone still counts as existing and its name
// is not taken for a free one.
bool exists_or_link(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

constexpr std::string_view MOVE_KIND = "data-folder-move";
// A pointer names one folder: anything larger is not one.
constexpr std::size_t POINTER_MAX_BYTES = 64 * 1024;

// The journal of a data-folder move: what the copy made and what it set aside,
// recorded before each change, so a killed or failed copy can be undone exactly.
class MoveRecord {
  public:
    // An entry in "files" has one of three forms: a path alone, for a file the copy makes; path
    // and aside, for an old file kept as a backup; path, aside and drop, for an old file kept only
    // until the copy is whole. "folders" lists the folders made, parents first. undo_move and
    // drop_replaced work from these fields alone.
    MoveRecord(const fs::path& journal_folder, const fs::path& source, const fs::path& target)
        : detail_{{"source", source.string()},
                  {"target", target.string()},
                  {"folders", nlohmann::ordered_json::array()},
                  {"files", nlohmann::ordered_json::array()}},
          journal_(journal_folder, std::string(MOVE_KIND), detail_) {}

    // Creates `folder` and its missing parents, each recorded first.
    void make_folder(const fs::path& folder) {
        std::vector<fs::path> missing;
        for (fs::path p = folder; !p.empty() && !exists_or_link(p); p = p.parent_path()) {
            missing.push_back(p);
            // The parent of the root is the root itself, so the walk up has to stop here.
            if (p == p.parent_path()) break;
        }
        if (missing.empty()) return;
        // The walk gathered children first; the record wants parents first, so that undo_move,
        // going backwards, removes children before parents. With only "/d" present,
        // "/d/QuilmoData/App" is recorded as "/d/QuilmoData", then "/d/QuilmoData/App".
        for (auto it = missing.rbegin(); it != missing.rend(); ++it)
            detail_["folders"].push_back(it->string());
        save();
        fs::create_directories(folder);
    }

    // Moves `path` aside to `aside` (or, with `copy`, copies it there whole), recorded
    // first. `drop` asides hold files the copy replaces and go once it is whole.
    bool set_aside(const fs::path& path, const fs::path& aside, bool copy, bool drop = false) {
        detail_["files"].push_back({{"path", path.string()}, {"aside", aside.string()}});
        if (drop) detail_["files"].back()["drop"] = true;
        save();
        // A rename leaves `path` free for the copy, and answers false when the aside name was
        // taken meanwhile. The copying form below leaves the old file in place until the new one
        // replaces it, and either succeeds or throws.
        if (!copy) return platform::rename_no_replace(path, aside);
        copy_whole(path, aside);
        return true;
    }

    // Copies `from` to `to` under a name of the road's own, placed only when whole.
    // A file at `to` not set aside is moved aside first, and dropped once the copy is whole.
    void copy_file(const fs::path& from, const fs::path& to) {
        // A target that the policy has set aside already has its undo entry and its lasting
        // backup, so it gets no second, temporary one.
        if (!recorded(to)) {
            if (exists_or_link(to)) {
                // The aside lies in the same folder, which named_files demands of it. For
                // "notes.json" in process 4711 the first name tried is
                // ".notes.json.replaced-4711-1".
                for (unsigned n = 1;; ++n) {
                    const fs::path hidden =
                        to.parent_path() / ("." + to.filename().string() + ".replaced-" +
                                            std::to_string(::getpid()) + "-" + std::to_string(n));
                    if (exists_or_link(hidden)) continue;
                    if (set_aside(to, hidden, false, true)) break;
                }
            } else {
                // Nothing was there before, so the entry has no aside, and undoing it means just
                // removing the file.
                detail_["files"].push_back({{"path", to.string()}});
                save();
            }
        }
        copy_whole(from, to);
    }

    // The copy is whole: what it replaced goes, then the journal. With `point`, the
    // caller's pointer is written to the copy first, its earlier bytes recorded, so
    // that a kill before that is recorded done puts the pointer back with the data.
    void finish(const fs::path& pointer, const std::function<void()>& point) {
        detail_["copied"] = true;
        save();
        if (point) {
            detail_["pointer"] = pointer.string();
            // Null says that there was no regular pointer file, and restore_pointer then removes
            // the one written since; a string holds the old bytes to write back.
            detail_["pointer_before"] = nullptr;
            if (fs::is_regular_file(fs::symlink_status(pointer)))
                detail_["pointer_before"] = base::read_file_bytes(pointer, POINTER_MAX_BYTES);
            // Saved before point() runs, because after it the old pointer bytes could no longer be
            // read from the file.
            save();
            point();
            detail_["pointed"] = true;
            save();
        }
        // This waits until the pointer step is through: up to here a throw leads to roll_back,
        // which needs the asides on disk to rename them back.
        drop_replaced(detail_);
        journal_.finish();
    }

    // Puts everything back as it was before the copy, then ends the journal.
    void roll_back() noexcept {
        undo_move(detail_);
        journal_.finish();
    }

    // Asides without `drop` are the backups the policy keeps, so they stay. A removal that fails
    // is passed over, as the copy itself is already whole.
    static void drop_replaced(const nlohmann::ordered_json& detail) noexcept {
        std::error_code ec;
        for (const auto& [path, aside, drop] : named_files(detail))
            if (drop) fs::remove(aside, ec);
    }

    // Works from the journal's JSON alone, so a live roll-back and the next start after a kill
    // share it. The pointer goes back first, so that it no longer names a copy being taken apart;
    // files go before folders, because a folder can be removed only once it is empty. Errors are
    // passed over, and the remaining entries are still tried.
    static void undo_move(const nlohmann::ordered_json& detail) noexcept {
        std::error_code ec;
        restore_pointer(detail);
        const auto files = named_files(detail);
        // Newest entry first, so changes are undone in the reverse of the order in which they were
        // made.
        for (auto it = files.rbegin(); it != files.rend(); ++it) {
            const auto& [path, aside, drop] = *it;
            // A kill inside copy_whole skips its cleanup, so a partial output can still be lying
            // about.
            remove_partial_outputs(path);
            if (aside.empty()) {
                fs::remove(path, ec);
                continue;
            }
            remove_partial_outputs(aside);
            // An aside that is not there was never made: the file is still the user's.
            if (exists_or_link(aside)) fs::rename(aside, path, ec);
        }
        try {
            const auto folders = detail.value("folders", nlohmann::ordered_json::array());
            for (auto it = folders.rbegin(); it != folders.rend(); ++it)
                if (it->is_string()) fs::remove(fs::path(it->get<std::string>()), ec);  // if empty
        } catch (const std::exception&) {
        }
    }

  private:
    // The caller's pointer as it was before the move pointed it at the copy.
    static void restore_pointer(const nlohmann::ordered_json& detail) noexcept {
        try {
            // Without this field the move never reached its pointer step, and the pointer file
            // must be left alone.
            if (!detail.contains("pointer")) return;
            const fs::path pointer = detail.value("pointer", "");
            if (pointer.empty() || !pointer.is_absolute()) return;
            const auto& before = detail["pointer_before"];
            if (before.is_string()) {
                const std::string bytes = before.get<std::string>();
                // The same limit as when the bytes were recorded; a longer string cannot have come
                // from finish.
                if (bytes.size() <= POINTER_MAX_BYTES) base::atomic_write_file(pointer, bytes);
            } else if (before.is_null()) {
                std::error_code ec;
                fs::remove(pointer, ec);
            }
        } catch (const std::exception&) {
        }
    }

    // An empty `aside` marks a file that the copy made where none had been.
    struct NamedFile {
        fs::path path, aside;
        bool drop = false;
    };

    // The files a journal names, only those inside its target with their asides beside
    // them: a damaged journal must not reach anything else.
    static std::vector<NamedFile> named_files(const nlohmann::ordered_json& detail) noexcept {
        std::vector<NamedFile> out;
        try {
            const fs::path target = without_trailing_separator(detail.value("target", ""));
            if (target.empty()) return out;
            for (const auto& file : detail.value("files", nlohmann::ordered_json::array())) {
                if (!file.is_object()) continue;
                NamedFile named{file.value("path", ""), file.value("aside", ""),
                                file.value("drop", false)};
                // Normalised first, so that ".." cannot lead out: with target "/d/App", the path
                // "/d/App/../x" becomes "/d/x" and is refused.
                if (!is_inside(named.path.lexically_normal(), target)) continue;
                if (!named.aside.empty() && named.aside.parent_path() != named.path.parent_path())
                    continue;
                out.push_back(std::move(named));
            }
        } catch (const std::exception&) {
        }
        // A value of the wrong type ends the reading early; the entries gathered before it are
        // still returned and can be undone.
        return out;
    }

    void save() { journal_.update(detail_); }

    // Compares the paths as text, so set_aside and copy_file have to be given the same spelling of
    // a target for the second to find the entry of the first.
    bool recorded(const fs::path& path) const {
        for (const auto& file : detail_["files"])
            if (file.value("path", "") == path.string()) return true;
        return false;
    }

    static void copy_whole(const fs::path& from, const fs::path& to) {
        // All writing goes to the partial name, so a full disk or a kill halfway leaves no cut-off
        // file under the real name.
        const fs::path partial = partial_output_path(to);
        try {
            copy_one_file(from, partial);
            place_output(partial, to);
        } catch (...) {
            std::error_code ec;
            // The error code form keeps a failed cleanup from throwing in place of the exception
            // that is passed on, from which copy_data_folder words its message.
            fs::remove(partial, ec);
            throw;
        }
    }

    // Declared before journal_, whose constructor is handed this value: members are built in the
    // order of their declaration.
    nlohmann::ordered_json detail_;
    OperationJournal journal_;
};

// The first free dated backup name of `path`, numbered -2, -3, ... when taken.
fs::path free_dated_backup_path(const fs::path& path, const std::string& stamp,
                                bool stamp_before_extension) {
    if (!stamp_before_extension) return base::first_free_path(base::dated_backup_path(path, stamp));
    // With the stamp before the extension, "data.json" gives "data.backup-<stamp>.json", then
    // "data.backup-<stamp>-2.json", so the copy keeps its file type.
    const std::string stem = path.stem().string() + ".backup-" + stamp;
    const std::string extension = path.extension().string();
    for (unsigned n = 1;; ++n) {
        const fs::path candidate =
            path.parent_path() / (stem + (n > 1 ? "-" + std::to_string(n) : "") + extension);
        if (!exists_or_link(candidate)) return candidate;
    }
}

// Refuses what cannot be a data folder, with the words the user reads.
void refuse_unless_full_path(const fs::path& folder, std::string_view typed) {
    if (folder.empty())
        throw DataLocationError(
            "The data location is empty. Type the full path of a folder, or choose one with "
            "Browse.");
    // The message quotes `typed`, not `folder`, so that the caller can show the user's own text
    // rather than what expansion made of it.
    if (!folder.is_absolute())
        throw DataLocationError("\"" + std::string(typed) +
                                "\" is not a full path. Type the full path of the folder for "
                                "the data, such as " +
                                platform::known_folder(platform::KnownFolder::Home).string() +
                                "/Documents.");
}

// With the program folder "App", both "/d" and "/d/QuilmoData" lead to "/d/QuilmoData/App", and
// that path itself comes back unchanged. So running a finished folder through here again adds
// nothing, which read_location relies on for stored pointers. Names are compared without regard to
// ASCII case. With program_folder_anywhere, "/d/App" is accepted as it is too.
fs::path final_folder(const DataLocationVariant& v, fs::path p, std::string_view program_folder) {
    const std::string app(program_folder.empty() ? std::string_view(v.app_name) : program_folder);
    p = without_trailing_separator(p);
    const std::string last = p.filename().string();
    const std::string before = p.has_parent_path() && p.parent_path() != p
                                   ? without_trailing_separator(p.parent_path()).filename().string()
                                   : std::string();
    if ((v.program_folder_anywhere || base::iequals_ascii(before, DATA_ROOT_NAME)) &&
        base::iequals_ascii(last, app))
        return p;
    if (base::iequals_ascii(last, DATA_ROOT_NAME)) return p / app;
    return p / DATA_ROOT_NAME / app;
}

// <name>.backup-<unix seconds> beside the file, for a copy of it: the file itself
// is overwritten next.
fs::path seconds_backup_path(const fs::path& path) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    return base::first_free_path(base::dated_backup_path(path, std::to_string(seconds)));
}

// The first free name of a dated backup copy of `path` in the variant's form.
fs::path dated_backup_candidate(const DataLocationVariant& v, const fs::path& path,
                                std::chrono::system_clock::time_point now) {
    const std::string stamp = local_time_text(now, v.backup_stamp_format.c_str());
    const std::string name = path.filename().string();
    // For "data.json" the infix and stamp go between "data" and ".json" when the stamp belongs
    // before the extension, and after the full name otherwise. A taken name gets "-2", "-3" and so
    // on behind the stamp.
    const std::string stem = v.backup_stamp_before_extension ? path.stem().string() : name;
    const std::string extension = v.backup_stamp_before_extension ? path.extension().string() : "";
    for (unsigned n = 1;; ++n) {
        const fs::path candidate =
            path.parent_path() /
            (stem + v.backup_infix + stamp + (n > 1 ? "-" + std::to_string(n) : "") + extension);
        if (!exists_or_link(candidate)) return candidate;
    }
}

// A name taken between the look and the rename is skipped, never replaced.
void move_to_backup_path(const fs::path& path) {
    // The name is worked out anew on each pass, so a name taken meanwhile is seen and the next
    // free one is tried.
    while (!platform::rename_no_replace(path, backup_path(path))) {
    }
}

// Copies a tree, asking the policy file by file what becomes of a namesake at the target. `record`
// has to be set before run is called, as it is used untested. `pointer`, `skip` and `journal` are
// compared with the entry paths as they stand, so they must be spelled like the source given to
// run; that is why copy_recorded passes resolved paths for both.
struct TreeCopy {
    ExistingTargetPolicy policy;
    bool overwrite;
    fs::path pointer;  // never copied: it says where the data is, it is not data
    bool stamp_before_extension = false;
    fs::path skip;  // the target itself when it lies inside the source
    bool backup_path_names = false;
    const std::vector<std::string>* never_copied = nullptr;
    MoveRecord* record = nullptr;
    fs::path journal = {};  // the move's own journal folder, when it lies in the source

    void run(const fs::path& source, const fs::path& target) const {
        for (const auto& entry : fs::directory_iterator(source)) {
            // Without this, a target inside the source would be walked into and copied into
            // itself.
            if (!skip.empty() && entry.path() == skip) continue;
            if (!journal.empty() && entry.path() == journal) continue;
            // The names are matched at every depth, since the recursion below uses the same
            // object.
            if (never_copied && std::find(never_copied->begin(), never_copied->end(),
                                          entry.path().filename().string()) != never_copied->end())
                continue;
            const fs::path destination = target / entry.path().filename();
            const auto status = entry.symlink_status();
            // A linked folder is not descended into: a link back up would never end.
            if (fs::is_directory(status)) {
                record->make_folder(destination);
                run(entry.path(), destination);
            } else if (entry.is_regular_file()) {
                if (!pointer.empty() && entry.path() == pointer) continue;
                // SecondsBackup copies the old file aside, NumberedBackup renames it; the
                // remaining policies leave it alone without `overwrite` and rename it to a dated
                // backup with it. MergeSubfolders skips this block, so copy_file puts its
                // namesakes aside only until the copy is whole, and no backup remains.
                if (exists_or_link(destination) &&
                    policy != ExistingTargetPolicy::MergeSubfolders) {
                    if (policy == ExistingTargetPolicy::SecondsBackup)
                        record->set_aside(destination, seconds_backup_path(destination), true);
                    else if (policy == ExistingTargetPolicy::NumberedBackup)
                        record->set_aside(destination, base::next_numbered_backup_path(destination),
                                          false);
                    else if (!overwrite)
                        continue;
                    else
                        // A name taken between the look and the rename is skipped.
                        while (!record->set_aside(
                            destination,
                            backup_path_names
                                ? backup_path(destination)
                                : free_dated_backup_path(
                                      destination,
                                      local_time_text(std::chrono::system_clock::now(),
                                                      "%Y%m%d-%H%M%S"),
                                      stamp_before_extension),
                            false)) {
                        }
                }
                record->copy_file(entry.path(), destination);
            }
            // Sockets, pipes and devices are not data; copying a pipe would block.
        }
    }
};

// The copy rules that merge folders: nested files always replace their namesakes,
// files at the top as the policy says, the main data file apart.
struct FolderMerge {
    const DataLocationVariant& v;
    bool overwrite;
    fs::path pointer;
    MoveRecord* record;
    fs::path journal;

    // Used below the top level only. Whatever `overwrite` says, a namesake there is replaced, and
    // copy_file keeps the old one only for a possible undo.
    void merge(const fs::path& source, const fs::path& target) const {
        for (const auto& entry : fs::directory_iterator(source)) {
            const fs::path destination = target / entry.path().filename();
            const auto status = entry.symlink_status();
            if (fs::is_directory(status)) {
                record->make_folder(destination);
                merge(entry.path(), destination);
            } else if (entry.is_regular_file() && entry.path() != pointer) {
                record->copy_file(entry.path(), destination);
            }
        }
    }

    void run(const fs::path& source, const fs::path& target) const {
        record->make_folder(target);
        const bool empty_target_only =
            v.existing_target == ExistingTargetPolicy::MergeIntoEmptyTarget;
        const fs::path target_main = target / v.main_data_file;
        const bool target_has_main = !v.main_data_file.empty() && exists_or_link(target_main);
        // The target already has its main data file and the user did not ask to replace it, so its
        // data is used as it stands and nothing is copied.
        if (empty_target_only && target_has_main && !overwrite) return;
        if (!fs::exists(source)) return;
        const fs::path source_main = source / v.main_data_file;
        // The main data file is handled before the loop, which passes it by, because it alone gets
        // a lasting dated backup here. That backup is a copy, so the old file stays in place until
        // the new one is whole.
        if (!v.main_data_file.empty() && fs::is_regular_file(source_main) &&
            (overwrite || !target_has_main)) {
            if (target_has_main)
                record->set_aside(
                    target_main,
                    dated_backup_candidate(v, target_main, std::chrono::system_clock::now()), true);
            record->copy_file(source_main, target_main);
        }
        for (const auto& entry : fs::directory_iterator(source)) {
            const std::string name = entry.path().filename().string();
            if (!v.main_data_file.empty() && name == v.main_data_file) continue;
            if (!journal.empty() && entry.path() == journal) continue;
            const fs::path destination = target / name;
            const auto status = entry.symlink_status();
            // A linked folder is not descended into: a link back up would never end.
            if (fs::is_directory(status)) {
                record->make_folder(destination);
                merge(entry.path(), destination);
            } else if (entry.is_regular_file() && entry.path() != pointer) {
                // At the top level a namesake is replaced only with `overwrite` under
                // MergeIntoEmptyTarget. Under MergeKeepingTopLevelFiles the target's own file
                // stays, even with `overwrite`.
                if ((overwrite && empty_target_only) || !exists_or_link(destination))
                    record->copy_file(entry.path(), destination);
            }
        }
    }
};

}  // namespace

std::optional<fs::path> copy_to_dated_backup(const DataLocationVariant& v, const fs::path& path,
                                             std::chrono::system_clock::time_point now) {
    // The empty result says that there was nothing to back up; otherwise the original stays in
    // place and the path of the copy is returned.
    if (!exists_or_link(path)) return std::nullopt;
    const fs::path candidate = dated_backup_candidate(v, path, now);
    base::copy_file_keeping_times(path, candidate);
    return candidate;
}

// Tries the environment variable first, then a "Data" folder beside a program that runs from its
// portable folder, then the variant's fixed default. The pointer file is never read here, so
// pointer_file_path and read_location can both build on this without going round in circles.
fs::path default_data_folder(const DataLocationVariant& v) {
    if (!v.default_data_dir_env.empty()) {
        const std::string overridden = base::env(v.default_data_dir_env.c_str());
        if (!overridden.empty() && v.clean_pointer_and_env) {
            if (!base::trim(overridden).empty()) {
                DataLocationVariant plain = v;
                // clean_typed_path may ask for the default folder when the text cleans to nothing,
                // such as a pair of quotes. With the variable name cleared, that call does not
                // read the same variable again and recurse without end.
                plain.default_data_dir_env.clear();
                const fs::path cleaned = clean_typed_path(plain, overridden);
                // A value that cleans to nothing or to "." counts as unset, and the search goes on
                // below.
                if (!cleaned.empty() && cleaned != fs::path(".")) return cleaned;
            }
        } else if (!overridden.empty()) {
            return local_path(overridden);
        }
    }
    if (!v.portable_folder_name.empty()) {
        const fs::path program_folder = platform::executable_path().parent_path();
        if (base::iequals_ascii(program_folder.filename().string(), v.portable_folder_name))
            return program_folder / "Data";
    }
    return platform::map_windows_path(v.default_data_dir_windows);
}

// When the pointer lives in the default folder, an environment variable that moves that folder
// moves the pointer along with it.
fs::path pointer_file_path(const DataLocationVariant& v) {
    if (!v.pointer_file_in_default_folder.empty())
        return default_data_folder(v) / v.pointer_file_in_default_folder;
    return platform::map_windows_path(v.pointer_file_windows);
}

// Whatever goes wrong here, be it a missing file, bad JSON, a wrong type or a failed expansion,
// ends in the default folder, so a start is not stopped by a bad pointer. The flag in the result
// is true only when the folder came from the pointer.
DataLocation read_location(const DataLocationVariant& v) {
    const DataLocation fallback{default_data_folder(v), false};
    // A variable that is set wins outright for such variants, and the pointer is not even opened.
    if (v.env_ignores_pointer && !v.default_data_dir_env.empty() &&
        !base::env(v.default_data_dir_env.c_str()).empty())
        return fallback;
    try {
        // Read as plain UTF-8: a byte-order mark makes the file unreadable JSON.
        auto json = base::read_json_file(pointer_file_path(v), v.pointer_tolerant
                                                                   ? base::BomPolicy::Skip
                                                                   : base::BomPolicy::Reject);
        if (!json || !json->is_object()) return fallback;
        auto it = json->find(v.pointer_key);
        if (it == json->end() || !it->is_string()) return fallback;
        std::string value = it->get<std::string>();
        if (v.resolve_stored_pointer || v.pointer_tolerant) value = base::trim(value);
        if (value.empty()) return fallback;
        if (v.clean_pointer_and_env) {
            if (base::trim(value).empty()) return fallback;
            DataLocationVariant plain = v;
            // Otherwise a pointer that cleans to nothing would come back as the default folder and
            // be reported as read from the pointer; an empty path leads to the fallback instead.
            plain.empty_typed_is_default = false;
            const fs::path cleaned = clean_typed_path(plain, value);
            if (cleaned.empty() || cleaned == fs::path(".")) return fallback;
            return DataLocation{cleaned, true};
        }
        // A pointer is read as it stands, even a relative one an older version wrote.
        if (v.resolve_stored_pointer)
            return DataLocation{final_folder(v, clean_typed_path(v, value), {}), true};
        return DataLocation{local_path(value), true};
    } catch (...) {
        return fallback;
    }
}

void save_location(const DataLocationVariant& v, const fs::path& folder) {
    refuse_unless_full_path(folder, folder.string());
    const fs::path pointer = pointer_file_path(v);
    fs::create_directories(pointer.parent_path());
    // The default is stored as the absence of a pointer, so a program whose default folder changes
    // later follows it instead of staying at the old path.
    if (is_default_folder(v, folder)) {
        fs::remove(pointer);  // a missing pointer is fine
        return;
    }
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json[v.pointer_key] = folder.string();
    base::write_json_file(
        pointer, json,
        base::JsonWriteOptions{2, v.pointer_ensure_ascii, v.pointer_crlf, v.pointer_final_newline});
}

// The order matters: trimming exposes the quotes, and the quotes must be gone before a leading "~"
// can be recognised. The result may be relative or empty; refusing such paths is left to the
// callers.
fs::path clean_typed_path(const DataLocationVariant& v, std::string_view typed) {
    std::string text = base::trim(typed);
    // Here each end loses its quotes on its own, first double ones, then single ones, so even a
    // lone opening quote goes. The other rule removes only a matching pair and leaves a lone quote
    // alone.
    if (v.strip_quotes_per_end) {
        for (const char quote : {'"', '\''}) {
            const auto first = text.find_first_not_of(quote);
            text = first == std::string::npos
                       ? std::string()
                       : text.substr(first, text.find_last_not_of(quote) - first + 1);
        }
    } else
        while (text.size() >= 2 && text.front() == text.back() &&
               (text.front() == '"' || text.front() == '\'')) {
            text = base::trim(std::string_view(text).substr(1, text.size() - 2));
            // One pass turns "'/d'" within double quotes into '/d' with its single quotes left;
            // only strip_nested_quotes goes on to /d.
            if (!v.strip_nested_quotes) break;
        }
    // Variables come first, so that a variable whose value begins with "~/" has its home part
    // expanded as well.
    text = expand_home(base::expand_environment_variables(text));
    if (text.empty()) return v.empty_typed_is_default ? default_data_folder(v) : fs::path();
    return local_path(text);
}

fs::path resolve_final_data_folder(const DataLocationVariant& v, const fs::path& chosen,
                                   std::string_view program_folder) {
    // `chosen` is taken as a finished path: unlike in resolve_data_location, no quotes, variables
    // or "~" are worked on.
    refuse_unless_full_path(chosen, chosen.string());
    return final_folder(v, chosen, program_folder);
}

fs::path resolve_data_location(const DataLocationVariant& v, std::string_view typed) {
    const fs::path cleaned = clean_typed_path(v, typed);
    refuse_unless_full_path(cleaned, base::trim(typed));
    return final_folder(v, cleaned, {});
}

bool same_path(const fs::path& a, const fs::path& b) {
    try {
        return platform::same_path(a, b);
    } catch (...) {
        // Paths that cannot be compared count as different.
        return false;
    }
}

bool is_default_folder(const DataLocationVariant& v, const fs::path& folder) {
    const fs::path def = default_data_folder(v);
    // Asking the platform is left to variants that want it; the plain comparison goes by the text,
    // so a link leading to the default folder counts as another folder.
    if (v.default_compare_resolves) return same_path(folder, def);
    return without_trailing_separator(folder) == without_trailing_separator(def);
}

fs::path set_aside_dated(const fs::path& path, std::string_view infix,
                         std::chrono::system_clock::time_point now) {
    // An empty path tells the caller that there was nothing to set aside.
    if (!exists_or_link(path)) return {};
    const fs::path dated = path.parent_path() / (path.filename().string() + std::string(infix) +
                                                 local_time_text(now, "%Y%m%d-%H%M%S"));
    // A name taken between the look and the rename is skipped, never replaced.
    for (;;) {
        const fs::path target = base::first_free_path(dated);
        if (platform::rename_no_replace(path, target)) return target;
    }
}

// Works on resolved paths, so nesting hidden behind a link is found too. Equal folders pass,
// because is_inside is false for them; copy_data_folder deals with those before it calls this.
void refuse_nested_folders(const fs::path& source, const fs::path& target) {
    const fs::path from = resolved(source);
    const fs::path to = resolved(target);
    // Copying a folder into itself would copy its own copies without end.
    if (is_inside(to, from))
        throw DataLocationError("The new data folder is inside the current data folder: " +
                                target.string());
    if (is_inside(from, to))
        throw DataLocationError("The current data folder is inside the new data folder: " +
                                target.string());
}

fs::path backup_existing_file(const fs::path& path) {
    const fs::path backup = base::next_numbered_backup_path(path);
    // A missing `path` makes this throw, unlike backup_existing_path, which then returns quietly.
    fs::rename(path, backup);
    return backup;
}

void backup_existing_path(const fs::path& path, std::chrono::system_clock::time_point now,
                          bool stamp_before_extension) {
    if (!exists_or_link(path)) return;
    // Taken once, so a name that is lost to someone else is followed by "-2" of the same stamp,
    // not by a new time.
    const std::string stamp = local_time_text(now, "%Y%m%d-%H%M%S");
    // A name taken between the look and the rename is skipped, never replaced.
    while (!platform::rename_no_replace(
        path, free_dated_backup_path(path, stamp, stamp_before_extension))) {
    }
}

void backup_existing_path(const fs::path& path) {
    backup_existing_path(path, std::chrono::system_clock::now());
}

fs::path backup_path(const fs::path& path, std::chrono::system_clock::time_point now) {
    // "data.json" becomes "data.json.<stamp>.bak", and when that is taken
    // "data.json.<stamp>-2.bak".
    const std::string stem = path.filename().string() + "." + local_time_text(now, "%Y%m%d-%H%M%S");
    for (unsigned n = 1;; ++n) {
        const fs::path candidate =
            path.parent_path() / (stem + (n > 1 ? "-" + std::to_string(n) : "") + ".bak");
        if (!exists_or_link(candidate)) return candidate;
    }
}

void back_up_existing(const DataLocationVariant& v, const fs::path& path) {
    if (!exists_or_link(path)) return;
    if (v.backup_path_names)
        move_to_backup_path(path);
    else
        backup_existing_path(path, std::chrono::system_clock::now(),
                             v.backup_stamp_before_extension);
}

namespace {

// The journal lies by the pointer file, not in a data folder, so the next start finds it whichever
// folder the data was going to. It is resolved so that the tree walks can compare it with their
// entries.
fs::path move_journal_folder(const DataLocationVariant& v) {
    return resolved(pointer_file_path(v).parent_path());
}

// Picks the copying rules by policy. `source` and `target` are the paths as given; `from` and `to`
// are their resolved forms. Walks that must leave out the pointer file or the journal start at
// `from`, because those two are compared in resolved form.
void copy_recorded(const DataLocationVariant& v, const fs::path& source, const fs::path& target,
                   const fs::path& from, const fs::path& to, bool overwrite, MoveRecord& record) {
    const fs::path journal = move_journal_folder(v) / "Journal";
    if (v.existing_target == ExistingTargetPolicy::SecondsBackup) {
        record.make_folder(target);
        if (!fs::exists(source)) return;
        // The caller's `overwrite` is not consulted: under this policy each file that gets
        // replaced is backed up first.
        TreeCopy copy{v.existing_target, true, resolved(pointer_file_path(v)), false, {}};
        copy.record = &record;
        copy.journal = journal;
        // Only this policy lets the target lie inside the source, as copy_data_folder does not
        // call refuse_nested_folders for it.
        if (is_inside(to, from)) copy.skip = to;
        copy.run(from, target);
        return;
    }
    if (v.existing_target == ExistingTargetPolicy::MergeKeepingTopLevelFiles ||
        v.existing_target == ExistingTargetPolicy::MergeIntoEmptyTarget) {
        FolderMerge{v, overwrite, resolved(pointer_file_path(v)), &record, journal}.run(from,
                                                                                        target);
        return;
    }
    // Only the main data file and the standard subfolders are taken along; anything else at the
    // top of the source stays behind. `overwrite` governs the main file alone, while files in the
    // subfolders replace their namesakes regardless.
    if (v.existing_target == ExistingTargetPolicy::MergeSubfolders) {
        record.make_folder(target);
        const fs::path data_file = source / v.main_data_file;
        if (!v.main_data_file.empty() && fs::is_regular_file(data_file) &&
            (overwrite || !exists_or_link(target / v.main_data_file)))
            record.copy_file(data_file, target / v.main_data_file);
        TreeCopy merge{ExistingTargetPolicy::MergeSubfolders, true, {}, false, {}};
        merge.record = &record;
        for (const std::string& sub : v.standard_subfolders) {
            // A standard subfolder that is missing or is itself a link is passed by.
            if (!fs::is_directory(fs::symlink_status(source / sub))) continue;
            record.make_folder(target / sub);
            merge.run(source / sub, target / sub);
        }
        return;
    }
    const bool keep = v.existing_target == ExistingTargetPolicy::KeepUnlessOverwriting;
    if (keep) {
        // The data already at the target is used as it is; a missing source is no data.
        const bool target_has_data =
            !v.main_data_file.empty() && exists_or_link(target / v.main_data_file);
        if ((!overwrite && target_has_data) || !fs::exists(source)) {
            // The target is made even though nothing is copied, so the location about to be
            // pointed at exists.
            record.make_folder(target);
            return;
        }
    } else {
        // A missing source becomes an empty one, so that the walk finds no files instead of
        // throwing.
        fs::create_directories(source);
    }
    record.make_folder(target);
    // With the old main file renamed away first, TreeCopy finds that name free and its namesake
    // rules do not apply: the file has its numbered backup already.
    if (!keep && !v.main_data_file.empty() && fs::exists(source / v.main_data_file) &&
        fs::exists(target / v.main_data_file))
        record.set_aside(target / v.main_data_file,
                         base::next_numbered_backup_path(target / v.main_data_file), false);
    TreeCopy copy{v.existing_target,
                  overwrite,
                  resolved(pointer_file_path(v)),
                  v.backup_stamp_before_extension,
                  {},
                  v.backup_path_names,
                  &v.never_copied_names};
    copy.record = &record;
    copy.journal = journal;
    copy.run(from, target);
}

// A copy that stopped: the file-system error still, told in the user's words.
class DataMoveError : public fs::filesystem_error {
  public:
    // The base class still carries both paths and the code for callers that look at them; its own
    // what() may add them to the text, so the sentence is kept apart and returned alone.
    DataMoveError(std::string sentence, const fs::path& source, const fs::path& target,
                  std::error_code code)
        : fs::filesystem_error(sentence, source, target, code), sentence_(std::move(sentence)) {}
    const char* what() const noexcept override { return sentence_.c_str(); }

  private:
    std::string sentence_;
};

// Why a copy stopped, in words: the library's text is not the user's.
std::error_code why_copy_failed(const std::exception& error, std::string& why) {
    // Three sources, best first: the code of a file-system error; the "no space" text of the C
    // library found in another exception's message; and a plain input/output error when neither is
    // there. The code is returned, and `why` gets the words to fit after "failed, as".
    std::error_code code = std::make_error_code(std::errc::io_error);
    if (const auto* fs_error = dynamic_cast<const fs::filesystem_error*>(&error))
        code = fs_error->code();
    else if (std::string(error.what()).find(std::strerror(ENOSPC)) != std::string::npos)
        code = std::make_error_code(std::errc::no_space_on_device);
    const int value = code.value();
    if (value == ENOSPC || value == EDQUOT)
        why = "the disk is full";
    else if (value == EACCES || value == EPERM || value == EROFS)
        why = "the folder may not be written to";
    else
        why = "a file could not be copied";
    return code;
}

std::string stopped_sentence(const fs::path& target, const fs::path& source) {
    return "Moving your data to " + target.string() + " was stopped; your data is still in " +
           source.string() + ".";
}

}  // namespace

void copy_data_folder(const DataLocationVariant& v, const fs::path& source, const fs::path& target,
                      bool overwrite) {
    copy_data_folder(v, source, target, overwrite, {}, {});
}

void copy_data_folder(const DataLocationVariant& v, const fs::path& source, const fs::path& target,
                      bool overwrite, const fs::path& pointer,
                      const std::function<void()>& point_to_target) {
    const fs::path from = resolved(source);
    const fs::path to = resolved(target);
    // Nothing has to be copied, but the pointer is still written, since the same folder may have
    // been chosen under another spelling.
    if (from == to) {
        if (point_to_target) point_to_target();
        return;
    }
    // SecondsBackup may go into a folder inside the source, because its walk skips the target.
    if (v.existing_target != ExistingTargetPolicy::SecondsBackup)
        refuse_nested_folders(source, target);
    // Recorded before the first change: a kill leaves what the next start undoes.
    MoveRecord record(move_journal_folder(v), source, target);
    try {
        copy_recorded(v, source, target, from, to, overwrite, record);
        record.finish(pointer, point_to_target);
    } catch (const DataLocationError&) {
        // These words are already meant for the user, so the exception goes on unchanged after the
        // roll-back.
        record.roll_back();
        throw;
    } catch (const std::exception& error) {
        // The roll-back comes before the message, which tells the user that nothing was moved.
        record.roll_back();
        std::string why;
        const std::error_code code = why_copy_failed(error, why);
        throw DataMoveError("Moving your data to " + target.string() + " failed, as " + why +
                                "; nothing was moved, and your data is still in " +
                                source.string() + ".",
                            source, target, code);
    }
}

// Settles each recorded move in one of two ways, by finishing it or by undoing it, and returns one
// sentence for each undone move whose folders are known. The caller has to show them.
std::vector<std::string> end_stopped_data_moves(const DataLocationVariant& v) {
    std::vector<std::string> said;
    if (v.app_name.empty()) return said;
    try {
        for (const auto& op : pending_operations(move_journal_folder(v), MOVE_KIND)) {
            const fs::path source = op.detail.value("source", "");
            const fs::path target = op.detail.value("target", "");
            // A move that recorded no pointer is complete once copied; one that did also needs
            // "pointed", or the data and the pointer could disagree.
            const bool pointed =
                !op.detail.contains("pointer") || op.detail.value("pointed", false);
            if (op.detail.value("copied", false) && pointed) {
                // The copy was whole (and pointed at): only what it replaced is left to remove.
                MoveRecord::drop_replaced(op.detail);
            } else {
                MoveRecord::undo_move(op.detail);
                if (!source.empty() && !target.empty())
                    said.push_back(stopped_sentence(target, source));
            }
            // Removed only after the work is done. A kill during undo_move leaves the entry, and
            // the next start repeats it: files already removed are passed over, and an aside
            // already renamed back is no longer there to move.
            remove_pending(op);
        }
    } catch (const std::exception&) {
        // A start goes on: what could not be ended stays recorded for the next one.
    }
    return said;
}

std::optional<fs::path> backup_data_file_in_folder(const DataLocationVariant& v,
                                                   const fs::path& folder,
                                                   std::chrono::system_clock::time_point now) {
    const fs::path data = folder / v.main_data_file;
    // The empty name is ruled out because `folder` joined with it would name the folder itself,
    // not a file in it.
    if (v.main_data_file.empty() || !fs::is_regular_file(data)) return std::nullopt;
    const fs::path backups = folder / v.data_file_backup_folder;
    fs::create_directories(backups);
    // The part of the time below one second, which tells apart backups made in the same second:
    // 5000042 microseconds leave 42, written as "000042". The fixed width keeps the names in order
    // of time, and six digits with the closing zero fit the buffer.
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
        1000000;
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, "%06lld", static_cast<long long>(micros));
    const fs::path copy =
        backups / (data.stem().string() + ".backup-" + local_time_text(now, "%Y%m%d-%H%M%S") + "-" +
                   fraction + data.extension().string());
    copy_one_file(data, copy);
    return copy;
}

void ensure_data_folder(const DataLocationVariant& v, const fs::path& folder) {
    // Asked before the folder is made: only a folder created here is closed to other users, while
    // one that was already there keeps the permissions it has.
    const bool existed = exists_or_link(folder);
    fs::create_directories(folder);
    if (v.private_folder && !existed) fs::permissions(folder, fs::perms::owner_all);
    for (const auto& sub : v.standard_subfolders) fs::create_directories(folder / sub);
}

}  // namespace quilmo::shell
