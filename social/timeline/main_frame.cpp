/*
 * Builds the main window and takes it down again. The constructor opens the log, settings and
 * accounts, picks the active account and its client, then sets up the cache, the controls, the
 * screen reader watch and the timers, with later steps using what earlier ones made. The lookups,
 * saves and messages work on that shared state, and active_account_key_ decides which account is
 * meant. Posted work holds a weak reference to alive_, so that it does nothing once the window is
 * gone. on_close saves first, then stops the background work and destroys the window.
 */
#include "social/timeline/main_frame.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>

#include "shell/data_files.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "social/core/diagnostic_log.h"
#include "social/core/guard.h"
#include "social/core/http_layer.h"
#include "social/core/mastodon_client.h"
#include "social/core/sound_manager.h"
#include "social/core/storage.h"
#include "social/timeline/preferences.h"
#include "social/timeline/timeline_order.h"
#include "social/ui/speaker.h"
#include "social/ui/tray_icon.h"
#include "social/variant.h"

namespace quilmo::social {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The two id ranges start 100 apart: timeline index 100 would get the same id as account index 0,
// so timeline indexes must stay below 100.
int timeline_digit_id(int index) { return wxID_HIGHEST + 100 + index; }
int account_digit_id(int index) { return wxID_HIGHEST + 200 + index; }

namespace {

// Numbers the commands upwards from COMMAND_ID_BASE in the order they are asked for. The lambda
// refers to the local counter, so it may be called only until this function returns.
CommandIdentifiers fixed_command_ids() {
    int next = COMMAND_ID_BASE;
    return CommandIdentifiers([&next] { return next++; });
}

}  // namespace

MainFrame::MainFrame(Services services)
    : wxFrame(nullptr, wxID_ANY, APP_NAME, wxDefaultPosition, wxSize(900, 600)),
      services_(std::move(services)),
      data_folder_(services_.data_folder),
      command_ids_(fixed_command_ids()),
      alive_(std::make_shared<bool>(true)) {
    // The clock and the speaker have defaults; the scheduler has none and is dereferenced further
    // down, so the caller must supply it.
    if (!services_.clock) services_.clock = system_clock_source();
    if (!services_.speaker) services_.speaker = &speaker();

    diagnostics_ = std::make_shared<DiagnosticLogger>(data_folder_);
    fault_log_ = enable_fault_logging(data_folder_);
    diagnostics_->log("app_start", {{"data_folder", data_folder_.string()}});

    settings_ = std::make_unique<SettingsFile>(
        data_folder_,
        SettingsFile::Services{
            services_.scheduler, services_.clock, diagnostics_.get(),
            [this](const shell::SaveResult& result) { (void)report_data_save(result); }});
    // Notices are collected here and announced at the end, because announce writes to the status
    // bar and the window is not built yet.
    std::vector<std::string> notices;
    if (std::string notice = settings_->load(); !notice.empty()) notices.push_back(notice);

    sound_manager_ = std::make_unique<SoundManager>(data_folder_);
    app_output_muted_ = false;
    services_.speaker->set_muted(false);

    accounts_saving_->file = std::make_unique<AccountsFile>(data_folder_);
    const AccountsRead read = accounts_saving_->file->load();
    if (!read.notice.empty()) notices.push_back(read.notice);
    if (!read.protected_save) (void)report_data_save(read.protected_save);
    for (const auto& account : read.accounts)
        accounts_.push_back(std::make_shared<SharedAccount>(account));
    // Both lists point to the same SharedAccount objects, so a change to an account shows in
    // either; adding or removing one in accounts_ does not carry over.
    accounts_saving_->accounts = accounts_;
    for (const auto& notice : read.unopened_notices) notices.push_back(notice);
    create_settings_backup(true, "startup");

    active_account_key_ = initial_active_account_key(settings(), accounts());
    if (!active_account_key_.empty()) settings()["active_account"] = active_account_key_;

    // client_ stays empty when no account matches the key, so code that uses it has to check it
    // first.
    for (const auto& shared : accounts_) {
        if (account_key(shared->snapshot()) != active_account_key_) continue;
        client_ = create_client(shared, renewed_tokens_saver());
        break;
    }
    prefetch_instance_info();

    // The reference is used again below to prune the dynamic timelines, so nothing in between may
    // move or replace this block.
    Json& account_block = block();
    const auto loaded = load_timeline_order(account_block, active_account_record());
    timeline_order_ = loaded.order;
    const auto selected = saved_selected_timeline(account_block, timeline_order_);
    current_area_ = selected.timeline;
    if (loaded.changed || selected.changed) (void)report_data_save(settings_->save());

    cache_ = std::make_unique<TimelineCache>(
        data_folder_,
        TimelineCache::Services{
            services_.scheduler, diagnostics_.get(), [this]() -> Json& { return settings(); },
            [this] { return active_account_key_; }, [this] { return timeline_order_; },
            [this](const std::string& key) -> Json& { return settings_->account_settings(key); },
            [this](const std::string& key) { return unified_view_sources(key); },
            [logger = diagnostics_.get()](const fs::path& path, const std::string& error) {
                logger->log("cache_save_failed", {{"file", path.string()}, {"error", error}});
            }});

    // Drops saved dynamic timelines that the order no longer lists, before their entries are
    // restored below. erase returns the next entry, so the iterator is advanced by hand only when
    // nothing was removed.
    Json& dynamic = dynamic_timelines(account_block);
    for (auto it = dynamic.begin(); it != dynamic.end();) {
        if (std::find(timeline_order_.begin(), timeline_order_.end(), it.key()) ==
            timeline_order_.end())
            it = dynamic.erase(it);
        else
            ++it;
    }
    quick_navigation_enabled_ = flag_value(settings(), "quick_navigation_enabled");

    build_menu();
    build_ui();
    restore_dynamic_timeline_entries();

    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_close, this);
    bind_commands();
    bind_shortcut_handlers();
    Bind(wxEVT_ICONIZE, &MainFrame::on_iconize, this);
    set_app_accelerators();

