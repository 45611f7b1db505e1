/*
 * Builds and runs the main editing window: its pages, fonts, title and status line, speech,
 * settings, key routing, closing, and the hand-offs that come from another instance. The records
 * in documents_ and the notebook's pages are added in the same order, so the selected page's index
 * also finds its record. Editor changes pass through mark_document_changed, which drops the cached
 * counts before title and status are worked out again. Timer callbacks and calls posted to the
 * scheduler hold a weak pointer to alive_ and do nothing once it has expired. Hand-offs queue up
 * while a modal dialog is open or a loop is yielding.
 */
#include "word/window/quilmo_word_frame.h"

#include <algorithm>

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/panel.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/events.h>
#include <quilmo/platform/text_view.h>

#include "shell/context_help.h"
#include "shell/data_files.h"
#include "shell/foreground.h"
#include "shell/owned_windows.h"
#include "shell/prompts.h"
#include "shell/speech.h"
#include "shell/spell_session.h"
#include "shell/where_am_i.h"
#include "shell/wx_scheduler.h"
#include "word/engine/data_folder.h"
#include "word/engine/engine_host_frame.h"
#include "word/engine/startup.h"
#include "word/engine/text_utilities.h"
#include "word/engine/variant.h"
#include "word/window/command_ids.h"
#include "word/window/command_records.h"
#include "word/window/editor_commands.h"
#include "word/window/editor_history.h"
#include "word/window/main_row_keys.h"
#include "word/window/page_markers.h"
#include "word/window/window_texts.h"

namespace quilmo::word {

namespace fs = std::filesystem;

namespace {

// Wakes the window when a modal dialog has ended, so that what waited for it comes.
class ModalDialogEnds : public wxModalDialogHook {
  public:
    // Registers with wxWidgets' list of modal hooks, so the callback hears of modal dialogs
    // anywhere in the program, not just those this window opened. The base class takes the hook
    // off the list again when it is destroyed.
    explicit ModalDialogEnds(std::function<void()> ended) : ended_(std::move(ended)) { Register(); }

  protected:
    // wxID_NONE lets the dialog run as usual; another value would be taken as its result and the
    // dialog would not be shown.
    int Enter(wxDialog*) override { return wxID_NONE; }
    // Called while the dialog is still on its way out, so the callback must put its work off to a
    // later turn rather than do it here.
    void Exit(wxDialog*) override { ended_(); }

  private:
    std::function<void()> ended_;
};

}  // namespace

// The parameter is moved from first, so the later initialisers read services_. Members are
// initialised in the order the class declares them, so services_ has to stand before scheduler_
// and braille_bridge_ there. The speaker is dereferenced at once and must not be null; a missing
// scheduler is replaced by the shared one.
QuilmoWordFrame::QuilmoWordFrame(WordFrameServices services, const WordStartRequest& request)
    : wxFrame(nullptr, wxID_ANY, PROGRAM_TITLE, wxDefaultPosition, wxSize(1000, 700)),
      services_(std::move(services)),
      scheduler_(services_.scheduler ? services_.scheduler : &shell::ui_scheduler()),
      braille_bridge_(*services_.speaker) {
    // With an error code the call does not throw for a file system error: the window opens even
    // when the backups folder cannot be made.
    std::error_code ignored;
    fs::create_directories(data_dir() / BACKUPS_FOLDER_NAME, ignored);
    shell::DataFileRead read;
    // Loaded before build_ui, because the first page takes its word wrap and its font from
    // settings_.
    settings_ = load_json(settings_file(), nlohmann::ordered_json::object(), &read);
    live_spell_alert_enabled_ = setting_flag(settings_, "live_spell_alert_enabled", false);
    build_ui();
    apply_settings_defaults(settings_);
    (void)save_settings();
    // Put off until the event loop runs, when the window has been fully built.
    if (const std::string notice = shell::set_aside_notice(read); !notice.empty())
        CallAfter([this, notice] { announce(notice); });
    // A draft goes before a path when the request holds both. The text is copied into the
    // callback, since the request is only a reference and may be gone by the time the callback
    // runs.
    if (request.social_draft_path) {
        const std::string draft = *request.social_draft_path;
        CallAfter([this, draft] { open_quilmo_social_return_draft(draft); });
    } else if (request.initial_path) {
        const std::string path = *request.initial_path;
        CallAfter([this, path] { start_load_document(path); });
    }
    std::weak_ptr<bool> alive = alive_;
    modal_watch_ = std::make_unique<ModalDialogEnds>([this, alive] {
        // From the loop the dialog ran in, once its caller has done with it.
        if (!waiting_hand_offs_.empty() && wxTheApp)
            wxTheApp->CallAfter([this, alive] {
                // Both tests are needed: the destructor sets the flag to false first, while the
                // pointer expires only when the members are destroyed.
                if (!alive.expired() && *alive.lock()) run_waiting_hand_offs();
            });
    });
    // The second way to wake the queue. It covers waits that end without a dialog closing, such as
    // a loop that has stopped yielding.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        if (!waiting_hand_offs_.empty()) run_waiting_hand_offs();
        event.Skip();
    });
    // Started after build_ui, so a hand-off that comes in finds a page, a menu and timers in
    // place.
    server_ = std::make_unique<InstanceServer>(this, *this, services_.port);
    server_->start();
    update_title();
    Centre();
}

