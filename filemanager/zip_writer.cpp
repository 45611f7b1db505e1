/*
 * Builds a ZIP archive from chosen files and folders, using zlib for the compression and laying
 * out the ZIP records by hand. A walk turns the paths into an ordered entry list; helper threads
 * then read and deflate the smaller files ahead, while the calling thread writes entries in list
 * order and streams the large ones itself. Both sides meet through one mutex, one condition
 * variable and a limit on bytes in flight. Offsets, sizes and checksums gathered on the way form
 * the central directory at the end. The archive grows in a temporary file beside the target and is
 * renamed once complete.
 */
#include "filemanager/zip_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "base/text.h"
#include "filemanager/path_rules.h"

namespace quilmo::filemanager {

namespace fs = std::filesystem;

namespace {
// Named inside, so that the unity build's other files' helpers cannot clash.
namespace writing {

// Files up to this size are read and deflated whole on the helper threads, several
// at once; larger ones are streamed by the writer itself.
constexpr std::uint64_t WHOLE_FILE_LIMIT = 4u << 20;
// How far ahead of the writer the helpers may run, in bytes of files read.
constexpr std::uint64_t AHEAD_LIMIT = 64u << 20;
// In a 32-bit size or offset field this value means that the real one stands in a ZIP64 field, so
// a value equal to it needs ZIP64 as well.
constexpr std::uint32_t MAX32 = 0xFFFFFFFFu;
constexpr int LEVEL = 6;  // zlib's and zip's default

struct Entry {
    fs::path source;
    std::string name;  // with a trailing "/" for a folder
    bool dir = false;
    std::time_t mtime = 0;
    mode_t mode = 0;
    // As lstat gave it. It decides between packing and streaming and counts towards the helpers'
    // limit, while the archive records the number of bytes actually read.
    std::uint64_t size = 0;
    std::size_t top = 0;  // which chosen path it belongs to
};

// One file as a helper thread hands it to the writer. ok stays false when the file could not be
// read; crc and size describe the bytes before compression, data what goes into the archive.
struct Packed {
    bool ok = false;
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::string data;
};

// What the central directory repeats about an entry already written. It is kept in memory until
// finish, because the directory comes after all the data.
struct Central {
    std::string name;
    std::uint16_t method = 0, flags = 0, time = 0, date = 0;
    std::uint32_t crc = 0, external = 0;
    std::uint64_t compressed = 0, size = 0, offset = 0;
    bool zip64_sizes = false;  // the local header carries the 64-bit sizes
};

// The put functions append the lowest byte first, as ZIP requires, whatever the machine's own byte
// order: 0x1234 becomes the bytes 34 12.
void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Packs local time into ZIP's two 16-bit fields, with seconds halved to fit five bits. 13:45:31
// gives 13<<11 | 45<<5 | 15 = 28079, and 5 March 2024 gives 44<<9 | 3<<5 | 5 = 22629. The year has
// seven bits above 1980, so later years are held at 2107.
void dos_time(std::time_t t, std::uint16_t& time, std::uint16_t& date) {
    std::tm tm{};
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) {
        time = 0;
        date = (1 << 5) | 1;  // 1980-01-01, the earliest the format holds
        return;
    }
    time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    date = static_cast<std::uint16_t>(((std::min(tm.tm_year, 207) - 80) << 9) |
                                      ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

// Plain ASCII reads the same in either of ZIP's name encodings, so only names with other bytes
// need the flag.
bool needs_utf8_flag(const std::string& name) {
    return std::any_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

class WriteError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The archive file, written through a buffer.
class Output {
  public:
    explicit Output(int fd) : fd_(fd) { buffer_.reserve(CAPACITY); }
    // Counts buffered bytes too, so this is the archive position of the next byte written. It
    // starts at 0 and so expects an empty file.
    std::uint64_t offset() const { return offset_; }
    void write(const char* data, std::size_t n) {
        // Flushing first keeps the bytes in order: a block of CAPACITY or more goes straight to
        // the file, and by then the buffer is empty.
        if (buffer_.size() + n > CAPACITY) flush();
        if (n >= CAPACITY) {
            write_all(data, n);
        } else {
            buffer_.append(data, n);
        }
        offset_ += n;
    }
    void write(const std::string& s) { write(s.data(), s.size()); }
    // Nothing is flushed on destruction, so the last writer must call this; Archive::finish does.
    void flush() {
        write_all(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    // Overwrites bytes already written (and flushed) at `at`.
    void patch(std::uint64_t at, const std::string& bytes) {
        // The bytes to change may still be in the buffer, where pwrite could not reach them.
        // pwrite leaves the file position alone, so later writes go on at the end.
        flush();
        if (::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at)) !=
            static_cast<ssize_t>(bytes.size()))
            throw WriteError(std::strerror(errno));
    }

  private:
    static constexpr std::size_t CAPACITY = 1 << 20;
    void write_all(const char* data, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd_, data, n);
            if (w < 0 && errno == EINTR) continue;
            // A write that takes nothing yet reports no error is treated as EIO, since trying
            // again could loop without end.
            if (w <= 0) throw WriteError(std::strerror(w < 0 ? errno : EIO));
            data += w;
            n -= static_cast<std::size_t>(w);
        }
    }
    int fd_;
    std::string buffer_;
    std::uint64_t offset_ = 0;
};

// Returns nothing on any open or read error, so a partly read file does not get into the archive.
// A path that has become a link since the walk fails to open.
std::optional<std::string> read_whole(const fs::path& path, std::uint64_t size_hint) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::string data;
    // The extra byte lets a file of the expected size reach its end without growing the buffer:
    // with a hint of 100, one read gets 100 bytes and the next finds the end in the one byte left.
    // A file that has grown doubles the buffer.
    data.resize(static_cast<std::size_t>(size_hint) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == data.size()) data.resize(data.size() * 2);
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    data.resize(got);
    return data;
}

// Deflates a whole file; stored as it is when deflating does not make it smaller.
Packed pack(const Entry& e, z_stream& z) {
    Packed p;
    auto data = read_whole(e.source, e.size);
    if (!data) return p;
    p.ok = true;
    p.size = data->size();
    p.crc = static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(data->data()), static_cast<uInt>(data->size())));
    std::string out;
    // deflateBound gives the largest size the output can have, so one call with Z_FINISH is enough
    // and needs no loop.
    out.resize(::deflateBound(&z, static_cast<uLong>(data->size())));
    ::deflateReset(&z);
    z.next_in = reinterpret_cast<Bytef*>(data->data());
    z.avail_in = static_cast<uInt>(data->size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = ::deflate(&z, Z_FINISH);
    // total_out counts from the last deflateReset, so it is this file's size alone. An empty file
    // deflates to more than 0 bytes and is therefore stored.
    if (rc == Z_STREAM_END && z.total_out < data->size()) {
        out.resize(z.total_out);
        p.method = 8;
        p.data = std::move(out);
    } else {
        p.method = 0;
        p.data = std::move(*data);
    }
    return p;
}

struct DeflateStream {
    z_stream z{};
    DeflateStream() {
        // The negative window size asks for raw deflate data without zlib's header and checksum,
        // which is what a ZIP member holds.
        if (::deflateInit2(&z, LEVEL, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("The compressor could not be started.");
    }
    ~DeflateStream() { ::deflateEnd(&z); }
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;
};

// The chosen paths as archive entries in order, with the rules of what is left out.
class Walker {
  public:
    Walker(const fs::path& archive, const fs::path& temp) : archive_(archive), temp_(temp) {}
    std::vector<Entry> entries;
    std::size_t unreadable = 0;

    // Adds a folder before its contents and then calls itself for each child, so entries of one
    // chosen path stay together. Links and protected items are left out without being counted;
    // only a failed lstat counts as unreadable.
    void add(const fs::path& source, const std::string& name, std::size_t top) {
        struct stat st {};
        if (::lstat(source.c_str(), &st) != 0) {
            ++unreadable;
            return;
        }
        if (is_reparse_point(st) || is_protected_system_item(source, st)) return;
        // Leaves out the archive about to be replaced and the temporary file being written, either
        // of which may lie inside a chosen folder.
        if (same_file(st, archive_) || same_file(st, temp_)) return;
        Entry e{source,      name,       S_ISDIR(st.st_mode),
                st.st_mtime, st.st_mode, static_cast<std::uint64_t>(st.st_size),
                top};
        if (e.dir) {
            e.name += "/";
            e.size = 0;
            entries.push_back(e);
            DIR* dir = ::opendir(source.c_str());
            if (!dir) return;
            // The names are gathered and the folder closed before going deeper, so a deep tree
            // does not hold one open descriptor per level.
            std::vector<std::string> children;
            while (const dirent* d = ::readdir(dir)) {
                const std::string_view n(d->d_name);
                if (n != "." && n != "..") children.emplace_back(n);
            }
            ::closedir(dir);
            for (const auto& child : children) add(source / child, name + "/" + child, top);
            return;
        }
        // Sockets, pipes and devices have no file contents to archive and are passed over.
        if (S_ISREG(st.st_mode)) entries.push_back(e);
    }

  private:
    // Compares device and inode, so different spellings of a path still match. An archive that
    // does not exist yet matches nothing.
    static bool same_file(const struct stat& st, const fs::path& other) {
        struct stat o {};
        return ::stat(other.c_str(), &o) == 0 && o.st_dev == st.st_dev && o.st_ino == st.st_ino;
    }
    fs::path archive_, temp_;
};

// Deflates the whole-file entries on helper threads, in order, never more than
// AHEAD_LIMIT bytes ahead of what the writer has taken.
class Packer {
  public:
    // Keeps only a reference, so entries must outlive the Packer and stay unchanged. results_ and
    // ready_ share its indexes, while jobs_ lists the whole-file entries in ascending order.
    Packer(const std::vector<Entry>& entries)
        : entries_(entries), results_(entries.size()), ready_(entries.size()) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (!entries[i].dir && entries[i].size <= WHOLE_FILE_LIMIT) jobs_.push_back(i);
        // hardware_concurrency may return 0 when it cannot tell, hence the lower bound of one.
        // With no jobs no thread is started.
        const unsigned cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
        const std::size_t count = std::min<std::size_t>(cores, jobs_.size());
        for (std::size_t t = 0; t < count; ++t) threads_.emplace_back([this] { work(); });
    }
    ~Packer() {
        {
            // Set under the mutex so that a helper between testing its condition and going to
            // sleep cannot miss the change. A helper busy with a file finishes it before it ends.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (auto& t : threads_) t.join();
    }
    Packer(const Packer&) = delete;
    Packer& operator=(const Packer&) = delete;

    /// Waits for entry `i` (a whole-file entry) and hands it over.
    Packed take(std::size_t i) {
        // Call once for each whole-file entry, in ascending order. A folder or large file would be
        // waited for without end, as would a later entry while untaken earlier ones fill the
        // limit.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return static_cast<bool>(ready_[i]); });
        Packed p = std::move(results_[i]);
        // Subtracts the same walked size that work added, so the count returns to 0 even when the
        // file has changed since. The notification wakes helpers waiting for room.
        in_flight_ -= entries_[i].size;
        changed_.notify_all();
        return p;
    }

  private:
    void work() {
        DeflateStream stream;
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock lock(mutex_);
                // Sixteen files of 4 MiB fill the 64 MiB exactly, and a seventeenth waits until
                // the writer takes one. The test for 0 lets a lone file through whatever its size,
                // should the two limits ever be changed.
                changed_.wait(lock, [&] {
                    return stopping_ || next_ >= jobs_.size() || in_flight_ == 0 ||
                           in_flight_ + entries_[jobs_[next_]].size <= AHEAD_LIMIT;
                });
                if (stopping_ || next_ >= jobs_.size()) return;
                i = jobs_[next_++];
                in_flight_ += entries_[i].size;
            }
            // Done outside the lock, so that files are compressed side by side.
            Packed p = pack(entries_[i], stream.z);
            {
                std::lock_guard lock(mutex_);
                results_[i] = std::move(p);
                ready_[i] = 1;
            }
            // Writer and helpers wait on the same condition variable, so waking just one thread
            // could wake the wrong one.
            changed_.notify_all();
        }
    }

