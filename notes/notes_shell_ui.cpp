/*
 * Joins the notes editors, command tables and lists to the shared shell dialogs. The editor
 * helpers read the control's whole text as UTF-8 and work on it in code points. A spell check
 * takes a scope from the control, lets the dialog correct it, and writes the result back with the
 * caret moved. The short wrappers near the end pass on the settings of the notes variant, so
 * callers need not know them.
 */
#include "notes/notes_shell_ui.h"

#include <tuple>

#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "notes/notes_data.h"
#include "notes/notes_text.h"
#include "notes/variant.h"
#include "shell/clipboard.h"
#include "shell/confirmation.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/spell_check_dialog.h"

namespace quilmo::notes {

namespace {

std::string value_of(wxTextCtrl* control) { return control->GetValue().utf8_string(); }

}  // namespace

bool is_plain_home_key(const wxKeyEvent& event) {
    return event.GetKeyCode() == WXK_HOME && !event.ControlDown() && !event.ShiftDown() &&
           !event.AltDown();
}

// Asks the control for the line first and searches the text only when it gives no answer; every
// path sets the caret and returns true.
bool move_text_control_to_current_line_start(wxTextCtrl* control) {
    long column = 0, line = 0;
    if (control->PositionToXY(control->GetInsertionPoint(), &column, &line)) {
        const long start = control->XYToPosition(0, line);
        if (start >= 0) {
            control->SetInsertionPoint(start);
            return true;
        }
    }
    const std::string text = value_of(control);
    // With "ab", a line feed, "cd" and the caret at 5, the walk passes d and c and stops at 3,
    // just after the line feed. On the first line it ends at 0.
    size_t at =
        std::min<size_t>(static_cast<size_t>(control->GetInsertionPoint()), text_length(text));
    while (at > 0 && code_point_slice(text, at - 1, at) != "\n") --at;
    control->SetInsertionPoint(static_cast<long>(at));
    return true;
}

// Both ends are cut to the text's length and put in order, so callers can slice with them
// directly; equal ends mean that nothing is selected.
std::pair<size_t, size_t> text_control_selection_as_text_positions(wxTextCtrl* control) {
    long from = 0, to = 0;
    control->GetSelection(&from, &to);
    const size_t length = text_length(value_of(control));
    size_t a = std::min<size_t>(static_cast<size_t>(std::max(0L, from)), length);
    size_t b = std::min<size_t>(static_cast<size_t>(std::max(0L, to)), length);
    if (a > b) std::swap(a, b);
    return {a, b};
}

void set_text_control_insertion_point(wxTextCtrl* control, size_t position) {
    const size_t length = text_length(value_of(control));
    control->SetInsertionPoint(static_cast<long>(std::min(position, length)));
}

std::string word_at_or_after_text_control_cursor(wxTextCtrl* control) {
    return word_at_or_after(value_of(control), static_cast<size_t>(control->GetInsertionPoint()));
}

std::string delete_next_word_in_text_control(wxTextCtrl* control) {
    const std::string text = value_of(control);
    auto [from, to] = text_control_selection_as_text_positions(control);
    // A selection wins over the next word. When the word range is empty too, nothing is removed
    // and the answer is "blank".
    if (from == to) std::tie(from, to) = next_word_range(text, from);
    if (from == to) return "blank";
    control->Remove(static_cast<long>(from), static_cast<long>(to));
    control->SetInsertionPoint(static_cast<long>(from));
    // Read after the removal, so this is the word that moved up to the caret, not the one deleted.
    const std::string word = word_at_or_after_text_control_cursor(control);
    return word.empty() ? "blank" : word;
}

std::vector<shell::CommandDefinition> command_rows(std::span<const CommandRow> rows,
                                                   const std::function<void(int)>& run) {
    std::vector<shell::CommandDefinition> commands;
    commands.reserve(rows.size());
    for (const CommandRow& row : rows) {
        shell::CommandDefinition c;
        c.id = std::to_string(row.id);
        c.name = row.name;
        c.shortcut = row.shortcut;
        c.aliases = base::split(row.aliases, '|');
        // The handler holds its own copies of the function and the id, so it needs neither the row
        // table nor the caller's function object later on.
        c.handler = [run, id = row.id] { run(id); };
        commands.push_back(std::move(c));
    }
    return commands;
}

// Each handler is copied into its binding, so the map may go once this returns. Whatever a handler
// refers to must last as long as the window can send the command.
void bind_command_handlers(wxWindow* window, const CommandHandlers& handlers) {
    for (const auto& [id, handler] : handlers)
        window->Bind(
            wxEVT_MENU, [handler](wxCommandEvent&) { handler(); }, id);
}

SpellScope spell_check_scope_for_text_control(wxTextCtrl* control) {
    SpellScope scope;
    scope.whole = value_of(control);
    const auto [from, to] = text_control_selection_as_text_positions(control);
    if (from < to) {
        scope.text = code_point_slice(scope.whole, from, to);
        scope.start = from;
        scope.end = to;
        scope.is_selection = true;
    } else {
        // The start stays 0 here, so adding it to a position in the scope gives a position in the
        // whole text in both cases.
        scope.text = scope.whole;
        scope.end = text_length(scope.whole);
    }
    return scope;
}

std::optional<SpellCorrection> correct_spelling(wxWindow* parent, const SpellScope& scope,
                                                std::unordered_set<std::string>& ignore_all,
                                                const Announce& announce,
                                                shell::Scheduler* scheduler) {
    if (shell::is_blank_text(scope.text)) {
        announce("There is no text to spell check");
        return std::nullopt;
    }
    shell::SpellCheckDialog* dialog = nullptr;
    try {
        shell::SpellSessionOptions options;
        // The session works on a copy of the caller's words; its final set replaces them once the
        // dialog has closed.
        options.ignored_words = ignore_all;
        options.ascii_letters_only = true;
        options.accept_contractions = false;
        dialog = new shell::SpellCheckDialog(
            parent, shell::open_shared_spell_session(scope.text, std::move(options)),
            shell::SpellDialogVariant{}, quilmo_notes_variant().context_help, announce, scheduler);
    } catch (const std::exception& error) {
        shell::show_error_box(parent, error.what(), "Spell Check");
        announce("Spell check is not available");
        return std::nullopt;
    }
    const int result = dialog->ShowModal();
    // Everything is read before Destroy, after which the dialog must not be used. The ignored
    // words are stored before the result is tested, which is why Cancel keeps them.
    const std::string corrected = dialog->corrected_text();
    const size_t cursor = dialog->session().cursor();
    ignore_all = dialog->session().ignore_all();
    dialog->Destroy();
    if (result != wxID_OK) return std::nullopt;
    SpellCorrection out;
    out.changed = corrected != scope.text;
    out.text = !out.changed ? scope.whole
               : scope.is_selection
                   ? replace_code_points(scope.whole, scope.start, scope.end, corrected)
                   : corrected;
    // The cursor counts from the start of the scope. With "teh" selected at 4 to 7 in "see teh
    // cat", a corrected "the" and a cursor of 3 give "see the cat" and a caret at 7.
    out.caret = scope.start + std::min(cursor, text_length(corrected));
    return out;
}

void spell_check_text_control(wxWindow* parent, wxTextCtrl* control,
                              std::unordered_set<std::string>& ignore_all, const Announce& announce,
                              shell::Scheduler* scheduler) {
    const auto done = correct_spelling(parent, spell_check_scope_for_text_control(control),
                                       ignore_all, announce, scheduler);
    if (!done) return;
    if (done->changed) {
        // ChangeValue, unlike SetValue, sends no text event. An unchanged text is not written at
        // all, so the caret and selection stay where they were.
        control->ChangeValue(shell::wx(done->text));
        set_text_control_insertion_point(control, done->caret);
    }
    announce("Spell check complete");
}

bool confirm_destructive_action(wxWindow* parent, const std::string& message) {
    return shell::confirm_destructive_action(message, APP_NAME, parent,
                                             quilmo_notes_variant().confirmation);
}

bool set_clipboard_text(const std::string& text) {
    return shell::set_unicode_clipboard_text(text, quilmo_notes_variant().clipboard);
}

void show_jaws_stopped_dialog(wxWindow* parent) {
    shell::show_error_box(parent, JAWS_STOPPED_MESSAGE, APP_NAME);
}

void show_context_help(wxWindow* parent, const std::string& text) {
    shell::show_context_help(parent, text, quilmo_notes_variant().context_help);
}

void bind_context_help(wxWindow* window, shell::HelpProvider provider) {
    shell::bind_context_help(window, std::move(provider), quilmo_notes_variant().context_help);
}

std::string selected_list_item_text(wxListBox* list) {
    const int selected = list->GetSelection();
    // The list counts from 0 and the sentence from 1: index 0 of three items reads "1 of 3".
    if (selected == wxNOT_FOUND) return "No item is selected.";
    return "The selected item is " + list->GetString(selected).utf8_string() + ", " +
           std::to_string(selected + 1) + " of " + std::to_string(list->GetCount()) + ".";
}

}  // namespace quilmo::notes
