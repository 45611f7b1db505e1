/*
 * Reads ZIP members into memory through libzip under the caps of ZipLimits. The constructor copies
 * the member names in archive order, so a position in names_ is also libzip's index; reading by
 * name looks up that position and hands over to reading by index. total_read_ carries the bytes
 * used up from one read to the next, so reads on one object affect each other.
 */
#include "base/zip_reader.h"

#include <zip.h>

#include <algorithm>

namespace quilmo::base {

ZipReader::ZipReader(const std::filesystem::path& path, ZipLimits limits) : limits_(limits) {
    int error = 0;
    zip_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!zip_) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        // Copied before zip_error_fini, which may free the text.
        const std::string text = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw ZipReadError("The archive could not be opened: " + text);
    }
    const zip_int64_t count = zip_get_num_entries(zip_, 0);
    if (count < 0 || static_cast<std::size_t>(count) > limits_.max_members) {
        // The destructor does not run when the constructor throws, so the handle is released here.
        zip_discard(zip_);
        throw ZipReadError("The archive holds too many members.");
    }
    names_.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        // A member without a name still takes a slot, or later indexes would shift.
        names_.emplace_back(name ? name : "");
    }
}

ZipReader::~ZipReader() {
    if (zip_) zip_discard(zip_);
}

bool ZipReader::has(std::string_view name) const {
    return std::find(names_.begin(), names_.end(), name) != names_.end();
}

std::string ZipReader::read(std::string_view name) {
    // With duplicate names the first one is found; the others can be read by index only.
    const auto it = std::find(names_.begin(), names_.end(), name);
    if (it == names_.end()) throw ZipReadError("The archive has no member " + std::string(name));
    return read(static_cast<std::size_t>(it - names_.begin()));
}

std::string ZipReader::read(std::size_t index) {
    if (index >= names_.size()) throw ZipReadError("The archive has no such member.");
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip_, index, 0, &stat) != 0)
        throw ZipReadError("The member " + names_[index] + " could not be read.");
    // No read goes past its cap, so total_read_ stays within max_total_bytes and the subtraction
    // cannot wrap. With the default limits and 900 MiB read, 124 MiB remain and become the cap
    // instead of 256.
    const std::size_t cap =
        std::min(limits_.max_member_bytes, limits_.max_total_bytes - total_read_);
    const auto too_large = [&] {
        const bool whole = cap < limits_.max_member_bytes;
        return ZipMemberTooLarge("The member " + names_[index] + " is too large.",
                                 whole ? limits_.max_total_bytes : limits_.max_member_bytes, whole);
    };
    // A stated size over the cap is refused before anything is unpacked.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > cap) throw too_large();
    zip_file_t* file = zip_fopen_index(zip_, index, 0);
    if (!file) throw ZipReadError("The member " + names_[index] + " could not be read.");
    std::string out;
    if (stat.valid & ZIP_STAT_SIZE) out.reserve(static_cast<std::size_t>(stat.size));
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            zip_fclose(file);
            throw ZipReadError("The member " + names_[index] + " could not be read.");
        }
        if (n == 0) break;
        // The stated size is the archive's word: what it unpacks to is what counts.
        if (out.size() + static_cast<std::size_t>(n) > cap) {
            zip_fclose(file);
            throw too_large();
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    zip_fclose(file);
    // Only completed reads count, and reading the same member twice counts twice.
    total_read_ += out.size();
    return out;
}

}  // namespace quilmo::base
