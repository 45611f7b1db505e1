/*
 * Runs the media centre's main window from start to close: it loads the saved data, builds the
 * panels, switches between tasks, routes keys and handles the tray. The constructor reads the
 * settings first and then either loads the lists itself or, on a fast start, leaves them to a
 * background load that ends in apply_deferred_startup_data. Task switches go through show_task,
 * which swaps the panels and saves the choice; the task objects work on the controls, lists and
 * flags the frame holds. Work put off with post or call_later is dropped once the window is gone.
 * Closing ends in tear_down unless the window goes to the tray or the close is refused.
 */
#include "mediacentre/mainwindow/main_frame.h"

#include <utility>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/file_watch.h>
#include <quilmo/platform/single_instance.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/explorer_integration.h"
#include "mediacentre/engine/ffmpeg_tools.h"
#include "mediacentre/engine/instance_commands.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/startup_calls.h"
#include "mediacentre/engine/web_access.h"
#include "mediacentre/mainwindow/cd_import_task.h"
#include "mediacentre/mainwindow/main_help.h"
#include "mediacentre/mainwindow/podcast_directory.h"
#include "mediacentre/mainwindow/podcast_episodes_task.h"
#include "mediacentre/mainwindow/podcast_feeds_task.h"
#include "mediacentre/mainwindow/podcast_transcription_task.h"
#include "mediacentre/mainwindow/radio_task.h"
#include "mediacentre/mainwindow/schedule_rules.h"
#include "mediacentre/mainwindow/sound_control_task.h"
#include "shell/background_task.h"
#include "shell/context_help.h"
#include "shell/diagnostics.h"
#include "shell/foreground.h"
#include "shell/prompts.h"
#include "shell/scheduler.h"
#include "shell/screen_reader_watch.h"
#include "shell/speech.h"
#include "shell/tray_icon.h"