    std::weak_ptr<bool> alive = alive_;
    guard_watch_ = std::make_unique<shell::ScreenReaderWatch>(
        quilmo_social_variant().screen_reader_watch, *services_.scheduler,
        [this, alive] {
            if (!alive.lock()) return;
            shutdown_for_screen_reader_guard(
                screen_reader_guard_failure_reason().value_or("jfw.exe_not_running"));
        },
        services_.screen_reader_check);
    guard_watch_->start();
    register_global_hotkeys();

    start_live_tick();
    start_up_after_layout();
    for (const auto& notice : notices) announce(notice);
    // Posted so that streaming starts from the event loop, after the constructor has returned.
    // closed_ is checked as well, because a closed window lives on until its deferred deletion.
    if (!accounts_.empty())
        services_.scheduler->post([this, alive] {
            if (alive.lock() && !closed_) start_streaming();
        });
}

// Also covers a window destroyed without on_close. After a normal close these stops run a second
// time, so they must bear repeating.
MainFrame::~MainFrame() {
    *alive_ = false;
    stop_live_updates();
    if (guard_watch_) guard_watch_->stop();
}

// Without an account, the prompt for one waits for the event loop. Otherwise the cached timeline
// is shown and the timers are set; they are members so that on_close can stop them.
void MainFrame::start_up_after_layout() {
    if (accounts_.empty()) {
        SetStatusText("No Mastodon account configured.");
        std::weak_ptr<bool> alive = alive_;
        services_.scheduler->post([this, alive] {
            if (alive.lock() && !closed_) prompt_add_account();
        });
        return;
    }
    const Account first = accounts_.front()->snapshot();
    SetStatusText("Account loaded: " +
                  (first.display_name.empty() ? first.instance : first.display_name));
    startup_post_focus_pending_ = setting_bool(settings(), "focus_posts_on_startup", false);
    // The selected timeline shows from its cache before the window is first shown.
    load_current_area(false);
    preload_timer_ = services_.scheduler->make_timer([this] { preload_core_timelines(); });
    if (preload_timer_) preload_timer_->start(shell::Milliseconds(500));
    if (flag_value(settings(), "play_startup_sound", true)) {
        ready_sound_timer_ = services_.scheduler->make_timer([this] { play_sound_event("ready"); });
        if (ready_sound_timer_) ready_sound_timer_->start(shell::Milliseconds(1200));
    }
}

