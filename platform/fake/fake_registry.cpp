/*
 * Wraps a file-backed registry store and makes chosen keys refuse changes. refuse() collects
 * normalised key prefixes, and each write or deletion checks them through refused() before it
 * reaches the store. Refused writes throw, refused deletions return false, and reads go straight
 * to the store. The root plays no part in the check, so a refused key is refused under each root.
 */
#include "platform/fake/fake_registry.h"

#include <stdexcept>

namespace quilmo::platform {
namespace {

// Lower case without trailing backslashes, so that keys differing only in these compare equal.
std::string lowered(std::string_view text) {
    std::string out;
    for (char c : text) out += char(std::tolower(static_cast<unsigned char>(c)));
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

}  // namespace

FakeRegistry::FakeRegistry(const std::filesystem::path& folder)
    : store_(make_file_registry_backend(folder)) {}

void FakeRegistry::refuse(std::string key) {
    std::lock_guard<std::mutex> lock(mutex_);
    refused_.push_back(lowered(key));
}

bool FakeRegistry::refused(std::string_view key) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string wanted = lowered(key);
    // The added backslash keeps the match on whole key parts: refusing "a\b" also refuses "a\b\c"
    // but not "a\bc".
    for (const auto& prefix : refused_)
        if (wanted == prefix || wanted.rfind(prefix + "\\", 0) == 0) return true;
    return false;
}

void FakeRegistry::set_value(RegistryRoot root, std::string_view key, std::string_view name,
                             const RegistryValue& value) {
    if (refused(key)) throw std::runtime_error("Access is denied.");
    store_->set_value(root, key, name, value);
}
void FakeRegistry::create_key(RegistryRoot root, std::string_view key) {
    if (refused(key)) throw std::runtime_error("Access is denied.");
    store_->create_key(root, key);
}
std::optional<RegistryValue> FakeRegistry::get_value(RegistryRoot root, std::string_view key,
                                                     std::string_view name) {
    return store_->get_value(root, key, name);
}
bool FakeRegistry::key_exists(RegistryRoot root, std::string_view key) {
    return store_->key_exists(root, key);
}
std::vector<std::string> FakeRegistry::subkey_names(RegistryRoot root, std::string_view key) {
    return store_->subkey_names(root, key);
}
std::vector<std::string> FakeRegistry::value_names(RegistryRoot root, std::string_view key) {
    return store_->value_names(root, key);
}
bool FakeRegistry::delete_value(RegistryRoot root, std::string_view key, std::string_view name) {
    return !refused(key) && store_->delete_value(root, key, name);
}
bool FakeRegistry::delete_key(RegistryRoot root, std::string_view key) {
    return !refused(key) && store_->delete_key(root, key);
}
bool FakeRegistry::delete_tree(RegistryRoot root, std::string_view key) {
    {
        // A refused key anywhere below stops the whole tree.
        std::lock_guard<std::mutex> lock(mutex_);
        // refused() looks only at the key and what is above it, so refused keys below it need this
        // opposite test. The block ends before refused() is called because that locks the same
        // non-recursive mutex.
        std::string top = lowered(key) + "\\";
        for (const auto& prefix : refused_)
            if (prefix.rfind(top, 0) == 0) return false;
    }
    return !refused(key) && store_->delete_tree(root, key);
}

}  // namespace quilmo::platform
