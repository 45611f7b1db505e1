/*
 * Offers the program for its document types by writing per-user registry values first and a
 * desktop entry after them. Both come from one list of suffixes: the registry part walks it
 * directly, while the desktop part turns it into MIME types through the table.
 * register_file_explorer_entries drives it all and builds the open command once, so the
 * application key, the document class and the verb of each suffix start the program in the same
 * way. The desktop entry and the added associations both take their types from word_mime_types,
 * which keeps the two in step.
 */
#include "word/engine/file_registration.h"

#include <algorithm>
#include <map>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/registry.h>
#include <quilmo/platform/shell_links.h>

#include "base/files.h"
#include "base/ms_command_line.h"
#include "base/text.h"
#include "shell/desktop_associations.h"
#include "word/engine/document_opening.h"
#include "word/engine/startup.h"

namespace quilmo::word {

namespace fs = std::filesystem;
using platform::RegistryRoot;

namespace {

constexpr RegistryRoot HKCU = RegistryRoot::CurrentUser;

void set_string(const std::string& key, const std::string& name, const std::string& data) {
    platform::registry_set_string(HKCU, key, name, data);
}

// Keys are lower case with their dot, and document_mime_type folds its argument to match. The map
// is built at the first call and lives until the program ends, so references into it stay valid.
const std::map<std::string, std::string>& mime_types() {
    // Braille, settings and JAWS files are plain text to the desktop; Markdown
    // spellings it has no glob for are still Markdown.
    static const std::map<std::string, std::string> types = {
        {".brf", "text/plain"},
        {".brl", "text/plain"},
        {".cue", "application/x-cue"},
        {".doc", "application/msword"},
        {".docm", "application/vnd.ms-word.document.macroEnabled.12"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".epub", "application/epub+zip"},
        {".htm", "text/html"},
        {".html", "text/html"},
        {".ini", "text/plain"},
        {".jcf", "text/plain"},
        {".jkm", "text/plain"},
        {".json", "application/json"},
        {".log", "text/x-log"},
        {".markdown", "text/markdown"},
        {".md", "text/markdown"},
        {".mdown", "text/markdown"},
        {".mdwn", "text/markdown"},
        {".mdx", "text/markdown"},
        {".mkd", "text/markdown"},
        {".mkdn", "text/markdown"},
        {".mkdown", "text/markdown"},
        {".pdf", "application/pdf"},
        {".php", "application/x-php"},
        {".pptm", "application/vnd.ms-powerpoint.presentation.macroEnabled.12"},
        {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {".ronn", "text/markdown"},
        {".rtf", "application/rtf"},
        {".txt", "text/plain"},
        {".xhtml", "application/xhtml+xml"},
        {".xml", "application/xml"},
    };
    return types;
}

// Several suffixes share a type, as .htm and .html share text/html, so a type is added only when
// it is not there yet. The order is that of first appearance in the suffix list.
std::vector<std::string> word_mime_types() {
    std::vector<std::string> types;
    for (const std::string& ext : openable_document_extensions()) {
        const std::string type = document_mime_type(ext);
        if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    }
    return types;
}

// Key-file escaping of an Exec= value.
std::string key_file_escaped(std::string_view value) {
    // A key-file reader turns each doubled backslash back into one before the quoting of Exec is
    // read, so this layer goes on top of the quoting from desktop_exec_command: `a\b` is written
    // as `a\\b`.
    std::string out;
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

void write_desktop_file(const fs::path& executable) {
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=";
    text += APP_NAME;
    text += "\nGenericName=Word Processor\nComment=";
    text += APPLICATION_DESCRIPTION;
    // The %f stays outside the quoted and escaped command, because the launcher must see it as a
    // field code to put the chosen file there.
    text += "\nExec=" + key_file_escaped(platform::desktop_exec_command({executable.string()})) +
            " %f\nTerminal=false\nCategories=Office;WordProcessor;\nMimeType=";
    for (const std::string& type : word_mime_types()) text += type + ";";
    text += "\n";
    // A new user may have no applications folder yet; creating it is no error when it exists.
    fs::create_directories(word_desktop_file().parent_path());
    base::atomic_write_file(word_desktop_file(), text);
}

}  // namespace

const std::vector<std::string>& openable_document_extensions() {
    return OPENABLE_DOCUMENT_EXTENSIONS;
}

// The suffix needs its dot: ".DOCX" finds the entry for ".docx", while "docx" falls back to
// text/plain as an unknown suffix does.
std::string document_mime_type(const std::string& extension) {
    const auto it = mime_types().find(base::to_lower_ascii(extension));
    return it == mime_types().end() ? std::string("text/plain") : it->second;
}

// Resolving links can fail, for instance when the file has been moved; the error code then selects
// the unresolved path instead of an exception.
fs::path word_executable() {
    std::error_code ec;
    const fs::path exe = fs::canonical(platform::executable_path(), ec);
    return ec ? platform::executable_path() : exe;
}

// The placeholder is quoted in every case, since the document's path may hold blanks: `/opt/my
// apps/word` gives `"/opt/my apps/word" "%1"`.
std::string get_open_file_command(const fs::path& executable) {
    return base::list2cmdline({executable.string()}) + " \"%1\"";
}

fs::path word_desktop_file() { return shell::user_applications_folder() / WORD_DESKTOP_ID; }

void register_file_explorer_entries(const fs::path& executable) {
    const std::string open = get_open_file_command(executable);
    const std::string app = APPLICATION_KEY;
    const std::string caps = app + "\\Capabilities";
    const auto& extensions = openable_document_extensions();
    set_string(app, "FriendlyAppName", APP_NAME);
    set_string(caps, "ApplicationName", APP_NAME);
    set_string(caps, "ApplicationDescription", APPLICATION_DESCRIPTION);
    for (const std::string& ext : extensions) set_string(caps + "\\FileAssociations", ext, PROG_ID);
    // The data is the path of the Capabilities key relative to the root, which is how Windows gets
    // from the application's name to its list of suffixes.
    set_string("Software\\RegisteredApplications", APP_NAME, caps);
    set_string(app + "\\shell\\open\\command", "", open);
    // Here the suffix is the name of the value and the data stays empty, because only the names
    // are read.
    for (const std::string& ext : extensions) set_string(app + "\\SupportedTypes", ext, "");
    const std::string prog_id = std::string("Software\\Classes\\") + PROG_ID;
    set_string(prog_id, "", "QuilmoWord document");
    set_string(prog_id + "\\shell\\open\\command", "", open);
    for (const std::string& ext : extensions) {
        const std::string classes = "Software\\Classes\\" + ext;
        set_string(classes + "\\OpenWithList\\" + APPLICATION_KEY_NAME, "", "");
        // The class is added as a value name without data. The default value of the suffix's own
        // key is not written, so the user's present choice of program stays.
        platform::registry_set_value(HKCU, classes + "\\OpenWithProgids", PROG_ID,
                                     platform::RegistryValue{platform::RegistryType::None, {}, 0});
        // A verb under SystemFileAssociations belongs to the suffix itself, so the menu item shows
        // whichever program is the default.
        const std::string verb =
            "Software\\Classes\\SystemFileAssociations\\" + ext + "\\shell\\QuilmoWord";
        set_string(verb, "", "Open with QuilmoWord");
        set_string(verb + "\\command", "", open);
    }
    // The desktop's own form of the same offer; the refresh may fail unnoticed.
    write_desktop_file(executable);
    // The associations refer to the desktop file by its id, so the file is written before them.
    shell::add_mime_associations(WORD_DESKTOP_ID, word_mime_types());
    shell::refresh_desktop_database();
}

}  // namespace quilmo::word
