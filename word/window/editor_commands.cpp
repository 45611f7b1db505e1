/*
 * Turns the editor's keys and menu commands into caret moves, edits and marks kept with a
 * document. A key is first reduced to an EditorKey, then goes down an ordered chain that ends in a
 * hook, a method here, or Skip, which leaves it to the control. Edits read the whole text, work
 * out a range in text positions, convert it through DocumentEditorLayout and write it with
 * replace_editor_text_range. Bookmarks, notes and points live in the settings under the document's
 * key and are saved before success is announced. Delayed work runs through later(), which drops it
 * once this object is gone.
 */
#include "word/window/editor_commands.h"

#include <ctime>

#include <wx/defs.h>
#include <wx/event.h>

#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/events.h>
#include <quilmo/platform/paths.h>

#include "base/text.h"
#include "shell/clipboard.h"
#include "shell/prompts.h"
#include "shell/scheduler.h"
#include "word/engine/document_state.h"
#include "word/engine/text_utilities.h"
#include "word/window/document_marks.h"
#include "word/window/editor_history.h"
#include "word/window/mark_dialogs.h"
#include "word/window/prompt_dialogs.h"

namespace quilmo::word {

// The key tests compare against these constants while the codes come straight from wxWidgets, so
// any difference has to stop the build rather than make keys miss at run time.
static_assert(keys::HOME == WXK_HOME && keys::END == WXK_END && keys::LEFT == WXK_LEFT &&
              keys::UP == WXK_UP && keys::RIGHT == WXK_RIGHT && keys::DOWN == WXK_DOWN);
static_assert(keys::F1 == WXK_F1 && keys::F3 == WXK_F3 && keys::F10 == WXK_F10 &&
              keys::F24 == WXK_F24 && keys::NUMPAD0 == WXK_NUMPAD0 && keys::NUMPAD9 == WXK_NUMPAD9);
static_assert(keys::PAGEUP == WXK_PAGEUP && keys::PAGEDOWN == WXK_PAGEDOWN &&
              keys::DELETE == WXK_DELETE && keys::BACK == WXK_BACK && keys::TAB == WXK_TAB &&
              keys::APPLICATIONS == WXK_WINDOWS_MENU && keys::SPACE == WXK_SPACE);

namespace {

// These names are keys in the saved settings, so changing one would leave the marks already stored
// under the old name unfound.
constexpr const char* BOOKMARKS = "bookmarks";
constexpr const char* DOCUMENT_NOTES = "document_notes";

Text to_window_text(const wxString& value) {
    // wxString holds UTF-32 code points here.
    static_assert(sizeof(wchar_t) == sizeof(char32_t));
    // With equal sizes each element is one code point, so an index into Text is a character index.
    // An emoji takes one place here although it is four bytes in UTF-8.
    const wchar_t* data = value.wc_str();
    return Text(reinterpret_cast<const char32_t*>(data), value.length());
}

// The length is passed along because a view need not end in a null character.
wxString to_wx(TextView text) {
    return wxString(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

// The selection from `anchor` with the caret at `caret`.
void select_with_caret(DocumentEditor& editor, long anchor, long caret) {
    // The control may put the caret at the other end than asked, so the caret is read back and, if
    // it is wrong, the ends are given in the opposite order. A leftward selection from 10 to 4
    // then keeps its caret at 4.
    editor.SetSelection(anchor, caret);
    if (editor.GetInsertionPoint() != caret) editor.SetSelection(caret, anchor);
}

// Local time without a zone, such as 2024-05-01T09:30:00. That is 19 characters and the final
// null, well within the buffer.
std::string local_time_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    return stamp;
}

// Only a real boolean counts: a missing key, a number or the string "true" all give the fallback,
// so a hand-edited settings file cannot raise a type error here.
bool setting_on(const nlohmann::ordered_json& settings, const char* key, bool fallback) {
    if (!settings.is_object()) return fallback;
    const auto it = settings.find(key);
    if (it == settings.end() || !it->is_boolean()) return fallback;
    return it->get<bool>();
}

std::string approximate(const std::string& message, bool approximate) {
    return approximate ? message + ", approximate position" : message;
}

}  // namespace

// Builds the key record from a wxWidgets event. Besides the plain fields it keeps the raw code
// and, under Shift, the unshifted key value, which editor_key_of does not fill in.
EditorKey window_key_of(const wxKeyEvent& event) {
    EditorKey key;
    key.key_code = event.GetKeyCode();
    // A key without a character becomes 0, so tests such as unicode >= 32 leave it out.
    key.unicode = event.GetUnicodeKey() == WXK_NONE ? 0 : static_cast<int>(event.GetUnicodeKey());
    key.raw_key_code = static_cast<long>(event.GetRawKeyCode());
    key.control = event.ControlDown();
    key.shift = event.ShiftDown();
    key.alt = event.AltDown();
    // GTK gives a shifted digit as its symbol; the physical key still names the digit.
    if (key.shift) key.unshifted_key_value = platform::unmodified_key_value(event.GetRawKeyFlags());
    return key;
}

Text editor_document_text(const wxTextCtrl& editor) { return to_window_text(editor.GetValue()); }

// Reads the control anew at each call, so a layout made before an edit reports the text after it.
Text DocumentEditorLayout::editor_text() const { return editor_document_text(editor_); }

// These adapters turn the control's false or negative answers into empty optionals, so the
// position code can fall back instead of calculating with -1.
std::optional<std::pair<long, long>> DocumentEditorLayout::position_to_xy(long position) const {
    long x = 0, y = 0;
    if (!editor_.PositionToXY(position, &x, &y)) return std::nullopt;
    return std::pair<long, long>{x, y};
}

std::optional<long> DocumentEditorLayout::xy_to_position(long column, long line) const {
    const long position = editor_.XYToPosition(column, line);
    if (position < 0) return std::nullopt;
    return position;
}

std::optional<long> DocumentEditorLayout::number_of_lines() const {
    return editor_.GetNumberOfLines();
}

std::optional<long> DocumentEditorLayout::last_position() const {
    return editor_.GetLastPosition();
}

std::optional<long> DocumentEditorLayout::visual_line_end(long line) const {
    const long end = editor_.VisualLineEndPosition(line);
    if (end < 0) return std::nullopt;
    return end;
}

std::optional<long> DocumentEditorLayout::insertion_point() const {
    return editor_.GetInsertionPoint();
}

// Notes go to the document note bridge by default. The member is a replaceable function, and its
// caller checks it before use, so it may also be left empty.
EditorCommands::EditorCommands(EditorHost& host) : host_(host) {
    send_document_note = [](const std::string& text) { QuilmoDocumentNoteBridge().send(text); };
}

EditorCommands::~EditorCommands() = default;

// Runs fn after ms milliseconds unless this object has been destroyed meanwhile. The weak pointer
// expires with alive_, so callbacks may capture this; scheduling them without later() would lose
// that protection.
template <typename F>
void EditorCommands::later(int ms, F fn) {
    std::weak_ptr<bool> alive = alive_;
    host_.scheduler().call_later(shell::Milliseconds(ms), [alive, fn]() mutable {
        if (!alive.expired()) fn();
    });
}

EditorKey EditorCommands::editor_key_of(const NativeKeyEventAdapter& event) {
    EditorKey key;
    key.key_code = event.GetKeyCode();
    key.unicode = event.GetUnicodeKey() == WXK_NONE ? 0 : event.GetUnicodeKey();
    key.control = event.ControlDown();
    key.shift = event.ShiftDown();
    key.alt = event.AltDown();
    return key;
}

// ---- keys ----

void EditorCommands::on_editor_key(NativeKeyEventAdapter& event) {
    // The order of the tests below decides which command wins when a key fits several. A return
    // without pass() consumes the key, and pass() hands it to the control.
    const EditorKey key = editor_key_of(event);
    const int code = key.key_code;
    const bool quick = host_.quick_navigation_mode();
    const bool ctrl = key.control, shift = key.shift, alt = key.alt;
    const auto pass = [&] { event.Skip(); };

    // Ordinary typing leaves first, so no later test can take a character away from the document.
    // In quick navigation mode this is left out and letters can act as commands.
    if (!quick && is_plain_printable_editor_key(key)) {
        // The check runs before the space is passed on, so at that point the text still ends with
        // the word just completed.
        if (code == keys::SPACE && hooks.completed_word_check) hooks.completed_word_check();
        return pass();
    }
    if (is_context_help_editor_key(key)) {
        if (!hooks.context_help) return pass();
        return hooks.context_help();
    }
    const bool home_end = code == keys::HOME || code == keys::END;
    const bool arrow =
        code == keys::LEFT || code == keys::RIGHT || code == keys::UP || code == keys::DOWN;
    // Takes Alt with Home or End, and Ctrl+Alt with those or an arrow. If the hook answers false,
    // as it may outside a table, the key goes on down the chain.
    if (((alt && !shift && !ctrl && home_end) || (ctrl && alt && !shift && (arrow || home_end))) &&
        hooks.table_navigation && hooks.table_navigation(key))
        return;
    if (ctrl && !shift && !alt) {
        for (char letter : {'b', 'i', 'u'}) {
            if (!ctrl_letter_key(key, letter)) continue;
            if (!hooks.formatting) return pass();
            return hooks.formatting(letter);
        }
    }
    if (is_quick_navigation_toggle_key(key)) {
        if (!hooks.toggle_quick_navigation) return pass();
        return hooks.toggle_quick_navigation();
    }
    // Shift is allowed here, and Shift can turn the semicolon and apostrophe into a colon and a
    // quotation mark, so those characters are accepted as well.
    if (alt && !ctrl &&
        (code == ';' || code == '\'' || key.unicode == ';' || key.unicode == '\'' ||
         key.unicode == ':' || key.unicode == '"')) {
        if (!hooks.spelling_navigation) return pass();
        return hooks.spelling_navigation(key);
    }
    // The menu key and Shift+F10 open the spelling menu only in quick navigation mode; otherwise
    // they go on to the tests below.
    if (quick && !ctrl && !alt && (code == keys::APPLICATIONS || (shift && code == keys::F10))) {
        if (!hooks.quick_spelling_menu) return pass();
        return hooks.quick_spelling_menu();
    }
    if (const PointKey point = quilmo_point_key(key); point.action != PointKeyAction::none) {
        if (point.action == PointKeyAction::set)
            set_quilmo_point(point.number);
        else
            go_to_quilmo_point(point.number);
        return;
    }
    // The hook decides first, and a key it refuses still reaches the movement commands below.
    // Without a hook, characters from 32 up are swallowed, while keys without a character go on.
    if (quick && !ctrl && !alt) {
        if (hooks.quick_navigation_key) {
            if (hooks.quick_navigation_key(key)) return;
        } else if (key.unicode >= 32) {
            return;  // no character reaches the document while quick navigation is on
        }
    }
    if (code == keys::F3 && !ctrl && !alt) {
        // One reference picks the direction, so F3 and Shift+F3 share the same missing-hook
        // handling.
        const auto& find = shift ? hooks.find_previous : hooks.find_next;
        if (!find) return pass();
        return find();
    }
    // Cutting is taken from the control so that the removed range can be tidied and the text kept
    // when the clipboard fails.
    if (ctrl && !shift && !alt && (code == 'X' || code == 'x')) return on_cut();
    if ((code == keys::PAGEUP || code == keys::PAGEDOWN) && key.no_modifiers()) {
        // The hook gets -1 for Page Up and 1 for Page Down. When it finds nowhere to go it returns
        // false and the control scrolls as usual.
        if (hooks.page_marker_move && hooks.page_marker_move(code == keys::PAGEUP ? -1 : 1)) return;
        return pass();
    }
    if (code == keys::HOME && key.no_modifiers()) return move_to_current_line_start();
    if (code == keys::END && key.no_modifiers()) return move_to_current_line_end();
    if (ctrl && !shift && !alt && (code == keys::UP || code == keys::DOWN) &&
        hooks.adjacent_paragraph && hooks.adjacent_paragraph(code == keys::UP ? -1 : 1))
        return;
    if (shift && !ctrl && !alt && (code == keys::UP || code == keys::DOWN))
        return extend_selection_by_line(code == keys::UP ? -1 : 1);
    if ((code == keys::UP || code == keys::DOWN) && key.no_modifiers()) {
        // On success the caret is already on the new line, so the table and indentation hooks can
        // look at it at once and the key is consumed.
        if (move_to_adjacent_line_start(code == keys::UP ? -1 : 1)) {
            if (hooks.table_boundary_after_line_movement)
                hooks.table_boundary_after_line_movement();
            if (hooks.indentation_after_line_movement) hooks.indentation_after_line_movement();
            return;
        }
        if (hooks.indentation_after_line_movement) hooks.indentation_after_line_movement();
        if (hooks.table_boundary_after_line_movement)
            later(TABLE_BOUNDARY_DELAY_MS, [this] {
                if (hooks.table_boundary_after_line_movement)
                    hooks.table_boundary_after_line_movement();
            });
        return pass();
    }
    if (ctrl && shift && !alt && (code == keys::LEFT || code == keys::RIGHT))
        return extend_selection_by_word(code == keys::LEFT ? -1 : 1);
    // Moving without selecting ends a keyboard selection, so the next extension starts from a
    // fresh anchor.
    if (is_plain_movement_key(key)) anchors.clear();
    if (code == keys::DELETE && key.no_modifiers()) {
        // Only a real selection gets the tidy deletion; a bare caret is left to the control, which
        // deletes the next character.
        if (delete_selected_text_cleanly()) return;
        return pass();
    }
    if (code == keys::DELETE && ctrl && !shift) return delete_next_word();
    if (code == keys::BACK && ctrl && !shift) return delete_previous_word();
    pass();
}

// Handles the keys that work wherever the focus is and returns true for those it used. Unlike the
// editor chain, a key whose hook is not set is not consumed.
bool EditorCommands::on_global_key(const EditorKey& key, bool focus_in_editor) {
    // While the user types in the document, printable keys must stay text, even if one would
    // otherwise match a command.
    if (focus_in_editor && !host_.quick_navigation_mode() && is_plain_printable_editor_key(key))
        return false;
    if (is_context_help_editor_key(key) && hooks.context_help) {
        hooks.context_help();
        return true;
    }
    if (is_quick_navigation_toggle_key(key) && hooks.toggle_quick_navigation) {
        hooks.toggle_quick_navigation();
        return true;
    }
    const PointKey point = quilmo_point_key(key);
    if (point.action == PointKeyAction::set) {
        set_quilmo_point(point.number);
        return true;
    }
    // Counts as handled even if that point was never set; go_to_quilmo_point then just returns.
    if (point.action == PointKeyAction::go_to) {
        go_to_quilmo_point(point.number);
        return true;
    }
    return false;
}

// ---- line movement ----

void EditorCommands::move_to_current_line_start() {
    DocumentEditor* e = editor();
    if (!e) return;
    long x = 0, y = 0;
    // Stays false unless the control's own position was usable, so exactly one of the two ways
    // moves the caret.
    bool moved = false;
    if (e->PositionToXY(e->GetInsertionPoint(), &x, &y)) {
        const long start = e->XYToPosition(0, y);
        if (start >= 0 && start <= e->GetLastPosition()) {
            e->SetInsertionPoint(start);
            moved = true;
        }
    }
    if (!moved) {
        const Text text = editor_document_text(*e);
        const DocumentEditorLayout layout(*e);
        const std::size_t caret =
            editor_position_to_text_position(layout, text, e->GetInsertionPoint());
        set_text_insertion_point(text,
                                 line_bounds_at_position(text, static_cast<long>(caret)).start);
    }
    host_.update_line_status();
}

// The End counterpart of move_to_current_line_start: the control's visual line end first, then the
// end worked out from the text.
void EditorCommands::move_to_current_line_end() {
    DocumentEditor* e = editor();
    if (!e) return;
    long x = 0, y = 0;
    bool moved = false;
    if (e->PositionToXY(e->GetInsertionPoint(), &x, &y)) {
        const long end = e->VisualLineEndPosition(y);
        if (end >= 0 && end <= e->GetLastPosition()) {
            e->SetInsertionPoint(end);
            moved = true;
        }
    }
    if (!moved) {
        const Text text = editor_document_text(*e);
        const DocumentEditorLayout layout(*e);
        const std::size_t caret =
            editor_position_to_text_position(layout, text, e->GetInsertionPoint());
        set_text_insertion_point(text, line_bounds_at_position(text, static_cast<long>(caret)).end);
    }
    host_.update_line_status();
}

bool EditorCommands::move_to_adjacent_line_start(int direction) {
    DocumentEditor* e = editor();
    if (!e) return false;
    long x = 0, y = 0;
    if (!e->PositionToXY(e->GetInsertionPoint(), &x, &y)) return false;
    const long target = y + direction;
    // A line beyond the last has no start; no count of every line is needed.
    if (target < 0) return false;
    const long start = e->XYToPosition(0, target);
    if (start < 0) return false;
    e->SetInsertionPoint(start);
    e->ShowPosition(start);
    host_.update_line_status();
    // Forgetting the last note lets the new line speak. After several quick moves, each pending
    // callback reads the caret as it stands then: the first one announces, and the rest find the
    // same line recorded and stay silent.
    last_announced_document_note_position.reset();
    later(NOTE_ANNOUNCEMENT_DELAY_MS, [this] { announce_document_note_at_cursor(); });
    return true;
}

// ---- editing by text positions ----

EditorSelection EditorCommands::editor_selection(TextView text) const {
    DocumentEditor* e = host_.editor();
    if (!e) return {};
    const DocumentEditorLayout layout(*e);
    long from = 0, to = 0;
    e->GetSelection(&from, &to);
    std::size_t start = editor_position_to_text_position(layout, text, from);
    std::size_t end = editor_position_to_text_position(layout, text, to);
    if (start > end) std::swap(start, end);
    return {start, end, editor_position_to_text_position(layout, text, e->GetInsertionPoint())};
}

// Moves the caret without taking the focus or scrolling. After an edit it needs the new text that
// replace_editor_text_range returns, not the text from before.
void EditorCommands::set_text_insertion_point(TextView text, std::size_t position) {
    DocumentEditor* e = editor();
    if (!e) return;
    const DocumentEditorLayout layout(*e);
    e->SetInsertionPoint(
        text_position_to_editor_position(layout, text, static_cast<long>(position)));
}

// Selects from start to end with the caret at the end, but scrolls to the start so that the
// beginning of the range is in view.
void EditorCommands::select_text_range(TextView text, std::size_t start, std::size_t end) {
    DocumentEditor* e = editor();
    if (!e) return;
    const DocumentEditorLayout layout(*e);
    const long from = text_position_to_editor_position(layout, text, static_cast<long>(start));
    const long to = text_position_to_editor_position(layout, text, static_cast<long>(end));
    e->SetFocus();
    select_with_caret(*e, from, to);
    e->ShowPosition(from);
}

// The single way edits from this class reach the control. It returns the text read back
// afterwards, which callers need for placing the caret, because positions after the range have
// shifted.
Text EditorCommands::replace_editor_text_range(DocumentEditor& editor, TextView current_text,
                                               long start, long end, TextView replacement) {
    // Both ends are forced into the text, and an end before the start becomes an empty range at
    // the start: in a text of 10 characters, 8 and 3 give 8 and 8, a plain insertion.
    const std::size_t from = clamp_text_position(current_text, start);
    const std::size_t to =
        std::clamp(clamp_text_position(current_text, end), from, current_text.size());
    const DocumentEditorLayout layout(editor);
    // Both ends are converted before anything is written, while the layout and current_text still
    // describe the same document.
    const long editor_from =
        text_position_to_editor_position(layout, current_text, static_cast<long>(from));
    const long editor_to =
        text_position_to_editor_position(layout, current_text, static_cast<long>(to));
    // Taken out and written anew, the range is one step of the page's undo.
    const EditGroup step(editor);
    editor.SetFocus();
    editor.SetSelection(editor_from, editor_to);
    editor.Replace(editor_from, editor_to, to_wx(replacement));
    return editor_document_text(editor);
}

std::optional<std::string> EditorCommands::clipboard_text() {
    return platform::get_clipboard_text();
}

bool EditorCommands::set_clipboard_text(const std::string& text) {
    return shell::set_unicode_clipboard_text(text, shell::ClipboardVariant{true});
}

// Replaces the selection, or inserts at the caret when it is empty, with the cleaned clipboard
// text. False means that there was no editor or no text on the clipboard, and nothing was changed.
bool EditorCommands::paste_normalized_text() {
    DocumentEditor* e = editor();
    if (!e) return false;
    const std::optional<std::string> pasted = clipboard_text();
    if (!pasted) return false;
    const Text normalized = to_text(normalize_pasted_text(*pasted));
    const Text text = editor_document_text(*e);
    const EditorSelection selection = editor_selection(text);
    replace_editor_text_range(*e, text, static_cast<long>(selection.start),
                              static_cast<long>(selection.end), normalized);
    host_.editor_text_changed();
    return true;
}

// The control's own paste is only the second choice, for when no text could be read from the
// clipboard.
void EditorCommands::on_paste() {
    if (!paste_normalized_text() && editor()) editor()->Paste();
}

bool EditorCommands::on_editor_paste() { return paste_normalized_text(); }

// Without the hook the answer is false, which means that the context menu was not handled here.
bool EditorCommands::on_editor_context_menu() {
    return hooks.quick_spelling_context_menu && hooks.quick_spelling_context_menu();
}

// Removes the selection, with its range adjusted first by clean_delete_selection_range, so what
// goes can differ from what was selected. False for an empty selection lets the caller leave the
// key to the control.
bool EditorCommands::delete_selected_text_cleanly() {
    DocumentEditor* e = editor();
    if (!e) return false;
    const Text text = editor_document_text(*e);
    const EditorSelection selection = editor_selection(text);
    if (selection.empty()) return false;
    const LineBounds range = clean_delete_selection_range(text, static_cast<long>(selection.start),
                                                          static_cast<long>(selection.end));
    replace_editor_text_range(*e, text, static_cast<long>(range.start),
                              static_cast<long>(range.end), {});
    host_.editor_text_changed();
    return true;
}

// Copies first and deletes only after the clipboard has accepted the text, so a failed copy leaves
// the document as it was. The clipboard gets exactly the selected characters, while the deletion
// uses the adjusted range.
void EditorCommands::on_cut() {
    DocumentEditor* e = editor();
    if (!e) return;
    const Text text = editor_document_text(*e);
    const EditorSelection selection = editor_selection(text);
    if (selection.empty()) {
        // With nothing selected the control's own cut decides what happens.
        e->Cut();
        return;
    }
    if (!set_clipboard_text(
            to_utf8(TextView(text).substr(selection.start, selection.end - selection.start)))) {
        host_.announce("Could not copy selection to the clipboard", true);
        return;
    }
    const LineBounds range = clean_delete_selection_range(text, static_cast<long>(selection.start),
                                                          static_cast<long>(selection.end));
    replace_editor_text_range(*e, text, static_cast<long>(range.start),
                              static_cast<long>(range.end), {});
    host_.editor_text_changed();
}

// ---- word and line selection, word deletion ----

void EditorCommands::extend_selection_by_word(int direction) {
    DocumentEditor* e = editor();
    if (!e) return;
    const Text text = editor_document_text(*e);
    // The word:: qualifier is needed: inside this method the bare name finds the member of the
    // same name and hides the free function that works out the move.
    const SelectionMove move =
        word::extend_selection_by_word(anchors, text, editor_selection(text), direction);
    select_text_range(text, std::min(move.anchor, move.target), std::max(move.anchor, move.target));
    select_with_caret(*e, static_cast<long>(move.anchor), static_cast<long>(move.target));
    host_.update_line_status();
}

// The line counterpart of extend_selection_by_word; both use the same anchors.
void EditorCommands::extend_selection_by_line(int direction) {
    DocumentEditor* e = editor();
    if (!e) return;
    const Text text = editor_document_text(*e);
    const SelectionMove move =
        word::extend_selection_by_line(anchors, text, editor_selection(text), direction);
    select_text_range(text, std::min(move.anchor, move.target), std::max(move.anchor, move.target));
    select_with_caret(*e, static_cast<long>(move.anchor), static_cast<long>(move.target));
    host_.update_line_status();
}

void EditorCommands::delete_next_word() {
    DocumentEditor* e = editor();
    if (!e) return;
    const Text text = editor_document_text(*e);
    const LineBounds range = next_word_delete_range(text, editor_selection(text));
    // An empty range means that there is nothing to delete. Saying so tells the user that the key
    // worked, and no change is reported.
    if (range.start == range.end) return speak("blank");
    const Text after = replace_editor_text_range(*e, text, static_cast<long>(range.start),
                                                 static_cast<long>(range.end), {});
    // Text before the range has not moved, so its start is still valid in the new text: after
    // removing 4 to 7 the caret goes to 4.
    set_text_insertion_point(after, range.start);
    host_.editor_text_changed();
    // Speaks the word now under the caret after a short delay. The editor and its text are fetched
    // again, because another document may be active or the text changed by then.
    later(WORD_AFTER_DELETE_DELAY_MS, [this] {
        DocumentEditor* now = editor();
        if (!now) return;
        const Text current = editor_document_text(*now);
        const WordAt word =
            word_at_or_after_position(current, static_cast<long>(editor_selection(current).caret));
        speak(word.word.empty() ? "blank" : to_utf8(word.word));
    });
}

// Works like delete_next_word with the range before the caret, but does not speak the word that
// follows.
void EditorCommands::delete_previous_word() {
    DocumentEditor* e = editor();
    if (!e) return;
    const Text text = editor_document_text(*e);
    const LineBounds range = previous_word_delete_range(text, editor_selection(text));
    if (range.start == range.end) return speak("blank");
    const Text after = replace_editor_text_range(*e, text, static_cast<long>(range.start),
                                                 static_cast<long>(range.end), {});
    set_text_insertion_point(after, range.start);
    host_.editor_text_changed();
}

// ---- marks ----

void EditorCommands::move_caret_to(TextView text, std::size_t position) {
    DocumentEditor* e = editor();
    if (!e) return;
    const DocumentEditorLayout layout(*e);
    const long at = text_position_to_editor_position(layout, text, static_cast<long>(position));
    e->SetFocus();
    e->SetInsertionPoint(at);
    e->ShowPosition(at);
    host_.update_line_status();
}

void EditorCommands::on_set_bookmark() {
    DocumentEditor* e = editor();
    if (!e) return host_.announce("No document is open", true);
    TextEntryDialog dialog(host_.dialog_parent(), "Set Bookmark", "Bookmark name", "",
                           [this](const std::string& m) { speak(m); });
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string name = base::python_strip(dialog.value());
    // A name of nothing but spaces is empty after stripping and ends the command without a
    // message, like Cancel.
    if (name.empty()) return;
    const Text text = editor_document_text(*e);
    const DocumentEditorLayout layout(*e);
    // The mark is set from the current line, not from the exact caret column.
    const std::size_t position = current_line_text_position(layout, text);
    const Text selection = to_window_text(e->GetStringSelection());
    store_bookmark(host_.settings(), host_.current_document_key(),
                   make_bookmark_record(name, text, position, selection));
    // The confirmation below is spoken only when the settings were saved, so the user is not told
    // of a bookmark that would be lost.
    if (!host_.save_settings()) return;
    host_.announce("Bookmark " + name + " set", true);
}

void EditorCommands::on_bookmarks() {
    DocumentEditor* e = editor();
    if (!e) return host_.announce("No document is open", true);
    const std::string key = host_.current_document_key();
    MarkJson list = mark_list(host_.settings(), BOOKMARKS, key);
    if (list.empty()) return host_.announce("No bookmarks for this document", true);
    BookmarkDialog dialog(host_.dialog_parent(), "Bookmarks", list,
                          [this](const std::string& m) { speak(m); });
    if (dialog.ShowModal() != wxID_OK) return;
    // The dialog was given the stored list unchanged, so its row is also the index in the
    // settings; sorting the list for display would break that.
    const std::optional<std::size_t> index = dialog.selected_index();
    if (!index) return;
    const std::string name = bookmark_name(list[*index]);
    if (dialog.delete_requested) {
        remove_mark(host_.settings(), BOOKMARKS, key, *index);
        if (!host_.save_settings()) return;
        return speak("Bookmark " + name + " deleted");
    }
    const Text text = editor_document_text(*e);
    MarkJson& bookmark = list[*index];
    const MarkArrival arrival =
        go_to_bookmark_mark(bookmark, text, to_window_text(e->GetStringSelection()));
    // A bookmark can be brought up to date when its place is found. Only then is it written back,
    // and if saving fails the caret stays where it is.
    if (arrival.rewritten) {
        host_.settings()[BOOKMARKS][key][*index] = bookmark;
        if (!host_.save_settings()) return;
    }
    move_caret_to(text, arrival.position);
    speak(approximate("Bookmark " + name, arrival.approximate));
}

// A temporary bookmark is held by the open document rather than the settings, so nothing is saved.
// It takes the exact caret, and a new one replaces the last.
void EditorCommands::on_set_temporary_bookmark() {
    DocumentState* document = host_.active_document();
    DocumentEditor* e = editor();
    if (!document || !e) return host_.announce("No document is open", true);
    const Text text = editor_document_text(*e);
    document->temporary_bookmark = make_temporary_bookmark(text, editor_selection(text).caret,
                                                           to_window_text(e->GetStringSelection()));
    host_.announce("Temporary bookmark set", true);
}

void EditorCommands::on_go_to_temporary_bookmark() {
    DocumentState* document = host_.active_document();
    DocumentEditor* e = editor();
    if (!document || !e || !document->temporary_bookmark)
        return host_.announce("No temporary bookmark", true);
    const Text text = editor_document_text(*e);
    // The document's own record is passed, not a copy, so any update made on arrival stays with
    // the document.
    const MarkArrival arrival = go_to_bookmark_mark(*document->temporary_bookmark, text,
                                                    to_window_text(e->GetStringSelection()));
    move_caret_to(text, arrival.position);
    host_.announce(approximate("Temporary bookmark", arrival.approximate), true);
}

// Adds a note to the current line. The editor text is read after the dialog has closed, and
// nothing is stored if the note or the line is blank.
void EditorCommands::on_add_document_note() {
    DocumentEditor* e = editor();
    if (!host_.active_document() || !e) return host_.announce("No document is open", true);
    DocumentNoteDialog dialog(host_.dialog_parent(), "",
                              [this](const std::string& m) { speak(m); });
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string name = base::python_strip(dialog.name_value());
    const std::string note = base::python_strip(dialog.value());
    // Only the note's text is required; the name may be left empty.
    if (note.empty()) return host_.announce("Quilmo Document Note is empty", true);
    const Text text = editor_document_text(*e);
    const DocumentEditorLayout layout(*e);
    const std::size_t position = current_line_text_position(layout, text);
    if (is_blank(line_text_at_position(text, static_cast<long>(position))))
        return host_.announce("Cannot add a Quilmo Document Note to a blank line", true);
    store_document_note(
        host_.settings(), host_.current_document_key(),
        make_document_note_record(name, note, layout, text, position, local_time_stamp(),
                                  to_window_text(e->GetStringSelection())));
    if (!host_.save_settings()) return;
    host_.announce("Quilmo Document Note added", true);
}

void EditorCommands::on_document_notes() {
    DocumentEditor* e = editor();
    if (!e) return host_.announce("No document is open", true);
    const std::string key = host_.current_document_key();
    const MarkJson stored = mark_list(host_.settings(), DOCUMENT_NOTES, key);
    if (stored.empty()) return host_.announce("No Quilmo Document Notes for this document", true);
    const Text text = editor_document_text(*e);
    const DocumentEditorLayout layout(*e);
    std::vector<std::pair<std::size_t, std::size_t>> order;  // (found position, stored index)
    {
        // Each note is located in the present text, because edits may have moved its line since it
        // was stored.
        const MarkLocator locator(text, &layout);
        for (std::size_t i = 0; i < stored.size(); ++i)
            order.emplace_back(locator.document_note(stored[i]).position, i);
    }
    // Notes are listed in document order, and those on the same place keep their stored order.
    // Found positions 40, 5 and 20 for notes 0, 1 and 2 give the rows 1, 2, 0.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    MarkJson listed = MarkJson::array();
    for (const auto& [position, index] : order) listed.push_back(stored[index]);
    DocumentNotesDialog dialog(host_.dialog_parent(), listed,
                               [this](const std::string& m) { speak(m); });
    if (dialog.ShowModal() != wxID_OK) return;
    const std::optional<std::size_t> row = dialog.selected_index();
    if (!row) return;
    // Leads from the sorted row back to the stored note: in that example row 0 is stored note 1.
    // Using the row directly would delete or rewrite another note.
    const std::size_t index = order[*row].second;
    if (dialog.delete_requested) {
        shell::Question question;
        question.message = "Delete this Quilmo Document Note?";
        question.title = "Quilmo Word";
        // Any answer but Yes, closing the prompt included, keeps the note.
        if (shell::prompts().ask(host_.dialog_parent(), question) != shell::Answer::Yes) return;
        remove_mark(host_.settings(), DOCUMENT_NOTES, key, index);
        if (!host_.save_settings()) return;
        return host_.announce("Quilmo Document Note deleted", true);
    }
    MarkJson note = stored[index];
    const MarkArrival arrival =
        go_to_document_note(note, layout, text, to_window_text(e->GetStringSelection()));
    // Written back on every visit, whereas a bookmark is written only when it was rewritten.
    host_.settings()[DOCUMENT_NOTES][key][index] = note;
    if (!host_.save_settings()) return;
    move_caret_to(text, arrival.position);
    // The note is about to be spoken here, so its line is recorded to keep the cursor announcement
    // from repeating it.
    last_announced_document_note_position = arrival.position;
    // Line breaks and runs of spaces are collapsed so that the note is spoken as one sentence; a
    // note without text is named instead.
    std::string said = base::collapse_white_space(note.value("note", std::string()));
    if (said.empty()) said = document_note_display_name(note);
    if (arrival.approximate)
        said =
            "Exact Quilmo Document Note position could not be found. Moved to approximate "
            "position. " +
            said;
    speak(said);
}

// Shows the note at the caret in a read-only dialog, where it can be read at leisure.
void EditorCommands::on_speak_document_note() {
    DocumentEditor* e = editor();
    if (!e) return host_.announce("No document is open", true);
    const MarkJson notes =
        mark_list(host_.settings(), DOCUMENT_NOTES, host_.current_document_key());
    if (notes.empty()) return host_.announce("No Quilmo Document Notes for this document", true);
    const Text text = editor_document_text(*e);
    const DocumentEditorLayout layout(*e);
    const std::optional<NoteAt> at =
        document_note_at_text_position(notes, layout, text, editor_selection(text).caret);
    if (!at) return host_.announce("No Quilmo Document Note at this position", true);
    // Recorded before the dialog opens, so returning to the same line does not announce this note
    // again.
    last_announced_document_note_position = at->position;
    const MarkJson& note = notes[at->index];
    ReadOnlyTextDialog dialog(host_.dialog_parent(),
                              "Quilmo Document Note: " + document_note_display_name(note), "Note",
                              base::python_strip(note.value("note", std::string())),
                              [this](const std::string& m) { speak(m); });
    dialog.ShowModal();
}

// Gives the full path of a saved document. One without a path is called by its suggested file
// name, or by the untitled name if that is empty too.
void EditorCommands::on_speak_document_path() {
    DocumentState* document = host_.active_document();
    if (!document) return host_.announce("No document is open", true);
    if (const auto path = host_.current_path()) return host_.announce(path->string(), true);
    const std::string name =
        document->suggested_filename.empty() ? UNTITLED_NAME : document->suggested_filename;
    host_.announce(name + " has not been saved", true);
}

// Sets a numbered point at the exact caret after the user has confirmed or edited the line's text
// in a dialog. Numbers outside 1 to QUILMO_POINT_COUNT are ignored.
void EditorCommands::set_quilmo_point(int number) {
    DocumentEditor* e = editor();
    if (!e || number < 1 || number > QUILMO_POINT_COUNT) return;
    const Text text = editor_document_text(*e);
    const std::size_t position = editor_selection(text).caret;
    const std::string line = to_utf8(full_line_text_at_position(text, static_cast<long>(position)));
    QuilmoPointDialog dialog(host_.dialog_parent(), number, line,
                             [this](const std::string& m) { speak(m); });
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string confirmed = dialog.value();
    // An emptied line is refused with a message, and a point already stored under this number
    // stays as it was.
    if (confirmed.empty()) return host_.announce("Quilmo Point line is empty", true);
    store_quilmo_point(host_.settings(), host_.current_document_key(), number,
                       make_quilmo_point_record(number, text, position, confirmed,
                                                to_window_text(e->GetStringSelection())));
    if (!host_.save_settings()) return;
    const int preference = quilmo_sound_preference(platform::map_windows_path(QUILMO_INI_PATH));
    // Preference 1 plays the sound alone, 2 plays it and speaks, and other values only speak. A
    // number without a sound file is simply not played.
    if (preference == 1 || preference == 2) {
        if (const auto sound = quilmo_point_sound_path(number)) play_sound_file(*sound);
    }
    if (preference != 1)
        host_.announce("Quilmo Point " + std::to_string(number) + " has been set", true);
}

// Jumps to a stored point and does nothing if there is none. As with bookmarks, a record rewritten
// on the way is saved before the caret moves.
void EditorCommands::go_to_quilmo_point(int number) {
    DocumentEditor* e = editor();
    if (!e) return;
    const std::string key = host_.current_document_key();
    std::optional<MarkJson> point = quilmo_point(host_.settings(), key, number);
    if (!point) return;
    const Text text = editor_document_text(*e);
    const MarkArrival arrival =
        go_to_bookmark_mark(*point, text, to_window_text(e->GetStringSelection()));
    if (arrival.rewritten) {
        store_quilmo_point(host_.settings(), key, number, *point);
        if (!host_.save_settings()) return;
    }
    move_caret_to(text, arrival.position);
}

void EditorCommands::on_quilmo_points() {
    DocumentEditor* e = editor();
    if (!e) return host_.announce("No document is open", true);
    const std::string key = host_.current_document_key();
    const Text text = editor_document_text(*e);
    // Resolving the points may correct their stored positions. The flag reports that, so the
    // settings are saved only when something changed, and before the list is shown.
    bool rewritten = false;
    const std::vector<ResolvedPoint> points =
        resolved_quilmo_points(host_.settings(), key, text, rewritten);
    if (rewritten && !host_.save_settings()) return;
    if (points.empty()) return host_.announce("No Quilmo Points for this document", true);
    std::vector<std::string> labels;
    // Labels follow the order of points, which lets the chosen row index both.
    for (const ResolvedPoint& point : points) labels.push_back(point.label);
    QuilmoPointsDialog dialog(host_.dialog_parent(), labels,
                              [this](const std::string& m) { speak(m); });
    if (dialog.ShowModal() != wxID_OK) return;
    const std::optional<std::size_t> row = dialog.selected_index();
    if (!row) return;
    const ResolvedPoint& chosen = points[*row];
    MarkJson record = chosen.record;
    // The position has already been found, so the copied record is rewritten to it and stored
    // again under the point's own number, which need not equal its row.
    rewrite_bookmark_mark(record, text, chosen.position, to_window_text(e->GetStringSelection()));
    store_quilmo_point(host_.settings(), key, chosen.number, record);
    if (!host_.save_settings()) return;
    move_caret_to(text, chosen.position);
}

// The base is the id just before the first point's: with base 100, id 103 is point 3, while id 100
// gives 0 and so no point.
std::optional<int> EditorCommands::point_number_from_command(int id, int base) {
    const int number = id - base;
    if (number < 1 || number > QUILMO_POINT_COUNT) return std::nullopt;
    return number;
}

// Announces the note on the caret's line once per visit. The last announced line is remembered
// while the caret stays there and forgotten when it is on a line without a note, so coming back
// speaks again.
void EditorCommands::announce_document_note_at_cursor() {
    DocumentEditor* e = editor();
    if (!e) return;
    const MarkJson notes =
        mark_list(host_.settings(), DOCUMENT_NOTES, host_.current_document_key());
    // Announcements are on unless the setting is a stored false. When they are off, the remembered
    // line is dropped, so turning them on again starts afresh.
    if (!setting_on(host_.settings(), "announce_document_notes", true) || notes.empty()) {
        last_announced_document_note_position.reset();
        return;
    }
    const Text text = editor_document_text(*e);
    const DocumentEditorLayout layout(*e);
    const std::size_t line_start = current_line_text_position(layout, text);
    const std::optional<std::size_t> index = document_note_at_line_start(notes, text, line_start);
    if (!index) {
        last_announced_document_note_position.reset();
        return;
    }
    // Several delayed calls can arrive for one line; this lets only the first of them speak.
    if (last_announced_document_note_position == line_start) return;
    last_announced_document_note_position = line_start;
    // Sends the note's display name, not its full text, which on_speak_document_note shows on
    // request.
    if (send_document_note) send_document_note(document_note_display_name(notes[*index]));
}

// Updates the positions stored for this document against its present text, and saves only when
// something changed. The result of saving is dropped on purpose, since no command is waiting for
// an answer.
void EditorCommands::migrate_positions_for_current_document() {
    DocumentEditor* e = editor();
    if (!e) return;
    const Text text = editor_document_text(*e);
    const DocumentEditorLayout layout(*e);
    if (migrate_positions(host_.settings(), host_.current_document_key(), layout, text))
        (void)host_.save_settings();
}

}  // namespace quilmo::word
