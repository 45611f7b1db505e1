/*
 * Carries out searching, replacing, undo, formatting, exports, case changes, line sorting and the
 * recent files list for the main window. install_editing_commands puts the handlers in the
 * window's command map and returns the function that speaks indentation after a line movement.
 * Handlers that work on text fetch the editor when they run, since the active tab may have
 * changed. Replace, case and sort end in rewrite_range, which makes the backup, the edit, the
 * selection and the window's updates in a fixed order. The search text and typing format belong to
 * the document, the search history and default font to the settings.
 */
#include "word/window/frame_editing.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <filesystem>

#include <wx/log.h>

#include "shell/prompts.h"
#include "word/engine/braille_dialogs.h"
#include "word/engine/data_folder.h"
#include "word/engine/document_editor.h"
#include "word/engine/markdown_support.h"
#include "word/engine/text_utilities.h"
#include "word/window/command_ids.h"
#include "word/window/document_exports.h"
#include "word/window/editing_dialogs.h"
#include "word/window/editor_commands.h"
#include "word/window/editor_history.h"
#include "word/window/find_replace.h"
#include "word/window/quilmo_word_frame.h"
#include "word/window/text_changes.h"
#include "word/window/text_positions.h"

namespace quilmo::word {

namespace {

// In the toolkit's filter form the text before the bar is shown to the user and the text after it
// is the pattern.
constexpr const char* HTML_FILTER = "HTML (*.html)|*.html";
constexpr const char* WORD_FILTER = "Word document (*.docx)|*.docx";

// The editor's value as characters: its positions index these on this toolkit.
std::u32string editor_characters(DocumentEditor& editor) {
    // Each wide unit becomes one element without any decoding, so element n stays unit n of the
    // editor's value.
    const std::wstring wide = editor.GetValue().ToStdWstring();
    return std::u32string(wide.begin(), wide.end());
}

// The text as UTF-8 for the exports. Its byte offsets are not editor positions once the text has
// characters beyond ASCII.
std::string editor_text(DocumentEditor& editor) { return editor.GetValue().utf8_string(); }

// A missing or mistyped setting gives an empty history, and entries that are not text are passed
// over, so a damaged settings value shortens the list and does not stop the search.
std::vector<std::string> find_history(QuilmoWordFrame& frame) {
    std::vector<std::string> out;
    const auto& stored = frame.settings()["find_history"];
    if (stored.is_array())
        for (const auto& entry : stored)
            if (entry.is_string()) out.push_back(entry.get<std::string>());
    return out;
}

// Asks for the search text, remembers it and leaves the search itself to find_next. The dialog
// opens with the document's last search text and the stored history.
void on_find(QuilmoWordFrame& frame, bool backward) {
    DocumentState* document = frame.active_document();
    DocumentEditor* editor = frame.editor();
    if (!document || !editor) return;
    FindDialog dialog(&frame, backward ? "Find Backward" : "Find", document->find_text,
                      find_history(frame), frame.dialog_speech());
    const int answer = dialog.ShowModal();
    // Focus goes back to the editor before the answer is looked at, so Cancel and an empty entry
    // also leave the user in the text.
    editor->SetFocus();
    if (answer != wxID_OK) return;
    const std::string value = dialog.value();
    if (value.empty()) {
        frame.announce(FIND_TEXT_EMPTY);
        return;
    }
    // Stored before the search runs, so Find Next and Find Previous repeat this text even if it is
    // not found now.
    document->find_text = value;
    frame.settings()["find_history"] = add_find_history(find_history(frame), value);
    (void)frame.save_settings();  // a failure is shown there; the search goes on
    // The dialog's direction is turned round into find_next's forward flag. The last argument lets
    // a match that begins right at the cursor count, which the repeat commands do not want.
    find_next(frame, !backward, true);
}

// Takes one step back or forward; having no editor is answered like having no step left.
void undo_or_redo(QuilmoWordFrame& frame, bool undo) {
    DocumentEditor* editor = frame.editor();
    if (!editor || !undo_editor_step(*editor, undo)) {
        frame.announce(undo ? NOTHING_TO_UNDO : NOTHING_TO_REDO);
        return;
    }
    // A step counts as a change to the document. The cached figures are dropped before the title
    // and status line are brought up to date, so neither can be built from the text before the
    // step.
    frame.set_dirty(true);
    frame.invalidate_document_text_caches();
    frame.update_title();
    frame.update_line_status();
}

// Ends an export or preview: a failure is shown in a box first, then the spoken line follows for
// success and failure alike. Focus is set last because the box takes it away.
void report(QuilmoWordFrame& frame, const ExportOutcome& outcome) {
    if (!outcome.ok)
        shell::prompts().message(&frame, shell::MessageKind::Error, outcome.box, "Quilmo Word", {});
    frame.announce(outcome.spoken);
    if (DocumentEditor* editor = frame.editor()) editor->SetFocus();
}

// The save chooser's path, or nothing on Cancel.
std::optional<std::string> export_target(QuilmoWordFrame& frame, const std::string& title,
                                         const std::string& name, const char* filter) {
    // Only asks for the path and writes nothing. Callers test the optional, so Cancel ends the
    // command without a message.
    shell::FileRequest request;
    request.title = title;
    request.file_name = name;
    request.wildcard = filter;
    return shell::prompts().choose_save_file(&frame, request);
}

// One function serves five ids. The three exports that ask for a path read the editor's text only
// after the path is chosen.
void export_command(QuilmoWordFrame& frame, int id) {
    DocumentState* document = frame.active_document();
    DocumentEditor* editor = frame.editor();
    if (!document || !editor) return;
    // Derived from the path even for commands that make no use of it; the Markdown exports build
    // their suggested file name from it, and the HTML one passes it on as the title too.
    const std::string title = markdown_document_title(document->path);
    if (id == EXPORT_HTML_ID) {
        if (const auto path = export_target(frame, "Export as HTML", "", HTML_FILTER))
            report(frame, export_html(*path, editor_text(*editor)));
    } else if (id == EXPORT_MARKDOWN_HTML_ID) {
        if (const auto path = export_target(frame, "Export Markdown as HTML",
                                            suggested_export_name(title, ".html"), HTML_FILTER))
            report(frame, export_markdown_html(*path, editor_text(*editor), title));
    } else if (id == EXPORT_MARKDOWN_WORD_ID) {
        if (const auto path = export_target(frame, "Export Markdown as Word",
                                            suggested_export_name(title, ".docx"), WORD_FILTER))
            report(frame, export_markdown_word(*path, editor_text(*editor)));
    } else if (id == EXPORT_BRAILLE_ID) {
        // This branch does not go through report(): the request carries the parent window and a
        // speech callback, and only the focus is left to restore here.
        BrailleExportRequest request;
        request.parent = &frame;
        request.text = editor_text(*editor);
        request.path = document->path;
        request.suggested_filename = document->suggested_filename;
        request.announce = [&frame](const std::string& m) { frame.announce(m); };
        (void)export_braille(request);
        editor->SetFocus();
    } else if (id == PREVIEW_HTML_ID) {
        // The preview asks for no path. It is given the data folder and the document's writing
        // format along with the text.
        report(frame, preview_document(data_dir(), document->path, document->writing_format,
                                       editor_text(*editor)));
    }
}

// ---- character formatting ----

FontValues values_from_attr(const wxTextAttr& attr, const FontValues& fallback) {
    // Starts from the fallback and overrides only what the attribute really carries, as its Has
    // flags tell. With a fallback of "Bold Italic" and an attribute that holds just a normal
    // weight, bold turns false, italic is kept from the fallback's name, and the result is
    // "Italic".
    FontValues values = fallback;
    if (attr.HasFontFaceName() && !attr.GetFontFaceName().empty())
        values.face_name = attr.GetFontFaceName().utf8_string();
    if (attr.HasFontPointSize() && attr.GetFontSize() > 0) values.point_size = attr.GetFontSize();
    // Any weight from bold upwards counts as bold, since the style names know no finer steps.
    const bool bold = attr.HasFontWeight() ? attr.GetFontWeight() >= wxFONTWEIGHT_BOLD
                                           : values.font_style.find("Bold") != std::string::npos;
    const bool italic = attr.HasFontItalic()
                            ? attr.GetFontStyle() == wxFONTSTYLE_ITALIC
                            : values.font_style.find("Italic") != std::string::npos;
    values.font_style = bold && italic ? "Bold Italic"
                        : bold         ? "Bold"
                        : italic       ? "Italic"
                                       : "Regular";
    if (attr.HasFontUnderlined()) values.underlined = attr.GetFontUnderlined();
    return values;
}

// The formatting at a position, clamped to the last character; the defaults where
// the editor gives none.
FontValues format_values_at(QuilmoWordFrame& frame, DocumentEditor& editor, long position) {
    const FontValues fallback = frame.default_font_values();
    const long last = editor.GetLastPosition();
    // An empty text has no character to read, and the clamp below needs last - 1 to be at least 0.
    if (last <= 0) return fallback;
    wxTextAttr attr;
    // A style belongs to a character, so the position after the last one has none of its own: in a
    // text of 5 characters a cursor at 5 reads the style at 4.
    if (!editor.GetStyle(std::clamp(position, 0L, last - 1), attr)) return fallback;
    return values_from_attr(attr, fallback);
}

// Formatting leaves the characters alone, so the text caches stay valid here, unlike after a
// rewrite. The tab title is refreshed because the document has just become changed.
void format_changed(QuilmoWordFrame& frame, DocumentEditor& editor) {
    editor.Refresh();
    frame.set_dirty(true);
    frame.refresh_current_tab_title();
}

enum class Inline { bold, italic, underline };

// Flips one attribute for the selection or, without one, for what is typed next. In a selection of
// mixed formatting the first character decides: if it is bold, the whole selection loses bold.
void toggle_inline_format(QuilmoWordFrame& frame, Inline kind) {
    DocumentState* document = frame.active_document();
    DocumentEditor* editor = frame.editor();
    if (!document || !editor) return;
    long from = 0, to = 0;
    editor->GetSelection(&from, &to);
    const bool selection = from != to;
    FontValues values;
    if (selection) {
        values = format_values_at(frame, *editor, std::min(from, to));
    } else {
        // A toggle without a selection changes no character, so the text cannot tell what was
        // switched on. The document keeps it: from "Regular", Bold stores "Bold", and Italic then
        // starts from that and stores "Bold Italic".
        if (!document->typing_format_values)
            document->typing_format_values =
                format_values_at(frame, *editor, editor->GetInsertionPoint());
        values = *document->typing_format_values;
    }
    bool bold = values.font_style.find("Bold") != std::string::npos;
    bool italic = values.font_style.find("Italic") != std::string::npos;
    bool on = false;
    const char* name = "Bold";
    switch (kind) {
        case Inline::bold:
            // The chained assignment flips the attribute and keeps its new state for the spoken
            // "on" or "off".
            on = bold = !bold;
            break;
        case Inline::italic:
            on = italic = !italic;
            name = "Italic";
            break;
        case Inline::underline:
            on = values.underlined = !values.underlined;
            name = "Underline";
            break;
    }
    // The style travels as one name, so both flags are joined again even though only one of them
    // can have changed.
    values.font_style = bold && italic ? "Bold Italic"
                        : bold         ? "Bold"
                        : italic       ? "Italic"
                                       : "Regular";
    const wxTextAttr attr = QuilmoWordFrame::text_attr_from_values(values);
    if (selection) {
        editor->SetStyle(std::min(from, to), std::max(from, to), attr);
    } else {
        document->typing_format_values = values;
        // The default style applies to text inserted from now on and leaves existing characters as
        // they are.
        editor->SetDefaultStyle(attr);
    }
    format_changed(frame, *editor);
    frame.announce(std::string(name) + (on ? " on" : " off"), false);
}

// Applies a chosen font to the selection or to coming text, or stores it as the default font,
// depending on how the dialog was closed.
void on_format_font(QuilmoWordFrame& frame) {
    DocumentEditor* editor = frame.editor();
    if (!editor) return;
    // Tested before the dialog opens, so nobody fills it in for an editor that cannot show the
    // result.
    if (!frame.editor_backend_supports_formatting()) {
        frame.announce("Formatting is not available in this editor backend", false);
        return;
    }
    // The dialog starts from the formatting at the insertion point, also when there is a
    // selection.
    const FontValues at_cursor = format_values_at(frame, *editor, editor->GetInsertionPoint());
    FormattingDialog dialog(&frame, at_cursor.face_name, at_cursor.point_size, at_cursor.font_style,
                            at_cursor.underlined, frame.dialog_speech());
    const int answer = dialog.ShowModal();
    editor->SetFocus();
    // Only Cancel ends the command here. Other answers go on, because default_requested() still
    // has to tell saving a default from applying the font.
    if (answer == wxID_CANCEL) return;
    const FontValues values = dialog.values();
    // Saving the default returns before any styling, so the open document is neither formatted nor
    // marked as changed.
    if (dialog.default_requested()) {
        auto& settings = frame.settings();
        settings["default_font_face"] = values.face_name;
        settings["default_font_size"] = values.point_size;
        settings["default_font_style"] = values.font_style;
        settings["default_font_underlined"] = values.underlined;
        // A failed save is shown by save_settings and never followed by the success.
        if (frame.save_settings()) frame.announce("Default font saved", false);
        return;
    }
    long from = 0, to = 0;
    editor->GetSelection(&from, &to);
    const wxTextAttr attr = QuilmoWordFrame::text_attr_from_values(values);
    if (from != to)
        editor->SetStyle(std::min(from, to), std::max(from, to), attr);
    else
        editor->SetDefaultStyle(attr);
    format_changed(frame, *editor);
    frame.announce("Font applied", false);
}

// ---- paragraph formatting ----

// The selection, or the cursor's logical line, in editor positions.
std::pair<long, long> selected_or_current_line(DocumentEditor& editor) {
    // In "ab\ncd\n" with the cursor at 4, the walk back stops at 3, just after the first line
    // break, and the search forward finds the next break at 5, giving {3, 5}. The line break
    // itself is left out.
    long from = 0, to = 0;
    editor.GetSelection(&from, &to);
    if (from != to) return {std::min(from, to), std::max(from, to)};
    const std::u32string text = editor_characters(editor);
    // The position is limited to the text's length before it serves as an index; the backward loop
    // relies on that.
    auto at = std::min(static_cast<std::size_t>(std::max(0L, from)), text.size());
    std::size_t start = at;
    while (start > 0 && text[start - 1] != U'\n') --start;
    std::size_t end = text.find(U'\n', at);
    if (end == std::u32string::npos) end = text.size();
    return {static_cast<long>(start), static_cast<long>(end)};
}

// Reads the indent of the character at the cursor, or of the last one when the cursor is at the
// end. Empty text, or a style that names no left indent, counts as level 0.
int current_indent_level(DocumentEditor& editor) {
    const long last = editor.GetLastPosition();
    wxTextAttr attr;
    if (last <= 0 || !editor.GetStyle(std::clamp(editor.GetInsertionPoint(), 0L, last - 1), attr) ||
        !attr.HasLeftIndent())
        return 0;
    return indent_level_from_twips(attr.GetLeftIndent());
}

// Callers set only the one paragraph property they mean to change, so the rest of the formatting
// in the range is kept.
void apply_paragraph(QuilmoWordFrame& frame, DocumentEditor& editor, const wxTextAttr& attr) {
    // An empty line at position 3 comes back as {3, 3}, which the max below widens to the range
    // from 3 to 4.
    const auto [start, end] = selected_or_current_line(editor);
    // An empty line still takes the format for what is typed on it.
    editor.SetStyle(start, std::max(end, start + 1), attr);
    format_changed(frame, editor);
}

// What was said after line movement, one pair for all tabs, and the newest
// movement's numbers, which older timers compare theirs with.
struct IndentationSpeech {
    // Empty until something has been said. An empty optional equals no level, so the first one is
    // always spoken.
    std::optional<int> last_level;
    std::optional<std::string> last_code;
    // Two counters, because either kind of speech can be switched on without the other. They are
    // raised at a movement and compared only for equality.
    unsigned level_generation = 0;
    unsigned code_generation = 0;
};

// A missing key or a value that is not a boolean counts as off. Using find() keeps the question
// from adding the key to the settings.
bool setting_on(QuilmoWordFrame& frame, const char* key) {
    const auto& settings = frame.settings();
    const auto it = settings.find(key);
    return it != settings.end() && it->is_boolean() && it->get<bool>();
}

// Unlike the paragraph functions, the walk back stops at a carriage return as well. The view
// passed on runs from the line's start to the end of the whole text, not just to the end of the
// line.
std::string current_line_code_indentation_message(DocumentEditor& editor) {
    const std::u32string text = editor_characters(editor);
    const auto at =
        std::min(static_cast<std::size_t>(std::max(0L, editor.GetInsertionPoint())), text.size());
    std::size_t start = at;
    while (start > 0 && text[start - 1] != U'\n' && text[start - 1] != U'\r') --start;
    return code_indentation_message(std::u32string_view(text).substr(start));
}

// Runs from a timer, so the setting and the editor are looked up again: either may have changed
// since the key was pressed. A timer from an older movement gives up at the number check.
void announce_indentation(QuilmoWordFrame& frame, IndentationSpeech& speech, unsigned generation) {
    if (!setting_on(frame, "speak_indentation_level") || generation != speech.level_generation)
        return;
    DocumentEditor* editor = frame.editor();
    if (!editor) return;
    const int level = current_indent_level(*editor);
    // Keeps the second timer quiet when the first has already said this level, and keeps movement
    // between lines of equal indent silent.
    if (speech.last_level == level) return;
    speech.last_level = level;
    frame.announce(indent_level_message(level), false);
}

void announce_code_indentation(QuilmoWordFrame& frame, IndentationSpeech& speech,
                               unsigned generation) {
    if (!setting_on(frame, "speak_code_indentation") || generation != speech.code_generation)
        return;
    DocumentEditor* editor = frame.editor();
    if (!editor) return;
    const std::string message = current_line_code_indentation_message(*editor);
    // Compared as finished text, so lines whose indentation is worded alike are announced once in
    // a row.
    if (speech.last_code == message) return;
    speech.last_code = message;
    frame.announce(message, false);
}

// Starts two timers for each kind of speech that is switched on. The later one speaks only if the
// level or message differs from what was last said, so it picks up a change the first came too
// early for.
void schedule_after_line_movement(QuilmoWordFrame& frame, shell::Scheduler& scheduler,
                                  const std::shared_ptr<IndentationSpeech>& speech) {
    // The timers hold the state weakly. Once the window's handlers and hook have let it go, lock()
    // fails and the window pointer is not touched.
    const std::weak_ptr<IndentationSpeech> alive = speech;
    QuilmoWordFrame* f = &frame;
    if (setting_on(frame, "speak_indentation_level")) {
        // Three quick movements take the numbers 1, 2 and 3; of their six timers the four with 1
        // and 2 find 3 in the state and say nothing.
        const unsigned generation = ++speech->level_generation;
        for (int delay : {80, 180})
            scheduler.call_later(shell::Milliseconds(delay), [f, alive, generation] {
                if (const auto s = alive.lock()) announce_indentation(*f, *s, generation);
            });
    }
    if (setting_on(frame, "speak_code_indentation")) {
        const unsigned generation = ++speech->code_generation;
        // Ten milliseconds behind the level timers, so with both settings on the level is due
        // first.
        for (int delay : {90, 190})
            scheduler.call_later(shell::Milliseconds(delay), [f, alive, generation] {
                if (const auto s = alive.lock()) announce_code_indentation(*f, *s, generation);
            });
    }
}

// Moves the indent one level up or down from the level at the cursor. A selection gets that one
// result throughout, even if its lines were indented differently.
void change_indent(QuilmoWordFrame& frame, int direction) {
    DocumentEditor* editor = frame.editor();
    if (!editor) return;
    // Never goes below 0: at level 2 a decrease gives 1, and at level 0 it stays 0 and is
    // announced as such.
    const int level = std::max(0, current_indent_level(*editor) + direction);
    wxTextAttr attr;
    // The second argument is the extra indent for the lines after a paragraph's first; 0 keeps
    // them level with it.
    attr.SetLeftIndent(level * TWIPS_PER_INDENT_LEVEL, 0);
    apply_paragraph(frame, *editor, attr);
    frame.announce(indent_level_message(level), false);
}

// The attribute holds the alignment alone, so applying it leaves indent and font untouched.
void align_paragraph(QuilmoWordFrame& frame, wxTextAttrAlignment alignment, const char* message) {
    DocumentEditor* editor = frame.editor();
    if (!editor) return;
    wxTextAttr attr;
    attr.SetAlignment(alignment);
    apply_paragraph(frame, *editor, attr);
    frame.announce(message, false);
}

// ---- text rewrites: replace, case, sort ----

// The text before a rewrite goes to the document's backups; a backup that cannot be
// written does not stop the command, whose change stays undoable.
void back_up_before_rewrite(QuilmoWordFrame& frame, const Text& text) {
    try {
        (void)frame.create_backup(to_utf8(text), frame.current_path());
    } catch (const std::exception& error) {
        // The failure goes to the debug log only; nothing is shown or spoken.
        wxLogDebug("No backup before the rewrite: %s", error.what());
    }
}

// Writes `replacement` over [start, end) as one edit and selects [select_from, select_to).
void rewrite_range(QuilmoWordFrame& frame, DocumentEditor& editor, const Text& text,
                   std::size_t start, std::size_t end, const Text& replacement,
                   std::size_t select_from, std::size_t select_to) {
    // Comes first because it needs the text as it was. The caller must pass the editor's present
    // text, since start and end are offsets into it.
    back_up_before_rewrite(frame, text);
    EditorCommands& commands = frame.editor_commands();
    const Text now = commands.replace_editor_text_range(editor, text, static_cast<long>(start),
                                                        static_cast<long>(end), replacement);
    // The selection offsets count in the text after the edit, which is why the returned text is
    // used here and not the old one.
    commands.select_text_range(now, select_from, select_to);
    frame.set_dirty(true);
    frame.invalidate_document_text_caches();
    frame.update_title();
    frame.update_line_status();
}

// Replaces in the whole document, wherever the cursor is and whatever is selected.
void on_replace(QuilmoWordFrame& frame) {
    DocumentState* document = frame.active_document();
    DocumentEditor* editor = frame.editor();
    if (!document || !editor) return;
    FindReplaceDialog dialog(&frame, document->find_text, frame.dialog_speech());
    const int answer = dialog.ShowModal();
    editor->SetFocus();
    if (answer != wxID_OK) return;
    const auto [find, replacement] = dialog.values();
    if (find.empty()) {
        frame.announce(FIND_TEXT_EMPTY);
        return;
    }
    // Read after the dialog has closed, so the offsets given to rewrite_range fit the text that is
    // edited.
    const Text text = editor_document_text(*editor);
    const ReplaceResult result = replace_all_matches(to_utf8(text), find, replacement);
    if (result.status == FindStatus::empty_find_text) {
        frame.announce(FIND_TEXT_EMPTY);
        return;
    }
    // Returning here leaves the document alone: no backup, no edit and no changed mark.
    if (result.status == FindStatus::not_found) {
        frame.announce(TEXT_NOT_FOUND);
        return;
    }
    const Text changed = to_text(result.text);
    // The range covers the whole text, and both selection ends are the new length, which leaves a
    // plain cursor at the end with nothing selected.
    rewrite_range(frame, *editor, text, 0, text.size(), changed, changed.size(), changed.size());
    // Reached only after a replacement, unlike in on_find, so a text that was not found does not
    // become the one Find Next looks for.
    document->find_text = find;
    frame.announce(replaced_message(result.count));
}

// Works on the selection, or on the whole text when there is none, and tells the message which of
// the two it was.
void change_case(QuilmoWordFrame& frame, CaseMode mode) {
    DocumentEditor* editor = frame.editor();
    if (!editor) return;
    const Text text = editor_document_text(*editor);
    const EditorSelection selection = frame.editor_commands().editor_selection(text);
    const bool selected = !selection.empty();
    const std::size_t start = selected ? selection.start : 0;
    const std::size_t end = selected ? selection.end : text.size();
    const Text target = text.substr(start, end - start);
    const Text changed = to_text(change_text_case(to_utf8(target), mode));
    // Text already in the wanted case is not rewritten, so there is no backup, no undo step and no
    // changed mark; the message is spoken all the same.
    if (changed != target) {
        // The new text may differ in length, so the cursor is limited to it: a cursor at 10 in a
        // result of 9 characters goes to 9. A selection is laid again over exactly the changed
        // text.
        const std::size_t caret = selected ? start : std::min(selection.caret, changed.size());
        rewrite_range(frame, *editor, text, start, end, changed, selected ? start : caret,
                      selected ? start + changed.size() : caret);
    }
    frame.announce(case_applied_message(mode, selected));
}

// The dialog gives mode and direction, and sort_lines decides which range is really replaced. Its
// message is spoken whether or not anything was sorted.
void on_sort_lines(QuilmoWordFrame& frame) {
    DocumentEditor* editor = frame.editor();
    if (!editor) return;
    SortLinesDialog dialog(&frame, frame.dialog_speech());
    const int answer = dialog.ShowModal();
    editor->SetFocus();
    if (answer != wxID_OK) return;
    const auto mode = sort_mode_from_name(dialog.sort_mode());
    // A mode name that is not recognised ends the command without a change.
    if (!mode) return;
    const Text text = editor_document_text(*editor);
    const EditorSelection selection = frame.editor_commands().editor_selection(text);
    const SortResult result =
        sort_lines(text, selection.start, selection.end, *mode, dialog.descending());
    // The range comes from the result, not from the selection, and the sorted block is left
    // selected: a start of 10 with a block of 25 characters selects 10 to 35.
    if (result.sorted)
        rewrite_range(frame, *editor, text, result.start, result.end, result.block, result.start,
                      result.start + result.block.size());
    frame.announce(result.message);
}

// The stored recent files that are still there, in their order, cut to the limit.
std::vector<std::filesystem::path> existing_recent_files(QuilmoWordFrame& frame) {
    std::vector<std::filesystem::path> out;
    const auto& settings = frame.settings();
    const auto stored = settings.find("recent_files");
    if (stored == settings.end() || !stored->is_array()) return out;
    const auto limit = static_cast<std::size_t>(recent_file_limit(settings));
    for (const auto& entry : *stored) {
        // The limit counts files found, not entries read. With a limit of 2 and the first of four
        // entries gone, the second and third are returned.
        if (out.size() >= limit) break;
        if (!entry.is_string()) continue;
        const std::filesystem::path path(entry.get<std::string>());
        std::error_code ec;
        // With the error code, a path that cannot be examined is treated as missing and throws
        // nothing.
        if (std::filesystem::is_regular_file(path, ec)) out.push_back(path);
    }
    return out;
}

void on_recent_files(QuilmoWordFrame& frame) {
    const auto files = existing_recent_files(frame);
    if (files.empty()) {
        frame.announce("No recent files");
        return;
    }
    std::vector<std::string> names;
    // Only the file names are shown, but in the same order as the paths, so the chosen index fits
    // both lists.
    for (const auto& path : files) names.push_back(path.filename().string());
    const auto chosen =
        shell::prompts().choose_one(&frame, "Choose a recent file.", "Recent Files", names);
    // Covers a dismissed list as well as an index outside it before the index is used.
    if (!chosen || *chosen < 0 || static_cast<std::size_t>(*chosen) >= files.size()) return;
    frame.start_load_document(files[static_cast<std::size_t>(*chosen)].string());
}

}  // namespace

// Searches for the document's stored text, then selects and speaks the match. On an empty or
// missing text the cursor and selection stay as they are.
void find_next(QuilmoWordFrame& frame, bool forward, bool include_current) {
    DocumentState* document = frame.active_document();
    DocumentEditor* editor = frame.editor();
    if (!document || !editor) return;
    const std::u32string text = editor_characters(*editor);
    long from = 0, to = 0;
    editor->GetSelection(&from, &to);
    // The search starts from the lower end of the selection. With the last match selected from 12
    // to 15 that is 12, so the repeat commands pass false for include_current to move on from it.
    const auto cursor = static_cast<std::size_t>(std::max(0L, std::min(from, to)));
    const FindResult found =
        find_in_text(text, document->find_text, cursor, forward, include_current);
    if (found.status == FindStatus::empty_find_text) {
        frame.announce(FIND_TEXT_EMPTY);
        return;
    }
    if (found.status == FindStatus::not_found) {
        frame.announce(TEXT_NOT_FOUND);
        return;
    }
    const auto start = static_cast<long>(found.position);
    editor->SetFocus();
    // Setting the insertion point clears any selection, so the match is selected only after the
    // cursor has moved and the place has been scrolled into view.
    editor->SetInsertionPoint(start);
    editor->ShowPosition(start);
    editor->SetSelection(start, start + static_cast<long>(found.length));
    frame.update_line_status();
    long column = 0, line = 0;
    std::optional<std::size_t> line_number;
    if (editor->PositionToXY(start, &column, &line))
        line_number = static_cast<std::size_t>(line) + 1;
    frame.announce(found_line_message(text, found.position, FOUND_LINE_LIMIT, line_number));
}

std::function<void()> install_editing_commands(QuilmoWordFrame& frame,
                                               shell::Scheduler& scheduler) {
    // A plain pointer is enough for the handlers, because they are stored in the map of the very
    // window they point to.
    QuilmoWordFrame* f = &frame;
    // Owned by the handlers and the editor's hook, so it goes with the window.
    const auto speech = std::make_shared<IndentationSpeech>();
    frame.set_command_handler(FIND_ID, [f](wxCommandEvent*) { on_find(*f, false); });
    frame.set_command_handler(FIND_BACKWARD_ID, [f](wxCommandEvent*) { on_find(*f, true); });
    frame.set_command_handler(FIND_NEXT_ID, [f](wxCommandEvent*) { find_next(*f, true, false); });
    frame.set_command_handler(FIND_PREVIOUS_ID,
                              [f](wxCommandEvent*) { find_next(*f, false, false); });
    frame.set_command_handler(ID_STANDARD_UNDO, [f](wxCommandEvent*) { undo_or_redo(*f, true); });
    frame.set_command_handler(ID_STANDARD_REDO, [f](wxCommandEvent*) { undo_or_redo(*f, false); });
    frame.set_command_handler(FORMAT_BOLD_ID,
                              [f](wxCommandEvent*) { toggle_inline_format(*f, Inline::bold); });
    frame.set_command_handler(FORMAT_ITALIC_ID,
                              [f](wxCommandEvent*) { toggle_inline_format(*f, Inline::italic); });
    frame.set_command_handler(
        FORMAT_UNDERLINE_ID, [f](wxCommandEvent*) { toggle_inline_format(*f, Inline::underline); });
    frame.set_command_handler(FORMAT_FONT_ID, [f](wxCommandEvent*) { on_format_font(*f); });
    // Both indent commands share one handler body and differ only in the captured direction, 1 or
    // -1.
    for (const auto& [id, direction] : {std::pair{INCREASE_INDENT_ID, 1}, {DECREASE_INDENT_ID, -1}})
        frame.set_command_handler(id, [f, speech, direction](wxCommandEvent*) {
            change_indent(*f, direction);
            speech->last_level.reset();  // the next movement says the level again
        });
    const std::tuple<int, wxTextAttrAlignment, const char*> alignments[] = {
        {ALIGN_LEFT_ID, wxTEXT_ALIGNMENT_LEFT, "Left aligned"},
        {ALIGN_CENTRE_ID, wxTEXT_ALIGNMENT_CENTRE, "Centred"},
        {ALIGN_RIGHT_ID, wxTEXT_ALIGNMENT_RIGHT, "Right aligned"},
        {ALIGN_JUSTIFY_ID, wxTEXT_ALIGNMENT_JUSTIFIED, "Justified"}};
    // The messages are string literals, so the captured pointers stay valid after this local table
    // is gone.
    for (const auto& [id, alignment, message] : alignments)
        frame.set_command_handler(id, [f, alignment, message](wxCommandEvent*) {
            align_paragraph(*f, alignment, message);
        });
    // Each handler captures its own id by value and hands it to export_command, which picks the
    // branch by it.
    for (int id : {EXPORT_HTML_ID, EXPORT_MARKDOWN_HTML_ID, EXPORT_MARKDOWN_WORD_ID,
                   EXPORT_BRAILLE_ID, PREVIEW_HTML_ID})
        frame.set_command_handler(id, [f, id](wxCommandEvent*) { export_command(*f, id); });
    frame.set_command_handler(REPLACE_ID, [f](wxCommandEvent*) { on_replace(*f); });
    for (const auto& [id, mode] : {std::pair{UPPER_CASE_ID, CaseMode::upper},
                                   {LOWER_CASE_ID, CaseMode::lower},
                                   {TITLE_CASE_ID, CaseMode::title}})
        frame.set_command_handler(id, [f, mode](wxCommandEvent*) { change_case(*f, mode); });
    frame.set_command_handler(SORT_LINES_ID, [f](wxCommandEvent*) { on_sort_lines(*f); });
    frame.set_command_handler(RECENT_FILES_ID, [f](wxCommandEvent*) { on_recent_files(*f); });
    // The returned function shares the speech state with the indent handlers, so their reset
    // reaches it. It holds the scheduler by reference, which must therefore live as long as the
    // function can be called.
    return [f, &scheduler, speech] { schedule_after_line_movement(*f, scheduler, speech); };
}

}  // namespace quilmo::word