std::vector<Account> MainFrame::accounts() const {
    std::vector<Account> list;
    for (const auto& shared : accounts_) list.push_back(shared->snapshot());
    return list;
}

// Points into the live record where active_account returns a copy, so the pointer must not be kept
// past a change to accounts_. It is null only when there are no accounts.
const Account* MainFrame::active_account_record() const {
    for (const auto& shared : accounts_)
        if (account_key(shared->account) == active_account_key_) return &shared->account;
    return accounts_.empty() ? nullptr : &accounts_.front()->account;
}

std::optional<Account> MainFrame::active_account() const {
    for (const auto& shared : accounts_) {
        Account account = shared->snapshot();
        if (account_key(account) == active_account_key_) return account;
    }
    if (!accounts_.empty()) return accounts_.front()->snapshot();
    return std::nullopt;
}

std::optional<Account> MainFrame::account_by_key(const std::string& key) const {
    for (const auto& shared : accounts_) {
        Account account = shared->snapshot();
        if (account_key(account) == key) return account;
    }
    return std::nullopt;
}

bool MainFrame::current_account_supports_polls() const {
    const auto account = active_account();
    return account && !is_bluesky_account(*account);
}

void MainFrame::update_window_title() { SetTitle(APP_NAME); }

std::string MainFrame::key_for(const AccountKey& key) const {
    return key && !key->empty() ? *key : active_account_key_;
}

// Returns a live reference into the settings, so writing through it changes what the next save
// stores. An unset or empty key means the active account.
Json& MainFrame::block(const AccountKey& key) { return settings_->account_settings(key_for(key)); }

Json& MainFrame::account_settings(const AccountKey& key) { return block(key); }

void MainFrame::save_settings() {
    const auto result = settings_->save();
    if (!result) throw std::runtime_error(result.reason());
}

void MainFrame::save_settings_soon(int delay_ms) { settings_->save_soon(delay_ms); }

void MainFrame::save_position_soon() { settings_->save_position_soon(); }

void MainFrame::create_settings_backup(bool force, const std::string& reason) {
    settings_->create_backup(force, reason);
}

// A failed write throws before the backup is made, so a backup with this reason always follows a
// successful save.
void MainFrame::save_accounts() {
    const auto result = write_accounts_file();
    if (!result) throw std::runtime_error(result.reason());
    create_settings_backup(true, "accounts_saved");
}

// The task holds its own copy of the client pointer, so the client outlives a change of client_.
// The dynamic_cast here is what makes the static_cast in the task valid.
void MainFrame::prefetch_instance_info() {
    auto client = client_;
    if (!client || client->is_bluesky() || !dynamic_cast<MastodonClient*>(client.get())) return;
    prefetch_task_ = std::make_unique<shell::BackgroundTask>(
        *services_.scheduler, shell::BackgroundTask::OnCancel::Abandon);
    prefetch_task_->start([client](const shell::TaskContext&) {
        try {
            static_cast<MastodonClient*>(client.get())->instance_info();
        } catch (...) {
            // The limits fall back to their defaults when next needed.
        }
    });
}

wxWindow* MainFrame::main_focus_control() {
    if (posts_ && posts_->GetCount() > 0) return posts_;
    if (areas_ && areas_->GetCount() > 0) return areas_;
    if (accounts_list_ && accounts_list_->GetCount() > 0) return accounts_list_;
    return this;
}

// The posts come first only if the setting asks for them and some are loaded. Next is the accounts
// list, if filled and visible, and then the general order of main_focus_control.
wxWindow* MainFrame::startup_focus_control() {
    if (setting_bool(settings(), "focus_posts_on_startup", false) && posts_ &&
        posts_->GetCount() > 0)
        return posts_;
    if (accounts_list_ && accounts_list_->GetCount() > 0 && accounts_list_->IsShown())
        return accounts_list_;
    return main_focus_control();
}

