// The main window: its construction, the system-wide hotkeys, the transient commands
// a second start hands over, the pages, the accelerators and the keys.
#include "texts/main_frame.h"

#include <quilmo/platform/desktop_watch.h>

#include "shell/foreground.h"
#include "texts/main_frame_parts.h"

namespace quilmo::texts {

namespace {

constexpr int CLIPBOARD_HISTORY_HOTKEY_ID = 7101;

constexpr int CLIPBOARD_PASTE_LIST_HOTKEY_ID = 7102;

constexpr int APP_STATUS_HOTKEY_ID = 7103;

// Recent entry i is registered under this base plus i, so the first gets 7200 and the tenth 7209,
// clear of the three ids above.
constexpr int RECENT_CLIPBOARD_HOTKEY_BASE_ID = 7200;

// Command ids for the accelerators, each tied to its action in build_accelerators. They start well
// above wxID_HIGHEST to keep clear of the ids wxWidgets reserves for itself.
enum : int {
    ID_OPTIONS = wxID_HIGHEST + 700,
    ID_NEW,
    ID_FIND,
    ID_COPY,
    ID_HELP,
    ID_COMMAND_CENTRE,
    ID_NEW_CATEGORY,
    ID_MOVE_CATEGORY,
    ID_MANAGE_CATEGORIES,
    ID_SEARCH_ALL,
    ID_SORT,
    ID_TEXTS_TAB,
    ID_CLIPBOARD_TAB,
    ID_CLIPBOARD_PROPERTIES,
    ID_CLIPBOARD_DELETE,
    ID_CLIPBOARD_TO_TEXT,
    ID_CLIPBOARD_TO_CLIP,
    ID_TOGGLE_SUSPEND,
};

// The list allows a single selected row, which the commands rely on when they ask for the selected
// one. The clipboard page passes no columns, as setup_clipboard_columns adds them and can change
// them later.
wxDataViewListCtrl* report_list(wxWindow* parent, const std::string& name,
                                const std::vector<std::pair<std::string, int>>& columns) {
    auto* list = new wxDataViewListCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 220),
                                        wxDV_SINGLE | wxDV_ROW_LINES | wxDV_VERT_RULES);
    for (const auto& [title, width] : columns)
        list->AppendTextColumn(wx(title), wxDATAVIEW_CELL_INERT, width);
    platform::set_accessible_name(list, wx(name));
    return list;
}

}  // namespace

// Builds the window in an order its parts depend on: the engine before the first refresh of the
// clipboard list, the pages before the refreshes, and the engine start, hotkeys and instance
// server last, once there is a window for them to act on.
MainFrame::MainFrame(fs::path program_path, DataStore& store, StatusSpeaker& speaker,
                     MainFrameOptions options)
    : wxFrame(nullptr, wxID_ANY, APP_TITLE, wxDefaultPosition, wxSize(860, 620)),
      program_path_(std::move(program_path)),
      store_(store),
      speaker_(speaker),
      options_(std::move(options)),
      scheduler_(options_.scheduler ? *options_.scheduler : shell::ui_scheduler()),
      alive_(std::make_shared<bool>(true)) {
    CreateStatusBar(1);
    set_status("Ready");

    // The announcement holds a weak pointer and the speaker, not this. A message queued before the
    // window is destroyed but run after it finds the pointer expired and says nothing.
    std::weak_ptr<bool> alive = alive_;
    StatusSpeaker* out = &speaker_;
    // Workers speak through the UI thread, and not once the window has gone.
    Announce announce = [alive, out](const std::string& message, bool braille) {
        if (!wxTheApp) return;
        wxTheApp->CallAfter([alive, out, message, braille] {
            if (alive.lock()) out->speak(message, true, braille);
        });
    };
    // Must exist before refresh_clipboard_list runs below, since that sets the engine's paste
    // grab.
    engine_ = std::make_unique<AbbreviationEngine>([&store] { return store.lookup_snapshot(); },
                                                   announce);
    engine_->set_sequential_paste_provider(
        [this] { return next_marked_clipboard_text_for_paste(); });
    engine_->set_own_write_note(
        [this](const std::string& text) { note_own_clipboard_write(text); });

    notebook = new wxNotebook(this, wxID_ANY);
    platform::set_accessible_name(notebook, "QuilmoTexts pages");
    // The order of these two calls fixes the page numbers: texts 0, clipboard 1.
    // clipboard_page_showing and the two focus functions count on them.
    build_texts_page();
    build_clipboard_page();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook, 1, wxEXPAND);
    SetSizer(sizer);
    build_accelerators();
    // A char hook sees a key before the focused control does, which lets on_key take Enter, Delete
    // and the marking keys away from the lists.
    Bind(wxEVT_CHAR_HOOK, &MainFrame::on_key, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_close, this);

    refresh_categories(false);
    refresh_list(true);
    refresh_clipboard_list(0);
    shell::give_first_focus(list);

    // The server tells each change of the window in front and of the clipboard's
    // owner: nothing wakes the program while the desktop is still.
    desktop_watch_ = std::make_unique<platform::DesktopWatch>();
    desktop_watch_->on_foreground_change([this] { foreground_tick(); });
    // The watch reports changes, so the window in front at this moment has to be taken in by hand.
    foreground_tick();
    watch_ = std::make_unique<shell::ScreenReaderWatch>(
        quilmo_texts_variant().screen_reader_watch, scheduler_,
        [this] { shutdown_from_screen_reader_guard(); });
    watch_->start();
    sync_clipboard_monitoring();

    if (options_.sync_startup_entry)
        sync_startup_shortcut(store_.settings().minimize_to_tray, false);
    if (store_.settings().minimize_to_tray) ensure_tray_icon();
    // Engine, hotkeys and instance server each depend on an option, so a window can be built
    // without taking hold of the keyboard or the port.
    if (options_.start_engine) engine_->start();
    if (options_.global_hotkeys) register_global_hotkeys();
    if (options_.instance_server) {
        // The word is heard on the server's thread, which goes through the scheduler pointer and
        // touches nothing of the window. The flag is tested later, on the UI thread, where the
        // destructor would have set it to false.
        std::weak_ptr<bool> alive_flag = alive_;
        shell::Scheduler* scheduler = &scheduler_;
        try {
            // The server's thread only posts what it hears to this thread.
            instance_server_ = std::make_unique<shell::InstanceServer>(
                INSTANCE_SERVER_PORT, [this, alive_flag, scheduler](const std::string& word) {
                    scheduler->post([this, alive_flag, word] {
                        if (auto alive = alive_flag.lock(); alive && *alive) on_instance_word(word);
                    });
                });
        } catch (const std::exception&) {
            // Another program holds the port: this copy takes no hand-offs.
        }
    }
    Centre();
}