// Tears down in order: the flag goes false first so that late callbacks give up, then the modal
// hook goes so that a closing dialog no longer calls in here. The timers and the server are
// stopped again, as the window can be destroyed without having gone through stop_services.
QuilmoWordFrame::~QuilmoWordFrame() {
    *alive_ = false;
    modal_watch_.reset();
    waiting_hand_offs_.clear();
    stop_timers();
    if (server_) server_->stop();
}

// ---- layout ----

void QuilmoWordFrame::build_ui() {
    // The first page is added before the timers are made, so code reached while it is being added
    // must cope with a line_status_timer_ that is still null.
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    documents_label_ = new wxStaticText(panel, wxID_ANY, DOCUMENTS_NAME);
    column->Add(documents_label_, 0, wxALL, 8);
    notebook_ = new wxSimplebook(panel);
    notebook_->SetName(DOCUMENTS_NAME);
    platform::set_accessible_name(notebook_, DOCUMENTS_NAME);
    column->Add(notebook_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    panel->SetSizer(column);
    auto* frame_sizer = new wxBoxSizer(wxVERTICAL);
    frame_sizer->Add(panel, 1, wxEXPAND);
    SetSizer(frame_sizer);
    CreateStatusBar(1);
    SetStatusText(INITIAL_STATUS_TEXT);
    make_menu();
    make_accelerators();
    add_document_page();
    start_timers();
    // Bound to the frame once its contents exist; the char hook sees a key before the editor with
    // the focus does, which is what lets on_global_char_hook take keys away from it.
    Bind(wxEVT_CLOSE_WINDOW, &QuilmoWordFrame::on_close, this);
    Bind(wxEVT_CHAR_HOOK, &QuilmoWordFrame::on_global_char_hook, this);
    shell::bind_context_help(
        this, [this] { return context_help_text(); }, quilmo_word_variant().context_help);
}

// Makes the three timers but starts only two: the progress timer waits for
// start_progress_messages. A callback that wants to be called again starts its own timer, as the
// guard does through check_screen_reader_guard.
void QuilmoWordFrame::start_timers() {
    std::weak_ptr<bool> alive = alive_;
    line_status_timer_ = scheduler_->make_timer([this, alive] {
        if (!alive.expired()) update_line_status();
    });
    guard_timer_ = scheduler_->make_timer([this, alive] {
        if (alive.expired()) return;
        check_screen_reader_guard();
    });
    progress_timer_ = scheduler_->make_timer([this, alive] {
        if (alive.expired()) return;
        if (!progress_message_.empty()) announce(progress_message_);
        // Started again with the repeat interval, which may differ from the delay before the first
        // message.
        progress_timer_->start(progress_repeat_);
    });
    line_status_timer_->start(shell::Milliseconds(LINE_STATUS_INTERVAL_MS));
    guard_timer_->start(shell::Milliseconds(SCREEN_READER_GUARD_INTERVAL_MS));
}

void QuilmoWordFrame::stop_timers() {
    // Timers not yet made or not running are passed over, so this can be called at any stage and
    // more than once.
    for (auto* timer : {&line_status_timer_, &guard_timer_, &progress_timer_})
        if (*timer && (*timer)->is_running()) (*timer)->stop();
}

// ---- accessors ----

DocumentState* QuilmoWordFrame::active_document() {
    // Null only when there are no records. With no selection, or a selection that has no record,
    // the first document stands in, so callers get a usable record whenever one exists.
    if (documents_.empty()) return nullptr;
    const int selection = notebook_ ? notebook_->GetSelection() : wxNOT_FOUND;
    if (selection == wxNOT_FOUND || static_cast<size_t>(selection) >= documents_.size())
        return documents_.front().get();
    return documents_[static_cast<size_t>(selection)].get();
}

DocumentEditor* QuilmoWordFrame::editor() {
    DocumentState* document = active_document();
    return document ? document->editor : nullptr;
}

std::optional<fs::path> QuilmoWordFrame::current_path() {
    DocumentState* document = active_document();
    return document ? document->path : std::nullopt;
}

void QuilmoWordFrame::set_current_path(const std::string& value) {
    DocumentState* document = active_document();
    if (!document) return;
    // An empty value means no path at all, which makes the document untitled again, rather than a
    // path that is empty.
    if (value.empty())
        document->path.reset();
    else
        document->path = fs::path(value);
}

bool QuilmoWordFrame::dirty() {
    DocumentState* document = active_document();
    return document && document->dirty;
}

void QuilmoWordFrame::set_dirty(bool value) {
    if (DocumentState* document = active_document()) document->dirty = value;
}

std::string QuilmoWordFrame::find_text() {
    DocumentState* document = active_document();
    return document ? document->find_text : std::string();
}

void QuilmoWordFrame::set_find_text(const std::string& value) {
    if (DocumentState* document = active_document()) document->find_text = value;
}

// The file name of the path comes first, then the suggested name, then the untitled name: a
// document at /home/docs/letter.txt shows as letter.txt.
std::string QuilmoWordFrame::document_display_name(const DocumentState* document) const {
    if (!document) return UNTITLED_DOCUMENT_NAME;
    if (document->path) return document->path->filename().string();
    if (!document->suggested_filename.empty()) return document->suggested_filename;
    return UNTITLED_DOCUMENT_NAME;
}

std::string QuilmoWordFrame::current_document_key() { return document_key(current_path()); }

bool QuilmoWordFrame::word_wrap_enabled() const { return word_wrap_setting(settings_); }

// ---- documents ----

DocumentState& QuilmoWordFrame::add_document_page(const std::optional<fs::path>& path,
                                                  const std::string& text, bool dirty_flag,
                                                  bool select,
                                                  const std::string& suggested_filename,
                                                  bool loading) {
    auto* page_editor = new DocumentEditor(notebook_, word_wrap_enabled());
    const FontValues font = default_font_values();
    page_editor->SetFont(wx_font_from_values(font));
    page_editor->SetDefaultStyle(text_attr_from_values(font));
    page_editor->fit_wrap_to(text, word_wrap_enabled());
    // ChangeValue sends no text event, and the handlers are bound only afterwards, so filling a
    // new page does not mark it as changed.
    page_editor->ChangeValue(wxString::FromUTF8(text));
    bind_document_editor_events(page_editor);
    auto record = std::make_unique<DocumentState>(page_editor);
    record->path = path;
    record->dirty = dirty_flag;
    record->loading = loading;
    record->suggested_filename = suggested_filename;
    record->spell_ignore_all.emplace();
    record->typing_format_values = font;
    record->word_wrap = word_wrap_enabled();
    record->imported_headings.emplace();
    record->imported_tables.emplace();
    // The reference stays good after the move, because the vector holds pointers and the record
    // itself does not move when the vector grows.
    DocumentState& added = *record;
    // Record and page must be added together and in the same order: active_document uses the
    // notebook's selection as an index into documents_.
    documents_.push_back(std::move(record));
    notebook_->AddPage(page_editor, wxString::FromUTF8(tab_title(added)));
    if (select) {
        notebook_->SetSelection(notebook_->GetPageCount() - 1);
        schedule_editor_accessibility_focus(page_editor);
    }
    return added;
}

void QuilmoWordFrame::bind_document_editor_events(DocumentEditor* page_editor) {
    page_editor->set_native_key_handlers(
        [this](NativeKeyEventAdapter& event) { on_native_editor_key(event); },
        [this](const std::string& kind) { on_native_editor_after_char(kind); });
    // Deletions the key contract does not report reach the window as changes too.
    page_editor->Bind(wxEVT_TEXT, &QuilmoWordFrame::on_text_changed, this);
    // The status line follows the cursor where keys and clicks move it, not a clock.
    page_editor->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& event) {
        update_line_status_soon();
        event.Skip();
    });
    page_editor->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        update_line_status_soon();
        event.Skip();
    });
    (void)edit_history_of(*page_editor);  // from the first fill on, every change
    bind_editor_command_events(page_editor);
}