namespace quilmo::media {

namespace {

// These strings are looked up in the chooser, compared with its selected text and stored as
// last_task, so each must match its chooser entry letter for letter.
const std::string RADIO = "Radio";
const std::string PODCASTS = "Podcasts";
const std::string AUDIO = "Audio and Playlists";
const std::string SOUND = "Sound Control";
const std::string CD_IMPORT = "CD Import";

// The task a request ends in: the older name of the audio task is its own, an
// unknown name or the hidden CD task (unless allowed) is Radio.
std::string resolve_task(const std::string& task, bool allow_hidden_cd) {
    if (task == PODCASTS || task == SOUND) return task;
    if (task == AUDIO || task == "Audio Player") return AUDIO;
    // With CD_IMPORT_TASK_VISIBLE false, "CD Import" gives CD Import only when allow_hidden_cd is
    // true; otherwise it drops through to Radio.
    if (task == CD_IMPORT && (CD_IMPORT_TASK_VISIBLE || allow_hidden_cd)) return CD_IMPORT;
    return RADIO;
}

// Result of the background load. An empty `lists` marks a failed load, and `failure` then holds
// the error text; the exception itself stays inside the work function.
struct DeferredResult {
    std::optional<StartupLists> lists;
    std::string failure;
};

// Touches no control and no member of the frame, so it can run both in the constructor and as the
// background half of finish_deferred_startup. It catches nothing: the constructor lets an error
// out, the background caller turns it into a failure text.
StartupLists load_lists() {
    StartupLists lists;
    std::string stations, feeds, playlists;
    lists.stations = timed_startup_call("load_stations", load_stations, &stations);
    lists.podcast_feeds = timed_startup_call("load_podcast_feeds", load_podcast_feeds, &feeds);
    lists.playlists = timed_startup_call("load_playlists", load_playlists, &playlists);
    // Only loads that had something to say add a notice. The order here (stations, feeds,
    // playlists, then interrupted work) is the order in which they are spoken later.
    for (std::string* notice : {&stations, &feeds, &playlists})
        if (!notice->empty()) lists.notices.push_back(std::move(*notice));
    // What a killed CD import left half made goes before anything is shown.
    for (std::string& notice : end_interrupted_cd_imports(data_paths().user_data_dir))
        lists.notices.push_back(std::move(notice));
    for (std::string& notice : end_interrupted_audio_work(data_paths().user_data_dir))
        lists.notices.push_back(std::move(notice));
    return lists;
}

std::string loaded_status(std::size_t stations, std::size_t feeds) {
    return std::to_string(stations) + " stations and " + std::to_string(feeds) +
           " podcast feeds loaded.";
}

// The static inside the function is created on first use, so the factory can be set at any point
// of program start without depending on the order of global objects.
MainWindowTasksFactory& tasks_factory() {
    static MainWindowTasksFactory factory;
    return factory;
}

}  // namespace

// Has to be called before a MainFrame is constructed: the constructor reads the factory once, and
// an empty one gives PendingMainWindowTasks.
void set_main_window_tasks_factory(MainWindowTasksFactory factory) {
    tasks_factory() = std::move(factory);
}

MainFrame::MainFrame(bool fast_start, shell::Speaker& speaker_, shell::Scheduler& scheduler,
                     std::optional<std::string> first_task)
    : fast_start_audio(fast_start),
      speaker(speaker_),
      scheduler_(scheduler),
      alive_(std::make_shared<int>(0)) {
    // Loaded before the native window exists, so a failing load leaves no window behind.
    std::string settings_notice;
    // Settings are read on every kind of start, since the controls built below take their start
    // values from them; only the three lists can wait.
    user_data = timed_startup_call("load_user_data", load_user_data, &settings_notice);
    std::vector<std::string> notices;
    if (!settings_notice.empty()) notices.push_back(settings_notice);
    apply_web_service_settings(user_data);
    // On a fast start the lists stay empty and deferred_startup_loaded stays as it was, which is
    // what lets finish_deferred_startup do the load later.
    if (!fast_start_audio) {
        StartupLists lists = load_lists();
        stations = std::move(lists.stations);
        podcast_feeds = std::move(lists.podcast_feeds);
        playlists = std::move(lists.playlists);
        notices.insert(notices.end(), lists.notices.begin(), lists.notices.end());
        deferred_startup_loaded = true;
    }
    // The native window comes into being here, not with the base class; the controls need it as
    // their parent, so nothing may be built before this call.
    Create(nullptr, wxID_ANY, wxString::FromUTF8(APP_NAME), wxDefaultPosition, wxSize(760, 520));
    const DataPaths paths = data_paths();
    shell::write_diagnostic("Main window data folder: " + paths.user_data_dir.string() +
                            "; settings file: " + paths.user_data_file.string() +
                            "; podcasts file: " + paths.podcast_data_file.string() +
                            "; feeds: " + std::to_string(podcast_feeds.size()) +
                            "; playlists: " + std::to_string(playlists.size()));

    // The control pointers are still null here. A factory may keep the reference to the frame but
    // must not use its controls yet.
    if (tasks_factory())
        tasks = tasks_factory()(*this, scheduler_);
    else
        tasks = std::make_unique<PendingMainWindowTasks>(
            [this](const std::string& message) { show_error(message); },
            [this] { exit_from_tray(); });
    // Created even when no deferred load will follow, because tear_down cancels it without a null
    // check.
    deferred_load_ = std::make_unique<shell::BackgroundTask>(scheduler_);

    // A start that names its task speaks it before the two panels no start shows are built.
    if (first_task) first_task = resolve_task(*first_task, true);
    // The frame is passed twice: as the parent window and as the MainWindowControls it inherits.
    // After this call the built flags tell which panels have controls; the task objects below rely
    // on that.
    build_main_controls(this, user_data, *this, first_task);
    radio = std::make_unique<RadioTask>(*this, scheduler_);
    podcasts = std::make_unique<PodcastFeedsTask>(*this, scheduler_);
    episodes = std::make_unique<PodcastEpisodesTask>(*this, scheduler_);
    // Binding comes after radio and episodes exist, since the key and help handlers call into
    // them.
    bind_events();
    set_accelerators();
    // True here when every panel was filled at once. After a start with a named task,
    // complete_later_panels makes this call instead, so it happens once either way.
    if (later_panels_built) start_later_panel_tasks();
    podcast_directory = std::make_unique<PodcastDirectoryTask>(*this);
    podcast_transcription = std::make_unique<PodcastTranscriptionTask>(*this, scheduler_);
    fill_controls();

    // A fast start shows only the audio task. Shortcuts and the podcast check need the lists, so
    // they wait for apply_deferred_startup_data.
    if (fast_start_audio) {
        show_task(AUDIO);
    } else if (first_task) {
        // The saved task would only be built on screen to be replaced at once.
        finish_loaded_startup(false);
        show_task(*first_task);
    } else {
        finish_loaded_startup(true);
    }

    Centre(wxBOTH);
    task_choice->SetFocus();
    // Set after the task was shown, because show_task writes its own status text and would replace
    // this one.
    SetStatusText(fast_start_audio
                      ? wxString("Starting audio file.")
                      : wxString(loaded_status(stations.size(), podcast_feeds.size())));
    start_schedule_timer();
    announce_set_aside_files(std::move(notices));
}

void MainFrame::announce_set_aside_files(std::vector<std::string> notices) {
    if (notices.empty()) return;
    // Said once the window has come up, after what the screen reader reads of it.
    post([this, notices = std::move(notices)] {
        // Each notice replaces the one before it in the status bar, so only the last stays
        // readable there, while all of them are spoken.
        for (const std::string& notice : notices) {
            SetStatusText(wxString::FromUTF8(notice));
            speaker.say(notice);
        }
    });
}

MainFrame::~MainFrame() {
    // Stopped before anything else, so no command from another start of the program is taken up by
    // a window half destroyed.
    stop_single_instance_receiver();
    // Whatever was posted or timed for this window finds it gone.
    alive_.reset();
    if (deferred_load_) deferred_load_->cancel();
}

void MainFrame::post(std::function<void()> fn) {
    // The queue holds only a weak reference. A shared copy would keep the token alive after the
    // window had gone, the check would pass, and fn would run on a dead `this`. Callers may
    // therefore capture `this` plainly.
    scheduler_.post([alive = std::weak_ptr<int>(alive_), fn = std::move(fn)] {
        if (!alive.expired()) fn();
    });
}

void MainFrame::call_later(int delay_ms, std::function<void()> fn) {
    // Same guard as in post; the check is made when the delay has run out, not when the call is
    // queued.
    scheduler_.call_later(shell::Milliseconds(delay_ms),
                          [alive = std::weak_ptr<int>(alive_), fn = std::move(fn)] {
                              if (!alive.expired()) fn();
                          });
}

void MainFrame::complete_later_panels() {
    // Makes repeated calls harmless. show_task calls this when it needs an unfilled panel, and
    // run_startup_plan calls it again at the end of the start.
    if (radio_built && audio_built && later_panels_built) return;
    // What the start showed and said stays as it was: the filling is not news.
    const wxString status = GetStatusBar() ? GetStatusBar()->GetStatusText() : wxString();
    wxWindow* focus = wxWindow::FindFocus();
    // build_remaining_panels changes these flags, so the old values are kept: only panels that
    // were empty before get handlers and contents below.
    const bool radio_was = radio_built, audio_was = audio_built, later_was = later_panels_built;
    build_remaining_panels(user_data, *this);
    bind_panel_events(radio_was, audio_was);
    // The constructor skipped the categories and stations while this panel was empty, so that part
    // of the start is caught up here, categories first because show_category depends on the chosen
    // one.
    if (!radio_was) {
        radio->bind_events();
        radio->populate_categories();
        radio->show_category();
    }
    if (!audio_was) tasks->populate_playlists();
    if (!later_was) start_later_panel_tasks();
    main_panel->Layout();
    if (GetStatusBar()) SetStatusText(status);
    // Focus is given back only if the filling moved it; setting it again for nothing could make a
    // screen reader read the control twice.
    if (focus && wxWindow::FindFocus() != focus) focus->SetFocus();
}

// The arguments say which panels already have their handlers. Bind adds a handler rather than
// replacing one, so a second pass over the Radio panel would open the recording schedules twice
// for one press.
void MainFrame::bind_panel_events(bool radio_bound, bool audio_bound) {
    auto close_on = [this](wxButton* button) {
        button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    };
    if (radio_built && !radio_bound) {
        close_on(close_button);
        recording_schedules_button->Bind(wxEVT_BUTTON,
                                         [this](wxCommandEvent&) { on_recording_schedules(); });
    }
    if (audio_built && !audio_bound) close_on(audio_close_button);
}

// Must run once, after the CD Import and Sound Control panels are filled. Until then sound_control
// and cd_import are null, which is why other methods test them.
void MainFrame::start_later_panel_tasks() {
    for (wxButton* button : {cd_close_button, sound_close_button})
        button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    sound_control = std::make_unique<SoundControlTask>(*this, scheduler_);
    cd_import = std::make_unique<CdImportTask>(*this, scheduler_);
}

void MainFrame::bind_events() {
    task_choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_task_choice(); });
    bind_panel_events();
    // The text is worked out when help is asked for, so it follows the focus, the task and the
    // favourites view of that moment.
    shell::bind_context_help(
        this,
        [this] {
            return context_help_text(*this, wxWindow::FindFocus(), current_task(),
                                     radio && radio->showing_favourites);
        },
        media_centre_variant().context_help);
    // The hook sees a key before the focused control does. Keys the window does not use must be
    // skipped on, or typing in the text fields would stop working.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (!on_main_key(event)) event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) { on_close(&event); });
}

