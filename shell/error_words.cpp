/*
 * Turns a caught exception into a sentence a user can read. plain_error, or plain_current_error
 * inside a handler, passes the exception to sentence_of, which finds its type by dynamic_cast and
 * hands it on to the filesystem or JSON wording, or words it there. reason_words supplies the
 * reason for every error that carries an error code. The tests in sentence_of must keep derived
 * classes ahead of their bases, and the action table depends on its order in the same way.
 */
#include "shell/error_words.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/http.h"
#include "base/json.h"
#include "base/text.h"
#include "base/zip_reader.h"

namespace fs = std::filesystem;

namespace quilmo::shell {

namespace {}  // namespace

// Why, in plain words, for the errors a user meets; others in the system's words.
std::string reason_words(const std::error_code& code) {
    // Numbers mean errno values only in these two categories. A stream failure, for example,
    // carries code 1 in the iostream category, which would read as EPERM on Linux without this
    // test.
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
        switch (code.value()) {
            case ENOENT:
                return "it does not exist";
            case EACCES:
            case EPERM:
                return "permission was refused";
            case ENOTDIR:
                return "a part of its path is a file, not a folder";
            case EISDIR:
                return "it is a folder";
            case EEXIST:
                return "something of that name is already there";
            case ENOTEMPTY:
                return "the folder is not empty";
            case ENOSPC:
                return "the disk is full";
#ifdef EDQUOT
            // Not every platform defines this one, hence the #ifdef around it.
            case EDQUOT:
                return "the disk quota is used up";
#endif
            case EROFS:
                return "the disk can only be read";
            case ELOOP:
                return "it leads through too many links";
            case ENAMETOOLONG:
                return "the name is too long";
            case EXDEV:
                return "it cannot be moved to another disk";
            case EBUSY:
            case ETXTBSY:
                return "it is in use";
            case EIO:
                return "the disk could not be read or written";
            default:
                break;
        }
    }
    std::string text = code.message();
    // The reason follows a colon in the finished sentence, so "Invalid argument" becomes "invalid
    // argument". The cast to unsigned char is needed because tolower is undefined for negative
    // values, which bytes outside ASCII can be.
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text.empty() ? "of an unknown error" : text;
}

