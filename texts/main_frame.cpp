#include "texts/main_frame.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <set>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/hotkeys.h>
#include <quilmo/platform/sound.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "shell/clipboard.h"
#include "shell/context_help.h"
#include "shell/data_files.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/instance_channel.h"
#include "shell/jaws_scripts.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"
#include "shell/screen_reader_watch.h"
#include "shell/tray_icon.h"
#include "shell/wx_scheduler.h"
#include "texts/data_location.h"
#include "texts/data_store.h"
#include "texts/engine.h"
#include "texts/hotkey_text.h"
#include "texts/legacy_import.h"
#include "texts/services.h"
#include "texts/startup.h"
#include "texts/texts_dialogs.h"
#include "texts/variant.h"

namespace quilmo::texts {

namespace fs = std::filesystem;
using shell::wx;

namespace {

constexpr auto FOREGROUND_INTERVAL = std::chrono::milliseconds(500);
constexpr auto CLIPBOARD_INTERVAL = std::chrono::milliseconds(700);
constexpr int CLIPBOARD_HISTORY_HOTKEY_ID = 7101;
constexpr int CLIPBOARD_PASTE_LIST_HOTKEY_ID = 7102;
constexpr int APP_STATUS_HOTKEY_ID = 7103;
constexpr int RECENT_CLIPBOARD_HOTKEY_BASE_ID = 7200;
constexpr auto OWN_WRITE_KEPT_OUT = std::chrono::milliseconds(3000);
// Password managers mark what they copy with this form, holding "secret".
constexpr const char* PASSWORD_HINT = "x-kde-passwordManagerHint";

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
    ID_MOVE_UP,
    ID_MOVE_DOWN,
    ID_SORT,
    ID_TEXTS_TAB,
    ID_CLIPBOARD_TAB,
    ID_CLIPBOARD_PROPERTIES,
    ID_CLIPBOARD_DELETE,
    ID_CLIPBOARD_TO_TEXT,
    ID_CLIPBOARD_TO_CLIP,
    ID_TOGGLE_SUSPEND,
};

wxDataViewListCtrl* report_list(wxWindow* parent, const std::string& name,
                                const std::vector<std::pair<std::string, int>>& columns) {
    auto* list = new wxDataViewListCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 220),
                                        wxDV_SINGLE | wxDV_ROW_LINES | wxDV_VERT_RULES);
    for (const auto& [title, width] : columns)
        list->AppendTextColumn(wx(title), wxDATAVIEW_CELL_INERT, width);
    platform::set_accessible_name(list, wx(name));
    return list;
}