// Runs in the constructor and again when deferred lists arrive, so what it calls must cope with
// being repeated. An unfilled Radio panel is left to complete_later_panels.
void MainFrame::fill_controls() {
    if (radio_built) radio->populate_categories();
    podcasts->populate_podcast_feeds();
    tasks->populate_playlists();
    if (radio_built) radio->show_category();
}

void MainFrame::say(const std::string& text) { speaker.say(text); }

bool MainFrame::save_settings() {
    return report_data_save(write_user_data(user_data), "Could not save settings. ");
}

bool MainFrame::report_data_save(const shell::SaveResult& saved, const std::string& lead) {
    // A success and a repeated failure both go to data_saves_; only the first failure of a file
    // falls through to the error box. "{reason}" is left in the text for report to fill in.
    if (saved || data_saves_.failing(saved.file()))
        return data_saves_.report(this, saved, lead + "{reason}");
    // The first failure of a file is the window's own error; a repeat only the status
    // line and one short sentence, so no second box takes the keys.
    show_error(lead + saved.reason());
    // Handing the failure over after the box is what sends the next failure of the same file down
    // the quieter path above.
    data_saves_.told(saved);
    return false;
}

// ---- start-up and data ----

void MainFrame::refresh_launch_shortcuts() {
    // Each step may fail alone (a Presets folder that cannot be written); the rest still run.
    auto step = [](const char* what, const std::function<void()>& run) {
        // Catching inside each step keeps one failure from ending the list; it goes to the
        // diagnostics and the user is not interrupted at start.
        try {
            run();
        } catch (const std::exception& error) {
            shell::write_diagnostic(std::string(what) + " failed. " + shell::describe_error(error));
        }
    };
    step("Most recent station shortcut", [] { create_most_recent_shortcut(); });
    step("Preset shortcut copy", [] { mirror_active_preset_shortcuts_to_default(); });
    step("Preset shortcut update", [this] { radio->sync_preset_shortcuts(); });
    // The copy is made again after the update, so changes made by sync_preset_shortcuts are
    // mirrored too.
    step("Preset shortcut copy", [] { mirror_active_preset_shortcuts_to_default(); });
}

