#include <quilmo/platform/file_watch.h>

#include <glib-unix.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace quilmo::platform {

struct FileWatch::State {
    std::filesystem::path file;
    std::string name;
    std::function<void()> written;
    int fd = -1;
    guint source = 0;
};

FileWatch::FileWatch(const std::filesystem::path& file, std::function<void()> written)
    : state_(std::make_unique<State>()) {
    state_->file = file;
    state_->name = file.filename().string();
    state_->written = std::move(written);
    state_->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (state_->fd < 0) throw std::runtime_error("The system cannot watch files now.");
    const std::string folder = file.parent_path().empty() ? "." : file.parent_path().string();
    if (::inotify_add_watch(state_->fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        ::close(state_->fd);
        throw std::runtime_error("The folder " + folder + " cannot be watched.");
    }
    auto on_events = [](gint fd, GIOCondition, gpointer data) -> gboolean {
        auto& s = *static_cast<State*>(data);
        alignas(inotify_event) char buffer[4096];
        bool ours = false;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && s.name == event->name) ours = true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        // Told once for however many writes were queued: the reader looks at the file as it is.
        if (ours && s.written) s.written();
        return G_SOURCE_CONTINUE;
    };
    state_->source = g_unix_fd_add(state_->fd, G_IO_IN, on_events, state_.get());
}

FileWatch::~FileWatch() {
    if (state_->source) g_source_remove(state_->source);
    ::close(state_->fd);
}

const std::filesystem::path& FileWatch::file() const { return state_->file; }

}  // namespace quilmo::platform