void MainFrame::show_error(const std::string& message) {
    const std::string text = friendly_error_message(message);
    shell::show_error_box(this, text, APP_NAME);
    SetStatusText(text);
    play_sound_event("error");
}

bool MainFrame::report_data_save(const shell::SaveResult& result) {
    return save_reports_.report(this, result,
                                std::string(APP_NAME) + " could not save {file}.\n\n{reason}");
}

// Only the status bar gets the added full stop: "Saved" is shown as "Saved." but spoken unchanged,
// and "Done!" is left alone. Emptiness is tested first because back() on an empty string is
// undefined.
void MainFrame::announce(const std::string& message, bool force) {
    std::string shown = message;
    if (!shown.empty() && shown.back() != '.' && shown.back() != '!' && shown.back() != '?')
        shown += '.';
    SetStatusText(shown);
    shell::SpeakOptions options;
    options.force = force;
    services_.speaker->speak(message, options);
}

void MainFrame::not_available(const std::string& name) {
    announce(name + " is not available in this version.");
}

void MainFrame::on_quit() { Close(); }

// Modal dialogs are skipped in the loop, because each is still inside ShowModal and has to be
// ended through end_modal_dialogs, which also takes over the follow-up step.
void MainFrame::close_app_owned_dialogs_for_guard(std::function<void()> then) {
    for (wxWindow* window : wxTopLevelWindows) {
        if (window == this) continue;
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (!dialog || dialog->IsModal()) continue;
        try {
            dialog->Destroy();
        } catch (...) {
            // One window that will not close does not keep the others open.
        }
    }
    // A dialog open on top of another ends first: the one beneath would otherwise
    // never leave its loop, and the program never end.
    shell::end_modal_dialogs(wxID_CANCEL, std::move(then));
}

// The flag lets only the first call through. Hotkeys and the tray icon go before the dialogs are
// ended, so that neither can start a command while the window waits to close.
void MainFrame::shutdown_for_screen_reader_guard(const std::string& reason) {
    if (runtime_guard_closing_) return;
    runtime_guard_closing_ = true;
    diagnostics_->log("screen_reader_guard_shutdown", {{"reason", reason}});
    unregister_global_hotkeys();
    remove_taskbar_icon();
    if (guard_watch_) guard_watch_->stop();
    // The close writes the settings itself.
    settings_->cancel_pending_saves();
    std::weak_ptr<bool> alive = alive_;
    // The window goes once every dialog's loop has returned.
    close_app_owned_dialogs_for_guard([this, alive] {
        if (!alive.lock()) return;
        services_.scheduler->post([this, alive] {
            if (alive.lock()) Close(true);
        });
    });
}

void MainFrame::on_close(wxCloseEvent&) {
    if (closed_) return;
    closed_ = true;
    activation_server_.reset();
    // The position is remembered before the save so that it is included. Waiting saves are
    // cancelled even during a restore, when a late one would overwrite the restored files.
    remember_current_position();
    settings_->cancel_pending_saves();
    if (!restoring_settings_backup_) {
        // Logged by the save road; the close goes on.
        const auto result = settings_->save();
        if (!result)
            diagnostics_->log("settings_save_failed_at_close", {{"error", result.reason()}});
    }
    // Has to come before the log is closed, since a failed cache write is reported to
    // diagnostics_.
    cache_->flush_pending_cache_saves();
    unregister_global_hotkeys();
    remove_taskbar_icon();
    if (guard_watch_) guard_watch_->stop();
    if (ready_sound_timer_) ready_sound_timer_->stop();
    if (preload_timer_) preload_timer_->stop();
    stop_live_updates();
    diagnostics_->log("app_close");
    diagnostics_->close();
    fault_log_.reset();
    // This handler replaces the default one, so it must destroy the window itself; wxWidgets
    // defers the actual deletion of a frame.
    Destroy();
}

}  // namespace quilmo::social
