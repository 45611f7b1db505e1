// Telling a terminal or an editor by its window's X class and its process: many
// X programs (xterm and its kin, Tk, Motif, Emacs) say nothing on the
// accessibility bus, and a paste or Backspaces sent there blind go astray.
#include <quilmo/platform/key_observer.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/windows.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace quilmo::platform {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::set<std::string> words(const char* text) {
    std::set<std::string> set;
    std::istringstream in(text);
    for (std::string word; in >> word;) set.insert(word);
    return set;
}

// Terminals' X classes and executable names, lower case.
const std::set<std::string>& terminal_names() {
    static const std::set<std::string> names = words(
        "xterm uxterm kterm urxvt urxvtd rxvt rxvt-unicode urxvt-unicode konsole yakuake kitty "
        "alacritty foot footclient st st-256color gnome-terminal gnome-terminal-server "
        "org.gnome.terminal xfce4-terminal terminator tilix com.gexperts.tilix terminix "
        "lxterminal mate-terminal qterminal terminology sakura guake tilda eterm aterm mlterm "
        "wezterm wezterm-gui org.wezfurlong.wezterm roxterm termite cool-retro-term kgx "
        "org.gnome.console ptyxis ptyxis-agent org.gnome.ptyxis deepin-terminal "
        "io.elementary.terminal zutty contour 9term");
    return names;
}

struct Editor {
    const char* window_class;
    std::set<std::string> processes;
};

// Editors that keep off the bus, each known only by both its class and its process.
const std::vector<Editor>& editors() {
    static const std::vector<Editor> list = {
        {"emacs", {"emacs", "emacs-gtk", "emacs-lucid", "emacs-nox", "emacs-pgtk"}},
        {"xedit", {"xedit"}},
        {"nedit", {"nedit", "nedit-ng"}}};
    return list;
}

// The process's executable names: its file's and the kernel's (cut at 15).
std::set<std::string> process_names(int pid) {
    std::set<std::string> names;
    if (pid <= 0) return names;
    const std::string image = process_image_path(pid);
    if (!image.empty()) names.insert(lower(std::filesystem::path(image).filename().string()));
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (std::getline(comm, name) && !name.empty()) names.insert(lower(name));
    return names;
}

}  // namespace

KnownProgram known_program(std::uint64_t window) {
    if (!window) return KnownProgram::Other;
    try {
        const std::string window_class = lower(platform::window_class(window));
        const std::set<std::string> processes = process_names(window_pid(window));
        if (terminal_names().count(window_class)) return KnownProgram::Terminal;
        for (const std::string& name : processes)
            if (terminal_names().count(name)) return KnownProgram::Terminal;
        for (const Editor& editor : editors()) {
            if (window_class != editor.window_class) continue;
            for (const std::string& name : processes)
                if (editor.processes.count(name)) return KnownProgram::Editor;
        }
    } catch (...) {
    }
    return KnownProgram::Other;
}

FocusKind typing_target_kind(std::uint64_t window, FocusKind bus) {
    const KnownProgram program = known_program(window);
    if (program == KnownProgram::Terminal) return FocusKind::Terminal;
    if (bus != FocusKind::Unknown) return bus;
    return program == KnownProgram::Editor ? FocusKind::Ordinary : FocusKind::Unknown;
}

}  // namespace quilmo::platform
