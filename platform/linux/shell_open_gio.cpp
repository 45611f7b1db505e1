/*
 * Hands a target to the desktop's default handler through GIO: text with a URI scheme goes as it
 * is, while anything else is taken as a path, which must exist and is first made into a file URI.
 * Returns 0 on success, otherwise one of the shell's error codes.
 */
#include "shell_open_gio.h"

#include <gio/gio.h>

#include <filesystem>
#include <system_error>

#include <quilmo/platform/processes.h>

namespace quilmo::platform {

namespace {

int code_of(const GError* error) {
    // Error codes are unique only within their domain, so the domain is compared first. A null
    // error falls through to the last return.
    if (error && error->domain == G_IO_ERROR) {
        if (error->code == G_IO_ERROR_NOT_FOUND) return SHELL_ERROR_FILE_NOT_FOUND;
        if (error->code == G_IO_ERROR_PERMISSION_DENIED) return SHELL_ERROR_ACCESS_DENIED;
    }
    return SHELL_ERROR_NO_ASSOCIATION;
}

}  // namespace

bool has_uri_scheme(const std::string& text) {
    const size_t colon = text.find(':');
    // "C:" has its colon at index 1 and stays a path; "http:" has it at 4.
    if (colon == std::string::npos || colon < 2) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(text[0])) return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

int gio_shell_open(const std::string& target) {
    if (target.empty()) return SHELL_ERROR_FILE_NOT_FOUND;
    std::string uri;
    if (has_uri_scheme(target)) {
        uri = target;
    } else {
        std::error_code ec;
        // With `ec` passed, a failed lookup gives false instead of throwing.
        if (!std::filesystem::exists(target, ec)) return SHELL_ERROR_FILE_NOT_FOUND;
        GFile* file = g_file_new_for_path(target.c_str());
        char* text = g_file_get_uri(file);
        uri = text ? text : "";
        g_free(text);
        g_object_unref(file);
    }
    GError* error = nullptr;
    const gboolean started = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    const int code = started ? 0 : code_of(error);
    if (error) g_error_free(error);
    return code;
}

}  // namespace quilmo::platform
