/*
 * Finds the folder of the data file and moves it when the user chooses another. Paths typed or
 * stored are cleaned and made absolute here, while the pointer file, the folder rules and the
 * copying come from the shell, whose location errors are turned into LocationError for the
 * callers. A move asks, then refuses nested folders, copies, and last writes the pointer, so a
 * refusal before that leaves the pointer as it was.
 */
#include "texts/data_location.h"

#include "shell/data_location.h"
#include "texts/data_store.h"
#include "texts/hotkey_text.h"
#include "texts/variant.h"

namespace quilmo::texts {

namespace fs = std::filesystem;

namespace {

const shell::DataLocationVariant& location_variant() {
    return quilmo_texts_variant().data_location;
}

// Made absolute, so the folder stored is the one meant wherever the program
// starts next time.
std::optional<fs::path> absolute_location(std::string_view text) {
    auto p = clean_location_path(text);
    if (p && !p->is_absolute()) p = fs::absolute(*p).lexically_normal();
    return p;
}

}  // namespace

fs::path default_data_dir() { return shell::default_data_folder(location_variant()); }

fs::path data_location_settings_file() { return shell::pointer_file_path(location_variant()); }

std::optional<fs::path> load_data_location_setting() {
    const shell::DataLocation location = shell::read_location(location_variant());
    if (!location.is_custom) return std::nullopt;
    return absolute_location(location.folder.string());
}

void save_data_location_setting(const fs::path& folder) {
    // The pointer file lies in the default folder, which may not exist yet when another one is in
    // use.
    fs::create_directories(default_data_dir());
    shell::save_location(location_variant(), folder);
}

fs::path resolve_data_file() {
    std::error_code ec;
    if (auto pointed = load_data_location_setting()) {
        fs::create_directories(*pointed, ec);
        // When the folder cannot be made, the pointer itself is left as it is, so the folder is
        // used again once it can be.
        if (!ec) return *pointed / DATA_FILE_NAME;
    }
    fs::create_directories(default_data_dir(), ec);
    return default_data_dir() / DATA_FILE_NAME;
}

fs::path texts_data_dir_for_base_location(const fs::path& folder) {
    try {
        return shell::resolve_final_data_folder(location_variant(), folder);
    } catch (const shell::DataLocationError& error) {
        throw LocationError(error.what());
    }
}

bool paths_match(const fs::path& a, const fs::path& b) { return shell::same_path(a, b); }

// The copy, then `point` (when set) within the copy's journal, so a kill never
// leaves a whole copy unpointed at.
static void copy_then_point(const fs::path& source, const fs::path& target,
                            const std::function<void()>& point) {
    // A refused move leaves no folder behind it.
    if (!paths_match(source, target)) try {
            shell::refuse_nested_folders(source, target);
        } catch (const shell::DataLocationError& error) {
            throw LocationError(error.what());
        }
    fs::create_directories(target);
    const fs::path from = source / DATA_FILE_NAME, to = target / DATA_FILE_NAME;
    std::error_code ec;
    // Nothing is copied when both folders are the same, when there is no source file, or when the
    // target already has one, which is then used as it stands. The pointer still has to be set in
    // these cases.
    if (paths_match(source, target) || !fs::is_regular_file(from, ec) || fs::exists(to, ec)) {
        if (point) point();
        return;
    }
    try {
        shell::copy_data_folder(location_variant(), source, target, false,
                                data_location_settings_file(), point);
    } catch (const shell::DataLocationError& error) {
        throw LocationError(error.what());
    }
}

void copy_data_folder_contents(const fs::path& source, const fs::path& target) {
    copy_then_point(source, target, {});
}

std::optional<fs::path> apply_data_location_choice(const fs::path& current_data_file,
                                                   std::string_view typed, const Confirm& confirm) {
    const auto chosen = absolute_location(typed);
    if (!chosen) throw LocationError("Data location is empty.");
    const fs::path fallback = default_data_dir();
    // The default folder is taken as it is; another choice goes through the base-folder rule,
    // which may refuse it with an error.
    const fs::path target =
        paths_match(*chosen, fallback) ? fallback : texts_data_dir_for_base_location(*chosen);
    const fs::path current = current_data_file.parent_path();
    // Compared after the rule is applied, so typing the base of the folder in use asks nothing and
    // changes nothing.
    if (paths_match(target, current)) return std::nullopt;
    if (!confirm("Use " + target.string() +
                 " as the QuilmoTexts data location? If no QuilmoTexts file exists there, the "
                 "current data will be copied first."))
        return std::nullopt;
    copy_then_point(current, target, [&] { save_data_location_setting(target); });
    return target / DATA_FILE_NAME;
}

}  // namespace quilmo::texts