// Without a target the active editor is used. The layout comes before the scrolling, so that
// ShowPosition works with the page's current size, and the focus comes last.
void QuilmoWordFrame::stabilize_editor_for_accessibility(DocumentEditor* target) {
    if (!target) target = editor();
    if (!target) return;
    Layout();
    notebook_->Layout();
    target->ShowPosition(target->GetInsertionPoint());
    target->SetFocus();
}

// Puts the focus in an editor after the current turn. The weak references cover a page or a window
// that closes in between, and the input count taken here shows later whether the user has typed
// since.
void QuilmoWordFrame::schedule_editor_accessibility_focus(DocumentEditor* target) {
    wxWeakRef<DocumentEditor> weak(target);
    std::weak_ptr<bool> alive = alive_;
    const unsigned long long input = shell::user_input_count();
    auto settle = [this, weak, alive, input] {
        if (alive.expired() || !weak) return;
        // Once the user has pressed a key the focus is where the keys went: a late
        // call for a page left behind would send the next ones into that page.
        if (shell::user_input_count() != input) return;
        // A dialog opened meanwhile keeps the focus it gave: a late call here would
        // move the toolkit's focus record back to this window's editor, and keys and
        // help would be answered for the editor while the user is in the dialog.
        if (wxWindow* focus = FindFocus(); focus && wxGetTopLevelParent(focus) != this) return;
        stabilize_editor_for_accessibility(weak.get());
    };
    // Three tries, on a later turn and after about 100 and 350 milliseconds, for a focus that does
    // not hold at first. Each try checks again whether it is still wanted.
    scheduler_->post(settle);
    scheduler_->call_later(shell::Milliseconds(100), settle);
    scheduler_->call_later(shell::Milliseconds(350), settle);
}