// Can be called again after a change of settings: the old registrations are dropped first, so a
// changed or emptied combination does not stay active.
void MainFrame::register_global_hotkeys() {
    unregister_global_hotkeys();
    const AppSettings& settings = store_.settings();
    // Pairs each id with its combination from the settings and the action word that
    // handle_global_hotkey_action understands. The status key is wanted in any case, the clipboard
    // keys only while the history is on.
    std::vector<std::pair<int, std::pair<std::string, std::string>>> wanted = {
        {APP_STATUS_HOTKEY_ID, {settings.app_status_hotkey, "app_status"}}};
    if (settings.clipboard_history_enabled) {
        wanted.push_back({CLIPBOARD_HISTORY_HOTKEY_ID,
                          {settings.clipboard_history_hotkey, "clipboard_history"}});
        wanted.push_back({CLIPBOARD_PASTE_LIST_HOTKEY_ID,
                          {settings.clipboard_paste_list_hotkey, "clipboard_paste_list"}});
        // Words count from 1 and ids from 0: the third combination gets id 7202 and the word
        // "clipboard_recent_3", which the handler turns back into position 2.
        const auto recent = normalize_recent_clipboard_hotkeys(settings.recent_clipboard_hotkeys);
        for (size_t i = 0; i < recent.size(); ++i)
            wanted.push_back({RECENT_CLIPBOARD_HOTKEY_BASE_ID + int(i),
                              {recent[i], "clipboard_recent_" + std::to_string(i + 1)}});
    }
    std::weak_ptr<bool> alive_flag = alive_;
    // A combination that is empty or cannot be parsed is passed over and the rest are still
    // registered, so one bad setting does not cost the user the other keys.
    for (const auto& [id, key] : wanted) {
        const auto hotkey = parse_hotkey(key.first);
        if (!hotkey) continue;
        const std::string combination = hotkey_combination(*hotkey);
        if (combination.empty()) continue;
        // A combination another program holds is left to it, silently.
        if (platform::register_hotkey(id, combination, [this, alive_flag](int fired) {
                auto alive = alive_flag.lock();
                if (!alive || !*alive) return;
                // The word is looked up when the key fires. Ids enter the map only once their
                // registration succeeded, so unregister_global_hotkeys gives back exactly the ones
                // held.
                if (auto word = hotkey_actions_by_id_.find(fired);
                    word != hotkey_actions_by_id_.end())
                    handle_global_hotkey_action(word->second);
            }))
            hotkey_actions_by_id_[id] = key.second;
    }
}

void MainFrame::unregister_global_hotkeys() {
    for (const auto& [id, word] : hotkey_actions_by_id_) platform::unregister_hotkey(id);
    hotkey_actions_by_id_.clear();
}

