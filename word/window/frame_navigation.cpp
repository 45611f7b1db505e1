/*
 * Puts the heading and link lists, Go To Page, word count, voice reading, printing and the quick
 * navigation toggle in the frame's handler map, and fills the editor's key hooks for movement by
 * element, page, paragraph and table. Most commands take one snapshot of text and caret, let a
 * helper work out a target or a message from it, and then move the caret and speak through the
 * frame. Bookmarks and notes are also written back to the settings when reached. The frame's
 * editor commands must exist before installation, because the hooks are stored in them.
 */
#include "word/window/frame_navigation.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include <wx/msgdlg.h>

#include "shell/prompts.h"
#include "shell/wx_scheduler.h"
#include "word/engine/document_editor.h"
#include "word/window/command_ids.h"
#include "word/window/document_marks.h"
#include "word/window/editor_commands.h"
#include "word/window/navigation_dialogs.h"
#include "word/window/page_markers.h"
#include "word/window/prompt_dialogs.h"
#include "word/window/quick_navigation.h"
#include "word/window/quilmo_word_frame.h"
#include "word/window/table_navigation.h"
#include "word/window/text_printout.h"

namespace quilmo::word {

namespace {

namespace nt = navigation_text;

// A snapshot of the editor. The caret is an index into the text and at most its size, so it can be
// used as the end of a range without another check.
struct EditorText {
    nt::Text text;
    std::size_t caret = 0;
};

// Copies and converts the whole text at each call, so callers take it once and pass it on. Gives
// nothing when there is no editor, which callers test first.
std::optional<EditorText> editor_text(QuilmoWordFrame& frame) {
    DocumentEditor* editor = frame.editor();
    if (!editor) return std::nullopt;
    EditorText result{nt::from_utf8(editor->GetValue().utf8_string()), 0};
    const long insertion = editor->GetInsertionPoint();
    // The caret is brought into the text from both sides: in a text of 10 characters an insertion
    // point of 12 becomes 10, and a negative one becomes 0 before the cast to an unsigned type.
    result.caret = static_cast<std::size_t>(std::max(0L, insertion));
    result.caret = std::min(result.caret, result.text.size());
    return result;
}

// Moves the caret without a word: the screen reader reads the new line.
void move_caret(QuilmoWordFrame& frame, std::size_t position) {
    DocumentEditor* editor = frame.editor();
    if (!editor) return;
    const long length = editor->GetLastPosition();
    // A position past the end goes to the end: 500 in a text whose last position is 420 gives 420.
    // This matters for positions worked out before a dialog was open or read from an imported
    // document.
    const long target = std::min(static_cast<long>(position), length);
    editor->SetFocus();
    editor->SetInsertionPoint(target);
    editor->ShowPosition(target);
    // Comes after the insertion point is set, so that the status is made from the new line.
    frame.update_line_status();
}

// The function returned refers to the frame and must not be kept longer than the frame lives.
shell::Announce announcer(QuilmoWordFrame& frame) {
    return [&frame](const std::string& text) { frame.announce(text); };
}

// Copies the headings that came with the document. Without a document or imported headings the
// list is empty, and heading_positions then has the text alone to work from.
std::vector<ImportedHeading> imported_headings(QuilmoWordFrame& frame) {
    std::vector<ImportedHeading> headings;
    if (DocumentState* document = frame.active_document(); document && document->imported_headings)
        for (const auto& h : *document->imported_headings)
            headings.push_back({h.position, h.level, h.title});
    return headings;
}

// Converts the tables anew at each call. Indexes found in one result are to be used on that same
// result, as table_key does.
std::vector<WordTable> imported_tables(QuilmoWordFrame& frame) {
    DocumentState* document = frame.active_document();
    if (!document || !document->imported_tables) return {};
    return word_tables_from_docx(*document->imported_tables);
}

// The tab's page markers, made again when the text's length changed.
std::vector<PageMarker> page_markers(QuilmoWordFrame& frame, const nt::Text& text) {
    DocumentState* document = frame.active_document();
    if (!document) return {};
    // A document without a path gives an empty extension.
    const auto path = frame.current_path();
    return document_page_markers(
        *document, static_cast<long>(text.size()), [&text] { return text; },
        path ? path->extension().string() : std::string());
}

// Moves and speaks as a quick-navigation outcome says.
void take_outcome(QuilmoWordFrame& frame, const NavigationOutcome& outcome) {
    // The caret moves before the message is said. An outcome may hold a position, a message, both
    // or neither, and speech_only turns braille off for the message.
    if (outcome.position) move_caret(frame, *outcome.position);
    if (!outcome.message.empty()) frame.announce(outcome.message, !outcome.speech_only);
}

// Returns true when there was a marker to go to in that direction, and false without an editor or
// a target, leaving the caret where it was. It says nothing itself; quick_navigation_key speaks
// the page after calling it.
bool move_between_pages(QuilmoWordFrame& frame, int direction) {
    const auto state = editor_text(frame);
    if (!state) return false;
    const auto markers = page_markers(frame, state->text);
    const auto target = page_marker_target(markers, state->caret, direction);
    if (!target) return false;
    const PageMarker& marker = markers[*target];
    // The marker's position is signed, so a negative one is raised to 0 before the cast.
    move_caret(frame, static_cast<std::size_t>(std::max(0L, marker.position)));
    if (DocumentState* document = frame.active_document())
        document->last_announced_page = std::make_pair(marker.label, marker.number);
    return true;
}

// The fields are filled by place, so their order here has to match the order in NavigationKey.
NavigationKey navigation_key_of(const EditorKey& key) {
    return {key.key_code, key.unicode, key.control, key.shift, key.alt};
}

// B and Shift+B: the document's bookmarks where their anchors now are; the one reached
// is re-anchored there and the settings saved.
void quick_navigate_bookmark(QuilmoWordFrame& frame, const EditorText& state, int direction) {
    auto& settings = frame.settings();
    // A missing or wrongly typed entry is replaced by an empty object, so the lookups by document
    // key below work on an object.
    if (!settings.contains("bookmarks") || !settings["bookmarks"].is_object())
        settings["bookmarks"] = nlohmann::ordered_json::object();
    auto& all = settings["bookmarks"];
    const std::string key = frame.current_document_key();
    // The index in the stored array is kept beside each position, because skipped entries and the
    // sort both break the match between the two orders. With marks stored at 40 and 10 the sorted
    // list is (1, 10), (0, 40), so reaching its first item means changing stored mark 1.
    std::vector<std::pair<std::size_t, std::optional<long long>>> found;  // (index, position)
    if (all.contains(key) && all[key].is_array()) {
        const auto& marks = all[key];
        for (std::size_t i = 0; i < marks.size(); ++i) {
            if (!marks[i].is_object()) continue;
            // A mark without a numeric position stays in the list with no position instead of
            // being dropped.
            std::optional<long long> position;
            if (marks[i].contains("position") && marks[i]["position"].is_number())
                position = static_cast<long long>(
                    find_bookmark_anchor_position(state.text, marks[i]).position);
            found.emplace_back(i, position);
        }
    }
    // Marks without a position count as -1 and come before those at 0 or later. The stable sort
    // leaves marks at the same place in their stored order.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.second.value_or(-1) < b.second.value_or(-1);
    });
    // Built in the order of the sorted list, so an index into the targets is also an index into
    // found.
    std::vector<MarkTarget> targets;
    for (const auto& [index, position] : found) {
        const auto& mark = all[key][index];
        const std::string name = mark.contains("name") && mark["name"].is_string()
                                     ? mark["name"].get<std::string>()
                                     : "";
        targets.push_back({position, bookmark_arrival_text(name)});
    }
    std::optional<std::size_t> reached;
    const auto outcome = quick_navigate_mark(MarkKind::bookmark, state.text.size(), targets,
                                             state.caret, direction, &reached);
    // The stored mark changes just when one was reached; otherwise the settings are not saved and
    // the outcome is merely spoken or followed.
    if (reached && outcome.position) {
        auto& mark = all[key][found[*reached].first];
        const std::size_t position = *outcome.position;
        mark["position"] = position;
        mark["line"] =
            1 + std::count(state.text.begin(),
                           state.text.begin() + static_cast<std::ptrdiff_t>(position), U'\n');
        const MarkJson anchor = bookmark_anchor(state.text, position);
        // The anchor's fields are laid over the mark one by one, so fields the anchor does not
        // have, such as a name, survive.
        for (const auto& [field, value] : anchor.items()) mark[field] = value;
        frame.save_settings();
    }
    take_outcome(frame, outcome);
}