bool focus_in(wxWindow* control) {
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == control) return true;
    return false;
}

}  // namespace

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

    std::weak_ptr<bool> alive = alive_;
    StatusSpeaker* out = &speaker_;
    // Workers speak through the UI thread, and not once the window has gone.
    Announce announce = [alive, out](const std::string& message, bool braille) {
        if (!wxTheApp) return;
        wxTheApp->CallAfter([alive, out, message, braille] {
            if (alive.lock()) out->speak(message, true, braille);
        });
    };
    engine_ = std::make_unique<AbbreviationEngine>([&store] { return store.lookup_snapshot(); },
                                                   announce);
    // The accessibility bus's connection is served by this thread's main loop: a
    // worker reading from it too would race the loop for the replies.
    engine_->set_focus_query([](int pid) {
        auto answer = std::make_shared<std::promise<platform::FocusKind>>();
        std::future<platform::FocusKind> kind = answer->get_future();
        if (!wxTheApp) return platform::FocusKind::Unknown;
        wxTheApp->CallAfter(
            [answer, pid] { answer->set_value(platform::focused_control_kind(pid)); });
        if (kind.wait_for(std::chrono::seconds(3)) != std::future_status::ready)
            return platform::FocusKind::Unknown;
        try {
            return kind.get();
        } catch (...) {
            return platform::FocusKind::Unknown;
        }
    });

    engine_->set_sequential_paste_provider(
        [this] { return next_marked_clipboard_text_for_paste(); });
    engine_->set_own_write_note(
        [this](const std::string& text) { note_own_clipboard_write(text); });

    notebook = new wxNotebook(this, wxID_ANY);
    platform::set_accessible_name(notebook, "QuilmoTexts pages");
    build_texts_page();
    build_clipboard_page();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook, 1, wxEXPAND);
    SetSizer(sizer);
    build_accelerators();
    Bind(wxEVT_CHAR_HOOK, &MainFrame::on_key, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_close, this);

    refresh_categories(false);
    refresh_list(true);
    refresh_clipboard_list(0);
    CallAfter([this] { list->SetFocus(); });

    foreground_timer_ = scheduler_.make_timer([this] {
        foreground_timer_->start(FOREGROUND_INTERVAL);
        foreground_tick();
    });
    if (foreground_timer_) foreground_timer_->start(FOREGROUND_INTERVAL);
    watch_ = std::make_unique<shell::ScreenReaderWatch>(
        quilmo_texts_variant().screen_reader_watch, scheduler_,
        [this] { shutdown_from_screen_reader_guard(); });
    watch_->start();
    clipboard_timer_ = scheduler_.make_timer([this] {
        clipboard_timer_->start(CLIPBOARD_INTERVAL);
        clipboard_tick();
    });
    sync_clipboard_monitoring();

    if (options_.sync_startup_entry)
        sync_startup_shortcut(store_.settings().minimize_to_tray, false);
    if (store_.settings().minimize_to_tray) ensure_tray_icon();
    if (options_.start_engine) engine_->start();
    if (options_.global_hotkeys) register_global_hotkeys();
    if (options_.instance_server) {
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

void MainFrame::register_global_hotkeys() {
    unregister_global_hotkeys();
    const AppSettings& settings = store_.settings();
    std::vector<std::pair<int, std::pair<std::string, std::string>>> wanted = {
        {APP_STATUS_HOTKEY_ID, {settings.app_status_hotkey, "app_status"}}};
    if (settings.clipboard_history_enabled) {
        wanted.push_back({CLIPBOARD_HISTORY_HOTKEY_ID,
                          {settings.clipboard_history_hotkey, "clipboard_history"}});
        wanted.push_back({CLIPBOARD_PASTE_LIST_HOTKEY_ID,
                          {settings.clipboard_paste_list_hotkey, "clipboard_paste_list"}});
        const auto recent = normalize_recent_clipboard_hotkeys(settings.recent_clipboard_hotkeys);
        for (size_t i = 0; i < recent.size(); ++i)
            wanted.push_back({RECENT_CLIPBOARD_HOTKEY_BASE_ID + int(i),
                              {recent[i], "clipboard_recent_" + std::to_string(i + 1)}});
    }
    std::weak_ptr<bool> alive_flag = alive_;
    for (const auto& [id, key] : wanted) {
        const auto hotkey = parse_hotkey(key.first);
        if (!hotkey) continue;
        const std::string combination = hotkey_combination(*hotkey);
        if (combination.empty()) continue;
        // A combination another program holds is left to it, silently.
        if (platform::register_hotkey(id, combination, [this, alive_flag](int fired) {
                auto alive = alive_flag.lock();
                if (!alive || !*alive) return;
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
    platform::WindowHandle target = 0;
    try {
        target = platform::foreground_window();
    } catch (...) {
    }
    (void)saved(store_.load());
    if (position < 0 || position > 9) return;
    const auto& history = store_.clipboard_history();
    if (size_t(position) >= history.size())
        return speak("No clipboard entry " + std::to_string(position == 9 ? 0 : position + 1));
    const ClipboardHistoryEntry entry = history[size_t(position)];
    refresh_clipboard_list(0);
    paste_text_to_target(entry.text, first_sentence_for_status(entry.text), target, false);
}

void MainFrame::toggle_clipboard_history_from_hotkey() {
    if (!store_.settings().clipboard_history_enabled) return speak("Clipboard History is disabled");
    if (IsShown() && clipboard_page_showing()) {
        clipboard_history_opened_by_hotkey_ = false;
        Hide();
        return;
    }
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

void MainFrame::paste_text_to_target(const std::string& text, const std::string& spoken,
                                     platform::WindowHandle target, bool append_inserted) {
    if (!target) return speak("No target window");
    std::weak_ptr<bool> alive_flag = alive_;
    scheduler_.call_later(std::chrono::milliseconds(80), [=, this] {
        if (auto alive = alive_flag.lock(); !alive || !*alive) return;
        try {
            platform::restore_window(target);
            platform::raise_and_activate(target);
        } catch (...) {
        }
        scheduler_.call_later(std::chrono::milliseconds(180), [=, this] {
            if (auto alive = alive_flag.lock(); !alive || !*alive) return;
            paste_into_ordinary_field(text, append_inserted ? spoken + " Inserted" : spoken, target,
                                      FOCUS_QUERY_TRIES);
        });
    });
}

void MainFrame::paste_into_ordinary_field(const std::string& text, const std::string& done,
                                          platform::WindowHandle target, int tries_left) {
    std::weak_ptr<bool> alive_flag = alive_;
    // Only an ordinary field gets a paste of ours: never a password field, a
    // terminal or a program that cannot tell what has its focus.
    platform::FocusKind focus = platform::FocusKind::Unknown;
    try {
        focus = platform::typing_target_kind(
            target, platform::focused_control_kind(platform::window_pid(target)));
    } catch (...) {
    }
    if (focus == platform::FocusKind::Unknown && tries_left > 1) {
        // A key grab (a hotkey's, another client's) takes the focus from the
        // program for a moment: ask again before giving up.
        scheduler_.call_later(FOCUS_QUERY_INTERVAL, [=, this] {
            if (auto alive = alive_flag.lock(); alive && *alive)
                paste_into_ordinary_field(text, done, target, tries_left - 1);
        });
        return;
    }
    if (focus != platform::FocusKind::Ordinary) return speak("Text could not be inserted");
    note_own_clipboard_write(platform::get_clipboard_text().value_or(""));
    note_own_clipboard_write(text);
    const std::shared_ptr<platform::ClipboardFetchWatch> watch = paster_.paste_watched(text);
    if (!watch) return speak("Text could not be inserted");
    // Told once the program took the text, or not before the old text is back.
    const shell::Milliseconds until = scheduler_.now() + ClipboardPaster::DEFAULT_RESTORE_DELAY;
    auto check = std::make_shared<std::function<void()>>();
    *check = [this, alive_flag, watch, done, until, weak = std::weak_ptr(check)] {
        if (auto alive = alive_flag.lock(); !alive || !*alive) return;
        if (watch->wait_fetched_elsewhere(std::chrono::milliseconds(0))) return speak(done);
        if (scheduler_.now() >= until) return speak("Text could not be inserted");
        if (auto again = weak.lock())
            scheduler_.call_later(std::chrono::milliseconds(20), [again] { (*again)(); });
    };
    (*check)();
}

void MainFrame::create_text_from_clipboard_command(bool close_after) {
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
    item.enabled = false;
    item.speak_expansion = true;
    item.speech_mode = SPEECH_MODE_NAME;
    item.created = item.updated = now_iso();
    if (saved(store_.insert_new_item(item))) {
        current_item_id_ = item.id;
        refresh_categories();
        refresh_list(true);
        speak("Item added: " + item.name);
    }
    finish();
}

void MainFrame::on_instance_word(const std::string& word) {
    if (word == STARTUP_MODE_MANAGER || word == "restore") return restore_from_tray();
    if (word == STARTUP_MODE_LIST) {
        platform::WindowHandle target = last_external_hwnd_;
        if (!target) try {
                target = platform::foreground_window();
            } catch (...) {
            }
        return open_paste_list(target);
    }
    if (word == STARTUP_MODE_VIEW) return open_review_list();
    if (word == STARTUP_MODE_EDIT_TEXT) return open_last_reviewed_text_editor();
    if (word == STARTUP_MODE_NEW_FROM_CLIPBOARD) return create_text_from_clipboard_command(false);
}

// ---- the transient commands ----

void MainFrame::reload_store() {
    (void)saved(store_.load());
    refresh_categories();
    refresh_list(current_item_id_.empty());
    refresh_clipboard_list(0);
}

void MainFrame::finish_transient_command(bool close_after) {
    if (close_after) return exit_application();
    if (store_.settings().minimize_to_tray) start_hidden_in_tray();
}

void MainFrame::paste_item_to_target(const QuilmoText& item, platform::WindowHandle target) {
    paste_text_to_target(item.text, item.name, target, true);
}

void MainFrame::open_paste_list(platform::WindowHandle target, bool close_after) {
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
    PasteListDialog dialog(this, store_, items, target, speaker_, [this](const std::string& id) {
        if (current_item_id_ == id) current_item_id_.clear();
        refresh_list(true);
    });
    active_paste_list_dialog_ = &dialog;
    const int code = run(dialog);
    active_paste_list_dialog_ = nullptr;
    const std::optional<QuilmoText> chosen =
        code == wxID_OK ? dialog.selected_item() : std::nullopt;
    if (!chosen) return finish_transient_command(close_after);
    paste_item_to_target(*chosen, dialog.target_hwnd());
    if (!close_after) return finish_transient_command(false);
    // Time for the paste; the clipboard's restore still runs before the process goes.
    std::weak_ptr<bool> alive_flag = alive_;
    scheduler_.call_later(std::chrono::milliseconds(900), [this, alive_flag] {
        if (auto alive = alive_flag.lock(); alive && *alive) exit_application();
    });
}

void MainFrame::open_clipboard_paste_list_from_hotkey() {
    if (!store_.settings().clipboard_history_enabled) return speak("Clipboard History is disabled");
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
    if (entries.empty()) return speak("No clipboard history");
    ClipboardPasteListDialog dialog(this, entries, target);
    if (run(dialog) != wxID_OK || !dialog.selected_entry()) return;
    paste_text_to_target(dialog.selected_entry()->text, "Clipboard entry", dialog.target_hwnd(),
                         true);
}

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
    auto last = store_.last_reviewed_text();
    (void)saved(last.saved);
    if (!last.value) {
        speak("No QuilmoText selected for editing");
        return finish_transient_command(close_after);
    }
    QuilmoTextBodyEditDialog dialog(this, store_, *last.value);
    if (run(dialog) == wxID_OK && dialog.saved_item()) {
        current_item_id_ = dialog.saved_item()->id;
        refresh_list(true);
        speak(dialog.saved_item()->name + " saved");
    }
    finish_transient_command(close_after);
}

MainFrame::~MainFrame() {
    *alive_ = false;
    stop_running_parts();
    engine_.reset();
}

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
    setup_clipboard_columns();
    form.add(clipboard_list, "Clipboard History", 1);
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
        {wxACCEL_ALT, 'U', ID_MOVE_UP, [this] { move_selected(-1); }},
        {wxACCEL_ALT, 'D', ID_MOVE_DOWN, [this] { move_selected(1); }},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'S', ID_SORT, [this] { on_sort_shortcut(); }},
        {wxACCEL_ALT, '1', ID_TEXTS_TAB, [this] { focus_texts_tab(); }},
        {wxACCEL_ALT, '2', ID_CLIPBOARD_TAB, [this] { focus_clipboard_tab(); }},
        {wxACCEL_CTRL, 'P', ID_CLIPBOARD_PROPERTIES, [this] { on_clipboard_properties(); }},
        {wxACCEL_CTRL, WXK_DELETE, ID_CLIPBOARD_DELETE, [this] { on_clipboard_delete(); }},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'T', ID_CLIPBOARD_TO_TEXT,
         [this] { on_clipboard_to_text(); }},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'L', ID_CLIPBOARD_TO_CLIP,
         [this] { on_clipboard_to_clip(); }},
        // The button's own key is Alt+U while expansion is on, which moves the text up.
        {wxACCEL_ALT, 'S', ID_TOGGLE_SUSPEND, [this] { on_toggle_suspend(); }},
    };
    std::vector<wxAcceleratorEntry> entries;
    for (const Key& k : keys) {
        entries.emplace_back(k.flags, k.code, k.id);
        Bind(
            wxEVT_MENU, [action = k.action](wxCommandEvent&) { action(); }, k.id);
    }
    SetAcceleratorTable(wxAcceleratorTable(int(entries.size()), entries.data()));
}