// Returns whether the word was recognised, not whether the action did anything: with the history
// disabled, the paste list word still gives true.
bool MainFrame::handle_global_hotkey_action(const std::string& word) {
    if (word == "app_status") {
        speak("QuilmoTexts is running");
        return true;
    }
    if (word == "clipboard_history") {
        toggle_clipboard_history_from_hotkey();
        return true;
    }
    if (word == "clipboard_paste_list") {
        open_clipboard_paste_list_from_hotkey();
        return true;
    }
    const std::string prefix = "clipboard_recent_";
    if (word.rfind(prefix, 0) == 0) {
        // The checks keep std::stoi from throwing: at least one character, at most two, digits
        // only. "clipboard_recent_10" gives position 9, while "clipboard_recent_0" gives -1, which
        // the called method turns away.
        const std::string digits = word.substr(prefix.size());
        if (digits.empty() || digits.size() > 2 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        paste_recent_clipboard_entry_from_hotkey(std::stoi(digits) - 1);
        return true;
    }
    return false;
}

void MainFrame::paste_recent_clipboard_entry_from_hotkey(int position) {
    if (!store_.settings().clipboard_history_enabled) return speak("Clipboard History is disabled");
    // The window in front is read before the store is loaded, since reporting a failed load can
    // put up a box that would then be in front itself. If the question throws, the target stays 0
    // and the paste ends with "No target window".
    platform::WindowHandle target = 0;
    try {
        target = platform::foreground_window();
    } catch (...) {
    }
    (void)saved(store_.load());
    if (position < 0 || position > 9) return;
    const auto& history = store_.clipboard_history();
    // The tenth entry is spoken as 0, after its digit key; position 2 is spoken as 3.
    if (size_t(position) >= history.size())
        return speak("No clipboard entry " + std::to_string(position == 9 ? 0 : position + 1));
    // A copy, so the text to paste no longer depends on the store's list while the page is
    // refreshed.
    const ClipboardHistoryEntry entry = history[size_t(position)];
    refresh_clipboard_list(0);
    paste_text_to_target(entry.text, first_sentence_for_status(entry.text), target, false);
}

// The same key shows and hides the window. It hides only when the clipboard page is the one
// showing; from the texts page or a hidden window it brings the clipboard page up with the history
// freshly loaded.
void MainFrame::toggle_clipboard_history_from_hotkey() {
    if (!store_.settings().clipboard_history_enabled) return speak("Clipboard History is disabled");
    if (IsShown() && clipboard_page_showing()) {
        clipboard_history_opened_by_hotkey_ = false;
        Hide();
        return;
    }
    // While this flag is set, Escape on the clipboard page hides the window again instead of
    // moving to the texts page, which gives the user back the program they came from.
    clipboard_history_opened_by_hotkey_ = true;
    (void)saved(store_.load());
    refresh_clipboard_list(0);
    Show();
    Iconize(false);
    Raise();
    shell::force_foreground_window(this, clipboard_list, quilmo_texts_variant().foreground,
                                   nullptr);
    focus_clipboard_tab();
    clipboard_history_opened_by_hotkey_ = true;
}

// Pastes in timed steps: 80 ms on, the target is restored and activated, and 180 ms after that its
// focus is examined, so the program has time to come forward. `told` runs once the outcome has
// been spoken, but not if this window goes first.
void MainFrame::paste_text_to_target(const std::string& text, const std::string& spoken,
                                     platform::WindowHandle target, bool append_inserted,
                                     std::function<void()> told) {
    if (!target) {
        speak("No target window");
        if (told) told();
        return;
    }
    std::weak_ptr<bool> alive_flag = alive_;
    // The capture by value copies text, spoken and told. The callers pass references to locals
    // that are gone by the time the timers fire.
    scheduler_.call_later(std::chrono::milliseconds(80), [=, this] {
        if (auto alive = alive_flag.lock(); !alive || !*alive) return;
        // A target that cannot be raised does not end the paste here; the check of its focus in
        // the next step decides.
        try {
            platform::restore_window(target);
            platform::raise_and_activate(target);
        } catch (...) {
        }
        scheduler_.call_later(std::chrono::milliseconds(180), [=, this] {
            if (auto alive = alive_flag.lock(); !alive || !*alive) return;
            paste_into_ordinary_field(text, append_inserted ? spoken + " Inserted" : spoken, target,
                                      told);
        });
    });
}

void MainFrame::paste_into_ordinary_field(const std::string& text, const std::string& done,
                                          platform::WindowHandle target,
                                          std::function<void()> told) {
    // What has the focus is asked on a worker, within a deadline: a program in front
    // that does not answer must not stop this window answering.
    auto& query = focus_queries_.emplace_back(std::make_unique<shell::BackgroundTask>(
        scheduler_, shell::BackgroundTask::OnCancel::Abandon));
    // Several queries can be under way at once, so the finished one is found by its address.
    // focus_queries_ owns the task until its answer arrives.
    shell::BackgroundTask* asked = query.get();
    query->run(
        [target](const shell::TaskContext&) {
            // The pid stays 0 if the window cannot be asked. typing_target then judges by that,
            // and any answer other than Target::Field counts as not ordinary.
            int pid = 0;
            try {
                pid = platform::window_pid(target);
            } catch (...) {
            }
            return typing_target(pid, target) == Target::Field;
        },
        [=, this](bool ordinary) {
            focus_queries_.remove_if([asked](const auto& task) { return task.get() == asked; });
            paste_into_field(text, done, ordinary, told);
        });
}

// Puts the text in through the clipboard and reports what came of it. Each outcome goes through
// `tell`, which speaks first and calls `told` after, so a caller waiting to exit does not cut in
// before the message is handed to the speaker.
void MainFrame::paste_into_field(const std::string& text, const std::string& done, bool ordinary,
                                 std::function<void()> told) {
    std::weak_ptr<bool> alive_flag = alive_;
    auto tell = [this, told](const std::string& said) {
        speak(said);
        if (told) told();
    };
    // Only an ordinary field gets a paste of ours: never a password field, a
    // terminal or a program that cannot tell what has its focus.
    if (!ordinary) return tell("Text could not be inserted");
    // Two texts are noted before the paste begins: the one on the clipboard now, which is put back
    // afterwards, and the one being pasted. Both writes are this program's own and not something
    // the user copied.
    note_own_clipboard_write(platform::get_clipboard_text().value_or(""));
    note_own_clipboard_write(text);
    const std::shared_ptr<platform::ClipboardFetchWatch> watch = paster_.paste_watched(text);
    if (!watch) return tell("Text could not be inserted");
    // Told once the program took the text, or not before the old text is back.
    const shell::Milliseconds until = scheduler_.now() + ClipboardPaster::DEFAULT_RESTORE_DELAY;
    // The check reschedules itself, so it holds itself weakly; a strong copy inside its own
    // function would be a cycle that is never freed. Between rounds the pending timer's copy keeps
    // it alive, and it goes away when no further round is scheduled.
    auto check = std::make_shared<std::function<void()>>();
    *check = [this, alive_flag, watch, done, until, tell, weak = std::weak_ptr(check)] {
        if (auto alive = alive_flag.lock(); !alive || !*alive) return;
        // Waiting for zero milliseconds asks without blocking the UI thread. This comes before the
        // deadline test, so a fetch seen in the last round still counts as inserted. Otherwise the
        // question is repeated every 20 ms.
        if (watch->wait_fetched_elsewhere(std::chrono::milliseconds(0))) return tell(done);
        if (scheduler_.now() >= until) return tell("Text could not be inserted");
        if (auto again = weak.lock())
            scheduler_.call_later(std::chrono::milliseconds(20), [again] { (*again)(); });
    };
    (*check)();
}

// Creates a snippet from the clipboard's text after asking for a name. Each way out goes through
// `finish`, so a program started just for this command also ends when the user cancels or the
// clipboard is empty.
void MainFrame::create_text_from_clipboard_command(bool close_after) {
    // A hidden window is not used as the parent of the error boxes.
    wxWindow* parent = IsShown() ? this : nullptr;
    auto finish = [this, close_after] {
        if (close_after) exit_application();
    };
    const std::string text = platform::get_clipboard_text().value_or("");
    if (text.empty()) {
        shell::show_error_box(parent, "The clipboard does not contain text.", APP_TITLE);
        return finish();
    }
    const auto name = ask("New QuilmoText from Clipboard", "Name", "");
    if (!name) return finish();
    if (trimmed(*name).empty()) {
        shell::show_error_box(parent, "Enter a name.", APP_TITLE);
        return finish();
    }
    QuilmoText item;
    item.id = new_identifier();
    item.name = trimmed(*name);
    item.text = text;
    // The user is asked for a name and no abbreviation, so the snippet starts disabled and is
    // there to be pasted from the list or edited later.
    item.enabled = false;
    item.speak_expansion = true;
    item.speech_mode = SPEECH_MODE_NAME;
    item.created = item.updated = now_iso();
    // The selection, the lists and the spoken message change only when the store reports the save
    // as good; a failure has by then been reported by saved().
    if (saved(store_.insert_new_item(item))) {
        current_item_id_ = item.id;
        refresh_categories();
        refresh_list(true);
        speak("Item added: " + item.name);
    }
    finish();
}

// Carries out a word handed over by a second start, on the UI thread. A word that matches none of
// these is ignored.
void MainFrame::on_instance_word(const std::string& word) {
    if (word == STARTUP_MODE_MANAGER || word == "restore") return restore_from_tray();
    if (word == STARTUP_MODE_LIST) {
        // The remembered outside window is preferred because the second start may itself have
        // changed what is in front. The present foreground window serves only when none has been
        // remembered.
        platform::WindowHandle target = last_external_hwnd_;
        if (!target) try {
                target = platform::foreground_window();
            } catch (...) {
            }
        return open_paste_list(target);
    }
    if (word == STARTUP_MODE_VIEW) return open_review_list();
    if (word == STARTUP_MODE_EDIT_TEXT) return open_last_reviewed_text_editor();
    // False keeps this copy running afterwards: it was already open when the word came.
    if (word == STARTUP_MODE_NEW_FROM_CLIPBOARD) return create_text_from_clipboard_command(false);
}

// ---- the transient commands ----

void MainFrame::reload_store() {
    // A change the file lacks (its save failed) lives only here: reading the file
    // over it would drop it unsaid.
    if (!save_reports_.any_failing()) (void)saved(store_.load());
    // The pages are rebuilt whether or not the file was read, so they match what the store holds
    // now.
    refresh_categories();
    refresh_list(current_item_id_.empty());
    refresh_clipboard_list(0);
}

// Ends a command that was called from outside. A copy started just for it exits; otherwise the
// window goes back to the tray if that setting is on, and is left as it is if not.
void MainFrame::finish_transient_command(bool close_after) {
    if (close_after) return exit_application();
    if (store_.settings().minimize_to_tray) start_hidden_in_tray();
}

// The snippet's name is spoken, not its text: one called "Address" is reported as "Address
// Inserted".
void MainFrame::paste_item_to_target(const QuilmoText& item, platform::WindowHandle target,
                                     std::function<void()> told) {
    paste_text_to_target(item.text, item.name, target, true, std::move(told));
}

// Shows the snippet list and pastes the choice into `target`. With close_after the program ends
// afterwards, on every path that gets past the check for a list already open.
void MainFrame::open_paste_list(platform::WindowHandle target, bool close_after) {
    // The modal loop still delivers hotkeys and instance words, so a second request can arrive
    // while the list is open. It is pointed at the new target and brought forward instead of a
    // second list being stacked on top.
    if (active_paste_list_dialog_) {
        active_paste_list_dialog_->set_target(target);
        active_paste_list_dialog_->activate_dialog();
        return;
    }
    reload_store();
    const std::vector<QuilmoText> items = store_.sorted_items();
    if (items.empty()) {
        speak("No QuilmoTexts");
        return finish_transient_command(close_after);
    }
    // Runs after a deletion inside the dialog. A deleted snippet must not remain the current one,
    // so its id is cleared before the list is refreshed.
    PasteListDialog dialog(this, store_, items, target, speaker_, [this](const std::string& id) {
        if (current_item_id_ == id) current_item_id_.clear();
        refresh_list(true);
    });
    active_paste_list_dialog_ = &dialog;
    const int code = run(dialog);
    // Cleared as soon as the dialog ends, because the pointer refers to a local object that is
    // about to be destroyed.
    active_paste_list_dialog_ = nullptr;
    const std::optional<QuilmoText> chosen =
        code == wxID_OK ? dialog.selected_item() : std::nullopt;
    if (!chosen) return finish_transient_command(close_after);
    if (!close_after) {
        // The target is read from the dialog, as a later request may have replaced the one it was
        // opened with.
        paste_item_to_target(*chosen, dialog.target_hwnd());
        return finish_transient_command(false);
    }
    // The program ends 900 ms on, and not before the paste has been told: a busy
    // program in front can take the text later than that, and an end before the
    // telling leaves the user unsure whether anything went in. The clipboard's
    // restore still runs before the process goes.
    auto waiting = std::make_shared<int>(2);
    std::weak_ptr<bool> alive_flag = alive_;
    auto one_done = [this, alive_flag, waiting] {
        // The paste's telling and the 900 ms timer share this count, and the second to arrive
        // exits. Told at 400 ms, the program ends at 900; told at 1500 ms, it ends at 1500.
        // Without a target the telling comes at once and the timer decides.
        if (--*waiting > 0) return;
        if (auto alive = alive_flag.lock(); alive && *alive) exit_application();
    };
    paste_item_to_target(*chosen, dialog.target_hwnd(), one_done);
    scheduler_.call_later(std::chrono::milliseconds(900), one_done);
}

void MainFrame::open_clipboard_paste_list_from_hotkey() {
    if (!store_.settings().clipboard_history_enabled) return speak("Clipboard History is disabled");
    // Read before the list opens, since from then on the window in front is our own dialog.
    platform::WindowHandle target = 0;
    try {
        target = platform::foreground_window();
    } catch (...) {
    }
    open_clipboard_paste_list(target);
}

void MainFrame::open_clipboard_paste_list(platform::WindowHandle target) {
    reload_store();
    // As stored, newest first, whatever the page's sort.
    const std::vector<ClipboardHistoryEntry> entries = store_.clipboard_history();
    // The empty case is settled before a dialog is made, so the user hears why no list appears.
    if (entries.empty()) return speak("No clipboard history");
    ClipboardPasteListDialog dialog(this, entries, target);
    if (run(dialog) != wxID_OK || !dialog.selected_entry()) return;
    // The success message is the fixed "Clipboard entry Inserted", so the entry's content is not
    // spoken here, unlike with the hotkeys for recent entries.
    paste_text_to_target(dialog.selected_entry()->text, "Clipboard entry", dialog.target_hwnd(),
                         true);
}

// Lets the user choose a snippet and then read it. The choice is remembered before the reading
// view opens, so open_last_reviewed_text_editor can find it later, even if the view is closed at
// once.
void MainFrame::open_review_list(bool close_after) {
    reload_store();
    const std::vector<QuilmoText> items = store_.sorted_items();
    if (items.empty()) {
        speak("No QuilmoTexts");
        return finish_transient_command(close_after);
    }
    ReviewListDialog dialog(this, items);
    if (run(dialog) == wxID_OK && dialog.selected_item()) {
        const QuilmoText chosen = *dialog.selected_item();
        (void)saved(store_.remember_last_reviewed_text(chosen.id));
        QuilmoTextReviewDialog review(this, store_, chosen, 0);
        run(review);
    }
    finish_transient_command(close_after);
}

void MainFrame::open_last_reviewed_text_editor(bool close_after) {
    reload_store();
    // The lookup hands back a save result next to its value, so the save is reported even when no
    // snippet is found.
    auto last = store_.last_reviewed_text();
    (void)saved(last.saved);
    if (!last.value) {
        speak("No QuilmoText selected for editing");
        return finish_transient_command(close_after);
    }
    QuilmoTextBodyEditDialog dialog(this, store_, *last.value);
    // OK alone is not enough: the stored record must be there too, as its id and name are used for
    // the selection and the message.
    if (run(dialog) == wxID_OK && dialog.saved_item()) {
        current_item_id_ = dialog.saved_item()->id;
        refresh_list(true);
        speak(dialog.saved_item()->name + " saved");
    }
    finish_transient_command(close_after);
}

// The flag is set to false first, so timers and posted calls that still run find it and return.
// The running parts are stopped next, and the engine, whose callbacks point into this window, is
// destroyed after them.
MainFrame::~MainFrame() {
    *alive_ = false;
    stop_running_parts();
    engine_.reset();
}

// Builds page 0: search, category, the snippet list and its buttons. The handlers are bound after
// the controls exist, and they reach the controls through members, not locals.
void MainFrame::build_texts_page() {
    auto* page = new wxPanel(notebook);
    shell::Form form = shell::Form::inside(page);
    form.heading(APP_TITLE);
    search = form.text("Search", "", wxTE_PROCESS_ENTER);
    category_choice = form.choice("Category", {ALL_CATEGORIES, UNCATEGORISED}, 0);
    form.note(APP_TITLE);
    list = report_list(page, APP_TITLE, {{"Name", 190}, {"Abbreviation", 95}, {"Category", 135}});
    form.add(list, APP_TITLE, 1);
    auto row = form.buttons({{wxID_ANY, "&Edit", "Edit"},
                             {wxID_ANY, "&Delete", "Delete"},
                             {wxID_ANY, "Move to Cate&gory", "Move to Category"},
                             {wxID_ANY, "Move &Up", "Move Up"},
                             {wxID_ANY, "Move &Down", "Move Down"},
                             {wxID_ANY, "Sor&t", "Sort"}},
                            shell::ButtonRow::Left);
    // The buttons come back in the order they were listed above, so the indexes here must change
    // along with that list.
    edit_button = row[0];
    delete_button = row[1];
    move_category_button = row[2];
    move_up_button = row[3];
    move_down_button = row[4];
    sort_button = row[5];
    shell::FormLine last = form.line();
    suspend_button = last.button("S&uspend abbreviations", wxID_ANY, "Suspend abbreviations");
    last.add(new wxStaticText(page, wxID_ANY, ""), "", 1);
    close_button = last.button("&Close", wxID_CLOSE, "Close");
    form.finish();
    notebook->AddPage(page, APP_TITLE, true);

    search->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { refresh_list(true); });
    search->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { list->SetFocus(); });
    category_choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_category_changed(); });
    list->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) {
        // When the selection is lost, current_item_id_ keeps its last value, so a refresh can
        // still tell which snippet was current. The buttons are brought up to date either way.
        if (auto item = selected_item()) current_item_id_ = item->id;
        sync_list_buttons();
    });
    list->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) { on_edit(); });
    edit_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_edit(); });
    delete_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_delete(); });
    move_category_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_move_to_category(); });
    move_up_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { move_selected(-1); });
    move_down_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { move_selected(1); });
    sort_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_sort(); });
    suspend_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_toggle_suspend(); });
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    // The title follows the focus, so it names the page being used. Skip() is needed so that the
    // control still carries out its own focus handling.
    for (wxWindow* w : std::vector<wxWindow*>{search, category_choice, list})
        w->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
            SetTitle(APP_TITLE);
            event.Skip();
        });
}

