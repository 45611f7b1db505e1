// DAISY 2.02 talking books: the book's title from ncc.html and the heading of
// each audio file from master.smil and the section SMIL files. Book files are
// parsed as XML without DTDs, entity expansion or network access.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::media {

/// Book files larger than this are not parsed.
inline constexpr std::size_t DAISY_XML_SIZE_LIMIT = 16 * 1024 * 1024;

/// "<title>, <author>", the title alone, or empty (no ncc.html, no title, or not XML).
std::string daisy_book_title(const std::filesystem::path& folder);

struct DaisySection {
    std::string heading;
    std::filesystem::path audio;  // inside the book folder; it may be missing
};

/// The book's sections in master.smil's order, each with the audio file its
/// section file names, also where that file is missing; empty without master.smil.
std::vector<DaisySection> daisy_sections(const std::filesystem::path& folder);

/// exact_path_key of each audio file -> its heading; empty without master.smil.
std::map<std::string, std::string> daisy_audio_headings(const std::filesystem::path& folder);

/// The file name of the first audio element with a src, the fragment cut off; or empty.
std::string first_audio_src_from_smil(const std::filesystem::path& smil_path);

/// The file that a book's reference (a relative name from one of its files) names
/// inside `folder`: the exact name when it exists, else a name that matches it
/// ignoring case; the plain joined path when neither exists. No value for a
/// reference that is absolute or leads out of the folder.
std::optional<std::filesystem::path> daisy_book_file(const std::filesystem::path& folder,
                                                     std::string_view reference);

/// The element name without namespace prefix, casefolded.
std::string xml_local_name(std::string_view name);

}  // namespace quilmo::media
