// Reading members of a ZIP archive that comes from outside (a document package,
// a book) with caps on the member count and on what one member and all of them
// may unpack to, so a crafted archive is an error, not a hang or a full memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

typedef struct zip zip_t;

namespace quilmo::base {

struct ZipLimits {
    std::size_t max_members = 20000;
    std::size_t max_member_bytes = 256u * 1024 * 1024;
    std::size_t max_total_bytes = 1024u * 1024 * 1024;
};

/// Not an archive, a member that cannot be read, or past a cap; what() says why.
struct ZipReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A member past max_member_bytes, or one that takes the archive past max_total_bytes
/// (`whole_archive`); `limit` is that cap in bytes.
struct ZipMemberTooLarge : ZipReadError {
    ZipMemberTooLarge(const std::string& what, std::size_t limit, bool whole_archive)
        : ZipReadError(what), limit(limit), whole_archive(whole_archive) {}
    std::size_t limit;
    bool whole_archive;
};

class ZipReader {
  public:
    /// Throws ZipReadError.
    explicit ZipReader(const std::filesystem::path& path, ZipLimits limits = {});
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    /// Member names in archive order.
    const std::vector<std::string>& names() const { return names_; }
    bool has(std::string_view name) const;
    /// The member's bytes; throws ZipReadError (missing, broken or too large).
    std::string read(std::string_view name);
    std::string read(std::size_t index);

  private:
    zip_t* zip_ = nullptr;
    ZipLimits limits_;
    std::vector<std::string> names_;
    std::size_t total_read_ = 0;
};

}  // namespace quilmo::base