void QuilmoWordFrame::apply_word_wrap_to_open_documents() {
    const bool wrap = word_wrap_enabled();
    for (const auto& document : documents_) {
        try {
            document->editor->set_wrap(wrap);
            document->editor->Refresh();
            // Recorded only after set_wrap has succeeded, so the record keeps the old value for an
            // editor that threw.
            document->word_wrap = wrap;
        } catch (...) {
            // One editor that cannot follow leaves the others to change.
        }
    }
}

void QuilmoWordFrame::on_toggle_word_wrap(wxCommandEvent*) {
    settings_["word_wrap"] = !word_wrap_enabled();
    const bool saved = save_settings();
    apply_word_wrap_to_open_documents();
    // After a failed save the error box has spoken; the window follows the choice.
    if (saved) announce(word_wrap_enabled() ? "Word wrap on" : "Word wrap off");
}

// ---- fonts ----

FontValues QuilmoWordFrame::default_font_values() const {
    // Starts from FontValues' own defaults and replaces only what the settings really hold. A size
    // that is missing, not an integer or 0 leaves the default size in place.
    FontValues values;
    const std::string face = setting_text(settings_, "default_font_face");
    if (!face.empty()) values.face_name = face;
    const auto size = settings_.find("default_font_size");
    if (size != settings_.end() && size->is_number_integer() && size->get<int>() != 0)
        values.point_size = size->get<int>();
    const std::string style = setting_text(settings_, "default_font_style");
    if (!style.empty()) values.font_style = style;
    values.underlined = setting_flag(settings_, "default_font_underlined", false);
    return values;
}

wxFont QuilmoWordFrame::wx_font_from_values(const FontValues& values) {
    // The style is searched for words, so "Bold Italic" sets both and "Regular" sets neither.
    const bool bold = values.font_style.find("Bold") != std::string::npos;
    const bool italic = values.font_style.find("Italic") != std::string::npos;
    // The size is held between 6 and 96 points: a stored 200 gives 96, and a negative size gives
    // 6.
    wxFontInfo info(std::clamp(values.point_size, 6, 96));
    info.Family(wxFONTFAMILY_MODERN)
        .FaceName(values.face_name.empty() ? "Consolas" : values.face_name)
        .Bold(bold)
        .Italic(italic)
        .Underlined(values.underlined);
    return wxFont(info);
}

wxTextAttr QuilmoWordFrame::text_attr_from_values(const FontValues& values) {
    wxTextAttr attr;
    attr.SetFontFaceName(values.face_name.empty() ? "Consolas" : values.face_name);
    attr.SetFontSize(values.point_size);
    attr.SetFontStyle(values.font_style.find("Italic") != std::string::npos ? wxFONTSTYLE_ITALIC
                                                                            : wxFONTSTYLE_NORMAL);
    attr.SetFontWeight(values.font_style.find("Bold") != std::string::npos ? wxFONTWEIGHT_BOLD
                                                                           : wxFONTWEIGHT_NORMAL);
    attr.SetFontUnderlined(values.underlined);
    return attr;
}

void QuilmoWordFrame::save_default_font_values(const FontValues& values) {
    // Empty or zero values are written as Consolas, 12 and Regular, so the settings hold a
    // complete font.
    settings_["default_font_face"] = values.face_name.empty() ? "Consolas" : values.face_name;
    settings_["default_font_size"] = values.point_size == 0 ? 12 : values.point_size;
    settings_["default_font_style"] = values.font_style.empty() ? "Regular" : values.font_style;
    settings_["default_font_underlined"] = values.underlined;
    (void)save_settings();
}

// ---- titles, status and caches ----

