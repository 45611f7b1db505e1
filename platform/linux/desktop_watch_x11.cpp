// Desktop watch: the root window's property changes (the window manager's
// _NET_ACTIVE_WINDOW) and XFixes' selection-owner notices, over a connection of
// its own that nothing else reads, watched from the default GLib main context.
#include <quilmo/platform/desktop_watch.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <glib-unix.h>

#include <array>
#include <cstddef>
#include <memory>
#include <utility>

namespace quilmo::platform {

namespace {

// Xlib may read events into its own queue during any request, where the
// descriptor no longer shows them: the source looks at that queue as well.
struct XSource {
    GSource base;
    Display* display;
    gpointer tag;
};

bool queued(GSource* source) {
    return XEventsQueued(reinterpret_cast<XSource*>(source)->display, QueuedAlready) > 0;
}

gboolean prepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return queued(source);
}

gboolean check(GSource* source) {
    auto* x = reinterpret_cast<XSource*>(source);
    return g_source_query_unix_fd(source, x->tag) != 0 || queued(source);
}

gboolean dispatch(GSource*, GSourceFunc callback, gpointer data) {
    return callback ? callback(data) : G_SOURCE_REMOVE;
}

GSourceFuncs source_funcs{prepare, check, dispatch, nullptr, nullptr, nullptr};

}  // namespace

struct DesktopWatch::State {
    Display* display = nullptr;
    Window root = 0;
    GSource* source = nullptr;
    int fixes_event_base = -1;
    Atom active_window = None;
    std::array<Atom, 2> selections{None, None};
    std::function<void()> foreground;
    std::array<std::function<void()>, 2> selection_changed;
    // False once the watch has ended: a callback may end it, and nothing of it may
    // be touched after that.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // Every queued event is read first; each kind of change is told once however
    // many notices came together.
    void drain() {
        bool front = false;
        std::array<bool, 2> owners{false, false};
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == PropertyNotify && event.xproperty.window == root &&
                event.xproperty.atom == active_window) {
                front = true;
            } else if (fixes_event_base >= 0 &&
                       event.type == fixes_event_base + XFixesSelectionNotify) {
                const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
                for (std::size_t i = 0; i < selections.size(); ++i)
                    if (notice.selection == selections[i]) owners[i] = true;
            }
        }
        const std::shared_ptr<bool> still = alive;
        // Taken by value: a callback may replace itself, or end the watch.
        auto run = [](std::function<void()> callback) {
            if (callback) callback();
        };
        if (front) run(foreground);
        for (std::size_t i = 0; i < owners.size(); ++i) {
            if (!*still) return;
            if (owners[i]) run(selection_changed[i]);
        }
    }
};

DesktopWatch::DesktopWatch() : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.display = XOpenDisplay(nullptr);
    if (!s.display) return;
    s.root = DefaultRootWindow(s.display);
    s.active_window = XInternAtom(s.display, "_NET_ACTIVE_WINDOW", False);
    int error_base = 0, major = 5, minor = 0;
    if (XFixesQueryExtension(s.display, &s.fixes_event_base, &error_base) &&
        XFixesQueryVersion(s.display, &major, &minor)) {
        s.selections = {XInternAtom(s.display, "CLIPBOARD", False), XA_PRIMARY};
    } else {
        s.fixes_event_base = -1;
    }
    s.source = g_source_new(&source_funcs, sizeof(XSource));
    auto* x = reinterpret_cast<XSource*>(s.source);
    x->display = s.display;
    x->tag = g_source_add_unix_fd(s.source, ConnectionNumber(s.display),
                                  GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_set_callback(
        s.source,
        [](gpointer self) -> gboolean {
            static_cast<State*>(self)->drain();
            return G_SOURCE_CONTINUE;
        },
        state_.get(), nullptr);
    g_source_attach(s.source, nullptr);
}

DesktopWatch::~DesktopWatch() {
    *state_->alive = false;
    if (state_->source) {
        g_source_destroy(state_->source);
        g_source_unref(state_->source);
    }
    if (state_->display) XCloseDisplay(state_->display);
}

bool DesktopWatch::available() const { return state_->display != nullptr; }

void DesktopWatch::on_foreground_change(std::function<void()> changed) {
    State& s = *state_;
    s.foreground = std::move(changed);
    if (!s.display) return;
    // This connection's own interest in the root window: other clients' masks stay.
    XSelectInput(s.display, s.root, s.foreground ? PropertyChangeMask : NoEventMask);
    XFlush(s.display);
}

bool DesktopWatch::on_selection_change(Selection which, std::function<void()> changed) {
    State& s = *state_;
    const auto i = static_cast<std::size_t>(which);
    s.selection_changed[i] = std::move(changed);
    if (!s.display || s.fixes_event_base < 0) return false;
    const unsigned long notices = XFixesSetSelectionOwnerNotifyMask |
                                  XFixesSelectionWindowDestroyNotifyMask |
                                  XFixesSelectionClientCloseNotifyMask;
    XFixesSelectSelectionInput(s.display, s.root, s.selections[i],
                               s.selection_changed[i] ? notices : 0);
    XFlush(s.display);
    return true;
}

}  // namespace quilmo::platform