// Call only once the lists are loaded: the shortcut update and the podcast check work from them.
// Callers that choose the task themselves pass false for restore_saved_task.
void MainFrame::finish_loaded_startup(bool restore_saved_task, bool start_podcast_check) {
    refresh_launch_shortcuts();
    if (restore_saved_task) {
        // A missing last_task or one that is not a string gives Radio instead of an error; a
        // string that names no known task ends at Radio too, through resolve_task.
        const auto found = user_data.find("last_task");
        show_task(found != user_data.end() && found->is_string() ? found->get<std::string>()
                                                                 : RADIO);
    }
    if (start_podcast_check) podcasts->start_podcast_new_check(false, false);
}

void MainFrame::finish_deferred_startup() {
    // One load at a time, and none after a success. A failed load clears the loading flag without
    // setting the loaded one, so a later call may try again.
    if (deferred_startup_loaded || deferred_startup_loading) return;
    deferred_startup_loading = true;
    const long long started = shell::now_ms();
    deferred_load_->run(
        [](const shell::TaskContext&) {
            DeferredResult result;
            try {
                result.lists = load_lists();
            } catch (const std::exception& error) {
                result.failure = shell::describe_error(error);
            }
            return result;
        },
        [this, started](DeferredResult result) {
            // Exactly one of the two handlers runs, and both clear deferred_startup_loading.
            if (result.lists)
                apply_deferred_startup_data(std::move(*result.lists), started);
            else
                on_deferred_startup_failed(result.failure, started);
        });
}

void MainFrame::on_deferred_startup_failed(const std::string& failure, long long) {
    // The lists keep what they held before the load, and the window goes on working with them; the
    // failure is only written to the diagnostics.
    deferred_startup_loading = false;
    shell::write_diagnostic("Deferred startup load failed. " + failure, true);
}

void MainFrame::apply_deferred_startup_data(StartupLists lists, long long started_ms) {
    stations = std::move(lists.stations);
    podcast_feeds = std::move(lists.podcast_feeds);
    playlists = std::move(lists.playlists);
    deferred_startup_loaded = true;
    deferred_startup_loading = false;
    announce_set_aside_files(std::move(lists.notices));
    // Read now and not when the load began, because the user may have switched tasks while it ran.
    // With no entry selected the audio task is taken.
    const int selected = task_choice->GetSelection();
    const std::string task =
        selected == wxNOT_FOUND ? AUDIO : task_choice->GetString(selected).utf8_string();
    fill_controls();
    finish_loaded_startup(false);
    // The window must stay out of sight while only the player is in use, so the audio task is
    // prepared without being shown to the user.
    if (is_player_only_session()) {
        // Left prepared on the audio task for when the user brings it back.
        task_choice->SetStringSelection(wxString::FromUTF8(task));
        // The panels are switched directly because show_task would also save last_task and move
        // the focus.
        for (wxPanel* panel : {radio_panel, podcast_panel, sound_panel, cd_panel}) panel->Hide();
        audio_panel->Show();
        Layout();
        Hide();
    } else {
        show_task(task);
    }
    // Comes after show_task, whose own status text would otherwise cover the counts.
    SetStatusText(loaded_status(stations.size(), podcast_feeds.size()));
    shell::write_diagnostic("Deferred startup load finished; elapsed_ms=" +
                            std::to_string(shell::now_ms() - started_ms));
}

