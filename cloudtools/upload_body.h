// The body of an upload as the tools send it: a preamble, the file read from disk
// in chunks of 256 KiB, and a closing, with the file's progress told after each
// chunk and a cancel noticed before each. Feeds base::HttpRequest::read_body.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quilmo::cloudtools {

inline constexpr std::size_t UPLOAD_CHUNK = 262144;

class UploadBody {
  public:
    using Progress = std::function<void(std::uint64_t sent, std::uint64_t total)>;

    /// Throws std::runtime_error when the file cannot be opened.
    UploadBody(const std::filesystem::path& file, std::string preamble, std::string closing,
               Progress progress, const std::atomic<bool>* cancel);
    ~UploadBody();
    UploadBody(const UploadBody&) = delete;
    UploadBody& operator=(const UploadBody&) = delete;

    std::uint64_t file_size() const { return file_size_; }
    /// Preamble, file and closing together: the request's Content-Length.
    std::uint64_t total_size() const { return preamble_.size() + file_size_ + closing_.size(); }
    bool cancelled() const { return cancelled_; }
    /// Why reading the file failed ("" when it did not).
    const std::string& read_error() const { return read_error_; }

    /// Up to `size` bytes of the body; nullopt stops the upload (cancelled or unreadable).
    std::optional<std::size_t> read(char* buffer, std::size_t size);

  private:
    int fd_ = -1;
    std::uint64_t file_size_ = 0;
    std::string preamble_, closing_;
    std::size_t preamble_given_ = 0, closing_given_ = 0;
    std::vector<char> chunk_;
    std::size_t held_ = 0, given_ = 0;
    std::uint64_t sent_ = 0;
    bool file_done_ = false;
    Progress progress_;
    const std::atomic<bool>* cancel_;
    bool cancelled_ = false;
    std::string read_error_;
};

}  // namespace quilmo::cloudtools