// N and Shift+N: the document's notes where their anchors now are; the one reached is
// re-anchored on its visual line, the settings saved, and its name said (speech only).
void quick_navigate_document_note(QuilmoWordFrame& frame, const EditorText& state, int direction) {
    DocumentEditor* editor = frame.editor();
    // The layout below is built on the editor itself, so a null pointer has to be turned away
    // here.
    if (!editor) return;
    auto& settings = frame.settings();
    if (!settings.contains("document_notes") || !settings["document_notes"].is_object())
        settings["document_notes"] = nlohmann::ordered_json::object();
    auto& all = settings["document_notes"];
    const std::string key = frame.current_document_key();
    // One layout serves both for finding the notes and for rewriting the one reached, so both
    // steps see the same visual lines.
    const DocumentEditorLayout layout(*editor);
    std::vector<std::pair<std::size_t, std::optional<long long>>> found;  // (index, position)
    if (all.contains(key) && all[key].is_array()) {
        const auto& notes = all[key];
        for (std::size_t i = 0; i < notes.size(); ++i) {
            if (!notes[i].is_object()) continue;
            std::optional<long long> position;
            if (notes[i].contains("position") && notes[i]["position"].is_number())
                position = static_cast<long long>(
                    find_document_note_anchor_position(layout, state.text, notes[i]).position);
            found.emplace_back(i, position);
        }
    }
    // Sorted as the bookmarks are: notes without a position first, equal positions in stored
    // order, each pair still carrying its index in the stored array.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.second.value_or(-1) < b.second.value_or(-1);
    });
    std::vector<MarkTarget> targets;
    for (const auto& [index, position] : found)
        targets.push_back({position, document_note_display_name(all[key][index])});
    std::optional<std::size_t> reached;
    const auto outcome = quick_navigate_mark(MarkKind::document_note, state.text.size(), targets,
                                             state.caret, direction, &reached);
    if (reached && outcome.position) {
        // The index goes through found back to the stored array, because reached counts in sorted
        // order.
        rewrite_document_note(all[key][found[*reached].first], layout, state.text,
                              *outcome.position);
        frame.save_settings();
        // Set before take_outcome moves the caret, so the editor commands already hold this
        // position when the move happens.
        frame.editor_commands().last_announced_document_note_position = *outcome.position;
    }
    take_outcome(frame, outcome);
}