// Carries out a plan already decided: flags and visibility at once, the rest queued. The queued
// calls copy what they need, since `request` is only a reference and may be gone when they run.
// Each branch reads its own optional field without a test, so the plan must choose a branch only
// when that field is set.
void MainFrame::run_startup_plan(const StartupPlan& plan, const StartupRequest& request) {
    if (plan.player_only_session) external_player_only_session = true;
    if (plan.show_main_window) Show();
    // Queued ahead of the branch's own action, so the audio panel is in view when playback is
    // asked for.
    if (plan.show_audio_task) post([this] { show_task(AUDIO); });
    switch (plan.branch) {
        case StartupBranch::Station:
            post([this, station = *request.station] { tasks->play_station(station, true); });
            break;
        case StartupBranch::PlayFiles:
            post([this, files = request.play_files] { tasks->play_file_list(files, true); });
            break;
        case StartupBranch::PlayFolder:
            post([this, folder = *request.play_folder, keep_hidden = request.player_only,
                  force = request.force_focus] {
                tasks->play_folder_from_explorer(folder, keep_hidden, force);
            });
            break;
        case StartupBranch::AudioFile:
            post([this, file = *request.audio_file] {
                tasks->play_audio_file(file, true, true, true, true);
            });
            break;
        case StartupBranch::QueueFile:
            post([this, file = *request.queue_file] { tasks->queue_file(file, true, true); });
            break;
        case StartupBranch::ConvertFile:
            // The two flags are opposites: a request that forces the focus passes false, true, any
            // other passes true, false.
            post([this, path = *request.convert_file, force = request.force_focus] {
                tasks->open_audio_converter_for_file(path, !force, force);
            });
            break;
        case StartupBranch::AudioConverter:
            post([this] { tasks->open_audio_converter_window(true); });
            break;
        case StartupBranch::TagFile:
            post([this, file = *request.tag_file, force = request.force_focus] {
                tasks->edit_tags_for_path(file, force);
            });
            break;
        case StartupBranch::StartMinimised:
            break;
        case StartupBranch::Plain:
            // Without a named task there is nothing to do, as the constructor has already shown
            // one. With one, the task is shown and spoken first and the remaining panels are
            // filled afterwards, so the user does not wait for them.
            if (request.task)
                post([this, task = *request.task] {
                    show_and_focus_task(task);
                    complete_later_panels();
                });
            break;
    }
    if (plan.focus_retries) post([this] { tasks->schedule_player_focus_for_external_launch(); });
    // The window was needed on screen only briefly; the short delay lets the queued work above
    // begin before it is hidden.
    if (plan.hide_again) call_later(200, [this] { Hide(); });
    // The lists are loaded after a pause so that they do not compete with the start of playback.
    if (plan.deferred_load)
        call_later(DEFERRED_STARTUP_DELAY_MS, [this] { finish_deferred_startup(); });
    if (plan.tray_icon) ensure_taskbar_icon();
    post([this] { tasks->register_global_hotkeys(); });
    // Whatever the branch, the window is whole once the start's first calls have run.
    post([this] { complete_later_panels(); });
}

// ---- task switching ----

std::string MainFrame::current_task() const { return chosen_task(*this); }

