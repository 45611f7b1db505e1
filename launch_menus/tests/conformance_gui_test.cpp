// The launch menus' lines of the conformance suite: QuilmoMainMenu over its own
// items, QuilmoStartMenu over a desktop's applications, and the dialogs each opens
// by its keys.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "launch_menus/kit.h"
#include "launch_menus/main_menu_frame.h"
#include "launch_menus/menu_shell.h"
#include "launch_menus/start_menu_frame.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/conformance.h"

namespace {

using namespace quilmo;
using shell::testing::ConformanceRun;
using shell::testing::keys_to;
using shell::testing::press;

// Both menus name their list "Applications", so one lookup serves both lines. The result is null
// when no control has that name or the control is no list box; the helpers below hand that null on
// as "no list to focus".
wxListBox* menu_list(ConformanceRun& run) {
    return dynamic_cast<wxListBox*>(shell::testing::control_named(run.main, "Applications"));
}

// The window's key with the focus on its list (or where it is when it has none).
std::function<void(ConformanceRun&)> key(const std::string& keys) {
    // The keys are copied into the function, because it runs long after the table that names them
    // was built. The list is looked up at run time for the same reason: no window exists yet when
    // a line is put together.
    return [keys](ConformanceRun& run) { keys_to(run.main, menu_list(run), keys); };
}

using Enter = shell::testing::ConformancePalette::Enter;
using F = shell::PaletteFocus;
using shell::testing::palette_state;
constexpr auto FIELD = shell::EnterSource::Field;
constexpr auto LIST = shell::EnterSource::List;
constexpr auto RUN = shell::EnterChoice::Run;
constexpr auto NONE = shell::EnterChoice::NothingToRun;
constexpr auto IGNORE = shell::EnterChoice::Ignore;

// Prepares the answer to a dialog that is not open yet, so callers run this before the keys that
// open it. An empty `fill` leaves the dialog's fields as they are.
void then_ok(ConformanceRun& run, std::function<void(wxDialog&)> fill) {
    run.in_next_dialog([fill](wxDialog& dialog) {
        if (fill) fill(dialog);
        press(dialog.FindWindow(wxID_OK));
        // A dialog may refuse OK and stay open, for example over a bad value. Cancel then closes
        // it, so that the run is not left waiting on a dialog nobody answers.
        if (dialog.IsShown()) press(dialog.FindWindow(wxID_CANCEL));
    });
}

// Moves the data through Options (Ctrl+Comma), its location field set to `typed`.
void move_through_options(ConformanceRun& run, const std::string& typed) {
    // `typed` is captured by value because the handler is called later, from the dialog. If the
    // field is not found, nothing is typed and OK goes to the dialog unchanged.
    then_ok(run, [typed](wxDialog& dialog) {
        if (auto* field =
                dynamic_cast<wxTextCtrl*>(shell::testing::control_named(&dialog, "Data location")))
            field->SetValue(wxString::FromUTF8(typed));
    });
    // Pressed last: the handler for the dialog has to be waiting before this key opens it.
    keys_to(run.main, menu_list(run), "ctrl+comma");
}

// The data moved through Options by keys, in the program started by itself.
shell::testing::ConformanceOperation move_by_keys() {
    // Works from outside the program, by keys and by what is heard. Each step first checks that
    // the one before had its effect and otherwise gives up, so that no keys land in the wrong
    // window.
    return shell::testing::data_move_operation(
        [](shell::testing::StartedProgram& program, const std::filesystem::path& typed) {
            program.keys("ctrl+comma");
            if (!program.window_in_front("Options")) return;
            // Ctrl+A selects the text already in the field, so the typed path replaces the present
            // location and is not added to it.
            program.keys_here("alt+l ctrl+a");
            program.type(typed.string());
            program.keys_here("Return");
            // The move is confirmed by a question. Alt+Y is sent once that question has been
            // heard, not on a guess about timing.
            if (!program.heard("Change the data location to")) return;
            program.keys_here("alt+y");
        },
        "Data location changed");
}

// A rename through F2, the prompt answered with `name`.
std::function<void(ConformanceRun&)> rename_to(const std::string& name) {
    // The answer is put in place before F2, since the prompt asks for it while the key is being
    // handled. The question's own text is ignored.
    return [name](ConformanceRun& run) {
        run.prompts.text = [name](const std::string&) { return name; };
        keys_to(run.main, menu_list(run), "F2");
    };
}

// The desktop's applications for the run: a fixture's, each starting a program that
// ends at once. Enter on a row starts its program, and the machine's own (an office
// suite, first in its order) would outlive the test on its desktop.
void fixture_applications(ConformanceRun& run) {
    namespace fs = std::filesystem;
    // The process number in the folder's name keeps two test programs running at the same time
    // from sharing, or deleting, each other's fixture.
    const fs::path data =
        fs::temp_directory_path() / ("quilmo-start-menu-apps-" + std::to_string(::getpid()));
    fs::create_directories(data / "applications");
    // Three entries give the list more than one row, which the wait in start_menu_line() looks for
    // and Move Down needs.
    for (const char* name : {"Alpha Tool", "Beta Tool", "Gamma Tool"}) {
        std::string file = name;
        // "Alpha Tool" becomes the file Alpha-Tool.desktop. A name added here needs a space in it:
        // without one, find() returns npos and replace() throws.
        file.replace(file.find(' '), 1, "-");
        std::ofstream(data / "applications" / (file + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=true\n";
    }
    // The value is copied before setenv(), which may invalidate the pointer getenv() returned.
    // `had` keeps "unset" apart from "set but empty", so that the variable can be put back
    // exactly.
    const char* before = std::getenv("XDG_DATA_DIRS");
    const std::string saved = before ? before : "";
    const bool had = before != nullptr;
    ::setenv("XDG_DATA_DIRS", data.c_str(), 1);
    // A shared pointer to nothing still calls its deleter, so this entry is a clean-up step that
    // runs when the run lets go of `keep`. It captures copies, as this function has long returned
    // by then.
    run.keep.push_back(std::shared_ptr<void>(nullptr, [saved, had, data](void*) {
        if (had)
            ::setenv("XDG_DATA_DIRS", saved.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_DIRS");
        // The error code overload keeps a failed deletion from throwing out of a deleter.
        std::error_code ec;
        fs::remove_all(data, ec);
    }));
}

template <typename Frame>
std::function<wxTopLevelWindow*(ConformanceRun&)> open_menu(const shell::ShellVariant& v) {
    // The variant is captured by reference and must outlive the returned function.
    return [&v](ConformanceRun& run) -> wxTopLevelWindow* {
        std::shared_ptr<shell::Speaker> speaker = shell::make_speaker(v.speech);
        // The frame gets a plain pointer to the speaker, so the run holds the owning one; without
        // it the speaker would be gone as soon as this function returned.
        run.keep.push_back(speaker);
        auto* frame = new Frame(speaker.get());
        frame->Show();
        return frame;
    };
}

const shell::testing::ConformanceLine& main_menu_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoMainMenu",
        .record = &launch_menus::main_menu_variant(),
        .data_folder = [] { return launch_menus::get_main_menu_data_folder(); },
        .open_main =
            open_menu<launch_menus::QuilmoMainMenuFrame>(launch_menus::main_menu_variant()),
        .windows =
            {
                {"Options", key("ctrl+comma")},
                {"Command Centre", key("ctrl+shift+c")},
                {"Add URL", key("ctrl+u")},
            },
        .saves =
            {
                {"Rename", rename_to("Renamed item"), {"Renamed"}},
                {"Move Down", key("alt+d"), {"Moved"}},
                {"Remove", key("Delete"), {"removed"}},
            },
        .data_files = {launch_menus::MAIN_MENU_DATA_FILE},
        .move_data = move_through_options,
        .palette = shell::testing::ConformancePalette{
            .spec = []() -> const shell::CommandCentreSpec& {
                // Static because the function returns a reference, which a local spec would leave
                // dangling.
                static const shell::CommandCentreSpec spec =
                    launch_menus::command_centre_spec(launch_menus::Program::MainMenu);
                return spec;
            },
            .table =
                [](ConformanceRun&) {
                    // The commands get a callback that does nothing: the checks need the table's
                    // texts, and nothing in it is carried out.
                    return launch_menus::main_menu_commands([](const std::string&) {});
                },
            .matches =
                {
                    {"down move", {"Move Down, Alt+D"}},
                    {"QUIT", {"Close, Escape"}},
                },
            .enters =
                {
                    {"the field takes the selection", FIELD, "move", 2, 1, RUN, 1},
                    {"nothing listed", FIELD, "zzz", 0, std::nullopt, NONE},
                },
            .where_am_i =
                {
                    {palette_state(F::Field, "down move", 1),
                     "Quilmo Command Centre, Command, down move, 1 matching command"},
                    {palette_state(F::Field, "", 14),
                     "Quilmo Command Centre, Command, blank, 14 matching commands"},
                    {palette_state(F::List, "zzz", 0),
                     "Quilmo Command Centre, Matching commands, 0 commands"},
                    {palette_state(F::List, "", 14, 13, "Close"),
                     "Quilmo Command Centre, Matching commands, Close, 14 of 14"},
                },
        },
        .keys_not_pressed = {{"Close", "ends the program"}},
        .operations = {move_by_keys()},
    };
    return line;
}

const shell::testing::ConformanceLine& start_menu_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoStartMenu",
        .record = &launch_menus::start_menu_variant(),
        .data_folder =
            [] { return launch_menus::current_data_folder(launch_menus::start_menu_variant()); },
        .open_main = [](ConformanceRun& run) -> wxTopLevelWindow* {
            // This has to come before the frame is made and the scan is started, or the scan would
            // read the machine's own applications.
            fixture_applications(run);
            // open_menu() returns the general window type. The cast gets back the frame it has
            // just built, whose refresh is needed next.
            auto* frame = dynamic_cast<launch_menus::QuilmoStartMenuFrame*>(
                open_menu<launch_menus::QuilmoStartMenuFrame>(launch_menus::start_menu_variant())(
                    run));
            // The applications come from a scan, as at the program's start.
            frame->start_background_refresh();
            // The refresh works in the background, so the window is handed over when its rows have
            // arrived or after 20 seconds, whichever comes first.
            shell::testing::wait_until(
                [&] {
                    auto* list = dynamic_cast<wxListBox*>(
                        shell::testing::control_named(frame, "Applications"));
                    // One row would not be enough, because Move Down needs another row below the
                    // chosen one.
                    return list && list->GetCount() > 1;
                },
                std::chrono::seconds(20));
            return frame;
        },
        .windows =
            {
                {"Options", key("ctrl+comma")},
                {"Command Centre", key("ctrl+shift+c")},
            },
        .saves =
            {
                {"Rename", rename_to("Renamed item"), {"Renamed"}},
                {"Move Down", key("alt+d"), {"Moved"}},
            },
        .data_files = {launch_menus::START_MENU_DATA_FILE},
        .move_data = move_through_options,
        .help_in_own_words = true,
        .operations = {move_by_keys()},
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(QuilmoMainMenu, main_menu_line());
QUILMO_CONFORMANCE_LINE(QuilmoStartMenu, start_menu_line());