void MainFrame::build_clipboard_page() {
    auto* page = new wxPanel(notebook);
    shell::Form form = shell::Form::inside(page);
    form.heading("Clipboard History");
    clipboard_search = form.text("Search", "", wxTE_PROCESS_ENTER, "Clipboard Search");
    clipboard_list = report_list(page, "Clipboard History", {});
    // The list was made without columns. This call adds them and records whether the time column
    // is among them, which the first refresh compares with the setting.
    setup_clipboard_columns();
    form.add(clipboard_list, "Clipboard History", 1);
    // The positions matter outside this function too: on_clipboard_delete takes index 2 for the
    // Delete button, and the bindings below go by index.
    clipboard_buttons =
        form.buttons({{wxID_ANY, "&Properties", "Properties"},
                      {wxID_ANY, "&Copy", "Copy"},
                      {wxID_ANY, "&Delete", "Delete"},
                      {wxID_ANY, "Convert to Quilmo&Text", "Convert to QuilmoText"},
                      {wxID_ANY, "Convert to Quilmo &Clip", "Convert to Quilmo Clip"}},
                     shell::ButtonRow::Left);
    form.finish();
    notebook->AddPage(page, "Clipboard History", false);

    clipboard_search->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { refresh_clipboard_list(0); });
    clipboard_search->Bind(wxEVT_TEXT_ENTER,
                           [this](wxCommandEvent&) { clipboard_list->SetFocus(); });
    clipboard_list->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED,
                         [this](wxDataViewEvent&) { sync_clipboard_buttons(); });
    clipboard_list->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED,
                         [this](wxDataViewEvent&) { on_clipboard_properties(); });
    clipboard_buttons[0]->Bind(wxEVT_BUTTON,
                               [this](wxCommandEvent&) { on_clipboard_properties(); });
    clipboard_buttons[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_clipboard_copy(); });
    clipboard_buttons[2]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_clipboard_delete(); });
    clipboard_buttons[3]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_clipboard_to_text(); });
    clipboard_buttons[4]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_clipboard_to_clip(); });
    for (wxWindow* w : std::vector<wxWindow*>{clipboard_search, clipboard_list})
        w->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
            SetTitle("Clipboard History");
            event.Skip();
        });
}

