// The kind of control that has the focus in another program, read over the
// accessibility bus as a screen reader reads it: the program's application
// object, then a walk of its showing objects to the focused one.
#include <quilmo/platform/key_observer.h>

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

namespace {

// ---- the same walk over a connection of its own, within a time budget ----
// libatspi's connection is the one this program's own accessibility answers on,
// served by the UI thread's main loop; this one is private, and GDBus calls on it
// wait on their own reply only, with their own time-out.

using Deadline = std::chrono::steady_clock::time_point;
using Object = std::pair<std::string, std::string>;  // bus name, object path

int left_ms(Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::mutex private_lock;
GDBusConnection* private_bus = nullptr;

std::string a11y_bus_address(Deadline deadline) {
    if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address && *address)
        return address;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session) return {};
    const int ms = left_ms(deadline);
    GVariant* reply =
        ms ? g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                         "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                         G_DBUS_CALL_FLAGS_NONE, ms, nullptr, nullptr)
           : nullptr;
    g_object_unref(session);
    if (!reply) return {};
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    std::string result = address ? address : "";
    g_variant_unref(reply);
    return result;
}

// The private connection, made once and again after it closes (a new bus).
GDBusConnection* a11y_bus(Deadline deadline) {
    std::lock_guard lock(private_lock);
    if (private_bus && g_dbus_connection_is_closed(private_bus)) {
        g_object_unref(private_bus);
        private_bus = nullptr;
    }
    if (!private_bus) {
        const std::string address = a11y_bus_address(deadline);
        if (address.empty()) return nullptr;
        private_bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!private_bus) return nullptr;
        g_dbus_connection_set_exit_on_close(private_bus, FALSE);
    }
    return G_DBUS_CONNECTION(g_object_ref(private_bus));
}

GVariant* call(GDBusConnection* bus, const Object& object, const char* interface,
               const char* method, GVariant* args, const char* reply_type, Deadline deadline) {
    const int ms = left_ms(deadline);
    if (!ms) {
        if (args) g_variant_unref(g_variant_ref_sink(args));
        return nullptr;
    }
    return g_dbus_connection_call_sync(bus, object.first.c_str(), object.second.c_str(), interface,
                                       method, args, G_VARIANT_TYPE(reply_type),
                                       G_DBUS_CALL_FLAGS_NO_AUTO_START, ms, nullptr, nullptr);
}

constexpr const char* ACCESSIBLE = "org.a11y.atspi.Accessible";

std::vector<Object> children(GDBusConnection* bus, const Object& object, Deadline deadline) {
    std::vector<Object> found;
    GVariant* reply = call(bus, object, ACCESSIBLE, "GetChildren", nullptr, "(a(so))", deadline);
    if (!reply) return found;
    GVariantIter* items = nullptr;
    g_variant_get(reply, "(a(so))", &items);
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    while (g_variant_iter_next(items, "(&s&o)", &name, &path)) found.emplace_back(name, path);
    g_variant_iter_free(items);
    g_variant_unref(reply);
    return found;
}

// The object's state bits, or nothing when it does not answer.
std::optional<std::uint64_t> states(GDBusConnection* bus, const Object& object, Deadline deadline) {
    GVariant* reply = call(bus, object, ACCESSIBLE, "GetState", nullptr, "(au)", deadline);
    if (!reply) return std::nullopt;
    GVariantIter* words = nullptr;
    g_variant_get(reply, "(au)", &words);
    std::uint64_t bits = 0;
    guint32 word = 0;
    for (int i = 0; i < 2 && g_variant_iter_next(words, "u", &word); ++i)
        bits |= static_cast<std::uint64_t>(word) << (32 * i);
    g_variant_iter_free(words);
    g_variant_unref(reply);
    return bits;
}

bool has(std::uint64_t bits, AtspiStateType state) { return (bits >> state) & 1u; }

struct Walk {
    GDBusConnection* bus;
    Deadline deadline;
    int budget = 4000;
    std::optional<guint32> role;

    // Depth first through showing objects, as the walk above.
    void from(const Object& object, int depth, std::uint64_t bits) {
        if (role || budget-- <= 0 || depth > 40 || !left_ms(deadline)) return;
        if (has(bits, ATSPI_STATE_FOCUSED)) {
            GVariant* reply = call(bus, object, ACCESSIBLE, "GetRole", nullptr, "(u)", deadline);
            if (!reply) {
                budget = 0;  // no answer in time: nothing is known
                return;
            }
            guint32 value = ATSPI_ROLE_INVALID;
            g_variant_get(reply, "(u)", &value);
            g_variant_unref(reply);
            role = value;
            return;
        }
        for (const Object& child : children(bus, object, deadline)) {
            if (role || budget <= 0) return;
            const auto child_bits = states(bus, child, deadline);
            if (!child_bits) continue;
            if (depth == 0 || has(*child_bits, ATSPI_STATE_SHOWING) ||
                has(*child_bits, ATSPI_STATE_FOCUSED))
                from(child, depth + 1, *child_bits);
        }
    }
};

}  // namespace

FocusKind focused_control_kind_within(int pid, std::chrono::milliseconds budget) {
    if (pid <= 0) return FocusKind::Unknown;
    const Deadline deadline = std::chrono::steady_clock::now() + budget;
    GDBusConnection* bus = a11y_bus(deadline);
    if (!bus) return FocusKind::Unknown;
    FocusKind kind = FocusKind::Unknown;
    // The bus itself knows each application's process: only the one asked about
    // is spoken to, so another that hangs costs nothing.
    const Object desktop{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};
    for (const Object& app : children(bus, desktop, deadline)) {
        GVariant* reply = call(bus, {"org.freedesktop.DBus", "/org/freedesktop/DBus"},
                               "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                               g_variant_new("(s)", app.first.c_str()), "(u)", deadline);
        if (!reply) continue;
        guint32 app_pid = 0;
        g_variant_get(reply, "(u)", &app_pid);
        g_variant_unref(reply);
        if (static_cast<int>(app_pid) != pid) continue;
        Walk walk{bus, deadline, 4000, std::nullopt};
        walk.from(app, 0, 0);
        if (walk.role) {
            kind = *walk.role == ATSPI_ROLE_PASSWORD_TEXT ? FocusKind::Password
                   : *walk.role == ATSPI_ROLE_TERMINAL    ? FocusKind::Terminal
                                                          : FocusKind::Ordinary;
            break;
        }
    }
    g_object_unref(bus);
    return kind;
}

}  // namespace quilmo::platform