void MainFrame::on_key(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const int mods = event.GetModifiers();
    if (shell::is_context_help_key(event, quilmo_texts_variant().context_help)) {
        show_context_help(this, context_help_text());
        return;
    }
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
    if (focus_in(clipboard_list)) {
        if (mods == wxMOD_NONE && (code == WXK_RETURN || code == WXK_NUMPAD_ENTER))
            return on_clipboard_properties();
        if (mods == wxMOD_NONE && code == WXK_F2) return on_clipboard_properties(true);
        if (mods == wxMOD_NONE && code == WXK_DELETE) return on_clipboard_delete();
    }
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
    event.Skip();
}

void MainFrame::speak(const std::string& text) { speaker_.speak(text); }

void MainFrame::set_status(const std::string& text) {
    if (GetStatusBar()) SetStatusText(wx(text));
}

void MainFrame::tell_load_notice() {
    const std::string notice = store_.load_notice();
    if (notice.empty()) return;
    shell::prompts().message(IsShown() ? this : nullptr, shell::MessageKind::Warning, notice,
                             APP_TITLE, {});
}

int MainFrame::run(wxDialog& dialog) {
    return options_.run_dialog ? options_.run_dialog(dialog) : dialog.ShowModal();
}

std::optional<std::string> MainFrame::ask(const std::string& title, const std::string& caption,
                                          const std::string& value) {
    if (options_.ask_text) return options_.ask_text(this, title, caption, value);
    return ask_with_text_entry(this, title, caption, value);
}

bool MainFrame::saved(const shell::SaveResult& result) { return shell::report_save(this, result); }

// ---- pages ----

bool MainFrame::clipboard_page_showing() const { return notebook->GetSelection() == 1; }

void MainFrame::focus_texts_tab() {
    clipboard_history_opened_by_hotkey_ = false;
    SetTitle(APP_TITLE);
    notebook->ChangeSelection(0);
    list->SetFocus();
}

void MainFrame::focus_clipboard_tab() {
    SetTitle("Clipboard History");
    notebook->ChangeSelection(1);
    if (!clipboard_visible_.empty() && !shell::selected_row(clipboard_list))
        shell::focus_list_row(clipboard_list, 0);
    sync_clipboard_buttons();
    clipboard_list->SetFocus();
}

// ---- the texts list ----

std::string MainFrame::selected_category_filter() const {
    const int at = category_choice->GetSelection();
    return at == wxNOT_FOUND ? ALL_CATEGORIES
                             : category_choice->GetString(unsigned(at)).utf8_string();
}

std::string MainFrame::proposed_category() const {
    const std::string chosen = selected_category_filter();
    return chosen == ALL_CATEGORIES || chosen == UNCATEGORISED ? std::string() : chosen;
}