void QuilmoWordFrame::refresh_current_tab_title() {
    const int selection = notebook_->GetSelection();
    DocumentState* document = active_document();
    // active_document falls back to the first record when nothing is selected, so the selection
    // needs a test of its own before it is used as a page index.
    if (selection == wxNOT_FOUND || !document) return;
    notebook_->SetPageText(static_cast<size_t>(selection),
                           wxString::FromUTF8(tab_title(*document)));
}

void QuilmoWordFrame::update_title() {
    DocumentState* document = active_document();
    // The window title and the tab both come from tab_title, so they cannot name the document
    // differently.
    const std::string name = document ? tab_title(*document) : UNTITLED_DOCUMENT_NAME;
    SetTitle(wxString::FromUTF8(window_title(name)));
    refresh_current_tab_title();
}

std::string QuilmoWordFrame::document_save_state() {
    DocumentState* document = active_document();
    if (!document) return "unsaved";
    // Tested before the path: an untitled document with changes is "modified", and one without
    // changes is "unsaved".
    if (document->dirty) return "modified";
    if (!document->path) return "unsaved";
    return "saved";
}

long QuilmoWordFrame::editor_text_length() {
    DocumentEditor* target = editor();
    return target ? target->GetLastPosition() : 0;
}

// Counts again when the length differs from the one last counted, or when text is passed in. Such
// text must be the active editor's, because its count is stored under that editor's length.
long QuilmoWordFrame::cached_word_count(const std::optional<std::string>& text) {
    DocumentState* document = active_document();
    if (!document) return 0;
    const long length = editor_text_length();
    if (text || length != document->word_count_text_length) {
        // Straight from the editor's buffer: a long text's conversions cost more than the count.
        const std::string counted = text ? *text : platform::text_view_text(document->editor);
        document->word_count_value = count_words(counted);
        document->word_count_text_length = length;
    }
    return document->word_count_value;
}

// Keeps the status line cheap in long texts. Up to LIVE_WORD_COUNT_LIMIT a stale count is made
// anew; above it the last count is shown although the length has changed, and nothing is returned
// if the cache was dropped and there is no count to show.
std::optional<long> QuilmoWordFrame::cached_word_count_for_status() {
    DocumentState* document = active_document();
    if (!document) return 0;
    const long length = editor_text_length();
    if (length == document->word_count_text_length) return document->word_count_value;
    if (length > LIVE_WORD_COUNT_LIMIT) {
        if (document->word_count_text_length != -1) return document->word_count_value;
        return std::nullopt;
    }
    return cached_word_count();
}

void QuilmoWordFrame::invalidate_document_text_caches(DocumentState* document) {
    if (!document) document = active_document();
    if (!document) return;
    // No text has the length -1, so the next comparison is sure to fail and the count is made
    // again.
    document->word_count_text_length = -1;
    document->page_markers_text_length = -1;
    document->page_markers_cache.reset();
}

std::pair<long, long> QuilmoWordFrame::cursor_line_and_column() {
    DocumentEditor* target = editor();
    if (!target) return {1, 1};
    long x = 0, y = 0;
    if (!target->PositionToXY(target->GetInsertionPoint(), &x, &y)) return {1, 1};
    return {y + 1, x + 1};
}

std::optional<std::pair<std::string, int>> QuilmoWordFrame::current_page_info() {
    DocumentState* document = active_document();
    DocumentEditor* target = editor();
    if (!document || !target) return std::nullopt;
    const auto path = current_path();
    // The GTK editor counts a line break once, as the text does: its length is the text's.
    const auto& markers = document_page_markers(
        *document, target->GetLastPosition(),
        [target] { return navigation_text::from_utf8(target->GetValue().utf8_string()); },
        path ? path->extension().string() : std::string());
    // The qualifier picks the free function, as this method has the same name. The position is
    // held at 0 or above, since a negative value would turn into a huge unsigned one.
    const auto marker = word::current_page_info(
        markers, static_cast<std::size_t>(std::max(0L, target->GetInsertionPoint())));
    if (!marker) return std::nullopt;
    return std::make_pair(marker->label, marker->number);
}

void QuilmoWordFrame::update_line_status() {
    DocumentEditor* target = editor();
    if (!target) return;
    // Until the lines before the cursor are counted (on idle, after a change in a
    // long text) the line stays as it was; a later try shows it.
    if (!target->VisualLineCounted(target->GetInsertionPoint())) {
        // Starts the timer for another try, since the timer that led here may already have run
        // out.
        update_line_status_soon();
        return;
    }
    const auto [line, column] = cursor_line_and_column();
    const wxString text = wxString::FromUTF8(status_line_text(
        line, column, cached_word_count_for_status(), document_save_state(), current_page_info()));
    // The same text again would be a change for the screen reader twice a second.
    if (GetStatusBar() && GetStatusBar()->GetStatusText() != text) SetStatusText(text);
}

