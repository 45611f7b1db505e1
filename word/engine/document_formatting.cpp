/*
 * Carries a document's look between its editor and the two places it is kept: a separate format
 * file in the data folder and the Word document itself. Saving reads the editor through an
 * EditorStyleSource; both restores turn their source into lists of start, end and style, which
 * apply_ranges lays on the editor. Those numbers are positions in the text, so the editor must
 * already hold the text passed in. Headings and tables go into the DocumentState instead, by way
 * of restore_metadata.
 */
#include "word/engine/document_formatting.h"

#include "shell/data_files.h"
#include "word/engine/document_editor.h"
#include "word/engine/document_opening.h"
#include "word/engine/document_state.h"
#include "word/engine/docx_reader.h"
#include "word/engine/formatted_file.h"

namespace quilmo::word {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// A missing key or a value of another type, such as 1 or "true", counts as off, and off makes the
// next save remove the format files.
bool preserve_text_formatting(const ordered_json& settings) {
    if (!settings.is_object()) return false;
    const auto found = settings.find("preserve_text_formatting");
    return found != settings.end() && found->is_boolean() && found->get<bool>();
}

void save_or_remove_quilmo_format_file(const fs::path& path, std::string_view text,
                                       DocumentEditor& editor, const ordered_json& settings,
                                       const fs::path& data_folder,
                                       const std::function<void(const std::string&)>& announce) {
    if (!quilmo_format_file_allowed(path)) return;
    if (!preserve_text_formatting(settings)) {
        // Taking an error code keeps a failed removal from throwing; a file that was not there is
        // no error.
        std::error_code ignored;
        fs::remove(quilmo_format_file_path(path, data_folder), ignored);
        fs::remove(legacy_quilmo_format_file_path(path), ignored);
        return;
    }
    EditorStyleSource source(editor);
    const ordered_json data = collect_quilmo_format_data(path, text, source);
    const fs::path target = quilmo_format_file_path(path, data_folder);
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    const shell::SaveResult saved = shell::write_data_file(target, quilmo_format_bytes(data));
    if (!saved.ok() && announce) announce(FORMATTED_FILE_SAVE_FAILED);
}

namespace {

// The paragraph ranges go first; if they fail, the character ranges are not tried and the caller
// gets false.
bool apply_ranges(DocumentEditor& editor, const ordered_json& paragraphs,
                  const ordered_json& characters, long length) {
    // On this editor a text position is the editor position of the same character.
    const auto apply = [&](long start, long end, const ordered_json& style) {
        editor.SetStyle(start, end, quilmo_style_to_text_attr(style));
    };
    return apply_style_ranges(paragraphs, length, apply) &&
           apply_style_ranges(characters, length, apply);
}

// Gives a Word document's ranges the shape the format file stores, so both restores can share
// apply_ranges.
ordered_json ranges_json(const std::vector<StyleRange>& ranges) {
    ordered_json list = ordered_json::array();
    for (const StyleRange& range : ranges)
        list.push_back({{"start", range.start}, {"end", range.end}, {"style", range.style}});
    return list;
}

bool is_word_document(const fs::path& path) {
    const std::string suffix = document_suffix(path);
    return suffix == ".docx" || suffix == ".docm";
}

}  // namespace

bool restore_quilmo_format_file(const fs::path& path, std::string_view text, DocumentEditor& editor,
                                const ordered_json& settings, const fs::path& data_folder) {
    if (!preserve_text_formatting(settings) || !quilmo_format_file_allowed(path)) return false;
    const ordered_json data =
        read_quilmo_format_data(quilmo_format_file_paths_for_read(path, data_folder), text);
    if (!data.is_object()) return false;
    // A missing list becomes an empty one; the check is needed because [] with an absent key on a
    // const json object is undefined.
    const auto part = [&](const char* key) {
        return data.contains(key) ? data[key] : ordered_json::array();
    };
    // The limit is in characters, as the ranges are: "é" is two bytes in UTF-8 but one editor
    // position.
    return apply_ranges(editor, part("paragraph_ranges"), part("character_ranges"),
                        text_length_in_characters(text));
}

bool restore_docx_formatting(const fs::path& path, std::string_view text, DocumentEditor& editor) {
    if (!is_word_document(path)) return false;
    DocxDetails details;
    try {
        details = read_docx_document_formatting(path);
    } catch (const std::exception&) {
        return false;
    }
    // The ranges count characters of the text this reader extracts. If the opened text differs, as
    // it can when the office suite read the file, they would land on the wrong words.
    if (details.text != text) return false;
    if (!apply_ranges(editor, ranges_json(details.paragraph_ranges),
                      ranges_json(details.character_ranges), text_length_in_characters(text)))
        return false;
    return !details.paragraph_ranges.empty() || !details.character_ranges.empty();
}

namespace {

// Field is a pointer to the DocumentState member to fill. The list is made present but empty
// before the other checks, so a file of another type, a failed read or a differing text leaves an
// empty list and not an earlier document's.
template <typename Field>
bool restore_metadata(const fs::path& path, std::string_view text, DocumentState* document,
                      Field field) {
    if (!document) return false;
    auto& list = document->*field;
    list.emplace();
    if (!is_word_document(path)) return false;
    DocxDetails details;
    try {
        details = read_docx_document_details(path);
    } catch (const std::exception&) {
        return false;
    }
    if (details.text != text) return false;
    // Chosen by the member's type, so the two members must keep different types: with equal ones
    // the tables would be given the headings.
    if constexpr (std::is_same_v<Field, decltype(&DocumentState::imported_headings)>)
        list = details.headings;
    else
        list = details.tables;
    return !list->empty();
}

}  // namespace

bool restore_docx_heading_metadata(const fs::path& path, std::string_view text,
                                   DocumentState* document) {
    return restore_metadata(path, text, document, &DocumentState::imported_headings);
}

bool restore_docx_table_metadata(const fs::path& path, std::string_view text,
                                 DocumentState* document) {
    return restore_metadata(path, text, document, &DocumentState::imported_tables);
}

void restore_document_formatting(const fs::path& path, std::string_view text,
                                 DocumentState& document, const ordered_json& settings,
                                 const fs::path& data_folder) {
    restore_quilmo_format_file(path, text, *document.editor, settings, data_folder);
    restore_docx_formatting(path, text, *document.editor);
    restore_docx_heading_metadata(path, text, &document);
    restore_docx_table_metadata(path, text, &document);
    // Cleared last, so a change flagged while the styles went in does not leave a freshly opened
    // document marked as changed.
    document.dirty = false;
}

}  // namespace quilmo::word
