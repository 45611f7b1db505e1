#include "cuts/data_location.h"

#include <system_error>

#include "cuts/cut_item.h"
#include "cuts/variant.h"
#include "shell/data_location.h"

namespace fs = std::filesystem;

namespace quilmo::cuts {

fs::path resolve_quilmo_data_folder(const std::string& selected) {
    return shell::resolve_final_data_folder(quilmo_cuts_variant().data_location,
                                            clean_typed_path(selected));
}

DataLocation::DataLocation(const shell::DataLocationVariant& v)
    : variant_(v),
      default_(shell::default_data_folder(v)),
      folder_(shell::read_location(v).folder) {}

fs::path DataLocation::pointer_file() const { return shell::pointer_file_path(variant_); }

fs::path DataLocation::change_data_location(const std::string& selected) {
    const fs::path cleaned = clean_typed_path(selected);
    if (shell::same_path(cleaned, folder_)) {
        fs::create_directories(folder_);
        return folder_;
    }
    // The default folder itself: back there without copying anything.
    if (shell::same_path(cleaned, default_)) {
        fs::create_directories(default_);
        shell::save_location(variant_, default_);
        folder_ = default_;
        return folder_;
    }
    const fs::path result = shell::resolve_final_data_folder(variant_, cleaned);
    if (shell::same_path(result, folder_)) return folder_;
    // A folder that holds its own data file is used as it is. The pointer is written
    // within the move's journal, so a kill never leaves an unused whole copy.
    shell::copy_data_folder(variant_, folder_, result, false, pointer_file(),
                            [&] { shell::save_location(variant_, result); });
    folder_ = result;
    return folder_;
}

fs::path DataLocation::restore_default_data_location() {
    const auto remove_pointer = [this] {
        std::error_code ec;
        fs::remove(pointer_file(), ec);
        if (ec)
            throw std::runtime_error("Could not delete " + pointer_file().string() + ": " +
                                     ec.message());
    };
    if (!shell::same_path(folder_, default_))
        shell::copy_data_folder(variant_, folder_, default_, true, pointer_file(), remove_pointer);
    else
        remove_pointer();
    folder_ = default_;
    return folder_;
}

}  // namespace quilmo::cuts
