// The kind of control that has the focus in another program, read over the
// accessibility bus as a screen reader reads it: the program's application
// object, then a walk of its showing objects to the focused one.
#include <quilmo/platform/key_observer.h>

#include <atspi/atspi.h>

#include <mutex>

namespace quilmo::platform {
namespace {

std::mutex atspi_lock;

struct Found {
    AtspiRole role = ATSPI_ROLE_INVALID;
    bool found = false;
};

bool has_state(AtspiAccessible* object, AtspiStateType state) {
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    if (!states) return false;
    const bool present = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return present;
}

// Depth first through showing objects, at most `budget` of them.
void find_focused(AtspiAccessible* object, int depth, int& budget, Found& out) {
    if (out.found || budget-- <= 0 || depth > 40) return;
    if (has_state(object, ATSPI_STATE_FOCUSED)) {
        GError* error = nullptr;
        out.role = atspi_accessible_get_role(object, &error);
        if (error) g_error_free(error);
        out.found = true;
        return;
    }
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(object, &error);
    if (error) {
        g_error_free(error);
        return;
    }
    for (int i = 0; i < count && !out.found && budget > 0; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &error);
        if (error) {
            g_error_free(error);
            error = nullptr;
            continue;
        }
        if (!child) continue;
        if (depth == 0 || has_state(child, ATSPI_STATE_SHOWING) ||
            has_state(child, ATSPI_STATE_FOCUSED))
            find_focused(child, depth + 1, budget, out);
        g_object_unref(child);
    }
}

}  // namespace

FocusKind focused_control_kind(int pid) {
    if (pid <= 0) return FocusKind::Unknown;
    std::lock_guard lock(atspi_lock);
    static const bool ready = atspi_init() >= 0;
    if (!ready) return FocusKind::Unknown;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return FocusKind::Unknown;
    FocusKind kind = FocusKind::Unknown;
    GError* error = nullptr;
    const int apps = atspi_accessible_get_child_count(desktop, &error);
    if (error) g_error_free(error);
    for (int i = 0; i < apps && kind == FocusKind::Unknown; ++i) {
        error = nullptr;
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        if (error) g_error_free(error);
        if (!app) continue;
        error = nullptr;
        const guint app_pid = atspi_accessible_get_process_id(app, &error);
        const bool known = error == nullptr;
        if (error) g_error_free(error);
        if (known && static_cast<int>(app_pid) == pid) {
            atspi_accessible_clear_cache(app);
            int budget = 4000;
            Found found;
            find_focused(app, 0, budget, found);
            if (found.found)
                kind = found.role == ATSPI_ROLE_PASSWORD_TEXT ? FocusKind::Password
                       : found.role == ATSPI_ROLE_TERMINAL    ? FocusKind::Terminal
                                                              : FocusKind::Ordinary;
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return kind;
}

}  // namespace quilmo::platform