// Gives the window its shortcuts from one table: each entry's id goes into the accelerator table
// and is bound to its action as a menu event. They work on both pages, so handlers such as
// on_clipboard_delete check for themselves where the focus is.
void MainFrame::build_accelerators() {
    struct Key {
        int flags;
        int code;
        int id;
        std::function<void()> action;
    };
    const std::vector<Key> keys = {
        {wxACCEL_CTRL, ',', ID_OPTIONS, [this] { on_options(); }},
        {wxACCEL_CTRL, 'N', ID_NEW, [this] { on_new(); }},
        {wxACCEL_CTRL, 'F', ID_FIND, [this] { on_focus_search(); }},
        {wxACCEL_CTRL, 'C', ID_COPY,
         [this] { clipboard_page_showing() ? on_clipboard_copy() : on_copy_selected(); }},
        {wxACCEL_CTRL | wxACCEL_ALT, 'Z', ID_HELP,
         [this] { show_context_help(this, context_help_text()); }},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'C', ID_COMMAND_CENTRE,
         [this] { run_command_centre(this, command_definitions(), &speaker_); }},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'N', ID_NEW_CATEGORY, [this] { on_new_category(); }},
        {wxACCEL_CTRL, 'M', ID_MOVE_CATEGORY, [this] { on_move_to_category(); }},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'M', ID_MANAGE_CATEGORIES,
         [this] { on_manage_categories(); }},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'F', ID_SEARCH_ALL, [this] { on_search_all(); }},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'S', ID_SORT, [this] { on_sort_shortcut(); }},
        {wxACCEL_ALT, '1', ID_TEXTS_TAB, [this] { focus_texts_tab(); }},
        {wxACCEL_ALT, '2', ID_CLIPBOARD_TAB, [this] { focus_clipboard_tab(); }},
        {wxACCEL_CTRL, 'P', ID_CLIPBOARD_PROPERTIES, [this] { on_clipboard_properties(); }},
        {wxACCEL_CTRL, WXK_DELETE, ID_CLIPBOARD_DELETE, [this] { on_clipboard_delete(); }},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'T', ID_CLIPBOARD_TO_TEXT,
         [this] { on_clipboard_to_text(); }},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'L', ID_CLIPBOARD_TO_CLIP,
         [this] { on_clipboard_to_clip(); }},
        {wxACCEL_ALT, 'S', ID_TOGGLE_SUSPEND, [this] { on_toggle_suspend(); }},
    };
    std::vector<wxAcceleratorEntry> entries;
    for (const Key& k : keys) {
        entries.emplace_back(k.flags, k.code, k.id);
        // The action is copied into the handler because `keys` is gone once this function returns.
        Bind(
            wxEVT_MENU, [action = k.action](wxCommandEvent&) { action(); }, k.id);
    }
    SetAcceleratorTable(wxAcceleratorTable(int(entries.size()), entries.data()));
}

