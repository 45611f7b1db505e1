/*
 * Turns a Windows command line into arguments and arguments back into a line, working on single
 * bytes and keeping no state between calls. The splitter reads the first argument without escapes,
 * while the joiner treats it like the rest.
 */
#include "base/ms_command_line.h"

namespace quilmo::base {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> command_line_to_argv(std::string_view text) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = text.size();
    if (n == 0) return args;

    // The program name: no escapes at all.
    std::string first;
    // Text that starts with a blank gives an empty program name. After a closing quote the next
    // argument may follow with no blank between.
    if (text[0] == '"') {
        i = 1;
        while (i < n && text[i] != '"') first += text[i++];
        if (i < n) ++i;
    } else {
        while (i < n && !is_blank(text[i])) first += text[i++];
    }
    args.push_back(std::move(first));

    while (true) {
        while (i < n && is_blank(text[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !is_blank(text[i]))) {
            const char c = text[i];
            // A run of backslashes is counted whole, because its meaning hangs on what follows.
            // Three before a quote give one backslash and a literal quote; four give two and leave
            // i on the quote for the next turn.
            if (c == '\\') {
                size_t slashes = 0;
                while (i < n && text[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && text[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                    // An even count leaves the quote to group below.
                } else {
                    arg.append(slashes, '\\');
                }
            } else if (c == '"') {
                // Both quotes are consumed at once and grouping stays on: "a""b c" is the single
                // argument a"b c.
                if (quoted && i + 1 < n && text[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += c;
                ++i;
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::string list2cmdline(const std::vector<std::string>& arguments) {
    std::string out;
    for (const std::string& arg : arguments) {
        // An empty argument is written as two quotes, so out is non-empty after the first argument
        // and no separator is lost.
        if (!out.empty()) out += ' ';
        const bool quote = arg.empty() || arg.find(' ') != std::string::npos ||
                           arg.find('\t') != std::string::npos;
        if (quote) out += '"';
        size_t slashes = 0;
        for (const char c : arg) {
            if (c == '\\') {
                ++slashes;
            } else if (c == '"') {
                out.append(slashes * 2, '\\');
                slashes = 0;
                out += "\\\"";
            } else {
                out.append(slashes, '\\');
                slashes = 0;
                out += c;
            }
        }
        out.append(slashes, '\\');
        if (quote) {
            out.append(slashes, '\\');
            out += '"';
        }
    }
    return out;
}

}  // namespace quilmo::base