void MainFrame::refresh_list(bool select_first) {
    const std::string query = fold(trimmed(search->GetValue().utf8_string()));
    const std::string category = selected_category_filter();
    visible_items_.clear();
    for (const QuilmoText& item : store_.manager_items()) {
        if (category == UNCATEGORISED && !trimmed(item.category).empty()) continue;
        if (category != ALL_CATEGORIES && category != UNCATEGORISED &&
            fold(item.category) != fold(category))
            continue;
        if (!query.empty() && fold(item.name).find(query) == std::string::npos &&
            fold(item.abbreviation).find(query) == std::string::npos &&
            fold(item.text).find(query) == std::string::npos &&
            fold(item.category).find(query) == std::string::npos)
            continue;
        visible_items_.push_back(item);
    }
    std::vector<std::vector<std::string>> rows;
    std::optional<size_t> current;
    for (size_t i = 0; i < visible_items_.size(); ++i) {
        const QuilmoText& item = visible_items_[i];
        rows.push_back({item.name, item.abbreviation, item.category});
        if (item.id == current_item_id_) current = i;
    }
    if (!current && select_first && !visible_items_.empty()) {
        current = 0;
        current_item_id_ = visible_items_.front().id;
    } else if (visible_items_.empty()) {
        current_item_id_.clear();
    }
    list->Freeze();
    shell::replace_rows(list, rows, current);
    list->Thaw();
    sync_list_buttons();
}

void MainFrame::sync_list_buttons() {
    const bool selected = selected_list_index().has_value();
    const bool movable = selected && !store_.settings().auto_sort_alphabetically;
    edit_button->Enable(selected);
    delete_button->Enable(selected);
    move_category_button->Enable(selected);
    move_up_button->Enable(movable);
    move_down_button->Enable(movable);
}

std::optional<size_t> MainFrame::selected_list_index() const {
    const auto row = shell::selected_row(list);
    if (row && *row < visible_items_.size()) return row;
    return std::nullopt;
}

std::optional<QuilmoText> MainFrame::selected_item() const {
    const auto row = selected_list_index();
    if (!row) return std::nullopt;
    if (const QuilmoText* stored = store_.find_by_id(visible_items_[*row].id)) return *stored;
    return std::nullopt;
}

void MainFrame::select_list_index(size_t row) {
    if (row >= visible_items_.size()) return;
    shell::focus_list_row(list, row);
    sync_list_buttons();
}

void MainFrame::store_new_item(const QuilmoText& item, const std::string& after_id) {
    if (!saved(store_.insert_new_item(item, after_id))) {
        list->SetFocus();
        return;
    }
    (void)saved(store_.remember_category(item.category));
    refresh_categories();
    current_item_id_ = item.id;
    refresh_list(true);
}

void MainFrame::on_new() {
    const auto selected = selected_item();
    QuilmoTextPropertiesDialog dialog(this, store_, "New QuilmoText", std::nullopt,
                                      proposed_category());
    if (run(dialog) != wxID_OK) {
        list->SetFocus();
        return;
    }
    const QuilmoText item = dialog.accepted();
    const size_t before = store_.texts().size();
    store_new_item(item, selected ? selected->id : std::string());
    if (store_.texts().size() == before) return;
    focus_texts_tab();
    speak("Item added: " + item.name);
}

void MainFrame::on_edit() {
    const auto item = selected_item();
    if (!item) return speak("Select a QuilmoText first");
    QuilmoTextPropertiesDialog dialog(this, store_, "QuilmoText Properties", item);
    if (run(dialog) != wxID_OK) {
        list->SetFocus();
        return;
    }
    const QuilmoText changed = dialog.accepted();
    if (!saved(store_.upsert(changed))) return list->SetFocus();
    (void)saved(store_.remember_category(changed.category));
    refresh_categories();
    current_item_id_ = changed.id;
    refresh_list();
    list->SetFocus();
    speak("Item updated: " + changed.name);
}

void MainFrame::on_delete() {
    const auto item = selected_item();
    const auto row = selected_list_index();
    if (!item || !row)
        return shell::show_error_box(this, "Choose a QuilmoText to delete.", APP_TITLE);
    if (!shell::ask_yes_no(this, "Delete " + item->name + "?", APP_TITLE)) return;
    if (!saved(store_.remove(item->id))) return list->SetFocus();
    current_item_id_.clear();
    refresh_list();
    if (!visible_items_.empty()) {
        const size_t at = std::min(*row, visible_items_.size() - 1);
        current_item_id_ = visible_items_[at].id;
        select_list_index(at);
    }
    list->SetFocus();
    speak("QuilmoText deleted");
}

bool MainFrame::copy_text_to_clipboard(const std::string& text) {
    if (!shell::set_unicode_clipboard_text(text, quilmo_texts_variant().clipboard)) return false;
    note_own_clipboard_write(text);
    return true;
}

void MainFrame::note_own_clipboard_write(const std::string& text) {
    if (text.empty()) return;
    std::lock_guard lock(paste_lock_);
    clipboard_ignored_texts_[text] = scheduler_.now() + OWN_WRITE_KEPT_OUT;
}

std::vector<std::string> MainFrame::marked_clipboard_ids() const {
    std::lock_guard lock(paste_lock_);
    return marked_ids_;
}

void MainFrame::mark_selected_clipboard_entry() {
    const auto entry = selected_clipboard_entry();
    if (!entry) return speak("Select a clipboard entry first");
    size_t count = 0;
    {
        std::lock_guard lock(paste_lock_);
        if (std::find(marked_ids_.begin(), marked_ids_.end(), entry->id) == marked_ids_.end())
            marked_ids_.push_back(entry->id);
        sequence_ids_ = marked_ids_;
        sequence_index_ = 0;
        count = marked_ids_.size();
    }
    refresh_clipboard_list(shell::selected_row(clipboard_list));
    set_status(std::to_string(count) + " clipboard entries marked");
    clipboard_list->SetFocus();
}

void MainFrame::unmark_selected_clipboard_entry() {
    const auto entry = selected_clipboard_entry();
    if (!entry) return speak("Select a clipboard entry first");
    size_t count = 0;
    {
        std::lock_guard lock(paste_lock_);
        std::erase(marked_ids_, entry->id);
        sequence_ids_ = marked_ids_;
        sequence_index_ = 0;
        count = marked_ids_.size();
    }
    refresh_clipboard_list(shell::selected_row(clipboard_list));
    set_status(std::to_string(count) + " clipboard entries marked");
    clipboard_list->SetFocus();
}