// True means that the key is used up, even when there was nothing to move to. A key that stands
// for no element gives false and is left to the caller.
bool quick_navigation_key(QuilmoWordFrame& frame, const EditorKey& editor_key) {
    using E = QuickNavigationElement;
    const auto action = quick_navigation_action(navigation_key_of(editor_key));
    if (!action.taken()) return false;
    const auto state = editor_text(frame);
    // The key was a navigation key, so it counts as taken even without an editor to move in.
    if (!state) return true;
    switch (action.element) {
        case E::page: {
            // The result is not needed: if there is no further page, the page at the unmoved caret
            // is spoken.
            move_between_pages(frame, action.direction);
            const auto markers = page_markers(frame, state->text);
            // The caret is read again because the move may have changed it, while the markers
            // still fit since moving does not alter the text. A caret to which no page belongs is
            // passed over in silence.
            const auto now = editor_text(frame);
            const auto page = now ? current_page_info(markers, now->caret) : std::nullopt;
            if (markers.empty())
                frame.announce("No page markers");
            else if (page)
                frame.announce(page_marker_text(*page));
            break;
        }
        case E::paragraph:
            take_outcome(frame,
                         quick_navigate_paragraph(state->text, state->caret, action.direction));
            break;
        case E::sentence:
            take_outcome(frame,
                         quick_navigate_sentence(state->text, state->caret, action.direction));
            break;
        case E::heading:
            take_outcome(frame,
                         quick_navigate_heading(
                             state->text, heading_positions(state->text, imported_headings(frame)),
                             state->caret, action.direction, action.level));
            break;
        case E::table:
            take_outcome(frame, quick_navigate_table(state->text, imported_tables(frame),
                                                     state->caret, action.direction));
            break;
        case E::bookmark:
            quick_navigate_bookmark(frame, *state, action.direction);
            break;
        case E::document_note:
            quick_navigate_document_note(frame, *state, action.direction);
            break;
        case E::misspelling:
            // The frame does the whole step here, so the snapshot is not used for it.
            frame.quick_navigate_misspelling(action.direction);
            break;
        default:
            break;
    }
    return true;
}