void MainFrame::show_task(const std::string& requested, bool allow_hidden_cd,
                          const std::function<wxWindow*(const std::string&)>& focus) {
    // From here on only the resolved name counts. The `focus` callback gets it too, not the name
    // that was asked for.
    const std::string task = resolve_task(requested, allow_hidden_cd);
    // A start with a named task may have left this panel empty. Podcasts is absent from the test
    // because its panel is always filled.
    if ((task == RADIO && !radio_built) || (task == AUDIO && !audio_built) ||
        ((task == SOUND || task == CD_IMPORT) && !later_panels_built))
        complete_later_panels();
    // Leaving Podcasts puts it back to the feed view, so the next visit does not begin in an old
    // episode list.
    if (task != PODCASTS) episodes->set_podcast_episode_view(false);
    wxPanel* shown = task == PODCASTS    ? podcast_panel
                     : task == AUDIO     ? audio_panel
                     : task == SOUND     ? sound_panel
                     : task == CD_IMPORT ? cd_panel
                                         : radio_panel;
    // The new panel appears before the others are hidden further down, so a control on it can take
    // the focus in between.
    shown->Show();
    // The hidden CD task has no entry: the chooser keeps the one it had. With the focus
    // going to a control of the task, the chooser follows untold: the screen reader would
    // read it beside that control.
    const int entry = task_choice->FindString(wxString::FromUTF8(task), true);
    // Selecting an entry from code raises no choice event in wxWidgets, so this does not call
    // on_task_choice and loop back here.
    if (entry != wxNOT_FOUND && entry != task_choice->GetSelection()) {
        if (focus)
            platform::select_choice_untold(task_choice, entry);
        else
            task_choice->SetSelection(entry);
    }

    std::string status;
    std::string last_task = task;
    if (task == PODCASTS) {
        podcasts->start_podcast_new_check(!is_player_only_session(), !is_player_only_session());
        status = std::to_string(podcast_feeds.size()) + " podcast feeds.";
    } else if (task == AUDIO) {
        // The folder view survives only while it is active and its folder is still being played;
        // in every other case the playlists are shown.
        if (!folder_playback_view_active || !tasks->folder_being_played())
            tasks->set_folder_playback_view(false);
        status = std::to_string(playlists.size()) + " playlists.";
    } else if (task == SOUND) {
        tasks->refresh_sound_control();
        if (sound_control) sound_control->refresh_sound_control(false);
        status = "Sound Control.";
    } else if (task == CD_IMPORT) {
        tasks->on_cd_refresh();
        // cd_import looks for drives only while it holds none, so coming back to the task leaves a
        // filled drive list alone.
        if (cd_import && cd_import->cd_drives.empty()) cd_import->on_cd_refresh(true);
        status = "CD Import.";
        // An empty name skips the write below, so last_task keeps its earlier value and the next
        // start does not aim at a task the chooser lacks.
        if (!CD_IMPORT_TASK_VISIBLE) last_task.clear();
    } else {
        status = std::to_string(stations.size()) + " radio stations loaded.";
    }
    // A control the caller names takes the focus before the panel that had it is hidden,
    // and the chooser is passed by: the screen reader would read the chooser and the task
    // in it before the control.
    wxWindow* control = focus ? focus(task) : nullptr;
    if (control) control->SetFocus();
    for (wxPanel* panel : {radio_panel, podcast_panel, audio_panel, sound_panel, cd_panel})
        if (panel != shown) panel->Hide();
    SetStatusText(wxString::FromUTF8(status));
    if (!last_task.empty()) user_data["last_task"] = last_task;
    // Settings are written at every switch, so a failing disk is reported here, on a plain change
    // of task.
    save_settings();
    main_panel->Layout();
    Layout();
    // Without a control from the caller the focus ends on the chooser, where the arrow keys can go
    // on to the next task.
    if (!control) task_choice->SetFocus();
}

void MainFrame::show_and_focus_task(const std::string& requested, bool allow_hidden_cd) {
    const std::string task = resolve_task(requested, allow_hidden_cd);
    // Reads the pointers when called, not when defined. That matters because show_task may first
    // have to fill the panel, and until then category_choice or cd_drive_choice can be null.
    const auto control = [this](const std::string& shown) -> wxWindow* {
        if (shown == PODCASTS) return podcast_list;
        if (shown == AUDIO)
            return folder_playback_view_active ? folder_playback_list : playlist_list;
        if (shown == SOUND) return sound_playback_list;
        if (shown == CD_IMPORT) return cd_drive_choice;
        return category_choice;
    };
    show_task(task, allow_hidden_cd, control);
    if (task == PODCASTS) episodes->close_podcast_episode_view(false);
    // Set a second time because closing the episode view may have changed the focus since
    // show_task placed it.
    control(task)->SetFocus();
    // The chooser was moved without being read out, so the task's name is spoken here.
    speaker.say(task + ".");
}

void MainFrame::on_task_choice() { show_task(current_task()); }

bool MainFrame::on_main_key(const wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // The later tests compare for equality, so Ctrl+Alt+1 is not taken for Alt+1.
    const int mods = event.GetModifiers() & (wxMOD_ALT | wxMOD_CONTROL | wxMOD_SHIFT);
    auto digit = [key](int n) { return key == '0' + n || key == WXK_NUMPAD0 + n; };
    // With Shift held, the 5 key can arrive as '%' and the number pad's 5 as WXK_NUMPAD_BEGIN, so
    // both are accepted beside the plain digit.
    if (mods == (wxMOD_CONTROL | wxMOD_SHIFT) &&
        (digit(5) || key == '%' || key == WXK_NUMPAD_BEGIN)) {
        show_and_focus_task(CD_IMPORT, true);
        return true;
    }
    if (mods == wxMOD_ALT) {
        static const std::string by_digit[] = {RADIO, PODCASTS, AUDIO, SOUND, CD_IMPORT};
        // Alt+3 gives by_digit[2], the audio task. Alt+5 is passed over while CD Import is not
        // offered, and the key then goes on through the tests below.
        for (int n = 1; n <= 5; ++n) {
            if (!digit(n) || (n == 5 && !CD_IMPORT_TASK_VISIBLE)) continue;
            show_and_focus_task(by_digit[n - 1]);
            return true;
        }
        // Limited to the audio task because Alt+O has another meaning on Podcasts, handled in
        // on_podcasts_key.
        if ((key == 'O' || key == 'o') && current_task() == AUDIO) {
            tasks->on_open_folder();
            return true;
        }
    }
    // Stands before the general Escape below, which would otherwise go to the chooser and leave
    // the folder view open.
    if (key == WXK_ESCAPE && current_task() == AUDIO && folder_playback_view_active) {
        tasks->on_folder_playback_back();
        return true;
    }
    // The episode filter keys work anywhere in the window while the episode view is shown.
    if (episodes->handle_podcast_episode_filter_key(key, mods)) return true;
    if (current_task() == PODCASTS && on_podcasts_key(key, mods)) return true;
    // Escape steps back one level: from episodes to the feed list, from anywhere else to the
    // chooser. Episodes still listed count as a level even when the episode view is not active.
    if (key == WXK_ESCAPE) {
        if (current_task() == PODCASTS &&
            (podcast_episode_view_active || !visible_episodes.empty())) {
            episodes->close_podcast_episode_view();
            focus_podcast_feed_list();
        } else {
            task_choice->SetFocus();
        }
        return true;
    }
    return false;
}