    const std::vector<Entry>& entries_;
    std::vector<Packed> results_;
    std::vector<char> ready_;
    std::vector<std::size_t> jobs_;
    std::size_t next_ = 0;
    std::uint64_t in_flight_ = 0;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> threads_;
};

class Archive {
  public:
    explicit Archive(Output& out) : out_(out) {}

    // Takes deflated data as well as stored, as p.method tells. Sizes and checksum are known
    // beforehand, so the local header is final when written.
    void add_stored(const Entry& e, const Packed& p) {
        Central c = central_for(e);
        c.method = p.method;
        c.crc = p.crc;
        c.size = p.size;
        c.compressed = p.data.size();
        c.offset = out_.offset();
        out_.write(local_header(c));
        out_.write(p.data);
        central_.push_back(std::move(c));
    }

    void add_folder(const Entry& e) {
        Central c = central_for(e);
        c.offset = out_.offset();
        out_.write(local_header(c));
        central_.push_back(std::move(c));
    }

    /// Streams a large file; false when it could not be read (nothing is kept of it).
    bool add_streamed(const Entry& e) {
        // Opened before anything is written, so a file that cannot be opened leaves no bytes in
        // the archive.
        const int fd = ::open(e.source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return false;
        Central c = central_for(e);
        c.method = 8;
        // The final size is unknown when the header goes out, so room for 64-bit sizes is set
        // aside even if the file turns out to need less.
        c.zip64_sizes = true;
        c.offset = out_.offset();
        out_.write(local_header(c));
        const std::uint64_t data_start = out_.offset();
        DeflateStream stream;
        std::string in(1 << 20, '\0'), chunk(1 << 20, '\0');
        std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0));
        std::uint64_t size = 0;
        bool failed = false;
        for (bool end = false; !end;) {
            const ssize_t n = ::read(fd, in.data(), in.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                failed = true;
                break;
            }
            // A read of 0 bytes still goes through the loop body once: it leaves the checksum as
            // it was and makes deflate finish the stream.
            end = n == 0;
            crc = static_cast<std::uint32_t>(
                ::crc32(crc, reinterpret_cast<const Bytef*>(in.data()), static_cast<uInt>(n)));
            size += static_cast<std::uint64_t>(n);
            stream.z.next_in = reinterpret_cast<Bytef*>(in.data());
            stream.z.avail_in = static_cast<uInt>(n);
            // A completely filled chunk means deflate may hold more output, so it is called again
            // until it leaves some room.
            do {
                stream.z.next_out = reinterpret_cast<Bytef*>(chunk.data());
                stream.z.avail_out = static_cast<uInt>(chunk.size());
                ::deflate(&stream.z, end ? Z_FINISH : Z_NO_FLUSH);
                out_.write(chunk.data(), chunk.size() - stream.z.avail_out);
            } while (stream.z.avail_out == 0);
        }
        ::close(fd);
        if (failed) {
            // The bytes written stay in the file but no directory entry points at them.
            return false;
        }
        c.crc = crc;
        c.size = size;
        c.compressed = out_.offset() - data_start;
        // The header's CRC and the 64-bit sizes of its extra field, now known.
        std::string crc_bytes;
        put32(crc_bytes, crc);
        // The checksum stands after the 4-byte signature and five 2-byte fields: 4 + 10 = 14.
        out_.patch(c.offset + 14, crc_bytes);
        std::string sizes;
        put64(sizes, c.size);
        put64(sizes, c.compressed);
        // Skips the 30 fixed bytes, the name and the extra field's 4-byte heading. For a name of 8
        // bytes the sizes start 42 bytes into the header.
        out_.patch(c.offset + 30 + c.name.size() + 4, sizes);
        central_.push_back(std::move(c));
        return true;
    }