bool table_key(QuilmoWordFrame& frame, const EditorKey& editor_key) {
    const auto state = editor_text(frame);
    if (!state) return false;
    const auto tables = imported_tables(frame);
    const auto result = word_table_navigation_key(tables, static_cast<long long>(state->caret),
                                                  navigation_key_of(editor_key));
    // False hands the key back, with neither the caret nor the indent touched.
    if (!result.taken) return false;
    if (result.target) {
        // The target's indexes refer to the tables passed in above. The cell's start is held
        // within the current text, which may have become shorter than the imported one: a start of
        // 900 in a text of 850 characters goes to 850.
        const auto& cell = tables[result.target->table].cells[result.target->cell];
        move_caret(frame, static_cast<std::size_t>(std::clamp<long long>(
                              cell.start, 0, static_cast<long long>(state->text.size()))));
    }
    // Outside a table Ctrl+Alt+Left and Right change the paragraph's indent instead.
    if (result.indent_step)
        frame.run_command_id(result.indent_step > 0 ? INCREASE_INDENT_ID : DECREASE_INDENT_ID);
    // Spoken last, after the caret move or the indent command.
    if (!result.message.empty()) frame.announce(result.message);
    return true;
}

void list_elements(QuilmoWordFrame& frame, bool headings) {
    const auto state = editor_text(frame);
    if (!state) return;
    std::vector<DocumentElementItem> items;
    if (headings) {
        const auto found = heading_positions(state->text, imported_headings(frame));
        const auto rows = heading_list_entries(found);
        // The rows are the spoken form of the found headings in the same order, so row i and
        // position i belong together.
        for (std::size_t i = 0; i < found.size(); ++i)
            items.push_back({rows[i], found[i].position});
    } else {
        const auto found = link_positions(state->text);
        const auto rows = link_list_entries(found);
        for (std::size_t i = 0; i < found.size(); ++i)
            items.push_back({rows[i], found[i].position});
    }
    if (items.empty()) {
        frame.announce(headings ? "No headings" : "No links");
        return;
    }
    const std::string title = headings ? "Headings" : "Links";
    // The items are moved into the dialog, so the local list must not be read after this. The
    // position comes back with the chosen item.
    DocumentElementListDialog dialog(&frame, title, title, std::move(items),
                                     headings ? "heading" : "link", shell::ui_scheduler(),
                                     frame.dialog_speech());
    // Leaving the dialog without OK keeps the caret in place.
    if (dialog.ShowModal() != wxID_OK) return;
    if (const auto item = dialog.selected_item()) move_caret(frame, item->position);
}

void go_to_page(QuilmoWordFrame& frame) {
    const auto state = editor_text(frame);
    if (!state) return;
    const auto markers = page_markers(frame, state->text);
    const auto prompt = go_to_page_prompt(markers);
    // No prompt means that the markers give no page information to ask about, so the dialog is not
    // opened.
    if (!prompt) {
        frame.announce(PAGE_INFORMATION_UNAVAILABLE);
        return;
    }
    TextEntryDialog dialog(&frame, "Go To Page", *prompt, "", frame.dialog_speech());
    if (dialog.ShowModal() != wxID_OK) return;
    const auto answer = go_to_page_answer(markers, dialog.value());
    // An answer without a target carries the reason in its message, which is said while the caret
    // stays.
    if (!answer.target) {
        frame.announce(answer.message);
        return;
    }
    move_caret(frame, static_cast<std::size_t>(std::max(0L, answer.target->position)));
    // The page reached is recorded as the last one announced, as move_between_pages does, here
    // with the fixed label "Page".
    if (DocumentState* document = frame.active_document())
        document->last_announced_page = std::make_pair(std::string("Page"), answer.target->number);
}