void MainFrame::clear_marked_clipboard_entries() {
    {
        std::lock_guard lock(paste_lock_);
        if (marked_ids_.empty()) {
            speak("No clipboard entries selected");
            return;
        }
        marked_ids_.clear();
        sequence_ids_.clear();
        sequence_index_ = 0;
    }
    const auto row = shell::selected_row(clipboard_list);
    refresh_clipboard_list(row ? row : std::optional<size_t>(0));
    set_status("Clipboard selections cleared");
    speak("All marked clipboard entries cleared");
    clipboard_list->SetFocus();
}

PasteSupply MainFrame::next_marked_clipboard_text_for_paste() {
    std::optional<SequentialPasteItem> item;
    bool finished = false;
    {
        std::lock_guard lock(paste_lock_);
        if (sequence_ids_.empty()) return std::monostate{};
        const int total = int(sequence_ids_.size());
        while (sequence_index_ < sequence_ids_.size()) {
            const std::string id = sequence_ids_[sequence_index_];
            const int number = int(sequence_index_) + 1;
            ++sequence_index_;
            if (auto text = sequence_texts_.find(id); text != sequence_texts_.end()) {
                item = SequentialPasteItem{text->second, number, total};
                break;
            }
        }
        if (sequence_index_ >= sequence_ids_.size()) {
            marked_ids_.clear();
            sequence_ids_.clear();
            sequence_index_ = 0;
            finished = true;
        }
    }
    if (finished) {
        std::weak_ptr<bool> alive = alive_;
        scheduler_.post([this, alive] {
            if (!alive.lock() || !*alive.lock()) return;
            refresh_clipboard_list(std::nullopt);
        });
    }
    if (!item) return std::monostate{};
    // The paster's own clipboard writes: the text there now comes back after it.
    note_own_clipboard_write(platform::get_clipboard_text().value_or(""));
    std::string text = item->text;
    while (!text.empty() && trimmed(text.substr(text.size() - 1)).empty()) text.pop_back();
    note_own_clipboard_write(text);
    item->text = text;
    return *item;
}

void MainFrame::sync_clipboard_monitoring() {
    if (!clipboard_timer_) return;
    if (!store_.settings().clipboard_history_enabled) return clipboard_timer_->stop();
    clipboard_sequence_number_ = platform::clipboard_sequence_number().value_or(0);
    if (!clipboard_timer_->is_running()) clipboard_timer_->start(CLIPBOARD_INTERVAL);
}

void MainFrame::clipboard_tick() {
    if (!store_.settings().clipboard_history_enabled) return clipboard_timer_->stop();
    const auto sequence = platform::clipboard_sequence_number();
    if (!sequence || *sequence == clipboard_sequence_number_) return;
    clipboard_sequence_number_ = *sequence;
    const std::vector<std::string> forms = platform::get_clipboard_targets();
    if (std::find(forms.begin(), forms.end(), PASSWORD_HINT) != forms.end() &&
        trimmed(platform::get_clipboard_data(PASSWORD_HINT).value_or("")) == "secret")
        return;
    const std::string text = platform::get_clipboard_text().value_or("");
    if (text.empty()) return;
    const shell::Milliseconds now = scheduler_.now();
    {
        std::lock_guard lock(paste_lock_);
        std::erase_if(clipboard_ignored_texts_, [&](const auto& own) { return own.second <= now; });
        if (clipboard_ignored_texts_.erase(text)) return;
    }
    auto added = store_.add_clipboard_text(text);
    if (!added.value) return;
    (void)saved(added.saved);
    refresh_clipboard_list(0);
}

void MainFrame::on_copy_selected() {
    const auto item = selected_item();
    if (!item) return shell::show_error_box(this, "Choose a QuilmoText to copy.", APP_TITLE);
    if (!copy_text_to_clipboard(item->text))
        return shell::show_error_box(this, "The clipboard is not available right now.", APP_TITLE);
    speak(item->name + " copied");
    list->SetFocus();
}

void MainFrame::on_toggle_suspend() {
    const bool enable = !engine_->enabled();
    engine_->set_enabled(enable);
    const std::string label = enable ? "S&uspend abbreviations" : "Re&sume abbreviations";
    suspend_button->SetLabel(wx(label));
    platform::set_accessible_name(suspend_button, wx(shell::strip_mnemonic(label)));
    speak(enable ? "Abbreviations enabled" : "Abbreviations suspended");
}

void MainFrame::return_to_list() {
    std::optional<size_t> row;
    for (size_t i = 0; i < visible_items_.size(); ++i)
        if (visible_items_[i].id == current_item_id_) row = i;
    if (!row && !visible_items_.empty()) {
        row = 0;
        current_item_id_ = visible_items_.front().id;
    }
    if (visible_items_.empty()) current_item_id_.clear();
    if (row) select_list_index(*row);
    list->SetFocus();
}

// ---- categories ----

void MainFrame::refresh_categories(bool keep_value) {
    const std::string kept = keep_value ? selected_category_filter() : std::string();
    std::vector<std::string> entries = {ALL_CATEGORIES, UNCATEGORISED};
    for (const std::string& c : store_.categories()) entries.push_back(c);
    category_choice->Clear();
    int selection = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        category_choice->Append(wx(entries[i]));
        if (keep_value && entries[i] == kept) selection = int(i);
    }
    category_choice->SetSelection(selection);
}

void MainFrame::on_category_changed() {
    current_item_id_.clear();
    refresh_list(true);
    category_choice->SetFocus();
}

void MainFrame::on_new_category() {
    const auto name = ask("New Category", "Category name", "");
    if (!name || trimmed(*name).empty()) return;
    const std::string added = trimmed(*name);
    if (!saved(store_.remember_category(added))) return;
    refresh_categories();
    for (unsigned i = 0; i < category_choice->GetCount(); ++i)
        if (fold(category_choice->GetString(i).utf8_string()) == fold(added))
            category_choice->SetSelection(int(i));
    refresh_list(true);
    speak("Category added: " + added);
}

void MainFrame::on_move_to_category() {
    auto item = selected_item();
    if (!item) return shell::show_error_box(this, "Choose a QuilmoText to move.", APP_TITLE);
    MoveToCategoryDialog dialog(this, store_.categories(), item->category);
    if (run(dialog) != wxID_OK) return;
    const std::string old_name = trimmed(item->category).empty() ? "uncategorised" : item->category;
    item->category = dialog.category();
    if (!saved(store_.remember_category(item->category))) return;
    if (!saved(store_.upsert(*item))) return;
    refresh_categories();
    current_item_id_ = item->id;
    refresh_list(true);
    list->SetFocus();
    speak("Moved " + item->name + " from " + old_name + " to " +
          (item->category.empty() ? "uncategorised" : item->category));
}