    // Must come last and once: it writes the directory, then the end records that readers look for
    // at the end of the file, and flushes.
    void finish() {
        const std::uint64_t cd_start = out_.offset();
        for (const auto& c : central_) out_.write(central_header(c));
        const std::uint64_t cd_size = out_.offset() - cd_start;
        const std::uint64_t count = central_.size();
        std::string end;
        // The limits themselves count as too large, because 0xFFFF and MAX32 are the marks that
        // send a reader to the ZIP64 record.
        if (count >= 0xFFFF || cd_size >= MAX32 || cd_start >= MAX32) {
            const std::uint64_t zip64_end = out_.offset();
            put32(end, 0x06064b50);
            // The record's length without its signature and this field: 2 + 2 + 4 + 4 and four
            // 8-byte values make 44.
            put64(end, 44);
            put16(end, (3 << 8) | 45);
            put16(end, 45);
            put32(end, 0);
            put32(end, 0);
            put64(end, count);
            put64(end, count);
            put64(end, cd_size);
            put64(end, cd_start);
            // The locator, which tells a reader where the ZIP64 record starts; it stands directly
            // before the ordinary end record.
            put32(end, 0x07064b50);
            put32(end, 0);
            put64(end, zip64_end);
            put32(end, 1);
        }
        put32(end, 0x06054b50);
        put16(end, 0);
        put16(end, 0);
        put16(end, static_cast<std::uint16_t>(std::min<std::uint64_t>(count, 0xFFFF)));
        put16(end, static_cast<std::uint16_t>(std::min<std::uint64_t>(count, 0xFFFF)));
        put32(end, static_cast<std::uint32_t>(std::min<std::uint64_t>(cd_size, MAX32)));
        put32(end, static_cast<std::uint32_t>(std::min<std::uint64_t>(cd_start, MAX32)));
        put16(end, 0);
        out_.write(end);
        out_.flush();
    }

