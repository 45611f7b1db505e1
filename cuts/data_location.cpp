#include "cuts/data_location.h"

#include <ctime>
#include <stdexcept>
#include <system_error>

#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "cuts/cut_item.h"
#include "cuts/cuts_files.h"

namespace fs = std::filesystem;

namespace quilmo::cuts {

namespace {

bool same_folder(const fs::path& a, const fs::path& b) { return platform::same_path(a, b); }

}  // namespace

fs::path resolve_quilmo_data_folder(const std::string& selected) {
    const fs::path path = clean_typed_path(selected);
    const std::string last = base::casefold(path.filename().string());
    if (last == "quilmocuts") return path;
    if (last == "quilmodata") return path / "QuilmoCuts";
    return path / "QuilmoData" / "QuilmoCuts";
}

fs::path backup_path(const fs::path& path) {
    return path.string() + "." + local_time_text("%Y%m%d-%H%M%S") + ".bak";
}

void copy_data_folder(const fs::path& source, const fs::path& destination, bool overwrite) {
    fs::create_directories(destination);
    std::error_code ec;
    if (!fs::exists(source, ec)) return;
    for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
        const fs::path name = entry.path().filename();
        if (name == POINTER_FILE) continue;
        const fs::path target = destination / name;
        if (entry.is_directory()) {
            copy_data_folder(entry.path(), target, overwrite);
            continue;
        }
        if (fs::exists(target, ec)) {
            if (!overwrite) continue;
            base::copy_file_keeping_times(target, backup_path(target));
        }
        base::copy_file_keeping_times(entry.path(), target);
    }
}

DataLocation::DataLocation(const fs::path& program_folder) {
    const std::string env = base::env(DATA_DIR_ENV);
    if (!env.empty())
        default_ = env;
    else if (base::casefold(program_folder.filename().string()) == "quilmocutsportable")
        default_ = program_folder / "Data";
    else
        default_ = platform::map_windows_path(R"(C:\QuilmoData\QuilmoCuts)");
    folder_ = read_location_pointer().value_or(default_);
}

std::optional<fs::path> DataLocation::read_location_pointer() const {
    const nlohmann::ordered_json pointer =
        load_json(pointer_file(), nlohmann::ordered_json::object());
    const std::string folder = base::trim(base::json_string(pointer, "data_folder"));
    if (folder.empty()) return std::nullopt;
    return fs::path(folder);
}

void DataLocation::save_location_pointer(const fs::path& folder) const {
    fs::create_directories(default_);
    nlohmann::ordered_json pointer = {{"data_folder", folder.string()}};
    base::atomic_write_file(pointer_file(), base::to_python_json(pointer, {2, true, true, false}));
}

void DataLocation::clear_location_pointer() const {
    std::error_code ec;
    fs::remove(pointer_file(), ec);
    if (ec)
        throw std::runtime_error("Could not delete " + pointer_file().string() + ": " +
                                 ec.message());
}

fs::path DataLocation::change_data_location(const std::string& selected) {
    const fs::path cleaned = clean_typed_path(selected);
    if (same_folder(cleaned, folder_)) {
        fs::create_directories(cleaned);
        return folder_;
    }
    if (same_folder(cleaned, default_)) {
        fs::create_directories(default_);
        clear_location_pointer();
        folder_ = default_;
        return folder_;
    }
    const fs::path result = resolve_quilmo_data_folder(selected);
    if (same_folder(result, folder_)) return folder_;
    std::error_code ec;
    if (!fs::exists(result / DATA_FILE, ec))
        copy_data_folder(folder_, result, false);
    else
        fs::create_directories(result);
    save_location_pointer(result);
    folder_ = result;
    return folder_;
}

fs::path DataLocation::restore_default_data_location() {
    if (!same_folder(folder_, default_)) copy_data_folder(folder_, default_, true);
    clear_location_pointer();
    folder_ = default_;
    return folder_;
}

}  // namespace quilmo::cuts