void QuilmoWordFrame::update_line_status_soon() {
    // A timer that is already running is left alone. A held key therefore cannot keep pushing the
    // update back, and a burst of events ends in one update.
    if (line_status_timer_ && !line_status_timer_->is_running())
        line_status_timer_->start(shell::Milliseconds(LINE_STATUS_INTERVAL_MS));
}

// ---- speech ----

void QuilmoWordFrame::announce(const std::string& message, bool braille) {
    // The message is always spoken; it goes to the braille display as well only when the caller
    // asks for it.
    services_.speaker->say(message);
    if (braille) braille_bridge_.send(message);
}

void QuilmoWordFrame::start_progress_messages(const std::string& message) {
    start_progress_messages(message, shell::Milliseconds(PROGRESS_INTERVAL_MS),
                            shell::Milliseconds(PROGRESS_INTERVAL_MS));
}

void QuilmoWordFrame::start_progress_messages(const std::string& message, shell::Milliseconds first,
                                              shell::Milliseconds repeat) {
    // Replaces any message already being repeated. With a first delay of 2000 ms and a repeat of
    // 5000 ms the message is spoken after about 2, 7 and 12 seconds, until stop_progress_messages
    // is called.
    progress_message_ = message;
    progress_repeat_ = repeat;
    // Stopped first, so that a countdown begun for an earlier message does not decide when this
    // one is heard.
    progress_timer_->stop();
    progress_timer_->start(first);
}

void QuilmoWordFrame::stop_progress_messages() {
    if (progress_timer_->is_running()) progress_timer_->stop();
    progress_message_.clear();
}

// ---- settings ----

bool QuilmoWordFrame::save_settings() {
    // Boxed once; a failure again is said short by the reports, not boxed again.
    const fs::path file = settings_file();
    // Asked before report is given the new result, so it tells how things stood before this save.
    // That is how a first failure is told from a repeated one.
    const bool told_before = settings_reports_.failing(file);
    if (settings_reports_.report(this, save_json(file, settings_))) return true;
    if (!told_before) announce("Settings could not be saved");
    return false;
}

// ---- change tracking ----

void QuilmoWordFrame::mark_document_changed(DocumentState* document) {
    // A document that is still loading is filled by the program and not by the user, so its text
    // events must not make it dirty.
    if (!document || document->loading) return;
    const bool was_dirty = document->dirty;
    document->dirty = true;
    // The word count is cached by length alone, and a change can keep the length: "a b" and "abc"
    // are both 3 long but hold two words and one. So the caches go with each change.
    invalidate_document_text_caches(document);
    // Title and status line show the active document, so a change in a background page stops here.
    // The title is built again only when the document first becomes dirty, while the status line
    // follows each change.
    if (document != active_document()) return;
    if (!was_dirty) update_title();
    update_line_status();
}

void QuilmoWordFrame::on_text_changed(wxCommandEvent& event) {
    // The page whose editor changed, which a background fill need not have selected.
    DocumentState* changed = nullptr;
    for (const auto& document : documents_)
        if (document->editor == event.GetEventObject()) changed = document.get();
    // When no record owns the editor that sent the event, the change is put down to the active
    // document.
    mark_document_changed(changed ? changed : active_document());
    event.Skip();
}

void QuilmoWordFrame::on_native_editor_after_char(const std::string& kind) {
    mark_document_changed(active_document());
    // A space ends a word, so this is the moment to have the finished word checked.
    if (kind == "space") schedule_live_spell_alert_for_completed_word();
}

// Decides which keys the editor handles by itself. In quick navigation all of them go to
// on_editor_key, letters included. Otherwise keys that carry a character pass straight through
// unless Ctrl or Alt is down, plain Left and Right pass with a status update to follow, and the
// rest go to on_editor_key.
void QuilmoWordFrame::on_native_editor_key(NativeKeyEventAdapter& event) {
    const int code = event.GetKeyCode();
    const bool typing = code == WXK_SPACE || event.GetUnicodeKey() != 0;
    if (quick_navigation_mode_) {
        on_editor_key(event);
        return;
    }
    if (!event.ControlDown() && !event.AltDown() && typing) {
        event.Skip();
        return;
    }
    if (!event.ControlDown() && !event.ShiftDown() && !event.AltDown()) {
        if (code == WXK_UP || code == WXK_DOWN) {
            on_editor_key(event);
            return;
        }
        if (code == WXK_LEFT || code == WXK_RIGHT) {
            std::weak_ptr<bool> alive = alive_;
            // Posted, because the editor moves its cursor only after this handler has skipped the
            // event; read now, the column would be the old one.
            scheduler_->post([this, alive] {
                if (!alive.expired()) update_line_status();
            });
            event.Skip();
            return;
        }
    }
    on_editor_key(event);
}