  private:
    static Central central_for(const Entry& e) {
        Central c;
        c.name = e.name;
        dos_time(e.mtime, c.time, c.date);
        c.flags = needs_utf8_flag(e.name) ? (1 << 11) : 0;
        // The upper half holds the Unix mode, the lower the DOS folder bit. A file with mode 0644
        // gives 0x81A40000, a folder with 0755 gives 0x41ED0010.
        c.external = (static_cast<std::uint32_t>(e.mode & 0xFFFF) << 16) | (e.dir ? 0x10 : 0);
        return c;
    }

    static std::string local_header(const Central& c) {
        std::string h;
        put32(h, 0x04034b50);
        put16(h, c.zip64_sizes ? 45 : 20);
        put16(h, c.flags);
        put16(h, c.method);
        put16(h, c.time);
        put16(h, c.date);
        put32(h, c.crc);
        put32(h, c.zip64_sizes ? MAX32 : static_cast<std::uint32_t>(c.compressed));
        put32(h, c.zip64_sizes ? MAX32 : static_cast<std::uint32_t>(c.size));
        put16(h, static_cast<std::uint16_t>(c.name.size()));
        // The extra field is 4 bytes of heading and two 8-byte sizes. add_streamed overwrites
        // those sizes in place, so their order and position here must match its offsets.
        put16(h, c.zip64_sizes ? 20 : 0);
        h += c.name;
        if (c.zip64_sizes) {
            put16(h, 0x0001);
            put16(h, 16);
            put64(h, c.size);
            put64(h, c.compressed);
        }
        return h;
    }