void MainFrame::on_manage_categories() {
    ManageCategoriesDialog dialog(
        this, store_,
        [this] {
            refresh_categories(false);
            refresh_list(true);
        },
        options_.ask_text);
    if (run(dialog) != wxID_OK) return;
    (void)saved(store_.apply_category_changes(dialog.renames(), dialog.categories()));
    refresh_categories(false);
    refresh_list(true);
    list->SetFocus();
    speak("Categories updated");
}

// ---- search, moving and sorting ----

void MainFrame::on_focus_search() {
    wxTextCtrl* field = clipboard_page_showing() ? clipboard_search : search;
    field->SetFocus();
    field->SelectAll();
}

void MainFrame::on_search_all() {
    const auto answer = ask("Search Everywhere", "Search text", search->GetValue().utf8_string());
    if (!answer) return;
    category_choice->SetSelection(0);
    search->ChangeValue(wx(trimmed(*answer)));
    refresh_list(true);
    list->SetFocus();
}

void MainFrame::move_selected(int direction) {
    const auto row = selected_list_index();
    if (!row) return speak("Select a QuilmoText first");
    const std::string id = visible_items_[*row].id;
    DataStore::Move move =
        store_.move_item_relative_to_visible(visible_items_, int(*row), direction);
    if (!move.moved) return speak(move.message);
    if (!saved(move.saved)) return;
    current_item_id_ = id;
    refresh_list();
    list->SetFocus();
    speak(move.message);
}

void MainFrame::on_sort() {
    auto sorted = store_.sort_items_alphabetically(visible_items_);
    if (!sorted.value) return speak("Current list does not need sorting");
    if (!saved(sorted.saved)) return;
    refresh_list(true);
    list->SetFocus();
    speak("Sorted current list alphabetically");
}

void MainFrame::on_sort_shortcut() {
    if (!clipboard_page_showing()) return on_sort();
    if (!store_.settings().clipboard_sort_alphabetically) {
        AppSettings settings = store_.settings();
        settings.clipboard_sort_alphabetically = true;
        if (!saved(store_.update_settings(settings))) return;
    }
    refresh_clipboard_list(0);
    clipboard_list->SetFocus();
    speak("Clipboard history sorted alphabetically");
}

bool MainFrame::import_previous_quilmotexts(bool automatic) {
    const PreviousImport imported = texts::import_previous_quilmotexts(store_, automatic);
    refresh_categories();
    refresh_list(true);
    if (IsShown()) list->SetFocus();
    if (!imported.error.empty())
        shell::show_error_box(IsShown() ? this : nullptr, imported.error, APP_TITLE);
    if (!imported.spoken.empty()) speak(imported.spoken);
    return imported.error.empty();
}

// ---- the clipboard page ----

void MainFrame::refresh_clipboard_list(std::optional<size_t> select) {
    if (clipboard_columns_with_stamps_ != store_.settings().show_clipboard_timestamps) {
        clipboard_list->DeleteAllItems();
        setup_clipboard_columns();
    }
    std::set<std::string> marked;
    bool sequence_waits = false;
    {
        std::lock_guard lock(paste_lock_);
        std::map<std::string, std::string> texts;
        for (const ClipboardHistoryEntry& e : store_.clipboard_history()) texts[e.id] = e.text;
        std::erase_if(marked_ids_, [&](const std::string& id) { return !texts.count(id); });
        // Ids gone before the next position move it back, so the next entry stays.
        std::vector<std::string> kept;
        size_t next = sequence_index_;
        for (size_t i = 0; i < sequence_ids_.size(); ++i) {
            if (texts.count(sequence_ids_[i]))
                kept.push_back(sequence_ids_[i]);
            else if (i < sequence_index_)
                --next;
        }
        sequence_ids_ = std::move(kept);
        sequence_index_ = std::min(next, sequence_ids_.size());
        sequence_texts_.clear();
        for (const std::string& id : sequence_ids_) sequence_texts_[id] = texts[id];
        marked.insert(marked_ids_.begin(), marked_ids_.end());
        sequence_waits = sequence_index_ < sequence_ids_.size();
    }
    // While entries wait, Ctrl+V in other programs is ours to take.
    engine_->set_paste_grab(sequence_waits);
    const std::string query = fold(trimmed(clipboard_search->GetValue().utf8_string()));
    clipboard_visible_.clear();
    for (const ClipboardHistoryEntry& e : store_.clipboard_items())
        if (query.empty() || fold(e.text).find(query) != std::string::npos ||
            fold(format_iso_timestamp(e.copied)).find(query) != std::string::npos)
            clipboard_visible_.push_back(e);
    std::vector<std::vector<std::string>> rows;
    for (const ClipboardHistoryEntry& e : clipboard_visible_) {
        std::vector<std::string> row = {marked.count(e.id) ? "Selected" : "",
                                        clipboard_summary(e.text)};
        if (store_.settings().show_clipboard_timestamps)
            row.push_back(format_iso_timestamp(e.copied));
        rows.push_back(std::move(row));
    }
    if (select && !clipboard_visible_.empty())
        select = std::min(*select, clipboard_visible_.size() - 1);
    else
        select.reset();
    clipboard_list->Freeze();
    shell::replace_rows(clipboard_list, rows, select);
    clipboard_list->Thaw();
    sync_clipboard_buttons();
}

void MainFrame::setup_clipboard_columns() {
    clipboard_list->ClearColumns();
    const bool stamps = store_.settings().show_clipboard_timestamps;
    clipboard_list->AppendTextColumn("Marked", wxDATAVIEW_CELL_INERT, 90);
    clipboard_list->AppendTextColumn("Text", wxDATAVIEW_CELL_INERT, stamps ? 430 : 600);
    if (stamps) clipboard_list->AppendTextColumn("Copied", wxDATAVIEW_CELL_INERT, 170);
    clipboard_columns_with_stamps_ = stamps;
}

void MainFrame::sync_clipboard_buttons() {
    const bool selected = selected_clipboard_entry().has_value();
    for (wxButton* b : clipboard_buttons) b->Enable(selected);
}

std::optional<ClipboardHistoryEntry> MainFrame::selected_clipboard_entry() const {
    const auto row = shell::selected_row(clipboard_list);
    if (!row || *row >= clipboard_visible_.size()) return std::nullopt;
    return clipboard_visible_[*row];
}

