// contacts.json: the all-or-nothing load (the object form and the older bare
// array) and the save of the whole file.
#pragma once

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "connect/contact.h"
#include "shell/data_files.h"

namespace quilmo::connect {

inline constexpr const char* DATA_FILE_NAME = "contacts.json";

/// A load that failed, with the message for the user.
struct ContactLoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct LoadedContacts {
    std::vector<std::string> custom_field_names;
    std::vector<Contact> contacts;  // sorted by sort_key
};

class ContactStore {
  public:
    explicit ContactStore(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    /// No file: nothing. Throws ContactLoadError.
    LoadedContacts load() const;
    /// Writes the whole file (through a temporary file and a rename).
    shell::SaveResult save(const std::vector<std::string>& custom_field_names,
                           const std::vector<Contact>& contacts) const;
    /// Moves a file that failed to load aside as contacts.json.unreadable-<stamp>,
    /// so no save writes over it: SetAside, or Stuck when it could not be moved.
    shell::DataFileRead set_aside_unreadable(const std::string& reason) const;

  private:
    std::filesystem::path path_;
};

/// The file's bytes for these names and contacts.
std::string contacts_file_bytes(const std::vector<std::string>& custom_field_names,
                                const std::vector<Contact>& contacts);

/// The bytes' contents as load() reads them; throws ContactLoadError.
LoadedContacts parse_contacts(const std::string& bytes);

}  // namespace quilmo::connect
