/*
 * Renames without overwriting, moves files to the trash and shows a file in the desktop's file
 * manager. The three functions are independent and synchronous, and report failure by throwing
 * std::runtime_error with the system's reason.
 */
#include <quilmo/platform/shell_files.h>

#include <fcntl.h>
#include <gio/gio.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quilmo::platform {

bool rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    int error = errno;
    // False means just one thing, that the target name is taken; other failures throw.
    if (error == EEXIST) return false;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without RENAME_NOREPLACE: a hard link cannot replace either.
        struct stat info {};
        // lstat judges a symbolic link itself and not what it points to. Directories cannot be
        // hard linked, so they keep the first error and throw below.
        if (::lstat(from.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
            if (::link(from.c_str(), to.c_str()) == 0) {
                ::unlink(from.c_str());
                return true;
            }
            if (errno == EEXIST) return false;
            // The link's own failure is more telling than the missing rename flag, so it replaces
            // the error reported.
            error = errno;
        }
    }
    throw std::runtime_error("Could not rename " + from.string() + " to " + to.string() + ": " +
                             std::strerror(error));
}

void move_to_trash(const fs::path& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    gboolean done = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (done) return;
    std::string reason = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    throw std::runtime_error("Could not move " + path.string() + " to the trash: " + reason);
}

void show_in_file_manager(const fs::path& path) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::string reason = error ? error->message : "no session bus";
        if (error) g_error_free(error);
        throw std::runtime_error("The file manager could not be reached: " + reason);
    }
    GFile* file = g_file_new_for_path(path.c_str());
    // The D-Bus method takes URIs, not plain paths.
    char* uri = g_file_get_uri(file);
    g_object_unref(file);
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri);
    g_free(uri);
    // Blocks for up to 5000 ms. g_variant_new() consumes the builder, and the call takes over the
    // floating parameters, so neither is freed here.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (reply) {
        g_variant_unref(reply);
        return;
    }
    std::string reason = error ? error->message : "no answer";
    if (error) g_error_free(error);
    throw std::runtime_error("The file manager could not be reached: " + reason);
}

}  // namespace quilmo::platform