// Alt+E refreshes the episodes in either view. The episode view's keys, whose buttons
// the feed view hides, run there too: Find loads the selected feed's episodes, the
// others say that no episode is selected.
bool MainFrame::on_podcasts_key(int key, int mods) {
    // Accepts both cases of a letter: for 'E' that is 69, or 69 - 65 + 97 = 101, which is 'e'.
    const auto is = [key](char letter) { return key == letter || key == letter - 'A' + 'a'; };
    if (mods == wxMOD_ALT && is('E')) {
        episodes->on_refresh_episodes();
        return true;
    }
    // In the episode view the buttons are visible, so these keys are left to them; handling them
    // here as well would take them away.
    if (podcast_episode_view_active) return false;
    if (mods == wxMOD_ALT && is('O')) {
        episodes->on_refresh_episodes();
    } else if (mods == wxMOD_ALT && is('F')) {
        episodes->on_download_episode();
    } else if (mods == wxMOD_ALT && is('B')) {
        episodes->on_show_notes_in_browser();
    } else if (mods == wxMOD_CONTROL && is('C')) {
        episodes->copy_selected_episode_title();
    } else {
        return false;
    }
    return true;
}

// ---- focus shortcuts ----

void MainFrame::focus_on_panel(wxWindow* control, wxPanel* panel, const std::string& task) {
    // The task read from the chooser may not be the panel in view (the hidden CD
    // panel keeps the chooser's entry): a control on a hidden panel can't take the focus.
    if (!panel->IsShown())
        show_task(task, false, [control](const std::string&) { return control; });
    control->SetFocus();
}

void MainFrame::focus_podcast_feed_list() {
    // A list focused with nothing selected gives a screen reader no item to read, so the first
    // feed is chosen. An empty list still takes the focus.
    if (podcast_list->GetCount() > 0 && podcast_list->GetSelection() == wxNOT_FOUND)
        podcast_list->SetSelection(0);
    focus_on_panel(podcast_list, podcast_panel, PODCASTS);
}

// Gives the focus to the control that fits the task in the chooser and returns it, so a caller can
// go on with it. The two arguments serve Radio and the episode view only: the feed view always
// gets the feed list, and the audio task its folder or track list.
wxWindow* MainFrame::focus_task_target(wxWindow* radio_target, wxWindow* episode_target) {
    const std::string task = current_task();
    if (task == PODCASTS) {
        if (!podcast_episode_view_active) {
            focus_podcast_feed_list();
            return podcast_list;
        }
        focus_on_panel(episode_target, podcast_panel, PODCASTS);
        return episode_target;
    }
    if (task == AUDIO) {
        wxWindow* list =
            folder_playback_view_active ? static_cast<wxWindow*>(folder_playback_list) : track_list;
        focus_on_panel(list, audio_panel, AUDIO);
        return list;
    }
    focus_on_panel(radio_target, radio_panel, RADIO);
    return radio_target;
}

void MainFrame::on_find_shortcut() {
    wxWindow* focused = focus_task_target(search_text, episode_search_text);
    // The cast fails for a list, and nothing more happens then. In a search field the old text is
    // selected, so typing replaces it.
    if (auto* field = dynamic_cast<wxTextCtrl*>(focused)) field->SelectAll();
}

void MainFrame::on_station_list_shortcut() { focus_task_target(station_list, episode_list); }

void MainFrame::on_podcast_feed_list_shortcut() {
    if (current_task() != PODCASTS) show_task(PODCASTS);
    // Also needed when Podcasts is already the task, since the episode view may be covering the
    // feed list.
    episodes->close_podcast_episode_view();
    focus_podcast_feed_list();
}

void MainFrame::on_playlist_list_shortcut() {
    const std::string task = current_task();
    // On the Radio task the key adds a preset.
    if (task == RADIO) {
        radio->on_add_preset();
        return;
    }
    if (task != AUDIO) show_task(AUDIO);
    focus_on_panel(playlist_list, audio_panel, AUDIO);
}

void MainFrame::on_category_list_shortcut() {
    // One key with two meanings: the category list on Radio, the converter on the audio task. On
    // other tasks it does nothing.
    const std::string task = current_task();
    if (task == RADIO)
        focus_on_panel(category_choice, radio_panel, RADIO);
    else if (task == AUDIO)
        tasks->on_audio_converter({});
}

