/*
 * Starts the notes program: finds the stored mode or asks for it, opens the one window of that
 * mode, and listens on a loopback port so that a later start can bring the window forward.
 * open_main_window passes the data folder by reference to resolve_startup_mode, because the
 * first-start dialog may move it, and hands what was read on to open_mode. The NotesProgram behind
 * program() keeps the speaker, window and listener across changes of mode. A second start goes
 * through hand_over_to_running_copy instead.
 */
#include "notes/app.h"

#include <memory>

#include <quilmo/platform/single_instance.h>
#include <wx/app.h>
#include <wx/radiobut.h>

#include "notes/instance_ipc.h"
#include "notes/notes_data.h"
#include "notes/notes_dialogs.h"
#include "notes/notes_frame.h"
#include "notes/notes_location_ui.h"
#include "notes/quick_note_app.h"
#include "notes/simple_notes_frame.h"
#include "notes/variant.h"
#include "shell/data_files.h"
#include "shell/foreground.h"
#include "shell/program_context.h"
#include "shell/prompts.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"

namespace quilmo::notes {

namespace {

// Below this, the window's first write copies the notes sooner than a second read.
constexpr std::uintmax_t SNAPSHOT_READ_FROM_BYTES = std::uintmax_t(1) << 20;

// What the running program keeps beside its one window.
struct NotesProgram {
    // Borrowed from the ProgramStart, which has to outlive the windows that use it.
    shell::Speaker* speaker = nullptr;
    std::string mode = MODE_ADVANCED;
    std::unique_ptr<platform::LoopbackListener> listener;
    wxWindow* frame = nullptr;
    // True while open_mode destroys the old window, so that a change of mode does not end the
    // listener.
    bool replacing = false;
};

NotesProgram& program() {
    static NotesProgram p;
    return p;
}

void activate_existing_instance() {
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (!top) return;
    shell::schedule_foreground_activation(top, primary_focus_control(top),
                                          quilmo_notes_variant().foreground);
}

// The listener is kept in NotesProgram; it lives until the last window goes.
void start_instance_ipc_server() {
    const std::string token = instance_ipc_token();
    try {
        program().listener = std::make_unique<platform::LoopbackListener>(
            INSTANCE_IPC_PORT, [token](const std::string& request) {
                // Requests that do not carry the token are dropped without an effect. CallAfter
                // moves the window work into the event loop, out of the listener's callback.
                if (!is_activation_request(request, token)) return;
                if (wxTheApp) wxTheApp->CallAfter([] { activate_existing_instance(); });
            });
    } catch (const std::exception&) {
        // Without the port a second start says the program is already running.
    }
}

}  // namespace

// An unknown kind of window is returned itself, so the caller has something to focus.
wxWindow* primary_focus_control(wxWindow* frame) {
    if (auto* notes = dynamic_cast<QuilmoNotesFrame*>(frame)) return notes->tree();
    if (auto* simple = dynamic_cast<SimpleNotesFrame*>(frame)) return simple->notes_list();
    return frame;
}

std::string resolve_startup_mode(fs::path& data_dir, StartRead* read) {
    const NotesStore store(data_dir);
    std::error_code ec;
    // Taken before the read: a write that lands during it then leaves a time older than the
    // file's, and the change stays noticeable.
    const auto written = fs::last_write_time(store.data_file(), ec);
    // A large file is read twice at once: the window's notes, and the first snapshot
    // its writes share (a copy of them takes longer than the read beside).
    std::shared_future<SnapshotRead> snapshot;
    // The size is checked for an error afterwards because a failed file_size returns the largest
    // value, which would pass the comparison with 1048576 bytes.
    if (read && !ec && fs::file_size(store.data_file(), ec) >= SNAPSHOT_READ_FROM_BYTES && !ec)
        snapshot = read_snapshot_later(store.data_file());
    NotesStore::Loaded loaded = store.read();
    const Json& data = loaded.data;
    const std::string stored = base_mode_of(data);
    if (!stored.empty()) {
        // The data is handed over only when it came from the file and its time is known. `data`
        // refers to the object moved away here, so it must not be used after this; the mode was
        // copied out before.
        if (read && loaded.state == NotesStore::FileState::Read && !ec) {
            read->data = std::move(loaded.data);
            read->written = written;
            read->snapshot = std::move(snapshot);
        }
        return stored;
    }
    auto* dialog =
        new OptionsDialog(nullptr, MODE_ADVANCED, confirm_deletion_enabled(data),
                          audio_recording_format(data), notes_export_folder(data), true, data_dir);
    shell::schedule_foreground_activation(dialog, dialog->advanced_button(),
                                          quilmo_notes_variant().foreground);
    // These values stand if the dialog is cancelled. They are saved too, so cancelling settles on
    // the advanced mode.
    std::string mode = MODE_ADVANCED, format = RECORDING_FORMAT_WAV;
    bool confirm = true;
    std::string folder = notes_export_folder(data);
    if (dialog->ShowModal() == wxID_OK) {
        mode = dialog->selected_mode();
        confirm = dialog->selected_confirm_deletion();
        format = dialog->selected_recording_format();
        folder = dialog->selected_export_folder();
        // A failed move is shown, but the answers are still saved, in whatever folder data_dir
        // then names.
        try {
            apply_data_location_choice(nullptr, data_dir, dialog->selected_data_location(),
                                       dialog->restore_default_location_requested());
        } catch (const std::exception& error) {
            show_data_location_error(nullptr, error.what());
        }
    }
    dialog->Destroy();
    // The store is made anew from data_dir, since the one at the top was built before the folder
    // could change.
    shell::DataFileRead found;
    (void)shell::report_save(
        nullptr, NotesStore(data_dir).save_notes_options(mode, confirm, format, folder, &found),
        "The options could not be saved.\n\n{reason}");
    // The damaged file was copied aside while the answer was saved: said here, since
    // the window opens on the fresh file.
    if (found.set_aside()) show_damaged_file_box(nullptr, found.kept_as, found.reason);
    return mode;
}

std::string base_mode_of(const Json& data) {
    const std::string stored =
        data.is_object() && data.contains(MODE_KEY) && data[MODE_KEY].is_string()
            ? data[MODE_KEY].get<std::string>()
            : "";
    // An unknown mode counts as none, which makes the start ask again.
    return stored == MODE_ADVANCED || stored == MODE_SIMPLE ? stored : "";
}

// The first start passes what it read; a later change of mode passes nothing, so the new window
// begins without start data.
void open_mode(const std::string& mode, wxWindow* old_frame, const fs::path& data_dir,
               StartRead read) {
    NotesProgram& p = program();
    p.mode = mode;
    if (old_frame) {
        p.replacing = true;
        old_frame->Destroy();
        p.replacing = false;
    }
    FrameServices services;
    services.data_dir = data_dir;
    services.speaker = p.speaker;
    if (mode != MODE_SIMPLE) {  // the simple window reads its own way
        services.start_data = std::move(read.data);
        services.start_data_written = read.written;
        services.start_snapshot = std::move(read.snapshot);
    }
    services.open_mode = [](const std::string& m, wxWindow* old, const fs::path& dir) {
        // After the current event: the old window is still handling it.
        wxTheApp->CallAfter([m, old, dir] { open_mode(m, old, dir); });
    };
    wxFrame* frame = nullptr;
    if (mode == MODE_SIMPLE)
        frame = new SimpleNotesFrame(std::move(services));
    else
        frame = new QuilmoNotesFrame(std::move(services));
    p.frame = frame;
    // Destroy events also travel up from child windows, hence the test of the event's object.
    // wxWidgets may delete a replaced window later, when `running.frame` already names the new
    // one; that late event is then ignored.
    frame->Bind(wxEVT_DESTROY, [frame](wxWindowDestroyEvent& event) {
        NotesProgram& running = program();
        if (event.GetEventObject() == frame && running.frame == frame) {
            running.frame = nullptr;
            // The last window has gone: nothing may bring it back now.
            if (!running.replacing) running.listener.reset();
        }
        event.Skip();
    });
    wxTheApp->SetTopWindow(frame);
    frame->Show();
    shell::schedule_foreground_activation(frame, primary_focus_control(frame),
                                          quilmo_notes_variant().foreground);
}

shell::ProgramHooks start_hooks(int argc, char** argv) {
    shell::ProgramHooks hooks;
    // No value lets the normal start go on; otherwise the quick note's result is returned.
    hooks.after_guard = [argc, argv]() -> std::optional<int> {
        if (!wants_quick_note(shell::program_arguments())) return std::nullopt;
        return run_quick_note_process(argc, argv);
    };
    hooks.hand_over = [] { return hand_over_to_running_copy(); };
    return hooks;
}

int hand_over_to_running_copy() {
    if (send_activation_to_existing_instance()) return 0;
    const shell::ShellVariant& v = quilmo_notes_variant();
    {
        // The block destroys the speaker before the message box opens.
        std::unique_ptr<shell::Speaker> speaker = shell::make_speaker(v.speech);
        speaker->say(ALREADY_RUNNING_MESSAGE);
        speaker->flush_braille_status();
    }
    shell::show_startup_information(v.title, ALREADY_RUNNING_MESSAGE);
    return 0;
}

// The order matters: the folder is settled before the backup and the window use it, and the
// listener starts once there is a window to activate.
wxWindow* open_main_window(shell::ProgramStart& start) {
    program().speaker = &start.speaker();
    fs::path data_dir = start.data_folder();
    StartRead read;
    const std::string mode = resolve_startup_mode(data_dir, &read);
    NotesStore(data_dir).ensure_initial_note_backup();
    open_mode(mode, nullptr, data_dir, std::move(read));
    start_instance_ipc_server();
    return program().frame;
}

}  // namespace quilmo::notes