namespace {

// The action of a filesystem error, from libstdc++'s "filesystem error: cannot
// create directories: <reason> [path]".
std::string action_words(std::string_view what) {
    struct Action {
        std::string_view said;
        std::string_view words;
    };
    // The first entry that starts the message wins, so a longer phrase has to stand before a
    // shorter one that begins it: with "cannot copy" ahead of "cannot copy symlink", a link would
    // be reported as a plain copy. "cannot create director" is cut short to match both "directory"
    // and "directories".
    static const Action ACTIONS[] = {
        {"cannot create director", "create the folder"},
        {"cannot copy file", "copy"},
        {"cannot copy symlink", "copy the link"},
        {"cannot copy", "copy"},
        {"cannot rename", "move"},
        {"cannot remove all", "remove"},
        {"cannot remove", "remove"},
        {"cannot create symlink", "create the link"},
        {"cannot create hard link", "create the link"},
        {"cannot create directory symlink", "create the link"},
        {"cannot set permissions", "change the permissions of"},
        {"cannot resize", "change the size of"},
        {"cannot set file time", "change the time of"},
        {"cannot read symlink", "read the link"},
        {"cannot open directory", "open the folder"},
        {"directory iterator cannot open directory", "open the folder"},
        {"recursive directory iterator cannot open directory", "open the folder"},
        {"cannot increment directory iterator", "read the folder"},
        {"cannot increment recursive directory iterator", "read the folder"},
        {"cannot get file status", "reach"},
        {"status", "reach"},
        {"cannot get file size", "read the size of"},
        {"cannot get file time", "read the time of"},
        {"cannot make canonical path", "find"},
        {"cannot make absolute path", "find"},
        {"cannot get free space", "read the free space of"},
        {"cannot get current path", "find the working folder"},
        {"cannot set current path", "go to"},
        {"cannot check file equivalence", "compare"},
    };
    constexpr std::string_view PREFIX = "filesystem error: ";
    if (what.starts_with(PREFIX)) what.remove_prefix(PREFIX.size());
    for (const Action& a : ACTIONS)
        if (what.starts_with(a.said)) return std::string(a.words);
    // A message that matches no entry still gives a whole sentence: Could not use "<path>".
    return "use";
}

// A path on Linux may hold any bytes, so it is made valid UTF-8 before it goes into text for the
// user.
std::string quoted(const fs::path& p) { return "\"" + base::sanitize_utf8(p.string()) + "\""; }

// The action comes from the message, the paths and the reason from the error's own fields. A
// rename from /a to /b that fails with EXDEV reads: Could not move "/a" to "/b": it cannot be
// moved to another disk. An empty path is left out together with its joining word.
std::string filesystem_sentence(const fs::filesystem_error& error) {
    const std::string what = error.what();
    const bool two = !error.path2().empty();
    const std::string action = action_words(what);
    std::string sentence = "Could not " + action;
    if (!error.path1().empty()) sentence += " " + quoted(error.path1());
    if (two) sentence += " to " + quoted(error.path2());
    return sentence + ": " + reason_words(error.code()) + ".";
}

// "Expecting value: line 1 column 1 (char 0)" gives its line and column.
std::string json_sentence(std::string_view what) {
    if (what.find("Nesting too deep") != std::string_view::npos)
        return "The data is nested too deeply to be read.";
    const size_t line = what.find(": line ");
    const size_t column = what.find(" column ");
    if (line != std::string_view::npos && column != std::string_view::npos && column > line) {
        const std::string_view l = what.substr(line + 7, column - line - 7);
        std::string_view c = what.substr(column + 8);
        // Drops what follows the number, here "(char 0)". With no space after it, find gives npos
        // and the whole rest is kept.
        c = c.substr(0, c.find(' '));
        return "The text is not valid JSON (at line " + std::string(l) + ", column " +
               std::string(c) + ").";
    }
    return "The text is not valid JSON.";
}

std::string sentence_of(const std::exception& error) {
    // filesystem_error derives from std::system_error, so it must be tested before that class;
    // otherwise the action and the paths would be lost.
    if (const auto* fs_error = dynamic_cast<const fs::filesystem_error*>(&error))
        return filesystem_sentence(*fs_error);
    if (dynamic_cast<const base::JsonError*>(&error)) {
        const std::string_view what = error.what();
        // The writer's own errors are sentences already; the reader's are Python's.
        if (what.find(": line ") == std::string_view::npos &&
            what.find("Nesting too deep") == std::string_view::npos)
            return std::string(what);
        return json_sentence(what);
    }
    if (const auto* json = dynamic_cast<const nlohmann::json::exception*>(&error)) {
        // Only a parse_error means the text itself is malformed. The library's other exceptions,
        // such as a wrong type or a missing key, come from data that was read but has another
        // shape.
        if (dynamic_cast<const nlohmann::json::parse_error*>(json))
            return "The text is not valid JSON.";
        return "The data is not in the form expected.";
    }
    if (dynamic_cast<const base::HttpError*>(&error) ||
        dynamic_cast<const base::ZipReadError*>(&error))
        return error.what();  // sentences of the kit's own
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return "The system refused: " + reason_words(system->code()) + ".";
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "There was not enough memory.";
    std::string text = base::trim(base::sanitize_utf8(error.what()));
    // "std::exception" is the library's default text for an exception without a message and tells
    // the user nothing, so it is handled like an empty one.
    if (text.empty() || text == "std::exception") return "Something unexpected went wrong.";
    return text.size() > 600 ? base::short_plain_text(text, 600) : text;
}

}  // namespace

// `own` is joined to the reason by a space alone, so it must be a complete sentence with its own
// full stop.
std::string plain_error(const std::exception& error, const std::string& own) {
    const std::string reason = sentence_of(error);
    if (own.empty()) return reason;
    return own + " " + reason;
}

std::string plain_current_error(const std::string& own) {
    try {
        // Rethrows the exception being handled to recover its type. With none being handled, this
        // statement ends the program through std::terminate.
        throw;
    } catch (const std::exception& error) {
        return plain_error(error, own);
    } catch (...) {
        // Something thrown that is not a std::exception has no text to read, so `own` stands
        // alone, or the general sentence when it is empty.
        return own.empty() ? std::string("Something unexpected went wrong.") : own;
    }
}

}  // namespace quilmo::shell