void word_count(QuilmoWordFrame& frame) {
    const auto state = editor_text(frame);
    if (!state) return;
    // Not null here, as editor_text gives nothing without an editor.
    DocumentEditor* editor = frame.editor();
    const auto [line, column] = frame.cursor_line_and_column();
    (void)column;
    // The figures are worked out once and used for both the spoken text and the dialog, so the two
    // agree.
    const auto figures = word_count_figures(state->text, frame.cached_word_count(),
                                            editor->GetNumberOfLines(), line);
    // Said before the dialog opens, because ShowModal does not return until it is closed.
    frame.announce(word_count_spoken_text(figures));
    WordCountDialog dialog(
        &frame,
        word_count_summary(
            figures, word_count_position_summary(state->text, state->caret, line, figures.lines)),
        frame.dialog_speech());
    dialog.ShowModal();
}

void read_with_voice(QuilmoWordFrame& frame, WindowsVoiceReader& reader) {
    const auto state = editor_text(frame);
    if (!state) return;
    // Asked for at each command, so the list offered is the one the system gives now.
    const auto voices = windows_voice_tokens();
    if (voices.empty()) {
        shell::prompts().message(&frame, shell::MessageKind::Error, NO_WINDOWS_VOICES_TEXT,
                                 "Quilmo Word", {});
        frame.announce(NO_WINDOWS_VOICES_SPOKEN);
        return;
    }
    long from = 0, to = 0;
    // The selection is read before the dialog opens. Equal ends mean nothing is selected: 12 and
    // 30 give true for the default scope, 12 and 12 give false.
    frame.editor()->GetSelection(&from, &to);
    const auto scope = windows_voice_default_scope(from != to);
    WindowsVoiceReadDialog dialog(&frame, voices, reading_scope_key(scope), frame.dialog_speech());
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string chosen = dialog.selected_scope();
    // A key other than "selection" or "document" reads the paragraph at the caret.
    const ReadingScope read = chosen == "selection"  ? ReadingScope::selection
                              : chosen == "document" ? ReadingScope::document
                                                     : ReadingScope::paragraph;
    const std::string text = windows_voice_text_for_scope(
        read, state->text, static_cast<std::size_t>(std::max(0L, from)),
        static_cast<std::size_t>(std::max(0L, to)), state->caret);
    // The text is checked before the voice, so when both are missing it is the missing text that
    // is said.
    if (text.empty()) {
        frame.announce(NO_TEXT_TO_READ);
        return;
    }
    const auto voice = dialog.selected_voice();
    if (!voice) {
        frame.announce(NO_WINDOWS_VOICE_SELECTED);
        return;
    }
    // A failure to start arrives as an exception. It is caught here, shown with its own message
    // and announced, and the started message below is not reached.
    try {
        reader.start(*voice, text);
    } catch (const std::exception& e) {
        shell::prompts().message(&frame, shell::MessageKind::Error,
                                 std::string(WINDOWS_VOICE_FAILED_TEXT) + "\n\n" + e.what(),
                                 "Quilmo Word", {});
        frame.announce(WINDOWS_VOICE_FAILED_SPOKEN);
        return;
    }
    frame.announce(WINDOWS_VOICE_STARTED);
}

// Goes on without an editor too, passing false and an empty text, so that print_text_document
// deals with that case.
void print(QuilmoWordFrame& frame) {
    DocumentEditor* editor = frame.editor();
    print_text_document(
        &frame, editor != nullptr, frame.document_display_name(frame.active_document()),
        editor ? editor->GetValue().utf8_string() : std::string(), announcer(frame));
}

}  // namespace