// ---- tray, hiding and closing ----

void MainFrame::ensure_taskbar_icon() {
    // Callers need not know whether the icon exists. Its callbacks hold `this`, which works
    // because the frame owns the icon and drops it in tear_down.
    if (taskbar_icon) return;
    shell::TrayIconSpec spec;
    spec.tooltip = APP_NAME;
    spec.menu = {{"Restore", [this] { restore_from_tray(); }},
                 {"Exit", [this] { exit_from_tray(); }}};
    spec.on_double_click = [this] { restore_from_tray(); };
    taskbar_icon = std::make_unique<shell::TrayIcon>(std::move(spec));
}

void MainFrame::hide_to_tray() {
    // The icon comes first: once the window is hidden it is the way back.
    ensure_taskbar_icon();
    if (tasks->player_shown()) tasks->hide_player();
    Hide();
}

void MainFrame::restore_from_tray() {
    // In a player-only session with something loaded, only the player comes back and the main
    // window stays hidden.
    if (is_player_only_session() && tasks->player_exists() && tasks->player_has_loaded()) {
        tasks->focus_player_window();
        return;
    }
    Show();
    if (IsIconized()) Iconize(false);
    Raise();
    // Raising alone leaves another program's window in front on this desktop.
    shell::set_foreground_native(shell::window_handle(this));
    if (tasks->player_exists() && tasks->player_has_loaded()) tasks->focus_player_window();
    task_choice->SetFocus();
}

void MainFrame::toggle_tray_visibility() {
    if (IsShown() || tasks->player_shown()) {
        // Worked out before hide_to_tray, which hides the player and would make player_shown()
        // false by the time the sentence is chosen.
        const bool only_player = is_player_only_session() && tasks->player_shown() && !IsShown();
        hide_to_tray();
        speaker.say(only_player ? "Player minimized to system tray."
                                : "Media Centre minimized to system tray.");
    } else {
        restore_from_tray();
        speaker.say(is_player_only_session() && tasks->player_exists() && tasks->player_has_loaded()
                        ? "Player restored."
                        : "Media Centre restored.");
    }
}

void MainFrame::exit_from_tray() {
    // The close below cannot be refused: a change only the window holds is asked about here.
    if (!data_saves_.may_close(this, true)) return;
    // Makes on_close skip both the tray and its own question about unsaved changes, which was
    // already asked above.
    force_close = true;
    Close(true);
}

void MainFrame::on_close(wxCloseEvent* event) {
    const bool to_tray = user_data.value("minimize_to_tray_on_exit", false);
    // Only a close that may be refused goes to the tray. An exit from the tray menu, a stopped
    // JAWS or a close the system insists on goes on to the real end.
    if (event && !force_close && !closing_because_jaws_stopped && to_tray && event->CanVeto()) {
        hide_to_tray();
        event->Veto();
        return;
    }
    // Not asked when force_close is set, because exit_from_tray has asked already, nor without an
    // event, where there is nothing to veto.
    if (event && !force_close && !data_saves_.may_close(this, event->CanVeto())) {
        event->Veto();
        return;
    }
    tear_down();
}

void MainFrame::tear_down() {
    // The load is cancelled first, so its result is not applied to lists and controls that are
    // being taken down.
    deferred_load_->cancel();
    if (jaws_monitor_timer) jaws_monitor_timer->stop();
    // The destructor makes the same call, for a window that is deleted without passing through
    // here.
    stop_single_instance_receiver();
    // The flag is cleared only after a successful save; an unchanged playlist file is not written
    // at all.
    if (playlist_dirty && report_save(save_playlists(playlists))) playlist_dirty = false;
    stop_scheduled_recordings();
    if (sound_control) sound_control->stop_loopback_recording(false);
    tasks->unregister_global_hotkeys();
    // Comes after the hotkeys are unregistered, so no hotkey can reach for a player that has just
    // been destroyed.
    if (tasks->player_exists()) tasks->destroy_player();
    taskbar_icon.reset();
    // For a frame this queues the deletion instead of doing it at once, so on_close can still
    // return through a living object. The destructor runs later and ends the queued callbacks.
    Destroy();
}

bool MainFrame::report_save(const shell::SaveResult& result) {
    // Names the file without its folder: a path ending in lists/tracks.json gives "Could not save
    // tracks.json. ", and the reason follows.
    return report_data_save(result, "Could not save " + result.file().filename().string() + ". ");
}

void MainFrame::show_error(const std::string& message) {
    // Status line and speech come before the box, so the message is already given when the box
    // takes the focus.
    SetStatusText(wxString::FromUTF8(message));
    speaker.say(message);
    shell::show_error_box(nullptr, message, "Error");
}

}  // namespace quilmo::media
