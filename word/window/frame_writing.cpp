/*
 * Puts HTML or Markdown building blocks into the open document, either through a modal dialog or
 * through direct commands for one component each. Both routes settle a format, have the markup
 * built from the selected text and the font at the cursor, and end in one shared replacement
 * function that backs up, edits, moves the caret and refreshes the window state. The table of
 * contents takes a route of its own, because it rewrites the whole text instead of the selection.
 * Offsets belong to the text read from the editor in the same step, so text and offsets must be
 * passed on together.
 */
#include "word/window/frame_writing.h"

#include <algorithm>
#include <exception>

#include <wx/log.h>

#include "base/text.h"
#include "shell/prompts.h"
#include "word/engine/document_editor.h"
#include "word/engine/markdown_support.h"
#include "word/window/command_ids.h"
#include "word/window/editor_commands.h"
#include "word/window/prompt_dialogs.h"
#include "word/window/quilmo_word_frame.h"
#include "word/window/text_positions.h"
#include "word/window/web_writing.h"
#include "word/window/writing_dialogs.h"

namespace quilmo::word {

namespace {

// A snapshot of one moment: start and end index `text`, while `selected` is the same range in
// UTF-8, so its byte count can differ from end - start.
struct SelectedText {
    Text text;
    std::size_t start = 0, end = 0;
    std::string selected;
};

std::optional<SelectedText> current_selected_text(QuilmoWordFrame& frame) {
    DocumentEditor* editor = frame.editor();
    if (!editor) return std::nullopt;
    SelectedText s;
    s.text = editor_document_text(*editor);
    // The selection is asked for with the text just read, so that the offsets and s.text describe
    // the same state.
    const EditorSelection selection = frame.editor_commands().editor_selection(s.text);
    s.start = selection.start;
    s.end = selection.end;
    s.selected = to_utf8(TextView(s.text).substr(s.start, s.end - s.start));
    return s;
}

// The face and size at the cursor, for the style block.
std::pair<std::string, std::optional<long long>> font_at_cursor(QuilmoWordFrame& frame) {
    const FontValues fallback = frame.default_font_values();
    std::pair<std::string, std::optional<long long>> font{fallback.face_name, fallback.point_size};
    DocumentEditor* editor = frame.editor();
    // An empty document has no character to take a style from, and the clamp further down would
    // get an upper bound of -1.
    if (!editor || editor->GetLastPosition() <= 0) return font;
    long from = 0, to = 0;
    editor->GetSelection(&from, &to);
    // A selection is judged by its first character, a bare caret by the character before it: caret
    // 5 reads position 4, caret 0 reads position 0.
    long at = from != to ? std::min(from, to) : std::max(0L, editor->GetInsertionPoint() - 1);
    wxTextAttr attr;
    if (!editor->GetStyle(std::clamp(at, 0L, editor->GetLastPosition() - 1), attr)) return font;
    // Face and size are taken over separately, so a style that names only a face keeps the default
    // size.
    if (attr.HasFontFaceName() && !attr.GetFontFaceName().empty())
        font.first = attr.GetFontFaceName().utf8_string();
    if (attr.HasFontPointSize() && attr.GetFontSize() > 0) font.second = attr.GetFontSize();
    return font;
}

// The callbacks hold a reference to the frame, so the returned prompts must not outlive it.
WritingPrompts writing_prompts(QuilmoWordFrame& frame) {
    WritingPrompts prompts;
    prompts.text = [&frame](const std::string& title, const std::string& prompt,
                            const std::string& value, bool multiline) {
        return prompt_text_value(frame, title, prompt, value, multiline);
    };
    prompts.say = [&frame](const std::string& text) { frame.announce(text); };
    return prompts;
}

// Builds the component's markup and puts it in place of the selection.
void insert_component(QuilmoWordFrame& frame, const std::string& format,
                      const std::string& component) {
    // Only the selected text of this snapshot is used, as input for the markup. The range to
    // replace is read again after the prompts have closed.
    const auto before = current_selected_text(frame);
    if (!before) return;
    std::optional<std::string> markup;
    try {
        const auto [face, size] = font_at_cursor(frame);
        markup = web_component_markup(format, component, before->selected, writing_prompts(frame),
                                      face, size);
    } catch (const std::exception& error) {
        // The markup is complete before any writing starts, so a failure here leaves the document
        // as it was.
        shell::prompts().message(
            &frame, shell::MessageKind::Error,
            std::string("The web writing component could not be created.\n\n") + error.what(),
            "Quilmo Word", {});
        frame.announce("Web writing tool failed");
        return;
    }
    // No markup without an exception ends the command quietly: no backup, no edit, no
    // announcement.
    if (!markup) return;
    replace_current_selection_or_insert(frame, *markup);
    frame.announce(format + " " + component + " inserted");
}

void build_table_of_contents(QuilmoWordFrame& frame, const std::string& format) {
    DocumentEditor* editor = frame.editor();
    const auto s = current_selected_text(frame);
    if (!editor || !s) return;
    const std::string text = to_utf8(s->text);
    const TableOfContents toc = format == "Markdown"
                                    ? build_markdown_table_of_contents(text, s->start, s->end)
                                    : build_html_table_of_contents(text, s->start, s->end);
    // The message is announced in either case; the document is backed up and changed only when a
    // table was really inserted.
    if (toc.inserted) {
        try {
            (void)frame.create_backup(text, frame.current_path());
        } catch (const std::exception& error) {
            // A failed backup is only logged and does not stop the edit.
            wxLogDebug("No backup before the table of contents: %s", error.what());
        }
        const Text changed = to_text(toc.text);
        // The range runs from 0 to the old size, so the new text replaces everything. The caret is
        // then placed using the text this call returns.
        const Text now = frame.editor_commands().replace_editor_text_range(
            *editor, s->text, 0, static_cast<long>(s->text.size()), changed);
        frame.editor_commands().set_text_insertion_point(now, toc.caret);
        // The dirty flag and the caches change first, so that the title and the line status are
        // not refreshed from the state before the edit.
        frame.set_dirty(true);
        frame.invalidate_document_text_caches();
        frame.update_title();
        frame.update_line_status();
    }
    frame.announce(toc.message);
}

void on_web_writing_tools(QuilmoWordFrame& frame) {
    auto& settings = frame.settings();
    // A missing key or a value that is not a string reads as "", which the code below treats as no
    // stored choice.
    const auto stored = [&settings](const char* key) {
        const auto it = settings.find(key);
        return it != settings.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::string format = stored("document_writing_tools_format");
    // Anything but the two exact names falls back to the file: a Markdown path gives "Markdown",
    // every other path and an unsaved document give "HTML".
    if (format != "HTML" && format != "Markdown") {
        const auto path = frame.current_path();
        format = path && is_markdown_path(*path) ? "Markdown" : "HTML";
    }
    WebWritingToolsDialog dialog(&frame, format, stored("document_writing_tools_component"),
                                 frame.dialog_speech());
    const int answer = dialog.ShowModal();
    // Focus goes back before the answer is looked at, so Cancel returns it too.
    if (DocumentEditor* editor = frame.editor()) editor->SetFocus();
    if (answer != wxID_OK) return;
    // The choices are remembered only after OK; a cancelled dialog leaves the settings alone.
    settings["document_writing_tools_format"] = dialog.selected_format();
    settings["document_writing_tools_component"] = dialog.selected_component();
    (void)frame.save_settings();  // a failure is shown there; the tool still runs
    if (dialog.selected_component() == BUILD_TABLE_OF_CONTENTS)
        build_table_of_contents(frame, dialog.selected_format());
    else
        insert_component(frame, dialog.selected_format(), dialog.selected_component());
}

// Unlike the dialog, this ignores the format in the settings and goes by the document itself. An
// empty format, from a missing document or a cancelled question, ends the command.
void run_direct_writing_tool(QuilmoWordFrame& frame, const std::string& component) {
    const std::string format = writing_format_for_current_document(frame);
    if (format.empty()) return;
    insert_component(frame, format, component);
}

}  // namespace

std::optional<std::string> prompt_text_value(QuilmoWordFrame& frame, const std::string& title,
                                             const std::string& prompt, const std::string& value,
                                             bool multiline) {
    // Stays empty on Cancel, so callers can tell that from an empty text confirmed with OK. Each
    // dialog is destroyed at the end of its branch, before the editor gets the focus.
    std::optional<std::string> typed;
    if (multiline) {
        MultiLineTextEntryDialog dialog(&frame, title, prompt, value, frame.dialog_speech());
        if (dialog.ShowModal() == wxID_OK) typed = dialog.value();
    } else {
        TextEntryDialog dialog(&frame, title, prompt, value, frame.dialog_speech());
        if (dialog.ShowModal() == wxID_OK) typed = dialog.value();
    }
    if (DocumentEditor* editor = frame.editor()) editor->SetFocus();
    return typed;
}

void replace_current_selection_or_insert(QuilmoWordFrame& frame, const std::string& replacement,
                                         std::optional<std::size_t> start,
                                         std::optional<std::size_t> end) {
    DocumentEditor* editor = frame.editor();
    const auto s = current_selected_text(frame);
    if (!editor || !s) return;
    // Each bound falls back to the selection on its own, and the end is never below the start. In
    // a text of 10, start 12 and end 4 both become 10, a plain insertion at the end.
    const std::size_t from = std::min(start.value_or(s->start), s->text.size());
    const std::size_t to = std::clamp(end.value_or(s->end), from, s->text.size());
    try {
        (void)frame.create_backup(to_utf8(s->text), frame.current_path());
    } catch (const std::exception& error) {
        wxLogDebug("No backup before the insertion: %s", error.what());
    }
    const Text inserted = to_text(replacement);
    const Text now = frame.editor_commands().replace_editor_text_range(
        *editor, s->text, static_cast<long>(from), static_cast<long>(to), inserted);
    // The length is counted in the converted text, not in UTF-8 bytes: 3 characters written at 4
    // put the caret at 7.
    frame.editor_commands().set_text_insertion_point(now, from + inserted.size());
    frame.set_dirty(true);
    frame.invalidate_document_text_caches();
    frame.update_title();
    frame.update_line_status();
}

std::string writing_format_for_current_document(QuilmoWordFrame& frame) {
    DocumentState* document = frame.active_document();
    if (!document) return "";
    if (const auto path = frame.current_path()) {
        // The suffix is lower-cased, so "PAGE.HTM" counts as HTML. A recognised suffix wins over a
        // choice made earlier for the tab.
        const std::string suffix = base::to_lower_ascii(path->extension().string());
        if (suffix == ".htm" || suffix == ".html" || suffix == ".xhtml") return "HTML";
        if (is_markdown_path(*path)) return "Markdown";
    }
    if (document->writing_format == "HTML" || document->writing_format == "Markdown")
        return document->writing_format;
    const std::vector<std::string> formats{"HTML", "Markdown"};
    const auto chosen = shell::prompts().choose_one(
        &frame, "Choose the writing format to use for this document.", "Writing Format", formats);
    // A cancelled question stores nothing, so the next command asks again. The range test also
    // guards the index below.
    if (!chosen || *chosen < 0 || *chosen > 1) return "";
    document->writing_format = formats[static_cast<std::size_t>(*chosen)];
    return document->writing_format;
}

// The handlers keep a plain pointer to the frame and must not be called after it is gone.
void install_writing_commands(QuilmoWordFrame& frame) {
    QuilmoWordFrame* f = &frame;
    frame.set_command_handler(WEB_WRITING_TOOLS_ID,
                              [f](wxCommandEvent*) { on_web_writing_tools(*f); });
    const std::pair<int, const char*> direct[] = {
        {WRITING_TOOL_LINK_ID, "Link"},
        {WRITING_TOOL_TABLE_ID, "Table"},
        {WRITING_TOOL_LIST_ID, "Bulleted List"},
        {WRITING_TOOL_NUMBERED_LIST_ID, "Numbered List"},
        {WRITING_TOOL_QUOTE_ID, "Block Quote"},
        {WRITING_TOOL_IMAGE_ID, "Image"},
        {WRITING_TOOL_HORIZONTAL_RULE_ID, "Horizontal Rule"}};
    // Each handler owns a copy of its component name, because the `direct` array ends with this
    // function.
    for (const auto& [id, component] : direct)
        frame.set_command_handler(id, [f, name = std::string(component)](wxCommandEvent*) {
            run_direct_writing_tool(*f, name);
        });
    // The six heading commands use consecutive ids: level 3 is the base id plus 3 and inserts
    // "Heading 3".
    for (int level = 1; level <= 6; ++level)
        frame.set_command_handler(
            WRITING_TOOL_HEADING_BASE_ID + level, [f, level](wxCommandEvent*) {
                run_direct_writing_tool(*f, "Heading " + std::to_string(level));
            });
}

}  // namespace quilmo::word
