// The desktop's browser for https addresses: a recorder that writes each address
// it is given to a file, as the desktop's handler list chooses it.
#pragma once

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/tests/desk_support.h"
#include "social/tests/social_test_env.h"

namespace quilmo::social::testing {

class RecorderBrowser {
  public:
    RecorderBrowser() {
        namespace fs = std::filesystem;
        const fs::path recorder = dir.path / "browser";
        write_all(recorder, "#!/bin/sh\necho \"$1\" >> " +
                                platform::testing::quoted((dir.path / "opened").string()) + "\n");
        fs::permissions(recorder, fs::perms::owner_all);
        // GLib read its folders once at start: the handler goes where it looks.
        const fs::path applications = fs::path(g_get_user_data_dir()) / "applications";
        fs::create_directories(applications);
        desktop_file = applications / "quilmo-test-browser.desktop";
        write_all(desktop_file, "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" +
                                    recorder.string() + " %u\nMimeType=x-scheme-handler/https;\n");
        const fs::path config(g_get_user_config_dir());
        fs::create_directories(config);
        mimeapps = config / "mimeapps.list";
        write_all(mimeapps,
                  "[Default Applications]\nx-scheme-handler/https=quilmo-test-browser.desktop\n");
    }
    ~RecorderBrowser() {
        std::error_code ignored;
        std::filesystem::remove(desktop_file, ignored);
        std::filesystem::remove(mimeapps, ignored);
    }
    RecorderBrowser(const RecorderBrowser&) = delete;
    RecorderBrowser& operator=(const RecorderBrowser&) = delete;
    /// The addresses opened so far.
    std::vector<std::string> opened() const {
        std::vector<std::string> lines;
        std::ifstream in(dir.path / "opened");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    TempDir dir;
    std::filesystem::path desktop_file;
    std::filesystem::path mimeapps;
};

}  // namespace quilmo::social::testing
