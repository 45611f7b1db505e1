// contacts.json: the all-or-nothing load (the object form and the older bare
// array) and the save of the whole file.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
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

/// What a save took in from another program's save of the same file.
struct ContactsMerge {
    LoadedContacts contents;  // as written: the window shows these now
    int kept_twice = 0;       // contacts both sides changed, kept in both forms
    /// The sentence that tells the user.
    std::string notice() const;
};

/// Three-way merge of contact lists: `base` as this window last read or wrote the
/// file, `ours` as it holds it, `theirs` as another program has written it since.
/// Contacts have no key of their own, so a contact is known by its values: what
/// each side added stays, what each side removed or replaced goes, and a contact
/// both sides changed is kept in both forms. Custom field names merge the same way.
ContactsMerge merge_contacts(const LoadedContacts& base, const LoadedContacts& ours,
                             const LoadedContacts& theirs);

class ContactStore {
  public:
    explicit ContactStore(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    /// No file: nothing. Throws ContactLoadError.
    LoadedContacts load();
    /// Writes the whole file (through a temporary file and a rename). When another
    /// program replaced the file since this store last read or wrote it, what it
    /// changed is merged in first (merge_contacts) and take_merge() gives the result.
    shell::SaveResult save(const std::vector<std::string>& custom_field_names,
                           const std::vector<Contact>& contacts);
    /// What the last save merged, once.
    std::optional<ContactsMerge> take_merge() { return std::exchange(merge_, std::nullopt); }
    /// Moves a file that failed to load aside as contacts.json.unreadable-<stamp>,
    /// so no save writes over it: SetAside, or Stuck when it could not be moved.
    shell::DataFileRead set_aside_unreadable(const std::string& reason) const;

  private:
    struct Stamp {
        long long inode = -1, size = -1, mtime_ns = -1;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stamp_of(const std::filesystem::path& path);

    std::filesystem::path path_;
    // The file as this store last read or wrote it (no file: empty), to tell
    // another program's save; unset until the first load.
    std::optional<LoadedContacts> known_;
    std::string known_bytes_;
    Stamp known_stamp_;
    std::optional<ContactsMerge> merge_;
};

/// The file's bytes for these names and contacts.
std::string contacts_file_bytes(const std::vector<std::string>& custom_field_names,
                                const std::vector<Contact>& contacts);

/// The bytes' contents as load() reads them; throws ContactLoadError.
LoadedContacts parse_contacts(const std::string& bytes);

}  // namespace quilmo::connect
