// The document editor's keyboard surface and the marks of QuilmoWord's window: the key
// dispatch of the editor and the window-wide hook, Home, End, Up and Down by display
// lines, paste, cut and clean deletion, word and line selection, word deletion, the
// editing of a range by text positions, and the bookmark, document note and Quilmo
// Point commands. The window gives what it owns through `EditorHost`; the rows other
// parts of the window add (tables, spelling, quick navigation, formatting, pages) come
// in through `EditorKeyHooks`.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "word/engine/document_editor.h"
#include "word/engine/status_output.h"
#include "word/window/editor_key_rules.h"
#include "word/window/text_positions.h"
#include "word/window/word_selection.h"

namespace quilmo::shell {
class Scheduler;
}

namespace quilmo::word {

struct DocumentState;

inline constexpr int QUILMO_POINT_SET_COMMAND_BASE = 7000;
inline constexpr int QUILMO_POINT_GO_TO_COMMAND_BASE = 7100;
inline constexpr int NOTE_ANNOUNCEMENT_DELAY_MS = 120;
inline constexpr int TABLE_BOUNDARY_DELAY_MS = 80;
inline constexpr int WORD_AFTER_DELETE_DELAY_MS = 80;

/// What the window owns and these commands use.
class EditorHost {
  public:
    virtual ~EditorHost() = default;
    virtual DocumentEditor* editor() = 0;
    virtual DocumentState* active_document() = 0;
    virtual std::string current_document_key() = 0;
    virtual std::optional<std::filesystem::path> current_path() = 0;
    virtual nlohmann::ordered_json& settings() = 0;
    /// Shows a failure itself and gives false.
    virtual bool save_settings() = 0;
    /// Speech, and the Braille status unless `braille` is false.
    virtual void announce(const std::string& message, bool braille) = 0;
    /// After an edit through these commands: the document changed, its text caches are
    /// stale, title and status line are refreshed.
    virtual void editor_text_changed() = 0;
    virtual void update_line_status() = 0;
    virtual shell::Scheduler& scheduler() = 0;
    virtual bool quick_navigation_mode() = 0;
    virtual wxWindow* dialog_parent() = 0;
};

/// The dispatch rows of other parts of the window; a row without its hook passes the
/// key on. A hook giving bool says whether it took the key.
struct EditorKeyHooks {
    std::function<void()> context_help;
    std::function<void()> toggle_quick_navigation;
    std::function<bool(const EditorKey&)> table_navigation;
    /// Ctrl+B, Ctrl+I, Ctrl+U by letter.
    std::function<void(char)> formatting;
    std::function<void(const EditorKey&)> spelling_navigation;
    std::function<void()> quick_spelling_menu;
    /// Keys while quick navigation is on.
    std::function<bool(const EditorKey&)> quick_navigation_key;
    std::function<void()> find_next, find_previous;
    /// Page Up (-1) or Page Down (+1) to a page marker; false without markers.
    std::function<bool(int)> page_marker_move;
    std::function<bool(int)> adjacent_paragraph;
    /// Space typed: the word just completed is checked.
    std::function<void()> completed_word_check;
    /// After Up or Down moved the caret, and 80 ms after one that did not.
    std::function<void()> table_boundary_after_line_movement;
    std::function<void()> indentation_after_line_movement;
    /// The editor's own context menu when the quick spelling menu shows none.
    std::function<bool()> quick_spelling_context_menu;
};

/// The toolkit editor's display lines, for the position and anchor rules.
class DocumentEditorLayout : public EditorLayout {
  public:
    explicit DocumentEditorLayout(DocumentEditor& editor) : editor_(editor) {}
    EditorKind kind() const override { return EditorKind::same_positions; }
    Text editor_text() const override;
    std::optional<std::pair<long, long>> position_to_xy(long position) const override;
    std::optional<long> xy_to_position(long column, long line) const override;
    std::optional<long> number_of_lines() const override;
    std::optional<long> last_position() const override;
    std::optional<long> visual_line_end(long line) const override;
    std::optional<long> insertion_point() const override;

  private:
    DocumentEditor& editor_;
};

/// A key of the window-wide hook, with its raw code and the key's unshifted value.
EditorKey window_key_of(const wxKeyEvent& event);

/// The editor's whole text as the window's text.
Text editor_document_text(const wxTextCtrl& editor);

class EditorCommands {
  public:
    explicit EditorCommands(EditorHost& host);
    ~EditorCommands();

    EditorKeyHooks hooks;
    SelectionAnchors anchors;
    std::optional<std::size_t> last_announced_document_note_position;

    // ---- keys ----
    /// The document editor's key-down dispatch.
    void on_editor_key(NativeKeyEventAdapter& event);
    /// The window-wide hook; true when it took (swallowed) the key.
    bool on_global_key(const EditorKey& key, bool focus_in_editor);
    static EditorKey editor_key_of(const NativeKeyEventAdapter& event);

    // ---- line movement ----
    void move_to_current_line_start();
    void move_to_current_line_end();
    bool move_to_adjacent_line_start(int direction);

    // ---- editing by text positions ----
    void select_text_range(TextView text, std::size_t start, std::size_t end);
    /// One replacement of the range (clamped); the editor's text afterwards.
    Text replace_editor_text_range(DocumentEditor& editor, TextView current_text, long start,
                                   long end, TextView replacement);
    EditorSelection editor_selection(TextView text) const;
    void set_text_insertion_point(TextView text, std::size_t position);
    std::optional<std::string> clipboard_text();
    bool set_clipboard_text(const std::string& text);
    bool paste_normalized_text();
    /// The Paste command: the editor's own paste when nothing was normalised.
    void on_paste();
    /// The editor's paste notification: true when the normalised text went in (the
    /// editor's own paste is then not to run).
    bool on_editor_paste();
    /// The quick spelling menu when it has one to show; false leaves the editor's own
    /// context menu to open.
    bool on_editor_context_menu();
    bool delete_selected_text_cleanly();
    void on_cut();

    // ---- word and line selection, word deletion ----
    void extend_selection_by_word(int direction);
    void extend_selection_by_line(int direction);
    void delete_next_word();
    void delete_previous_word();

    // ---- marks ----
    void on_set_bookmark();
    void on_bookmarks();
    void on_set_temporary_bookmark();
    void on_go_to_temporary_bookmark();
    void on_add_document_note();
    void on_document_notes();
    void on_speak_document_note();
    void on_speak_document_path();
    void set_quilmo_point(int number);
    void go_to_quilmo_point(int number);
    void on_quilmo_points();
    /// 7001 to 7010 (base 7000) or 7101 to 7110 (base 7100) as 1 to 10.
    static std::optional<int> point_number_from_command(int id, int base);
    void announce_document_note_at_cursor();
    /// Converts positions older versions stored, once per document.
    void migrate_positions_for_current_document();
    /// The note text goes to the screen reader's document-note script.
    std::function<void(const std::string&)> send_document_note;

  private:
    DocumentEditor* editor() { return host_.editor(); }
    void move_caret_to(TextView text, std::size_t position);
    void after_edit();
    void speak(const std::string& message) { host_.announce(message, false); }
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    template <typename F>
    void later(int ms, F fn);

    EditorHost& host_;
};

}  // namespace quilmo::word