void install_navigation_commands(QuilmoWordFrame& frame) {
    // Shared by the closing step and the voice command, so both act on the same reader and it
    // lives as long as either is held.
    auto reader = std::make_shared<WindowsVoiceReader>();
    frame.add_closing_step([reader] { reader->stop(); });  // a Cancel keeps it stopped
    QuilmoWordFrame* window = &frame;
    frame.set_command_handler(LIST_HEADINGS_ID,
                              [window](wxCommandEvent*) { list_elements(*window, true); });
    frame.set_command_handler(LIST_LINKS_ID,
                              [window](wxCommandEvent*) { list_elements(*window, false); });
    frame.set_command_handler(GO_TO_PAGE_ID, [window](wxCommandEvent*) { go_to_page(*window); });
    frame.set_command_handler(WORD_COUNT_ID, [window](wxCommandEvent*) { word_count(*window); });
    frame.set_command_handler(READ_WITH_WINDOWS_VOICE_ID, [window, reader](wxCommandEvent*) {
        read_with_voice(*window, *reader);
    });
    frame.set_command_handler(PRINT_DOCUMENT_ID, [window](wxCommandEvent*) { print(*window); });
    frame.set_command_handler(QUICK_NAVIGATION_TOGGLE_ID, [window](wxCommandEvent*) {
        // The mode is switched first and then read back, so the words tell the new state.
        window->set_quick_navigation_mode(!window->quick_navigation_mode());
        window->announce(quick_navigation_state_text(window->quick_navigation_mode()));
    });
    // The hooks live inside the editor commands object. Running install_editor_commands again
    // would make a new object without the ones set here, so this function has to come after it.
    EditorKeyHooks& hooks = frame.editor_commands().hooks;
    hooks.toggle_quick_navigation = [window] {
        window->run_command_id(QUICK_NAVIGATION_TOGGLE_ID);
    };
    hooks.quick_navigation_key = [window](const EditorKey& key) {
        return quick_navigation_key(*window, key);
    };
    hooks.page_marker_move = [window](int direction) {
        return move_between_pages(*window, direction);
    };
    // False tells the caller that there was no editor or no paragraph to go to, and nothing has
    // moved or been said.
    hooks.adjacent_paragraph = [window](int direction) {
        const auto state = editor_text(*window);
        if (!state) return false;
        const auto target = adjacent_paragraph_target(state->text, state->caret, direction);
        if (!target) return false;
        take_outcome(*window, *target);
        return true;
    };
    hooks.table_navigation = [window](const EditorKey& key) { return table_key(*window, key); };
    // Coming back to the window in quick navigation mode says so, once a second at most,
    // after the activation has been handled.
    auto last_report = std::make_shared<double>(0.0);
    frame.Bind(wxEVT_ACTIVATE, [window, last_report](wxActivateEvent& event) {
        // Skipped at once, so the window's own handling of activation goes on whatever is decided
        // below.
        event.Skip();
        if (!event.GetActive()) return;
        // The focus is looked up in the delayed call, when it has had time to settle after the
        // activation.
        window->CallAfter([window, last_report] {
            // Seconds of the steady clock, which does not jump when the system time is changed, so
            // the gap between two reports can be measured by subtraction.
            const double now =
                std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            wxWindow* focus = wxWindow::FindFocus();
            // The null test keeps a missing focus and a missing editor from counting as equal.
            const bool in_editor = focus && focus == window->editor();
            if (!should_report_quick_navigation_after_activation(window->quick_navigation_mode(),
                                                                 in_editor, now, *last_report))
                return;
            *last_report = now;
            window->announce(quick_navigation_state_text(true));
        });
    });
    // Kept between calls, because a crossing shows only when one line movement is compared with
    // the one before.
    auto boundary = std::make_shared<WordTableBoundary>();
    hooks.table_boundary_after_line_movement = [window, boundary] {
        // The caret's text position is the editor's here (a break counts once), so a
        // line movement in a long text does not fetch the whole of it.
        DocumentEditor* editor = window->editor();
        if (!editor) return;
        const long caret = std::clamp(editor->GetInsertionPoint(), 0L, editor->GetLastPosition());
        // Without imported tables the list is empty and the caret counts as outside.
        const bool inside =
            word_table_contains_position(imported_tables(*window), static_cast<long long>(caret));
        // The boundary has to be told of each movement, also those that give no message, or its
        // next comparison would start from an old state.
        if (const auto message = boundary->after_line_movement(inside)) window->announce(*message);
    };
}

}  // namespace quilmo::word