namespace {

// Ctrl+Alt+F6 and F7 switch consoles on X and so seldom arrive: with Shift added they
// do, and where the keyboard map hands them over they come as the console keysyms.
int list_command_of_key(const wxKeyEvent& event) {
    // Compared as a whole, so the function keys count here only with exactly Ctrl, Alt and Shift
    // held. The console keysyms below are matched by raw code whatever the modifiers, and 0 means
    // the key is no list command.
    const int modifiers = event.GetModifiers();
    const int code = event.GetKeyCode();
    if (modifiers == (wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT) &&
        (code == WXK_F6 || code == WXK_F7))
        return code == WXK_F6 ? LIST_HEADINGS_ID : LIST_LINKS_ID;
    switch (platform::console_switch_key(static_cast<long>(event.GetRawKeyCode()))) {
        case 6:
            return LIST_HEADINGS_ID;
        case 7:
            return LIST_LINKS_ID;
        default:
            return 0;
    }
}

}  // namespace

void QuilmoWordFrame::on_global_char_hook(wxKeyEvent& event) {
    if (const int list = list_command_of_key(event)) {
        run_command_id(list);
        return;
    }
    // With Shift the toolkit names a main-row digit by its shifted character, which
    // no accelerator entry holds: the numbered points and their list go by the key.
    const int modifiers = event.GetModifiers();
    // Exactly two modifiers: Ctrl+Shift sets a point and Alt+Shift goes to one. Ctrl+Alt+Shift
    // matches neither and goes on to the later handlers.
    if (modifiers == (wxMOD_CONTROL | wxMOD_SHIFT) || modifiers == (wxMOD_ALT | wxMOD_SHIFT)) {
        const bool set = modifiers & wxMOD_CONTROL;
        int id = 0;
        // Digits 1 to 9 add themselves to the base id and 0 counts as 10: Ctrl+Shift+3 gives the
        // set base plus 3, Ctrl+Shift+0 the set base plus 10.
        if (const auto digit = main_row_digit(event))
            id = (set ? QUILMO_POINT_SET_BASE_ID : QUILMO_POINT_GOTO_BASE_ID) +
                 (*digit == 0 ? 10 : *digit);
        else if (set && is_main_row_minus(event) && event.GetKeyCode() != '-')
            id = QUILMO_POINTS_LIST_ID;
        // A key code that is still a plain digit is not taken here, because an accelerator entry
        // can match it; only the shifted names need this detour. The minus test above leaves a
        // plain '-' alone in the same way.
        if (id != 0 && !(event.GetKeyCode() >= '0' && event.GetKeyCode() <= '9')) {
            run_command_id(id);
            return;
        }
    }
    if (global_key_taken(event)) return;
    event.Skip();
}

// ---- the screen-reader guard and closing ----

void QuilmoWordFrame::check_screen_reader_guard() {
    // A check supplied with the services takes the place of the built-in one. An empty reason
    // means that all is well.
    const std::string reason = services_.screen_reader_failure
                                   ? services_.screen_reader_failure()
                                   : screen_reader_guard_failure_reason();
    if (reason.empty()) {
        // The guard keeps going only while the check passes; after a failure it is not started
        // again and the window shuts down.
        guard_timer_->start(shell::Milliseconds(SCREEN_READER_GUARD_INTERVAL_MS));
        return;
    }
    force_shutdown();
}

// Comes before both ways of closing, and again at each new try after a refused close, so the steps
// in closing_steps_ must bear being run more than once.
void QuilmoWordFrame::stop_services() {
    stop_timers();
    progress_message_.clear();
    for (const auto& step : closing_steps_) step();
    if (server_) server_->stop();
}

void QuilmoWordFrame::force_shutdown() {
    // Set before anything else, so that a close event arriving from now on takes the short way
    // through on_close and asks nothing.
    screen_reader_forced_shutdown_ = true;
    try {
        // No questions are asked on this path, so changed texts go to the backups instead. An
        // exception skips the steps after it, which is why the backups come first.
        back_up_changed_documents();
        remember_all_cursor_positions(true);
        loads_.clear();
        stop_services();
    } catch (...) {
        // Nothing may keep the window from closing now.
    }
    // If the window cannot be destroyed, the main loop is ended so that the program still stops.
    if (!Destroy()) wxTheApp->ExitMainLoop();
}