void MainFrame::on_clipboard_properties(bool start_edit) {
    const auto entry = selected_clipboard_entry();
    if (!entry) return speak("Select a clipboard entry first");
    const auto row = shell::selected_row(clipboard_list);
    ClipboardEntryPropertiesDialog dialog(this, store_, *entry, start_edit);
    run(dialog);
    if (dialog.saved_entry()) refresh_clipboard_list(row);
    clipboard_list->SetFocus();
}

void MainFrame::on_clipboard_copy() {
    std::vector<std::string> marked = marked_clipboard_ids();
    if (!marked.empty()) {
        std::vector<std::string> ids, parts;
        for (const std::string& id : marked)
            if (const ClipboardHistoryEntry* e = store_.find_clipboard_entry(id)) {
                ids.push_back(id);
                parts.push_back(e->text);
            }
        std::string joined;
        const std::string separator =
            clipboard_separator_text(store_.settings().clipboard_separator);
        for (size_t i = 0; i < parts.size(); ++i) joined += (i ? separator : "") + parts[i];
        if (!copy_text_to_clipboard(joined))
            return shell::show_error_box(this, "The clipboard is not available right now.",
                                         APP_TITLE);
        {
            std::lock_guard lock(paste_lock_);
            sequence_ids_ = ids;
            sequence_index_ = 0;
            marked_ids_.clear();
        }
        refresh_clipboard_list(shell::selected_row(clipboard_list));
        clipboard_list->SetFocus();
        return speak(std::to_string(ids.size()) + " clipboard entries ready to paste");
    }
    const auto entry = selected_clipboard_entry();
    if (!entry) return speak("Select a clipboard entry first");
    if (!copy_text_to_clipboard(entry->text))
        return shell::show_error_box(this, "The clipboard is not available right now.", APP_TITLE);
    clipboard_list->SetFocus();
    speak("Clipboard entry copied");
}

void MainFrame::on_clipboard_delete() {
    if (!focus_in(clipboard_list) && !focus_in(clipboard_buttons[2])) return;
    const auto entry = selected_clipboard_entry();
    if (!entry) return speak("Select a clipboard entry first");
    const auto row = shell::selected_row(clipboard_list);
    if (!shell::ask_yes_no(this, "Delete this clipboard entry?", APP_TITLE))
        return clipboard_list->SetFocus();
    if (!saved(store_.delete_clipboard_entry(entry->id))) return clipboard_list->SetFocus();
    refresh_clipboard_list(row);
    clipboard_list->SetFocus();
    speak("Clipboard entry deleted");
}

void MainFrame::on_clipboard_to_text() {
    const auto entry = selected_clipboard_entry();
    if (!entry) return speak("Select a clipboard entry first");
    const auto selected = selected_item();
    QuilmoTextPropertiesDialog dialog(this, store_, "New QuilmoText", std::nullopt,
                                      proposed_category(), entry->text);
    if (run(dialog) != wxID_OK) return clipboard_list->SetFocus();
    const QuilmoText item = dialog.accepted();
    const size_t before = store_.texts().size();
    store_new_item(item, selected ? selected->id : std::string());
    if (store_.texts().size() == before) return clipboard_list->SetFocus();
    focus_texts_tab();
    speak("Item added: " + item.name);
}

void MainFrame::on_clipboard_to_clip() {
    const auto entry = selected_clipboard_entry();
    if (!entry) return speak("Select a clipboard entry first");
    QuilmoClipSlotDialog dialog(this);
    if (run(dialog) != wxID_OK) return clipboard_list->SetFocus();
    std::string text = entry->text;
    while (!text.empty() && trimmed(text.substr(text.size() - 1)).empty()) text.pop_back();
    if (trimmed(text).empty()) {
        clipboard_list->SetFocus();
        return speak("Clipboard entry is blank");
    }
    if (!copy_text_to_clipboard(text))
        return shell::show_error_box(this, "The clipboard is not available right now.", APP_TITLE);
    shell::run_jaws_script(dialog.script_name());
    clipboard_list->SetFocus();
    speak("Copied to Quilmo Clip " + std::to_string(dialog.slot()));
}

// ---- options ----

void MainFrame::on_options() {
    OptionsDialog dialog(this, store_, store_.data_file(), &speaker_);
    if (run(dialog) != wxID_OK) return;
    apply_options(dialog.values());
}

void MainFrame::apply_options(const OptionsValues& values) {
    const bool tray_before = store_.settings().minimize_to_tray;
    std::optional<fs::path> moved;
    try {
        moved = apply_data_location_choice(
            store_.data_file(), values.data_location, [this](const std::string& question) {
                return shell::ask_yes_no(this, question, APP_TITLE, true);
            });
    } catch (const std::exception& error) {
        shell::show_error_box(this, error.what(), APP_TITLE);
        return;
    }
    const AppSettings& chosen = values.settings;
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
    if (values.import_previous) import_previous_quilmotexts(false);
}

// ---- timers ----

void MainFrame::foreground_tick() {
    try {
        const platform::WindowHandle window = platform::foreground_window();
        if (!window) return;
        if (platform::window_pid(window) != ::getpid()) last_external_hwnd_ = window;
    } catch (...) {
    }
}

void MainFrame::shutdown_from_screen_reader_guard() {
    closing_for_exit_ = true;
    platform::stop_sound();
    Close(true);
}

// ---- tray and Startup entry ----

bool MainFrame::sync_startup_shortcut(bool enabled, bool show_errors) {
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
    if (tray_icon_) return;
    shell::TrayIconSpec spec;
    spec.tooltip = APP_TITLE;
    spec.art_id = "wxART_INFORMATION";
    spec.menu = {{"&Open QuilmoTexts", [this] { restore_from_tray(); }},
                 {"", {}},
                 {"E&xit", [this] { exit_application(); }}};
    spec.on_double_click = [this] { restore_from_tray(); };
    tray_icon_ = std::make_unique<shell::TrayIcon>(std::move(spec));
}

void MainFrame::remove_tray_icon() { tray_icon_.reset(); }

void MainFrame::minimize_to_tray() {
    ensure_tray_icon();
    Hide();
}

void MainFrame::start_hidden_in_tray() { minimize_to_tray(); }

