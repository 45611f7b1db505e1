// A program's start and end, the same road for every program of the suite:
// the screen-reader guard (with its report), single instance with the hand-off,
// the data folder and its pointer, diagnostics, the speaker with its Braille
// bridge, the error box shown before the application object exists, the main
// window and an orderly shutdown. A program's main is one run_program call.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "shell/variant.h"

class wxWindow;

namespace quilmo::shell {

class Speaker;

/// Where a program's start differs beyond its record.
struct ProgramHooks {
    /// Runs once the guard has passed, before the application object or any
    /// window of ours exists (to note the window that was in front, say).
    std::function<void()> before_application;
    /// A second start while one runs (records with single instance only): hand
    /// the request over; the result is the exit code. Empty: end with 0.
    std::function<int()> hand_over;
    /// The running instance's receiver: a command a second start sent, on the UI
    /// thread. Empty: nothing listens.
    std::function<void(const nlohmann::ordered_json& command)> on_instance_command;
    /// Runs once the guard has passed, before the single-instance check (a
    /// program's own reading of its command line): an exit code ends the start.
    std::function<std::optional<int>()> after_guard;
    /// In place of on_instance_command: the registered message only, on the UI
    /// thread; the program reads the command file itself.
    std::function<void()> on_instance_message;
    /// The single-instance lock's name worked out at start (one copy per data
    /// file, say) in place of the record's; empty: the record's.
    std::function<std::string()> instance_lock_name;
    /// Runs before the guard, also when it then refuses the start (data-folder
    /// work every start makes).
    std::function<void()> before_guard;
};

struct ProgramSpec {
    const ShellVariant& variant;
    int argc = 0;
    char** argv = nullptr;
    ProgramHooks hooks{};
};

/// What the main window's maker gets: the start's facts and its ways to refuse.
class ProgramStart {
  public:
    explicit ProgramStart(const ShellVariant& variant);
    ~ProgramStart();

    const ShellVariant& variant() const { return variant_; }
    /// The active data folder (made with its standard subfolders where possible).
    const std::filesystem::path& data_folder() const { return data_folder_; }
    /// The program's speaker, made on first use.
    Speaker& speaker();
    /// An error box with the record's title and the error icon, no parent.
    void show_error(const std::string& message);
    /// The exit code when the maker returns no window (default 1).
    void set_exit_code(int code) { exit_code_ = code; }
    int exit_code() const { return exit_code_; }

  private:
    friend int run_program(const ProgramSpec&, std::function<wxWindow*(ProgramStart&)>);
    const ShellVariant& variant_;
    std::filesystem::path data_folder_;
    std::unique_ptr<Speaker> speaker_;
    int exit_code_ = 1;
};

/// Makes and shows the main window; nullptr ends the start with the exit code set.
using MainWindowMaker = std::function<wxWindow*(ProgramStart& start)>;

/// Runs the program: returns the process's exit code. Sets GDK_BACKEND=x11, the
/// program context, reads the data folder, configures the diagnostics, runs the
/// guard (its refusal: the record's message in an error box and its exit code),
/// takes the single-instance lock (a second start hands over and ends), creates
/// the application object, makes sure the data folder exists, makes the main
/// window and runs the event loop until the last window has closed.
int run_program(const ProgramSpec& spec, MainWindowMaker make_main_window);

/// An error box titled `title`, usable before the application object exists (a
/// temporary one is made for it and destroyed afterwards).
void show_startup_error(const std::string& title, const std::string& message);
/// The same with an information icon.
void show_startup_information(const std::string& title, const std::string& message);

}  // namespace quilmo::shell
