/*
 * Decides where and under what name a document is saved. The writable extensions separate
 * documents that keep their own name and folder from those that were only read and need a new
 * suffix. The Save As functions work through a fixed order of preference, from the document itself
 * to the user's settings to a built-in fallback. File types are handled as indexes into the table
 * from save_as_formats(), whose order the dialog's filters must follow.
 */
#include "word/engine/save_rules.h"

#include <algorithm>

#include "base/text.h"
#include "word/engine/data_folder.h"
#include "word/engine/document_opening.h"

namespace quilmo::word {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Built from the source-text list, so a type added there becomes writable here as well.
const std::vector<std::string> WRITABLE_EXTENSIONS = [] {
    std::vector<std::string> all = SOURCE_TEXT_EXTENSIONS;
    all.push_back(".docx");
    return all;
}();

// A path without a suffix is not writable. The suffix must equal a list entry exactly, in the form
// document_suffix gives it.
bool is_writable_document(const fs::path& path) {
    const std::string suffix = document_suffix(path);
    return !suffix.empty() && std::find(WRITABLE_EXTENSIONS.begin(), WRITABLE_EXTENSIONS.end(),
                                        suffix) != WRITABLE_EXTENSIONS.end();
}

// The index just past the last format is All files; it, a negative index and anything larger leave
// the path alone. With a .docx filter "report.txt" becomes "report.docx", while "Report.DOCX"
// keeps its spelling because the comparison ignores case.
fs::path path_for_save_filter(const fs::path& path, int filter_index) {
    const auto& formats = save_as_formats();
    if (filter_index < 0 || filter_index >= static_cast<int>(formats.size())) return path;
    const std::string& suffix = formats[static_cast<std::size_t>(filter_index)].suffix;
    if (base::casefold(path.extension().string()) == suffix) return path;
    fs::path changed = path;
    changed.replace_extension(suffix);
    return changed;
}

namespace {

// A missing key, a value that is not a string and settings that are not an object all read as an
// empty string.
std::string setting_text(const ordered_json& settings, const char* key) {
    if (!settings.is_object()) return {};
    const auto found = settings.find(key);
    return found != settings.end() && found->is_string() ? found->get<std::string>()
                                                         : std::string();
}

// Only a real boolean true counts; the text "true" or the number 1 reads as off.
bool setting_on(const ordered_json& settings, const char* key) {
    if (!settings.is_object()) return false;
    const auto found = settings.find(key);
    return found != settings.end() && found->is_boolean() && found->get<bool>();
}

// The stored name is normalized before the lookup, as the resulting index goes straight into the
// format table and has to be within it.
std::string default_format_suffix(const ordered_json& settings) {
    const std::string key = normalize_save_format(setting_text(settings, "default_save_format"));
    return save_as_formats()[static_cast<std::size_t>(save_format_index(key))].suffix;
}

}  // namespace

// Takes the first line that still holds something once cleaned. "Re: plan?" has its colon and
// question mark turned into spaces and ends as "Re plan"; a line of only dots or forbidden
// characters is passed over for the next one.
std::string first_line_file_name(std::string_view text) {
    for (const std::string& line : base::split_lines(text)) {
        std::string name;
        // Works byte by byte: the cast to unsigned keeps the bytes of multi-byte characters, which
        // are 0x80 and above, from passing for control characters.
        for (char c : line)
            name += std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos ||
                            static_cast<unsigned char>(c) < 0x20
                        ? ' '
                        : c;
        name = base::collapse_white_space(name);
        const std::size_t first = name.find_first_not_of(" .");
        if (first == std::string::npos) continue;
        name = name.substr(first, name.find_last_not_of(" .") - first + 1);
        // At most 80 characters, never cutting one in two.
        std::size_t bytes = 0;
        for (int count = 0; bytes < name.size() && count < 80; ++count)
            base::next_code_point(name, bytes);
        name.resize(bytes);
        // The cut at 80 characters may leave a space or dot at the end, so the end is trimmed a
        // second time.
        const std::size_t last = name.find_last_not_of(" .");
        name.resize(last == std::string::npos ? 0 : last + 1);
        if (!name.empty()) return name;
    }
    return {};
}

// The order is a suggested name as it stands, then the document's own name, then the first line of
// the text, then "New Document". A document that cannot be written in place keeps its stem and
// gets the default format's suffix.
std::string save_as_default_filename(const std::optional<fs::path>& path,
                                     std::string_view suggested_filename,
                                     const ordered_json& settings, std::string_view text) {
    if (!suggested_filename.empty()) return std::string(suggested_filename);
    const std::string suffix = default_format_suffix(settings);
    if (path && !path->empty()) {
        if (is_writable_document(*path)) return path->filename().string();
        return path->stem().string() + suffix;
    }
    if (setting_on(settings, "suggest_first_line_filename")) {
        const std::string name = first_line_file_name(text);
        // Without a usable line the name stays empty, since a suffix alone would be no file name.
        return name.empty() ? std::string() : name + suffix;
    }
    return "New Document" + suffix;
}

// A writable document's own folder comes first, then the default folder from the settings. The
// folder of a document that was only read is used when that setting is empty or names no existing
// folder.
std::string save_dialog_default_dir(const std::optional<fs::path>& path,
                                    const ordered_json& settings) {
    std::error_code error;
    if (path && !path->empty() && is_writable_document(*path)) return path->parent_path().string();
    const std::string folder = setting_text(settings, "default_save_folder");
    // The error_code form makes an unreachable folder count as missing instead of throwing.
    if (!folder.empty() && fs::is_directory(folder, error)) return folder;
    if (path && !path->empty()) return path->parent_path().string();
    return {};
}

// Follows the offered name, so that the filter and the suffix agree when the dialog opens. A name
// without a known suffix, or an empty one, selects the default save format.
int save_dialog_default_filter_index(std::string_view default_filename,
                                     const ordered_json& settings) {
    const std::string key =
        save_format_for_suffix(fs::path(std::string(default_filename)).extension().string());
    if (!key.empty()) return save_format_index(key);
    return save_format_index(normalize_save_format(setting_text(settings, "default_save_format")));
}

}  // namespace quilmo::word