    static std::string central_header(const Central& c) {
        const bool big_offset = c.offset >= MAX32;
        std::string extra;
        // Holds just the values whose 32-bit fields are set to MAX32, in the fixed order size,
        // compressed size, offset. A small file that starts beyond 4 GiB carries the offset alone,
        // 8 bytes after the heading.
        if (c.zip64_sizes || big_offset) {
            std::string fields;
            if (c.zip64_sizes) {
                put64(fields, c.size);
                put64(fields, c.compressed);
            }
            if (big_offset) put64(fields, c.offset);
            put16(extra, 0x0001);
            put16(extra, static_cast<std::uint16_t>(fields.size()));
            extra += fields;
        }
        std::string h;
        put32(h, 0x02014b50);
        put16(h, (3 << 8) | 45);
        put16(h, extra.empty() ? 20 : 45);
        put16(h, c.flags);
        put16(h, c.method);
        put16(h, c.time);
        put16(h, c.date);
        put32(h, c.crc);
        put32(h, c.zip64_sizes ? MAX32 : static_cast<std::uint32_t>(c.compressed));
        put32(h, c.zip64_sizes ? MAX32 : static_cast<std::uint32_t>(c.size));
        put16(h, static_cast<std::uint16_t>(c.name.size()));
        put16(h, static_cast<std::uint16_t>(extra.size()));
        put16(h, 0);  // comment
        put16(h, 0);  // disk
        put16(h, 0);  // internal attributes
        put32(h, c.external);
        put32(h, big_offset ? MAX32 : static_cast<std::uint32_t>(c.offset));
        h += c.name;
        h += extra;
        return h;
    }

    Output& out_;
    std::vector<Central> central_;
};