// Handles keys ahead of the focused control. Returning without Skip() swallows the key; whatever
// is not matched reaches the Skip() at the end and goes on as usual.
void MainFrame::on_key(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const int mods = event.GetModifiers();
    if (shell::is_context_help_key(event, quilmo_texts_variant().context_help)) {
        show_context_help(this, context_help_text());
        return;
    }
    // Escape has three meanings: it hides the window if a hotkey opened the clipboard page, moves
    // from the clipboard page to the texts page otherwise, and goes back to the list on the texts
    // page.
    if (code == WXK_ESCAPE && mods == wxMOD_NONE) {
        if (clipboard_page_showing()) {
            if (clipboard_history_opened_by_hotkey_) {
                clipboard_history_opened_by_hotkey_ = false;
                Hide();
            } else {
                focus_texts_tab();
            }
        } else {
            return_to_list();
        }
        return;
    }
    // These keys apply while the list itself has the focus, so Enter and Delete keep their usual
    // work in the search field. F2 opens the same dialog as Enter but starts in editing.
    if (focus_in(clipboard_list)) {
        if (mods == wxMOD_NONE && (code == WXK_RETURN || code == WXK_NUMPAD_ENTER))
            return on_clipboard_properties();
        if (mods == wxMOD_NONE && code == WXK_F2) return on_clipboard_properties(true);
        if (mods == wxMOD_NONE && code == WXK_DELETE) return on_clipboard_delete();
    }
    // Shift is let through, since on some keyboard layouts the slash or the full stop needs it.
    // For the same reason both the typed character and the key code are compared. Comma or Space
    // marks, full stop unmarks and slash clears the marks.
    if (focus_in(clipboard_list) && !(mods & (wxMOD_CONTROL | wxMOD_ALT))) {
        const wxChar typed = event.GetUnicodeKey();
        if (typed == ',' || code == ',' || code == WXK_SPACE)
            return mark_selected_clipboard_entry();
        if (typed == '.' || code == '.') return unmark_selected_clipboard_entry();
        if (typed == '/' || code == '/') return clear_marked_clipboard_entries();
    }
    if (focus_in(list) && mods == wxMOD_NONE) {
        if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER) return on_edit();
        if (code == WXK_DELETE) return on_delete();
    }
    // Alt+U and Alt+D move the selected text from the list; elsewhere they are the
    // access keys of "S&uspend abbreviations" and "Move &Up", "&Delete" and "Move &Down".
    if (focus_in(list) && mods == wxMOD_ALT && (code == 'U' || code == 'D'))
        return move_selected(code == 'U' ? -1 : 1);
    event.Skip();
}