// Returns true when closing may go on: the document is unchanged, the user said No, or the save
// worked.
bool QuilmoWordFrame::maybe_save_document(size_t index) {
    DocumentState& document = *documents_[index];
    if (!document.dirty) return true;
    // The page is selected before the question, because save_current_document works on the current
    // page and the title should name the document being asked about.
    notebook_->SetSelection(index);
    update_title();
    shell::Question question;
    question.message =
        "Save changes to " +
        (document.path ? document.path->filename().string() : std::string(UNTITLED_DOCUMENT_NAME)) +
        "?";
    question.title = PROGRAM_TITLE;
    question.with_cancel = true;
    switch (shell::prompts().ask(this, question)) {
        case shell::Answer::No:
            return true;
        case shell::Answer::Cancel:
            return false;
        case shell::Answer::Yes:
            break;
    }
    // A save that fails or is abandoned keeps the window open.
    return save_current_document(*this);
}

void QuilmoWordFrame::on_close(wxCloseEvent& event) {
    if (screen_reader_forced_shutdown_) {
        stop_services();
        Destroy();
        return;
    }
    // Settings whose save failed are only in this window: asked, No the default.
    if (!settings_reports_.may_close(this, event.CanVeto())) {
        event.Veto();
        return;
    }
    // Stopped before the questions, so that no timer speaks and no other instance hands over a
    // file while they are open. A close that is called off has to start these again below.
    stop_services();
    for (size_t i = 0; i < documents_.size(); ++i) {
        if (maybe_save_document(i)) continue;
        // A close that cannot be refused goes on to the next document even after Cancel or a
        // failed save.
        if (event.CanVeto()) {
            event.Veto();
            // The progress timer is not started again: stop_services has cleared its message.
            line_status_timer_->start(shell::Milliseconds(LINE_STATUS_INTERVAL_MS));
            guard_timer_->start(shell::Milliseconds(SCREEN_READER_GUARD_INTERVAL_MS));
            if (server_) server_->start();
            return;
        }
    }
    remember_all_cursor_positions(false);
    loads_.clear();  // what the loads still deliver is for a window that is gone
    Destroy();
}

// ---- hand-offs ----

DocumentState& QuilmoWordFrame::page_for_opening() {
    // An untitled page that holds nothing is used again; otherwise a new page.
    DocumentState* document = active_document();
    // All the conditions must hold. A page that was typed in and then emptied is still dirty, and
    // one with a suggested name is already meant for something, so both are kept and a new page is
    // added.
    if (document && !document->path && !document->dirty && document->suggested_filename.empty() &&
        document->editor->IsEmpty())
        return *document;
    return add_document_page();
}

bool QuilmoWordFrame::hand_off_must_wait() {
    // Looks first for modal dialogs this window owns, then through all top-level windows, since a
    // modal dialog with another parent blocks the user just as much.
    if (shell::owns_modal_dialog(this)) return true;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
            return true;
    // A save that lets the events through meanwhile is writing the page it started on.
    const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    return loop && loop->IsYielding();
}

void QuilmoWordFrame::take_hand_off(std::function<void()> hand_off) {
    // A queue that is not empty makes newcomers wait too, even when nothing blocks them any more;
    // otherwise a later file could open before an earlier one.
    if (hand_off_must_wait() || !waiting_hand_offs_.empty()) {
        waiting_hand_offs_.push_back(std::move(hand_off));
        return;
    }
    hand_off();
}

void QuilmoWordFrame::run_waiting_hand_offs() {
    // One at a time: a hand-off may itself open a dialog (a Braille file's mode).
    while (!waiting_hand_offs_.empty() && !hand_off_must_wait() && !IsBeingDeleted()) {
        // Taken off the queue before it runs: events handled inside next() can lead back into this
        // method, which must not find the same hand-off again.
        std::function<void()> next = std::move(waiting_hand_offs_.front());
        waiting_hand_offs_.pop_front();
        next();
    }
}

void QuilmoWordFrame::focus_after_hand_off() {
    // At once, not on a later turn: keys typed meanwhile would go to the page the
    // title no longer names.
    if (DocumentEditor* e = editor(); e && FindFocus() != e && !hand_off_must_wait()) e->SetFocus();
    schedule_main_window_activation(this, editor());
}

void QuilmoWordFrame::open_social_draft_from_existing_instance(const std::string& path_text) {
    // The path is captured by value, because the hand-off may run long after the caller's string
    // has gone.
    take_hand_off([this, path_text] {
        open_quilmo_social_return_draft(path_text);
        focus_after_hand_off();
    });
}

void QuilmoWordFrame::open_file_from_existing_instance(const std::string& path_text) {
    take_hand_off([this, path_text] {
        open_document(path_text, true);
        focus_after_hand_off();
    });
}

void QuilmoWordFrame::activate_from_existing_instance() {
    // No document is opened here, so it is enough to bring the window forward, but it still takes
    // its turn behind the files that are waiting.
    take_hand_off([this] { schedule_main_window_activation(this, editor()); });
}

}  // namespace quilmo::word