std::string random_suffix() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return std::to_string(random());
}

}  // namespace writing
}  // namespace

// Opens the temporary file before walking, so that the walk can recognise and leave it out. Files
// that cannot be read are counted as skipped and do not stop the work, while a failed write gives
// up the whole archive and returns zero counts with a message.
ZipOutcome create_zip(const std::vector<fs::path>& paths, const fs::path& zip_path,
                      const std::function<void(int)>& progress) {
    using namespace writing;
    ZipOutcome outcome;
    std::error_code ec;
    fs::create_directories(zip_path.parent_path(), ec);
    // In the same folder as the target, so that the rename stays within one file system and
    // replaces an old archive in a single step.
    const fs::path temp = zip_path.parent_path() /
                          ("." + zip_path.filename().string() + "." + random_suffix() + ".part");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        outcome.error =
            "\"" + zip_path.string() + "\" could not be written: " + std::strerror(errno);
        return outcome;
    }
    writing::Walker walker(zip_path, temp);
    for (std::size_t i = 0; i < paths.size(); ++i)
        walker.add(paths[i], paths[i].filename().string(), i);
    const auto& entries = walker.entries;
    outcome.skipped = walker.unreadable;

    // Reports the share of chosen paths done once all of a path's entries are in.
    std::size_t reported_top = 0;
    // Three paths report 33, 66 and 100. With no paths the loop does not run, so there is no
    // division by zero.
    auto report_through = [&](std::size_t top) {
        for (; reported_top < top; ++reported_top)
            if (progress) progress(static_cast<int>((reported_top + 1) * 100 / paths.size()));
    };
    bool closed = false;
    try {
        writing::Output out(fd);
        writing::Archive archive(out);
        {
            // The inner block joins the helpers before the directory is written; an exception
            // joins them too, while entries still exists.
            writing::Packer packer(entries);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const Entry& e = entries[i];
                // Entries follow the order of the paths, so reaching this one means all earlier
                // paths are done, including those that added no entries.
                report_through(e.top);
                if (e.dir) {
                    archive.add_folder(e);
                } else if (e.size <= WHOLE_FILE_LIMIT) {
                    const Packed p = packer.take(i);
                    if (!p.ok) {
                        ++outcome.skipped;
                        continue;
                    }
                    archive.add_stored(e, p);
                    ++outcome.written;
                } else if (archive.add_streamed(e)) {
                    ++outcome.written;
                } else {
                    ++outcome.skipped;
                }
            }
        }
        archive.finish();
        // An archive that replaces another reaches the disk before the old one goes.
        if (fs::exists(zip_path, ec) && ::fdatasync(fd) != 0)
            throw WriteError(std::strerror(errno));
        // Set before the close, because a descriptor must not be closed a second time even when
        // close reports an error.
        closed = true;
        if (::close(fd) != 0) throw WriteError(std::strerror(errno));
    } catch (const std::exception& error) {
        if (!closed) ::close(fd);
        fs::remove(temp, ec);
        return {0, 0, "\"" + zip_path.string() + "\" could not be written: " + error.what()};
    }
    report_through(paths.size());
    fs::rename(temp, zip_path, ec);
    if (ec) {
        // The message is built before the removal, which reuses ec and would overwrite the reason.
        outcome = {0, 0, "\"" + zip_path.string() + "\" could not be written: " + ec.message()};
        fs::remove(temp, ec);
    }
    return outcome;
}

std::string proposed_zip_name(const std::vector<fs::path>& paths) {
    std::string name = paths.size() == 1 ? paths.front().filename().string() : "Selected items";
    if (paths.size() == 1) {
        std::error_code ec;
        // Only a file loses its extension: "report.txt" becomes "report", while a folder "v1.2"
        // keeps its full name.
        if (!fs::is_directory(paths.front(), ec)) name = fs::path(name).stem().string();
    }
    return safe_shortcut_name(name) + ".zip";
}

// Replaces another extension and does not add to it: "notes.txt" becomes "notes.zip", while
// "a.ZIP" stays as it is.
fs::path with_zip_extension(const fs::path& chosen) {
    if (base::to_lower_ascii(chosen.extension().string()) == ".zip") return chosen;
    fs::path p = chosen;
    return p.replace_extension(".zip");
}

}  // namespace quilmo::filemanager
