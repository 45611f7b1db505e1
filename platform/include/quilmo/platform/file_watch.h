#pragma once
// A file another process writes, told as it is written rather than looked at on a
// timer, so that a program waiting for it sleeps.
#include <filesystem>
#include <functional>
#include <memory>

namespace quilmo::platform {

/// Watches the file's folder from the GLib main loop the toolkit runs: `written`
/// comes on the UI thread each time a writer closes the file or renames a whole
/// one onto it. Create and destroy it there.
class FileWatch {
  public:
    /// Throws std::runtime_error (a sentence) when the folder cannot be watched.
    FileWatch(const std::filesystem::path& file, std::function<void()> written);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    const std::filesystem::path& file() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quilmo::platform
