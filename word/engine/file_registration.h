// QuilmoWord offered for the document types it opens, for this user only: the
// registry store's application, capabilities and verbs, and their desktop form
// (an application file with MimeType= and added associations, never a default).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quilmo::word {

inline constexpr const char* APPLICATION_KEY_NAME = "QuilmoWord.exe";
inline constexpr const char* APPLICATION_KEY = R"(Software\Classes\Applications\QuilmoWord.exe)";
inline constexpr const char* PROG_ID = "QuilmoWord.Document";
inline constexpr const char* APPLICATION_DESCRIPTION = "Open accessible documents with QuilmoWord.";
inline constexpr const char* WORD_DESKTOP_ID = "quilmo-word.desktop";

/// The 31 suffixes QuilmoWord opens, sorted.
const std::vector<std::string>& openable_document_extensions();
/// The desktop's MIME type for a suffix (the closest one where it knows none).
std::string document_mime_type(const std::string& extension);

/// The program's executable: the running one, links resolved.
std::filesystem::path word_executable();
/// The executable quoted by the Windows rules when it holds a blank or tab, then ` "%1"`.
std::string get_open_file_command(const std::filesystem::path& executable = word_executable());

/// The application file's path in the user's applications folder.
std::filesystem::path word_desktop_file();

/// Writes every entry (existing values overwritten); the first failure is thrown
/// with its reason and what was written before stays.
void register_file_explorer_entries(const std::filesystem::path& executable = word_executable());

}  // namespace quilmo::word
