// Spelling while typing and the personal word list of QuilmoWord's window: the
// alert sound after a space, and Add and Remove Word on the list QuilmoWord
// shares with the suite's other spelling programs. Every message is speech only.
#include <quilmo/platform/paths.h>

#include "shell/spell_session.h"
#include "word/engine/markdown_support.h"
#include "word/window/editor_commands.h"
#include "word/window/live_spelling.h"
#include "word/window/quilmo_word_frame.h"

namespace quilmo::word {

bool QuilmoWordFrame::spell_check_document_is_markdown(const std::string& text) {
    const DocumentState* document = active_document();
    if (document && document->path && is_markdown_path(*document->path)) return true;
    if (document && document->writing_format == "Markdown") return true;
    return (!document || !document->path) && text_looks_like_markdown(text);
}

bool QuilmoWordFrame::prepare_live_spell_dictionary() {
    const std::string language = spell_check_language();
    if (live_spell_dictionary_ && live_spell_language_ == language) return true;
    try {
        auto dictionary =
            std::make_unique<shell::SpellDictionary>(language, shared_personal_words_file());
        live_spell_dictionary_ = std::move(dictionary);
        live_spell_language_ = language;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void QuilmoWordFrame::on_toggle_live_spell_alert() {
    live_spell_alert_enabled_ = !live_spell_alert_enabled_;
    settings_["live_spell_alert_enabled"] = live_spell_alert_enabled_;
    (void)save_settings();
    if (!live_spell_alert_enabled_) {
        announce("Live spelling alerts off", false);
        return;
    }
    if (!prepare_live_spell_dictionary()) {
        live_spell_alert_enabled_ = false;
        settings_["live_spell_alert_enabled"] = false;
        (void)save_settings();
        announce("Live spelling alerts are not available", false);
        return;
    }
    announce("Live spelling alerts on", false);
}

bool QuilmoWordFrame::live_spell_word_is_misspelled(const std::string& word) {
    return word::live_spell_word_is_misspelled(live_spell_dictionary_.get(), word);
}

void QuilmoWordFrame::schedule_live_spell_alert_for_completed_word() {
    DocumentEditor* page_editor = editor();
    if (!live_spell_alert_enabled_ || !page_editor || !prepare_live_spell_dictionary()) return;
    const Text text = editor_document_text(*page_editor);
    const EditorSelection selection = editor_commands().editor_selection(text);
    if (!selection.empty()) return;
    if (!live_spell_alert_due(text, selection.start,
                              spell_check_document_is_markdown(to_utf8(text)),
                              live_spell_dictionary_.get()))
        return;
    std::weak_ptr<bool> alive = alive_;
    scheduler_->post([this, alive] {
        if (alive.expired()) return;
        ++live_misspelling_reports_;
        play_sound_file(platform::map_windows_path(MISSPELLING_SOUND_FILE));
    });
}

void QuilmoWordFrame::on_add_word_to_dictionary() {
    DocumentEditor* page_editor = editor();
    const Text text = page_editor ? editor_document_text(*page_editor) : Text();
    const std::string word =
        page_editor
            ? to_utf8(word_for_dictionary_add(text, editor_commands().editor_selection(text)))
            : std::string();
    if (word.empty()) {
        announce("No word selected", false);
        return;
    }
    if (!append_personal_word(shared_personal_words_file(), word)) {
        live_spell_dictionary_.reset();
        announce("Could not add word", false);
        return;
    }
    if (live_spell_dictionary_) {
        // The list holds it now; the live dictionary reads it again at the next check.
        live_spell_dictionary_.reset();
    }
    announce("Added " + normalized_dictionary_word(word) + " to dictionary", false);
}

void QuilmoWordFrame::on_remove_word_from_dictionary() {
    DocumentEditor* page_editor = editor();
    const Text text = page_editor ? editor_document_text(*page_editor) : Text();
    const std::string word =
        page_editor
            ? to_utf8(word_for_dictionary_add(text, editor_commands().editor_selection(text)))
            : std::string();
    if (word.empty()) {
        announce("No word selected", false);
        return;
    }
    if (remove_personal_word(shared_personal_words_file(), word) != PersonalWordRemoval::removed) {
        announce("Word was not in dictionary", false);
        return;
    }
    live_spell_dictionary_.reset();
    announce("Removed " + normalized_dictionary_word(word) + " from dictionary", false);
}

}  // namespace quilmo::word
