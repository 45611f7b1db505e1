// The main window's options, its timers, the tray, the Startup entry and the close.
#include "texts/main_frame.h"

#include "texts/main_frame_parts.h"

namespace quilmo::texts {

// ---- options ----

void MainFrame::on_options() {
    // Nothing is applied unless the dialog ends with OK. The current data file is passed in so the
    // dialog can start from the present location.
    OptionsDialog dialog(this, store_, store_.data_file(), &speaker_);
    if (run(dialog) != wxID_OK) return;
    apply_options(dialog.values());
}

// Applies the dialog's values one group at a time, the data location first, since the later
// comparisons must be made against the settings of the store then in use. Each group that differs
// is saved, takes effect and is announced by itself, so one failed save does not stop the groups
// after it.
void MainFrame::apply_options(const OptionsValues& values) {
    const bool tray_before = store_.settings().minimize_to_tray;
    std::optional<fs::path> moved;
    try {
        moved = apply_data_location_choice(
            store_.data_file(), values.data_location, [this](const std::string& question) {
                return shell::ask_yes_no(this, question, APP_TITLE, true);
            });
    } catch (const std::exception& error) {
        // A failed location change leaves all the other choices unapplied as well, because it is
        // not certain which data they would be stored with.
        shell::show_error_box(this, error.what(), APP_TITLE);
        return;
    }
    const AppSettings& chosen = values.settings;
    // The window now shows another set of data, so the remembered item id and the category filter
    // no longer apply and both are reset before the lists are rebuilt.
    if (moved) {
        (void)saved(store_.reload_from(*moved));
        tell_load_notice();
        current_item_id_.clear();
        refresh_categories(false);
        refresh_list(true);
        refresh_clipboard_list(0);
        speak("Data location changed");
    }
    if (chosen.minimize_to_tray != tray_before &&
        apply_minimize_to_tray_setting(chosen.minimize_to_tray, true))
        speak(chosen.minimize_to_tray ? "Minimize to system tray enabled"
                                      : "Minimize to system tray disabled");
    // Starts each time from a fresh copy of the stored settings and changes only the given fields,
    // so a group never writes back values from before an earlier group was saved. The result tells
    // the caller whether to apply the effect and announce it.
    auto store_settings = [this](const std::function<void(AppSettings&)>& change) {
        AppSettings settings = store_.settings();
        change(settings);
        return saved(store_.update_settings(settings));
    };
    const AppSettings& now = store_.settings();
    if (chosen.expand_before_punctuation != now.expand_before_punctuation ||
        chosen.punctuation_triggers != now.punctuation_triggers) {
        if (store_settings([&](AppSettings& s) {
                s.expand_before_punctuation = chosen.expand_before_punctuation;
                s.punctuation_triggers = chosen.punctuation_triggers;
            }))
            speak("Punctuation expansion updated");
    }
    if (chosen.auto_sort_alphabetically != store_.settings().auto_sort_alphabetically) {
        if (store_settings([&](AppSettings& s) {
                s.auto_sort_alphabetically = chosen.auto_sort_alphabetically;
            })) {
            refresh_list(true);
            speak(chosen.auto_sort_alphabetically ? "Automatic alphabetical sorting enabled"
                                                  : "Automatic alphabetical sorting disabled");
        }
    }
    if (chosen.clipboard_history_enabled != store_.settings().clipboard_history_enabled) {
        if (store_settings([&](AppSettings& s) {
                s.clipboard_history_enabled = chosen.clipboard_history_enabled;
            })) {
            // The listening and the hotkeys both follow this setting, so they are renewed after it
            // has been saved. Hotkeys are touched only when the window was started with them.
            sync_clipboard_monitoring();
            if (options_.global_hotkeys) register_global_hotkeys();
            speak(chosen.clipboard_history_enabled ? "Clipboard History enabled"
                                                   : "Clipboard History disabled");
        }
    }
    if (chosen.clipboard_sort_alphabetically != store_.settings().clipboard_sort_alphabetically) {
        if (store_settings([&](AppSettings& s) {
                s.clipboard_sort_alphabetically = chosen.clipboard_sort_alphabetically;
            })) {
            refresh_clipboard_list(0);
            speak(chosen.clipboard_sort_alphabetically ? "Clipboard history sorted alphabetically"
                                                       : "Clipboard history sorted by most recent");
        }
    }
    if (chosen.show_clipboard_timestamps != store_.settings().show_clipboard_timestamps) {
        if (store_settings([&](AppSettings& s) {
                s.show_clipboard_timestamps = chosen.show_clipboard_timestamps;
            })) {
            refresh_clipboard_list(0);
            speak(chosen.show_clipboard_timestamps ? "Clipboard timestamps shown"
                                                   : "Clipboard timestamps hidden");
        }
    }
    if (chosen.path_launch_mode != store_.settings().path_launch_mode) {
        if (store_settings([&](AppSettings& s) { s.path_launch_mode = chosen.path_launch_mode; }))
            speak("Path opening changed to " + chosen.path_launch_mode);
    }
    if (chosen.clipboard_separator != store_.settings().clipboard_separator) {
        if (store_settings(
                [&](AppSettings& s) { s.clipboard_separator = chosen.clipboard_separator; }))
            speak("Clipboard separator changed to " + chosen.clipboard_separator);
    }
    // Both sides are normalised before they are compared, so a mere difference in form does not
    // cause a save and a new registration. The normalised form is also the one stored.
    const auto recent = normalize_recent_clipboard_hotkeys(chosen.recent_clipboard_hotkeys);
    const AppSettings& stored = store_.settings();
    if (chosen.clipboard_history_hotkey != stored.clipboard_history_hotkey ||
        chosen.clipboard_paste_list_hotkey != stored.clipboard_paste_list_hotkey ||
        chosen.app_status_hotkey != stored.app_status_hotkey ||
        normalize_recent_clipboard_hotkeys(stored.recent_clipboard_hotkeys) != recent) {
        if (store_settings([&](AppSettings& s) {
                s.clipboard_history_hotkey = chosen.clipboard_history_hotkey;
                s.clipboard_paste_list_hotkey = chosen.clipboard_paste_list_hotkey;
                s.app_status_hotkey = chosen.app_status_hotkey;
                s.recent_clipboard_hotkeys = recent;
            })) {
            if (options_.global_hotkeys) register_global_hotkeys();
            speak("Clipboard shortcuts updated");
        }
    }
    // Comes last, so the import runs against the final data location and the settings already
    // saved.
    if (values.import_previous) import_previous_quilmotexts(false);
}

// ---- the desktop's changes ----

void MainFrame::foreground_tick() {
    // Remembers the last foreground window that belongs to another process. The program's own
    // windows are passed over, so the earlier value survives while this window is in front. A
    // platform error also leaves it unchanged and does not reach the caller.
    try {
        const platform::WindowHandle window = platform::foreground_window();
        if (!window) return;
        if (platform::window_pid(window) != ::getpid()) last_external_hwnd_ = window;
    } catch (...) {
    }
}

// The flag must be set before Close, because on_close reads it: without it the tray setting or the
// question about unsaved changes would come into play. Sound is stopped first so that nothing
// plays on during the shutdown.
void MainFrame::shutdown_from_screen_reader_guard() {
    closing_for_exit_ = true;
    platform::stop_sound();
    Close(true);
}

// ---- tray and Startup entry ----

bool MainFrame::sync_startup_shortcut(bool enabled, bool show_errors) {
    // Creating and removing the entry report failure by exception, which is turned into false
    // here. A failure is spoken in both cases; show_errors decides only whether a message box
    // appears too.
    try {
        if (enabled)
            create_startup_launcher(program_path_);
        else
            remove_startup_launcher();
        return true;
    } catch (const std::exception&) {
        if (show_errors) {
            shell::show_error_box(this, std::string(STARTUP_FAILURE) + ".", APP_TITLE);
            speak(STARTUP_FAILURE);
        } else {
            speak(STARTUP_FAILURE);
        }
        return false;
    }
}

// The Startup entry is changed first, and if that fails the setting is not saved, so the stored
// value does not claim something that did not happen. When the tray is switched off, the icon is
// removed only if the window is shown; for a hidden window it is the way back.
bool MainFrame::apply_minimize_to_tray_setting(bool enabled, bool show_errors) {
    if (!sync_startup_shortcut(enabled, show_errors)) return false;
    AppSettings settings = store_.settings();
    settings.minimize_to_tray = enabled;
    if (!saved(store_.update_settings(settings))) return false;
    if (enabled)
        ensure_tray_icon();
    else if (IsShown())
        remove_tray_icon();
    return true;
}

void MainFrame::ensure_tray_icon() {
    // Does nothing if the icon exists, so callers need not check. The menu actions capture this
    // window, which is why stop_running_parts removes the icon before the window is destroyed.
    if (tray_icon_) return;
    shell::TrayIconSpec spec;
    spec.tooltip = APP_TITLE;
    spec.art_id = "wxART_INFORMATION";
    spec.menu = {{"&Open QuilmoTexts", [this] { restore_from_tray(); }},
                 {"", {}},
                 {"E&xit", [this] {
                      // The question about unsaved changes is asked here because exit_application
                      // sets the flag that makes on_close skip it.
                      if (save_reports_.may_close(this, true)) exit_application();
                  }}};
    spec.on_double_click = [this] { restore_from_tray(); };
    tray_icon_ = std::make_unique<shell::TrayIcon>(std::move(spec));
}

void MainFrame::remove_tray_icon() { tray_icon_.reset(); }

// The icon is made before the window is hidden, so the user is not left without a means of opening
// it again.
void MainFrame::minimize_to_tray() {
    ensure_tray_icon();
    Hide();
}

void MainFrame::start_hidden_in_tray() { minimize_to_tray(); }

void MainFrame::restore_from_tray() {
    // A late click on the tray menu must not bring back a window that is already closing.
    // Otherwise the store is loaded again, as the data may have changed while the window was
    // hidden, and the first row is selected only if no item was remembered.
    if (ended_) return;
    (void)saved(store_.load());
    refresh_categories();
    refresh_list(current_item_id_.empty());
    refresh_clipboard_list(0);
    // The window must be shown and no longer minimised before it is asked to the foreground, since
    // a hidden window cannot take the focus. Choosing the texts tab comes after that.
    Show();
    Iconize(false);
    Raise();
    shell::force_foreground_window(this, list, quilmo_texts_variant().foreground, nullptr);
    focus_texts_tab();
}

void MainFrame::exit_application() {
    closing_for_exit_ = true;
    Close(true);
}

// Ends what can still call into the window: the instance channel, hotkeys, desktop watch, screen
// reader watch, engine and tray icon. The paste provider is taken from the engine before the
// engine stops, so no further marked entry is asked for during the stop. The watch and the engine
// may be absent.
void MainFrame::stop_running_parts() {
    instance_server_.reset();
    focus_queries_.clear();
    unregister_global_hotkeys();
    desktop_watch_.reset();
    if (watch_) watch_->stop();
    if (engine_) {
        engine_->set_sequential_paste_provider({});
        engine_->stop();
    }
    remove_tray_icon();
}

void MainFrame::on_close(wxCloseEvent& event) {
    // An ordinary close only hides the window when the tray setting is on. An exit set by the
    // flag, or a close that cannot be vetoed, goes on to the real end.
    if (!closing_for_exit_ && store_.settings().minimize_to_tray && event.CanVeto()) {
        minimize_to_tray();
        event.Veto();
        return;
    }
    // A change only the window holds is not lost unasked.
    if (!closing_for_exit_ && !save_reports_.may_close(this, event.CanVeto())) {
        event.Veto();
        return;
    }
    // Set before the parts are stopped, so restore_from_tray refuses from here on. Destroy comes
    // last: it ends the window, and the running parts hold callbacks into it until they are
    // stopped.
    ended_ = true;
    stop_running_parts();
    Destroy();
}

}  // namespace quilmo::texts
