// contacts.json: the all-or-nothing load (the object form and the older bare
// array) and the save of the whole file.
#pragma once

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "connect/contact.h"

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
    /// Writes the whole file (through a temporary file and a rename); throws the
    /// file system's error.
    void save(const std::vector<std::string>& custom_field_names,
              const std::vector<Contact>& contacts) const;
    /// Renames a file that failed to load to contacts_unreadable_<stamp>.json beside
    /// it, so no save writes over it; the new path, or empty when there was nothing
    /// to move or the rename failed.
    std::filesystem::path set_aside_unreadable(std::chrono::system_clock::time_point now) const;

  private:
    std::filesystem::path path_;
};

/// YYYYMMDD_HHMMSS in local time, as the program's dated file names carry it.
std::string local_time_stamp(std::chrono::system_clock::time_point now);

/// The file's bytes for these names and contacts.
std::string contacts_file_bytes(const std::vector<std::string>& custom_field_names,
                                const std::vector<Contact>& contacts);

/// The bytes' contents as load() reads them; throws ContactLoadError.
LoadedContacts parse_contacts(const std::string& bytes);

}  // namespace quilmo::connect
