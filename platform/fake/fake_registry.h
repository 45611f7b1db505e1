#pragma once
// The file registry in a folder of the test's choosing, with keys the test can
// make refuse writes and deletions (as Windows does for a protected UserChoice).
#include <quilmo/platform/registry.h>

#include <mutex>

namespace quilmo::platform {

class FakeRegistry : public RegistryBackend {
  public:
    explicit FakeRegistry(const std::filesystem::path& folder);

    /// Writes and deletions at or below this key fail from now on.
    void refuse(std::string key);

    void set_value(RegistryRoot root, std::string_view key, std::string_view name,
                   const RegistryValue& value) override;
    void create_key(RegistryRoot root, std::string_view key) override;
    std::optional<RegistryValue> get_value(RegistryRoot root, std::string_view key,
                                           std::string_view name) override;
    bool key_exists(RegistryRoot root, std::string_view key) override;
    std::vector<std::string> subkey_names(RegistryRoot root, std::string_view key) override;
    std::vector<std::string> value_names(RegistryRoot root, std::string_view key) override;
    bool delete_value(RegistryRoot root, std::string_view key, std::string_view name) override;
    bool delete_key(RegistryRoot root, std::string_view key) override;
    bool delete_tree(RegistryRoot root, std::string_view key) override;

  private:
    bool refused(std::string_view key);
    std::shared_ptr<RegistryBackend> store_;
    std::mutex mutex_;
    std::vector<std::string> refused_;
};

}  // namespace quilmo::platform