void MainFrame::speak(const std::string& text) { speaker_.speak(text); }

void MainFrame::set_status(const std::string& text) {
    if (GetStatusBar()) SetStatusText(wx(text));
}

// Shows what the store has to say about its loading, if anything. The box has no parent while the
// window is hidden, so it does not hang on a window the user cannot see.
void MainFrame::tell_load_notice() {
    const std::string notice = store_.load_notice();
    if (notice.empty()) return;
    shell::prompts().message(IsShown() ? this : nullptr, shell::MessageKind::Warning, notice,
                             APP_TITLE, {});
}

// Runs dialogs for this window's commands. An option can replace the modal loop, so callers must
// go by the returned code and the dialog's own state.
int MainFrame::run(wxDialog& dialog) {
    return options_.run_dialog ? options_.run_dialog(dialog) : dialog.ShowModal();
}

std::optional<std::string> MainFrame::ask(const std::string& title, const std::string& caption,
                                          const std::string& value) {
    if (options_.ask_text) return options_.ask_text(this, title, caption, value);
    return ask_with_text_entry(this, title, caption, value);
}

// Reports a save and returns whether the caller may carry on as if it worked. Sending results
// through the one save_reports_ lets reload_store ask later whether a failure is still open.
bool MainFrame::saved(const shell::SaveResult& result) {
    return save_reports_.report(this, result);
}

