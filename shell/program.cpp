#include "shell/program.h"

#include <cstdio>
#include <cstdlib>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/first_layout.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/single_instance.h>
#include <quilmo/platform/theme_images.h>
#include <wx/app.h>
#include <wx/init.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "shell/braille_status.h"
#include "shell/data_files.h"
#include "shell/data_location.h"
#include "shell/diagnostics.h"
#include "shell/guard_report.h"
#include "shell/program_context.h"
#include "shell/prompts.h"
#include "shell/single_instance.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"

namespace quilmo::shell {

namespace {

// An exception that escapes a handler, a posted call or the loop itself is told and
// logged, and the program goes on with its data: ending would lose what is unsaved.
class ProgramApp : public wxApp {
  public:
    bool OnInit() override { return true; }
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor,
                          wxEvent& event) const override {
        try {
            wxApp::CallEventHandler(handler, functor, event);
        } catch (...) {
            report_escaped_exception(GetTopWindow());
        }
    }
    void ProcessPendingEvents() override {
        try {
            wxApp::ProcessPendingEvents();
        } catch (...) {
            report_escaped_exception(GetTopWindow());
        }
    }
    bool OnExceptionInMainLoop() override {
        report_escaped_exception(GetTopWindow());
        return true;
    }
};

// Through the prompts, so the box is an alert named by its title.
void error_box(const std::string& title, const std::string& message) {
    show_error_box(nullptr, message, title);
}

// Until the receiver is gone, a command may arrive on its thread: post it to the UI.
std::unique_ptr<SingleInstanceReceiver> make_receiver(const ShellVariant& v,
                                                      const ProgramHooks& hooks) {
    if (!hooks.on_instance_command && !hooks.on_instance_message) return nullptr;
    auto on_command = hooks.on_instance_command;
    try {
        if (auto on_message = hooks.on_instance_message)
            return std::make_unique<SingleInstanceReceiver>(v.single_instance, [on_message] {
                if (wxTheApp) wxTheApp->CallAfter(on_message);
            });
        return std::make_unique<SingleInstanceReceiver>(
            v.single_instance,
            [&v] { return program_data_folder() / v.single_instance.command_file; },
            [on_command](const nlohmann::ordered_json& command) {
                if (wxTheApp) wxTheApp->CallAfter([on_command, command] { on_command(command); });
            });
    } catch (const std::exception& error) {
        write_diagnostic("Single instance receiver could not listen: " + describe_error(error),
                         true);
        return nullptr;
    }
}

}  // namespace

ProgramStart::ProgramStart(const ShellVariant& variant) : variant_(variant) {}
ProgramStart::~ProgramStart() = default;

Speaker& ProgramStart::speaker() {
    if (!speaker_) speaker_ = make_speaker(variant_.speech);
    return *speaker_;
}

void ProgramStart::show_error(const std::string& message) { error_box(variant_.title, message); }

namespace {

// Before the application object exists a temporary one is made for the box.
void startup_box(const std::function<void()>& show) {
    if (wxTheApp) {
        show();
        return;
    }
    int argc = 1;
    char name[] = "quilmo";
    char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    if (wxEntryStart(argc, argv)) {
        show();
        wxEntryCleanup();
    }
}

}  // namespace

void show_startup_error(const std::string& title, const std::string& message) {
    startup_box([&] { error_box(title, message); });
}

void show_startup_information(const std::string& title, const std::string& message) {
    startup_box([&] { show_information_box(nullptr, message, title); });
}

int run_program(const ProgramSpec& spec, MainWindowMaker make_main_window) {
    // The window and clipboard calls speak X11, also inside a Wayland session.
    setenv("GDK_BACKEND", "x11", 1);
    const ShellVariant& v = spec.variant;
    std::vector<std::string> arguments;
    for (int i = 1; i < spec.argc; ++i) arguments.emplace_back(spec.argv[i]);
    set_program_context(v, arguments);

    // Only read here: a refused start touches nothing.
    ProgramStart start(v);
    // A program without a data folder of its own (its files beside it) reads none.
    const bool has_data_folder = !v.data_location.app_name.empty();
    if (has_data_folder) start.data_folder_ = read_location(v.data_location).folder;
    configure_diagnostics(v.diagnostics, start.data_folder_, arguments);
    if (spec.hooks.before_guard) spec.hooks.before_guard();

    if (const GuardVerdict verdict = check_startup_guard(v); !verdict.allowed) {
        if (!v.guard.blocked_stderr_prefix.empty())
            std::fprintf(stderr, "%s%s\n", v.guard.blocked_stderr_prefix.c_str(),
                         verdict.reason.c_str());
        const bool refused_process = verdict.reason != v.guard.missing_reason;
        std::string message = refused_process && !v.guard.refused_process_message.empty()
                                  ? v.guard.refused_process_message
                                  : v.guard.refused_message;
        for (const RefusedProcess& refused : v.guard.refused_processes)
            if (refused_process && refused.reason == verdict.reason && !refused.message.empty())
                message = refused.message;
        show_startup_error(v.title, message);
        return v.guard.refused_exit_code;
    }
    if (spec.hooks.after_guard)
        if (const std::optional<int> code = spec.hooks.after_guard()) return *code;

    SingleInstanceLock lock;
    SingleInstanceVariant instance = v.single_instance;
    if (spec.hooks.instance_lock_name)
        if (std::string name = spec.hooks.instance_lock_name(); !name.empty())
            instance.lock_name = std::move(name);
    if (!instance.lock_name.empty()) {
        lock = create_single_instance_lock(instance);
        if (lock.already_running) return spec.hooks.hand_over ? spec.hooks.hand_over() : 0;
    }

    if (spec.hooks.before_application) spec.hooks.before_application();

    int argc = spec.argc;
    wxApp::SetInstance(new ProgramApp);
    if (!wxEntryStart(argc, spec.argv)) return 1;
    std::unique_ptr<SingleInstanceReceiver> receiver;
    struct Shutdown {
        ProgramStart& start;
        std::unique_ptr<SingleInstanceReceiver>& receiver;
        // What posts to the UI or owns timers goes before the application object.
        ~Shutdown() {
            receiver.reset();
            start.speaker_.reset();
            wxEntryCleanup();
        }
    } shutdown{start, receiver};
    if (!wxTheApp->CallOnInit()) return 1;
    platform::install_accessibility_hooks();
    platform::lay_out_windows_first_at_their_size();
    platform::draw_state_marks_from_bitmaps();

    // A data-folder move a killed run left half done is undone before the window
    // reads the folders, and told once the window is up.
    const std::vector<std::string> moves_ended =
        has_data_folder ? end_stopped_data_moves(v.data_location) : std::vector<std::string>{};
    try {
        if (has_data_folder) {
            ensure_data_folder(v.data_location, start.data_folder_);
            // What a killed save left: its writers are gone, their locks with them.
            base::sweep_write_leftovers(start.data_folder_);
        }
    } catch (const std::exception&) {
        // The program still runs; saving will say what is wrong.
    }
    // The shared folders it writes into too: the Braille status file's and the data
    // root's own files (the folders below are the programs', swept at their starts).
    if (v.speech.braille)
        base::sweep_write_leftovers_here(braille_status_file(v.speech).parent_path());
    base::sweep_write_leftovers_here(platform::data_root());
    if (lock.handle) receiver = make_receiver(v, spec.hooks);

    if (!make_main_window(start)) return start.exit_code();
    for (const std::string& sentence : moves_ended)
        wxTheApp->CallAfter([&start, sentence] { start.speaker().say(sentence); });
    wxTheApp->OnRun();
    return 0;
}

}  // namespace quilmo::shell
