// The formatting of a document in its editor: the formatted file written or
// removed after a plain-text save and restored at opening, and the Word
// document's formatting, headings and tables put back after a .docx opens.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quilmo::word {

class DocumentEditor;
struct DocumentState;

/// The settings' preserve_text_formatting.
bool preserve_text_formatting(const nlohmann::ordered_json& settings);

/// After the text file is written: the formatted file in the data folder while the
/// option is on, both locations removed while it is off, nothing for other types.
/// A failure is said through `announce`; the document stays saved.
void save_or_remove_quilmo_format_file(const std::filesystem::path& path, std::string_view text,
                                       DocumentEditor& editor,
                                       const nlohmann::ordered_json& settings,
                                       const std::filesystem::path& data_folder,
                                       const std::function<void(const std::string&)>& announce);

bool restore_quilmo_format_file(const std::filesystem::path& path, std::string_view text,
                                DocumentEditor& editor, const nlohmann::ordered_json& settings,
                                const std::filesystem::path& data_folder);
bool restore_docx_formatting(const std::filesystem::path& path, std::string_view text,
                             DocumentEditor& editor);
/// Sets the record's imported headings (tables); whether there is one.
bool restore_docx_heading_metadata(const std::filesystem::path& path, std::string_view text,
                                   DocumentState* document);
bool restore_docx_table_metadata(const std::filesystem::path& path, std::string_view text,
                                 DocumentState* document);

/// The four restores of an opened document in their order; the record is then
/// unchanged.
void restore_document_formatting(const std::filesystem::path& path, std::string_view text,
                                 DocumentState& document, const nlohmann::ordered_json& settings,
                                 const std::filesystem::path& data_folder);

}  // namespace quilmo::word
