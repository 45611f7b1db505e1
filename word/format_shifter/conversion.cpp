/*
 * Turns a Markdown file into a web page or a Word document on disk. convert_markdown reads the
 * file and decodes its bytes to UTF-8, has the converter parse them into blocks, and then either
 * builds a page and writes it through write_output_file or leaves path and blocks to the DOCX
 * writer. The converter is a table of function pointers, so another parser or writer can be put in
 * without touching the reading. A failed open, read or write becomes a ConversionError made from
 * errno.
 */
#include "word/format_shifter/conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "word/format_shifter/docx_writer.h"
#include "word/format_shifter/html_writer.h"
#include "word/format_shifter/markdown_blocks.h"
#include "word/format_shifter/unicode_text.h"

namespace quilmo::format_shifter {

namespace {

// Windows-1252's 0x80-0x9F; zero marks the five bytes it leaves undefined.
constexpr char16_t CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

ConversionError system_error(int error, const std::filesystem::path& path) {
    return ConversionError(std::string(std::strerror(error)) + ": " + path.string());
}

/// Length of the well-formed UTF-8 sequence at `pos`, or of its longest valid
/// beginning as a negative number (at least -1), which then counts as one error.
int utf8_sequence(std::string_view bytes, std::size_t pos) {
    const auto c0 = static_cast<unsigned char>(bytes[pos]);
    if (c0 < 0x80) return 1;
    int len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        len = 2;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        len = 3;
        // Only the second byte has a narrower range: it shuts out overlong forms (E0, F0),
        // surrogates (ED) and values above U+10FFFF (F4).
        if (c0 == 0xE0) lo = 0xA0;
        if (c0 == 0xED) hi = 0x9F;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        len = 4;
        if (c0 == 0xF0) lo = 0x90;
        if (c0 == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i < len; ++i) {
        // E2 82 41 stops at i = 2 and returns -2: the first two bytes are one error and the 0x41
        // is read again as a letter.
        if (pos + i >= bytes.size()) return -i;
        const auto c = static_cast<unsigned char>(bytes[pos + i]);
        if (c < lo || c > hi) return -i;
        lo = 0x80, hi = 0xBF;
    }
    return len;
}

bool valid_utf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        // ASCII fast path: eight bytes at a time.
        while (pos + 8 <= bytes.size()) {
            std::uint64_t chunk;
            std::memcpy(&chunk, bytes.data() + pos, 8);
            // A set top bit among the eight bytes means a non-ASCII byte; the sequence check below
            // then steps over one character and the fast path is tried again.
            if (chunk & 0x8080808080808080ULL) break;
            pos += 8;
        }
        if (pos >= bytes.size()) break;
        const int len = utf8_sequence(bytes, pos);
        if (len < 0) return false;
        pos += static_cast<std::size_t>(len);
    }
    return true;
}

}  // namespace

std::string decode_markdown_bytes(std::string_view bytes) {
    std::string_view body = bytes;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    if (valid_utf8(body)) return std::string(body);

    std::string text;
    text.reserve(bytes.size() + bytes.size() / 4);
    bool windows_1252 = true;
    for (char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        // Bytes from 0xA0 up have the same number in Unicode, so 0xE9 becomes U+00E9. One
        // undefined byte rules the whole encoding out, and the text built so far is dropped.
        if (c < 0x80 || c >= 0xA0) {
            append_utf8(text, c);
        } else if (CP1252_HIGH[c - 0x80]) {
            append_utf8(text, CP1252_HIGH[c - 0x80]);
        } else {
            windows_1252 = false;
            break;
        }
    }
    if (windows_1252) return text;

    text.clear();
    for (std::size_t pos = 0; pos < body.size();) {
        const int len = utf8_sequence(body, pos);
        if (len > 0) {
            text.append(body.substr(pos, static_cast<std::size_t>(len)));
            pos += static_cast<std::size_t>(len);
        } else {
            append_utf8(text, 0xFFFD);
            pos += static_cast<std::size_t>(-len);
        }
    }
    return text;
}

std::string read_markdown_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw system_error(errno, path);
    std::string bytes;
    struct stat info {};
    // The size is only a hint for the buffer; the loop goes on until read gives 0, so a file that
    // grows or reports no size is still read to its end.
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // close can change errno, so the value is kept first.
            const int error = errno;
            ::close(fd);
            throw system_error(error, path);
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return decode_markdown_bytes(bytes);
}

void write_output_file(const std::filesystem::path& path, std::string_view bytes) {
    // The temporary file sits in the target's folder because rename can replace a file in one step
    // only within one file system.
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string temp_name = ".";
    temp_name += path.filename().string();
    temp_name += ".XXXXXX";
    std::string temp = (folder / temp_name).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) throw system_error(errno, path);
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return system_error(error, path);
    };
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file 0600; give it the mode an ordinary new file would have.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0) throw fail(errno);
    // After a failed close the descriptor must not be closed again, so `fail` isn't used from here
    // on.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw system_error(error, path);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw system_error(error, path);
    }
}

const MarkdownConverter& engine_converter() {
    static const MarkdownConverter converter{
        parse_markdown,
        [](const std::vector<MarkdownBlock>& blocks, std::string_view title) {
            return blocks_to_html(blocks, title);
        },
        write_docx};
    return converter;
}

std::size_t convert_markdown(const std::filesystem::path& input_path,
                             const std::filesystem::path& output_path,
                             std::string_view output_format, const MarkdownConverter& converter) {
    const auto blocks = converter.parse(read_markdown_file(input_path));
    // Nothing is written until the input has been parsed and found to have blocks, so an empty
    // document leaves an existing output file as it was.
    if (blocks.empty()) throw ConversionError(NO_CONTENT_MESSAGE);
    if (output_format == "html") {
        const std::string page = converter.to_html(blocks, input_path.stem().string());
        std::string crlf;
        crlf.reserve(page.size() + page.size() / 16);
        // Each LF gets a CR in front, so the page from to_html should use LF alone.
        for (char c : page) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        write_output_file(output_path, crlf);
    } else if (output_format == "docx") {
        converter.write_docx(blocks, output_path);
    } else {
        throw ConversionError(UNKNOWN_FORMAT_MESSAGE);
    }
    return blocks.size();
}

}  // namespace quilmo::format_shifter