// Climbs from the dialog through its parents to the main window, so a dialog opened from another
// dialog still ends up at the same report. A window with no main window above it gets the general
// report instead.
bool report_texts_save(wxWindow* window, const shell::SaveResult& result) {
    for (wxWindow* w = window; w; w = w->GetParent())
        if (auto* main = dynamic_cast<MainFrame*>(w)) return main->report_save(result);
    return shell::report_save(window, result);
}

// ---- pages ----

bool MainFrame::clipboard_page_showing() const { return notebook->GetSelection() == 1; }

// Clears the hotkey flag, so Escape no longer hides the window the next time the user goes to the
// clipboard page by hand. ChangeSelection switches the page without sending page change events.
void MainFrame::focus_texts_tab() {
    clipboard_history_opened_by_hotkey_ = false;
    SetTitle(APP_TITLE);
    notebook->ChangeSelection(0);
    list->SetFocus();
}

void MainFrame::focus_clipboard_tab() {
    SetTitle("Clipboard History");
    notebook->ChangeSelection(1);
    // The first row is chosen only when none is selected, so coming back to the page keeps the
    // user's place. An empty list is left without a selection, and the buttons are then disabled.
    if (!clipboard_visible_.empty() && !shell::selected_row(clipboard_list))
        shell::focus_list_row(clipboard_list, 0);
    sync_clipboard_buttons();
    clipboard_list->SetFocus();
}

}  // namespace quilmo::texts