void MainFrame::restore_from_tray() {
    if (ended_) return;
    (void)saved(store_.load());
    refresh_categories();
    refresh_list(current_item_id_.empty());
    refresh_clipboard_list(0);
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

void MainFrame::stop_running_parts() {
    instance_server_.reset();
    unregister_global_hotkeys();
    if (foreground_timer_) foreground_timer_->stop();
    if (clipboard_timer_) clipboard_timer_->stop();
    if (watch_) watch_->stop();
    if (engine_) {
        engine_->set_sequential_paste_provider({});
        engine_->stop();
    }
    remove_tray_icon();
}

void MainFrame::on_close(wxCloseEvent& event) {
    if (!closing_for_exit_ && store_.settings().minimize_to_tray && event.CanVeto()) {
        minimize_to_tray();
        event.Veto();
        return;
    }
    ended_ = true;
    stop_running_parts();
    Destroy();
}

// ---- help ----

std::string MainFrame::context_help_text() const {
    const std::vector<std::pair<wxWindow*, std::string>> table = {
        {search,
         "This is the Search field. Type part of a name, abbreviation, category, or stored text "
         "to narrow the current category list. Press Control+Shift+F to search across all "
         "categories."},
        {clipboard_search,
         "This is the Clipboard Search field. Type a word, phrase, or copied date to narrow the "
         "Clipboard History list. Press Enter to return to the list."},
        {category_choice,
         "This is the Category combo box. Choose All categories, Uncategorised, or a category "
         "you created. The QuilmoTexts list changes, but focus stays here."},
        {list,
         "This is the QuilmoTexts list.\nUse Up Arrow and Down Arrow to choose a text. Press "
         "Enter to open its properties. Press Control+C to copy the selected stored text to the "
         "clipboard. Press Delete to remove it, Control+M to move it to a category, Alt+U or "
         "Alt+D to move it, Control+Shift+S to sort the current list, or Control+N to create a "
         "new QuilmoText."},
        {clipboard_list,
         "This is the Clipboard History list.\nUse Control+F to search. Use Up Arrow and Down "
         "Arrow to choose a clipboard entry. Press Enter to review it. Press Control+C to copy it "
         "back to the clipboard. Press Comma to mark an entry, Full Stop to remove the mark, or "
         "Slash to clear all marks. When entries are marked, Control+C copies them in the order "
         "marked. Press Delete to remove an entry, Control+Shift+T to convert it to a "
         "QuilmoText, or Control+Shift+L to copy it to a Quilmo Clip."},
        {clipboard_buttons[0],
         "This button opens the selected clipboard entry so you can review its text and "
         "timestamp."},
        {clipboard_buttons[1],
         "This button copies the selected clipboard entry back to the Windows clipboard."},
        {clipboard_buttons[2],
         "This button deletes the selected clipboard history entry after confirmation."},
        {clipboard_buttons[3],
         "This button creates a new QuilmoText from the selected clipboard "
         "entry."},
        {clipboard_buttons[4],
         "This button copies the selected clipboard entry to the Windows clipboard and asks JAWS "
         "to store it as a Quilmo Clip."},
        {delete_button, "This button deletes the selected QuilmoText after confirmation."},
        {move_category_button,
         "This button moves the selected QuilmoText to a category. You can also press "
         "Control+M."},
        {edit_button,
         "This button opens the properties for the selected QuilmoText. You can also press Enter "
         "on the list."},
        {move_up_button,
         "This button moves the selected QuilmoText up in the current list. You can also press "
         "Alt+U."},
        {move_down_button,
         "This button moves the selected QuilmoText down in the current list. You can also "
         "press Alt+D."},
        {sort_button,
         "This button sorts the current list alphabetically. You can also press "
         "Control+Shift+S."},
        {suspend_button, "This button temporarily suspends or resumes abbreviation expansion."},
        {close_button,
         "This button closes the QuilmoTexts window. If system tray mode is enabled, QuilmoTexts "
         "keeps running in the background."},
    };
    for (const auto& [control, text] : table)
        if (focus_in(control)) return text;
    return "This is the main QuilmoTexts manager. Press Alt+1 for QuilmoTexts, Alt+2 for "
           "Clipboard History, Control+Comma for Options, Control+Shift+C for Quilmo Command "
           "Centre, or Control+Alt+Z for help.";
}

// ---- commands ----

std::vector<shell::CommandDefinition> MainFrame::command_definitions() {
    using shell::command;
    return {
        command(
            "New QuilmoText", "Control+N", [this] { on_new(); }, "add create text"),
        command(
            "Edit Properties", "Enter", [this] { on_edit(); }, "properties configure change"),
        command(
            "Delete", "Delete", [this] { on_delete(); }, "remove"),
        command(
            "Find", "Control+F", [this] { on_focus_search(); }, "search filter"),
        command(
            "Search Everywhere", "Control+Shift+F", [this] { on_search_all(); },
            "all categories global search"),
        command(
            "Options", "Control+Comma", [this] { on_options(); },
            "settings preferences data location"),
        command(
            "Copy Selected Text", "Control+C",
            [this] { clipboard_page_showing() ? on_clipboard_copy() : on_copy_selected(); },
            "clipboard copy"),
        command(
            "Clipboard History", "Alt+2", [this] { focus_clipboard_tab(); }, "clipboard history"),
        command(
            "QuilmoTexts Tab", "Alt+1", [this] { focus_texts_tab(); }, "texts manager"),
        command(
            "Convert Clipboard Entry to QuilmoText", "Control+Shift+T",
            [this] { on_clipboard_to_text(); }, "clipboard convert"),
        command(
            "Convert Clipboard Entry to Quilmo Clip", "Control+Shift+L",
            [this] { on_clipboard_to_clip(); }, "clip"),
        command(
            "Edit Clipboard Entry", "F2", [this] { on_clipboard_properties(true); },
            "clipboard edit"),
        command(
            "New Category", "Control+Shift+N", [this] { on_new_category(); },
            "add category create category"),
        command(
            "Move to Category", "Control+M", [this] { on_move_to_category(); },
            "category categorise categorize"),
        command(
            "Manage Categories", "Control+Shift+M", [this] { on_manage_categories(); },
            "category manager categories"),
        command(
            "Move Up", "Alt+U", [this] { move_selected(-1); }, "up reorder"),
        command(
            "Move Down", "Alt+D", [this] { move_selected(1); }, "down reorder"),
        command(
            "Sort Current List", "Control+Shift+S", [this] { on_sort_shortcut(); },
            "alphabetical arrange order"),
        command(
            "Suspend or Resume Abbreviations", "Alt+S", [this] { on_toggle_suspend(); },
            "pause continue abbreviations"),
        command(
            "Context Help", "Control+Alt+Z",
            [this] { show_context_help(this, context_help_text()); }, "help"),
        command(
            "Close", "Alt+C", [this] { Close(); }, "exit dismiss"),
    };
}

}  // namespace quilmo::texts
