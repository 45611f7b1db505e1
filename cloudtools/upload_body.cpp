/*
 * Streams a request body in three stages, so that a large file is never held in memory whole. The
 * constructor opens the file and notes its size; repeated calls of read then hand out the
 * preamble, the file through one reused chunk, and the closing, each call going on where the
 * counters kept in the object left off. A return of 0 bytes marks the end of the body, and nullopt
 * stops the upload, with cancelled_ or read_error_ telling why.
 */
#include "cloudtools/upload_body.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quilmo::cloudtools {

UploadBody::UploadBody(const std::filesystem::path& file, std::string preamble, std::string closing,
                       Progress progress, const std::atomic<bool>* cancel)
    : preamble_(std::move(preamble)),
      closing_(std::move(closing)),
      chunk_(UPLOAD_CHUNK),
      progress_(std::move(progress)),
      cancel_(cancel) {
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error("Could not read \"" + file.string() +
                                 "\": " + std::strerror(errno));
    struct stat st {};
    ::fstat(fd_, &st);
    file_size_ = static_cast<std::uint64_t>(st.st_size);
}

UploadBody::~UploadBody() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::size_t> UploadBody::read(char* buffer, std::size_t size) {
    if (preamble_given_ < preamble_.size()) {
        const std::size_t n = std::min(size, preamble_.size() - preamble_given_);
        std::memcpy(buffer, preamble_.data() + preamble_given_, n);
        preamble_given_ += n;
        return n;
    }
    if (!file_done_) {
        // The chunk is refilled only once it has been handed out in full, so a cancel is noticed
        // between chunks, not at every call.
        if (given_ == held_) {
            if (cancel_ && cancel_->load()) {
                cancelled_ = true;
                return std::nullopt;
            }
            ssize_t n;
            do n = ::read(fd_, chunk_.data(), chunk_.size());
            while (n < 0 && errno == EINTR);
            if (n < 0) {
                read_error_ = std::strerror(errno);
                return std::nullopt;
            }
            held_ = static_cast<std::size_t>(n);
            given_ = 0;
            // An empty read ends the file; an empty file gets here at once and goes straight on to
            // the closing, with no progress told.
            if (held_ == 0) file_done_ = true;
        }
        if (!file_done_) {
            const std::size_t n = std::min(size, held_ - given_);
            std::memcpy(buffer, chunk_.data() + given_, n);
            given_ += n;
            if (given_ == held_) {
                // Counted per chunk, not per call: a 600000-byte file read in full chunks reports
                // 262144, 524288 and 600000.
                sent_ += held_;
                if (progress_) progress_(sent_, file_size_);
                // The last chunk ends the file without another read.
                if (sent_ >= file_size_) file_done_ = true;
            }
            return n;
        }
    }
    const std::size_t n = std::min(size, closing_.size() - closing_given_);
    std::memcpy(buffer, closing_.data() + closing_given_, n);
    closing_given_ += n;
    return n;
}

}  // namespace quilmo::cloudtools
