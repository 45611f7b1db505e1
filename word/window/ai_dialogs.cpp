#include "word/window/ai_dialogs.h"

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "shell/form_builder.h"
#include "shell/label_keys.h"
#include "word/engine/variant.h"
#include "word/window/prompt_dialogs.h"

namespace quilmo::word {

namespace {

std::string utf8(const wxString& text) { return text.utf8_string(); }

bool is_ai_enter(int key) { return key == WXK_RETURN || key == WXK_NUMPAD_ENTER; }

shell::Announce or_quiet(shell::Announce announce) {
    return announce ? std::move(announce) : [](const std::string&) {};
}

std::string characters(const wxTextCtrl* field) {
    return std::to_string(field_character_count(field)) + " characters";
}

bool blank(const wxString& text) { return base::python_strip(utf8(text)).empty(); }

// Enter (or the keypad's) in the list runs `ok`, a double click too.
template <typename F>
void list_confirms(wxListBox* list, F ok) {
    list->Bind(wxEVT_KEY_DOWN, [ok](wxKeyEvent& event) {
        if (is_ai_enter(event.GetKeyCode()) && !event.HasAnyModifiers())
            ok();
        else
            event.Skip();
    });
    list->Bind(wxEVT_LISTBOX_DCLICK, [ok](wxCommandEvent&) { ok(); });
}

// Says `text` once the dialog is up.
void say_when_shown(wxDialog* dialog, const shell::Announce& announce, const std::string& text) {
    dialog->Bind(wxEVT_SHOW, [dialog, announce, text](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown()) dialog->CallAfter([announce, text] { announce(text); });
    });
}

std::string list_where(const std::string& head, const wxListBox* list, const std::string& plural) {
    const int row = list->GetSelection();
    const std::string count = std::to_string(list->GetCount());
    if (row == wxNOT_FOUND) return head + ", " + count + " " + plural;
    return head + ", " + utf8(list->GetString(static_cast<unsigned>(row))) + ", " +
           std::to_string(row + 1) + " of " + count;
}

}  // namespace

// ---- ChatGPT Text Tools ----

ChatGPTTextToolsDialog::ChatGPTTextToolsDialog(wxWindow* parent, std::vector<ChatgptTextTool> tools,
                                               const std::string& initial_text,
                                               const std::string& current_word,
                                               bool whole_document_scope, shell::Announce announce)
    : wxDialog(parent, wxID_ANY, "ChatGPT Text Tools", wxDefaultPosition, wxSize(760, 560),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      tools_(std::move(tools)),
      initial_text_(initial_text),
      current_word_(current_word),
      whole_document_(whole_document_scope),
      announce_(or_quiet(std::move(announce))) {
    shell::Form form(this);
    std::vector<std::string> names;
    for (const ChatgptTextTool& tool : tools_) names.push_back(tool.name);
    tools_list_ = form.list("&Tools", names, -1, 1);
    tools_list_->SetName("Tools");
    text_ = form.multiline("Te&xt", initial_text_, 160, 0, 1);
    text_->SetName("Text");
    form.help(tools_list_,
              help_text_lines(
                  "This is the ChatGPT Text Tools dialog. / The focus is on Tools. / Use Up Arrow "
                  "and Down Arrow to choose a tool such as asking a question about selected text, "
                  "spelling, dictionary, thesaurus, expanding rough notes, summary, rewriting, or "
                  "plain language. / / Enter runs the selected tool on the text shown in the Text "
                  "field. / Tab moves to OK. / Enter or Space on OK runs the selected tool on the "
                  "text shown in the Text field."));
    form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    form.finish(
        [] {
            return help_text_lines(
                "This is the ChatGPT Text Tools dialog. / The focus is on Text. / Review or edit "
                "the text that will be sent to ChatGPT. / For most tools, the result replaces the "
                "selected text or document text. Questions, Dictionary and constructive feedback "
                "open read-only results. Thesaurus lets you choose a replacement word.");
        },
        quilmo_word_variant().context_help);
    shell::bind_where_am_i(
        this, [this] { return where_am_i(); }, announce_);
    if (!tools_.empty()) tools_list_->SetSelection(0);
    tools_list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { on_tool_selected(); });
    list_confirms(tools_list_, [this] { on_ok(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_ok(); }, wxID_OK);
    SetSize(wxSize(760, 560));
    CentreOnParent();
    on_tool_selected();
    tools_list_->SetFocus();
}

void ChatGPTTextToolsDialog::on_tool_selected() {
    const int row = tools_list_->GetSelection();
    const bool word_tool =
        row != wxNOT_FOUND && (tools_[static_cast<std::size_t>(row)].action == "thesaurus" ||
                               tools_[static_cast<std::size_t>(row)].action == "dictionary");
    if (whole_document_ && !current_word_.empty() && word_tool) {
        if (!showing_word_) text_->ChangeValue(shell::wx(current_word_));
        showing_word_ = true;
    } else if (showing_word_) {
        text_->ChangeValue(shell::wx(initial_text_));
        showing_word_ = false;
    }
}

std::string ChatGPTTextToolsDialog::selected_text() const { return utf8(text_->GetValue()); }

void ChatGPTTextToolsDialog::on_ok() {
    const int row = tools_list_->GetSelection();
    if (row == wxNOT_FOUND) {
        announce_("No tool selected");
        return;
    }
    if (blank(text_->GetValue())) {
        announce_("Enter text first");
        text_->SetFocus();
        return;
    }
    selected_tool_ = tools_[static_cast<std::size_t>(row)];
    shell::end_dialog(this, wxID_OK);
}

std::string ChatGPTTextToolsDialog::where_am_i() const {
    if (wxWindow::FindFocus() == tools_list_)
        return list_where("ChatGPT Text Tools, Tools", tools_list_, "tools");
    return "ChatGPT Text Tools, Text, " + characters(text_);
}

// ---- Translate Text ----

TranslateTextDialog::TranslateTextDialog(wxWindow* parent, const std::string& initial_text,
                                         shell::Announce announce)
    : wxDialog(parent, wxID_ANY, "Translate Text", wxDefaultPosition, wxSize(760, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      announce_(or_quiet(std::move(announce))) {
    shell::Form form(this);
    language_ = form.combo("Translate &to", TRANSLATE_TEXT_LANGUAGES, "English", wxCB_DROPDOWN);
    text_ = form.multiline("Te&xt", initial_text, 160, 0, 1);
    text_->SetName("Text");
    form.help(language_, help_text_lines("This is the Translate Text dialog. / The focus is on "
                                         "Translate to. / Choose a common language or type another "
                                         "language. / / Tab moves to Text. / Enter on OK sends the "
                                         "text to ChatGPT for translation."));
    form.help(text_, help_text_lines("This is the Translate Text dialog. / The focus is on Text. "
                                     "/ Review or edit the text that will be translated. / / Tab "
                                     "moves to OK. / Enter or Space on OK translates the text."));
    form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    form.finish(
        [] {
            return help_text_lines(
                "This is the Translate Text dialog. / It translates selected text, or the whole "
                "document if no text was selected. / The translated result replaces the original "
                "text.");
        },
        quilmo_word_variant().context_help);
    shell::bind_where_am_i(
        this, [this] { return where_am_i(); }, announce_);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_ok(); }, wxID_OK);
    SetSize(wxSize(760, 520));
    CentreOnParent();
    language_->SetFocus();
}

std::string TranslateTextDialog::target_language() const {
    return base::python_strip(utf8(language_->GetValue()));
}

std::string TranslateTextDialog::source_text() const { return utf8(text_->GetValue()); }

void TranslateTextDialog::on_ok() {
    if (target_language().empty()) {
        announce_("Enter a language first");
        language_->SetFocus();
        return;
    }
    if (blank(text_->GetValue())) {
        announce_("Enter text first");
        text_->SetFocus();
        return;
    }
    shell::end_dialog(this, wxID_OK);
}

std::string TranslateTextDialog::where_am_i() const {
    wxWindow* focus = wxWindow::FindFocus();
    if (focus && (focus == language_ || focus->GetParent() == language_))
        return "Translate Text, Translate to, " + target_language();
    return "Translate Text, Text, " + characters(text_);
}

// ---- ChatGPT Replacement Preview ----

ChatGPTReplacementPreviewDialog::ChatGPTReplacementPreviewDialog(wxWindow* parent,
                                                                 const std::string& text,
                                                                 shell::Announce announce)
    : wxDialog(parent, wxID_ANY, "ChatGPT Replacement Preview", wxDefaultPosition, wxSize(760, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    const shell::Announce say = or_quiet(std::move(announce));
    shell::Form form(this);
    field_ = form.multiline("&Replacement text", text, 200, 0, 1);
    field_->SetName("Replacement text");
    form.buttons({{wxID_OK, "&Accept", "Accept"}, {wxID_CANCEL, "&Cancel", ""}});
    form.finish(
        [] {
            return help_text_lines(
                "This is the ChatGPT Replacement Preview dialog. / The focus is on Replacement "
                "text. / Review or edit the text returned by ChatGPT. / / Tab moves to Accept. / "
                "Enter or Space on Accept applies it to the document. / Escape cancels without "
                "changing the document.");
        },
        quilmo_word_variant().context_help);
    shell::bind_where_am_i(
        this,
        [this] { return "ChatGPT Replacement Preview, Replacement text, " + characters(field_); },
        say);
    say_when_shown(this, say,
                   "ChatGPT Replacement Preview. Tab to Accept and press Enter or Space to apply "
                   "this text.");
    SetSize(wxSize(760, 520));
    CentreOnParent();
    field_->SetFocus();
}

std::string ChatGPTReplacementPreviewDialog::value() const { return utf8(field_->GetValue()); }

// ---- Thesaurus ----

ThesaurusResultsDialog::ThesaurusResultsDialog(wxWindow* parent, const std::string& word,
                                               std::vector<std::string> alternatives,
                                               shell::Announce announce)
    : wxDialog(parent, wxID_ANY, "Thesaurus", wxDefaultPosition, wxSize(520, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      alternatives_(std::move(alternatives)),
      announce_(or_quiet(std::move(announce))) {
    shell::Form form(this);
    list_ = form.list("&Alternatives for " + word, alternatives_, -1, 1);
    list_->SetName("Alternatives");
    form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    form.finish(
        [] {
            return help_text_lines(
                "This is the Thesaurus dialog. / The focus is on the Alternatives list. / Use Up "
                "Arrow and Down Arrow to review suggested replacement words. / / Enter replaces "
                "the word in the document with the selected alternative. / Tab moves to OK. / "
                "Enter or Space on OK replaces the word in the document with the selected "
                "alternative. / Escape leaves the document unchanged. / Enter or Space on Cancel "
                "leaves the document unchanged.");
        },
        quilmo_word_variant().context_help);
    shell::bind_where_am_i(
        this, [this] { return where_am_i(); }, announce_);
    if (!alternatives_.empty()) list_->SetSelection(0);
    list_confirms(list_, [this] { on_ok(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_ok(); }, wxID_OK);
    SetSize(wxSize(520, 420));
    CentreOnParent();
    list_->SetFocus();
}

void ThesaurusResultsDialog::on_ok() {
    const int row = list_->GetSelection();
    if (row == wxNOT_FOUND) {
        announce_("No alternative selected");
        return;
    }
    selected_ = alternatives_[static_cast<std::size_t>(row)];
    shell::end_dialog(this, wxID_OK);
}

std::string ThesaurusResultsDialog::where_am_i() const {
    return list_where("Thesaurus, Alternatives", list_, "alternatives");
}

// ---- Review ChatGPT Changes ----

ChatGPTChangeReviewDialog::ChatGPTChangeReviewDialog(wxWindow* parent,
                                                     std::vector<ChangeSegment> segments,
                                                     std::vector<std::size_t> change_indexes,
                                                     shell::Announce announce)
    : wxDialog(parent, wxID_ANY, "Review ChatGPT Changes", wxDefaultPosition, wxSize(720, 500),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      segments_(std::move(segments)),
      announce_(or_quiet(std::move(announce))) {
    for (std::size_t index : change_indexes)
        if (index < segments_.size()) change_indexes_.push_back(index);
    shell::Form form(this);
    std::vector<std::string> labels;
    for (std::size_t index : change_indexes_) labels.push_back(change_label(segments_[index]));
    list_ = form.list("C&hanges", labels, 120, 1);
    list_->SetName("Changes");
    context_ = form.multiline("Co&ntext", "", 80, wxTE_READONLY, 1);
    context_->SetName("Context");
    // Original and Replacement share one row, each under its label.
    auto* sides = new wxBoxSizer(wxHORIZONTAL);
    const auto side = [&form, sides](const std::string& label, long style, int facing) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        auto* caption = new wxStaticText(form.panel(), wxID_ANY, shell::wx(label));
        auto* field = new wxTextCtrl(form.panel(), wxID_ANY, "", wxDefaultPosition, wxSize(-1, 50),
                                     wxTE_MULTILINE | style);
        field->SetMinSize(wxSize(-1, 50));
        field->SetName(shell::wx(shell::strip_mnemonic(label)));
        platform::set_accessible_name(field, field->GetName());
        shell::link_label(caption, field);
        column->Add(caption, 0, wxBOTTOM, 2);
        column->Add(field, 1, wxEXPAND);
        sides->Add(column, 1, wxEXPAND | facing, 6);
        return field;
    };
    original_ = side("&Original", wxTE_READONLY, wxRIGHT);
    replacement_ = side("R&eplacement", 0, wxLEFT);
    form.column()->Add(sides, 0, wxEXPAND | wxBOTTOM, 6);
    auto decisions = form.line();
    wxButton* accept = decisions.button("&Accept", wxID_ANY, "Accept selected change");
    wxButton* reject = decisions.button("&Reject", wxID_ANY, "Reject selected change");
    const std::string decide = help_text_lines(
        "This is the Review ChatGPT Changes dialog. / Use Accept to keep the selected ChatGPT "
        "change. / Use Reject to keep your original text for the selected change. / / Tab moves "
        "to Apply. / Enter or Space on Apply updates the document.");
    form.help(accept, decide);
    form.help(reject, decide);
    const std::string keys =
        " / Enter or Space on Accept keeps the selected ChatGPT change. / Enter or Space on "
        "Reject keeps your original text for the selected change. / Enter or Space on Apply "
        "updates the document with your accepted changes. / Enter or Space on Cancel leaves the "
        "document unchanged.";
    form.help(context_,
              help_text_lines("This is the Review ChatGPT Changes dialog. / The focus is on "
                              "Context. / Use the arrow keys to review the original sentence and "
                              "replacement sentence for the selected change. / / Tab moves to "
                              "Original. / Tab moves to Replacement. / Tab moves to Accept or "
                              "Reject." +
                              keys));
    form.help(original_,
              help_text_lines("This is the Review ChatGPT Changes dialog. / The focus is on "
                              "Original. / This read-only edit field contains the original text "
                              "for the selected change. / If you reject the change, this text is "
                              "kept in the document. / / Tab moves to Replacement if you want to "
                              "edit the proposed replacement."));
    form.help(replacement_,
              help_text_lines("This is the Review ChatGPT Changes dialog. / The focus is on "
                              "Replacement. / This edit field contains the replacement text "
                              "proposed by ChatGPT. You can edit it before accepting the change. / "
                              "/ Tab moves to Accept or Reject." +
                              keys));
    form.buttons({{wxID_OK, "A&pply", "Apply reviewed changes"}, {wxID_CANCEL, "&Cancel", ""}});
    form.finish(
        [] {
            return help_text_lines(
                "This is the Review ChatGPT Changes dialog. / The focus is on Changes. / Use Up "
                "Arrow and Down Arrow to review words or phrases ChatGPT appears to have changed. "
                "/ / Tab moves to Context. / Tab moves to Original. / Tab moves to Replacement. / "
                "Tab moves to Accept or Reject. / Enter or Space on Accept keeps the selected "
                "ChatGPT change. / Enter or Space on Reject keeps your original text for the "
                "selected change. / Enter or Space on Apply updates the document. / Escape leaves "
                "the document unchanged.");
        },
        quilmo_word_variant().context_help);
    shell::bind_where_am_i(
        this, [this] { return where_am_i(); }, announce_);
    accept->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { set_selected_accepted(true); });
    reject->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { set_selected_accepted(false); });
    list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        save_field_edits_to_segment();
        load_selected_segment();
    });
    list_confirms(list_, [this] { apply(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { apply(); }, wxID_OK);
    say_when_shown(this, announce_, "Review ChatGPT changes. Press Enter to accept all changes.");
    if (!change_indexes_.empty()) list_->SetSelection(0);
    load_selected_segment();
    SetSize(wxSize(720, 500));
    CentreOnParent();
    list_->SetFocus();
}

void ChatGPTChangeReviewDialog::save_field_edits_to_segment() {
    if (current_) segments_[*current_].replacement = utf8(replacement_->GetValue());
}

void ChatGPTChangeReviewDialog::load_selected_segment() {
    const int row = list_->GetSelection();
    if (row == wxNOT_FOUND || static_cast<std::size_t>(row) >= change_indexes_.size()) {
        current_.reset();
        context_->ChangeValue("");
        original_->ChangeValue("");
        replacement_->ChangeValue("");
        return;
    }
    current_ = change_indexes_[static_cast<std::size_t>(row)];
    const ChangeSegment& s = segments_[*current_];
    const std::string status =
        s.decision.empty() ? "Not yet reviewed. This change will be applied unless you reject it."
                           : s.decision;
    context_->ChangeValue(shell::wx("Status:\n" + status + "\n\nOriginal sentence:\n" +
                                    s.original_sentence + "\n\nReplacement sentence:\n" +
                                    s.replacement_sentence));
    original_->ChangeValue(shell::wx(s.original));
    replacement_->ChangeValue(shell::wx(s.replacement));
}

void ChatGPTChangeReviewDialog::set_selected_accepted(bool accepted) {
    const int row = list_->GetSelection();
    if (row == wxNOT_FOUND || !current_) return;
    save_field_edits_to_segment();
    ChangeSegment& s = segments_[*current_];
    s.accepted = accepted;
    s.decision = accepted ? "Accepted" : "Rejected";
    list_->SetString(static_cast<unsigned>(row), shell::wx(change_label(s)));
    list_->SetSelection(row);
    load_selected_segment();
    list_->SetFocus();
    announce_(accepted ? "Accepted change" : "Rejected change");
}

void ChatGPTChangeReviewDialog::apply() {
    save_field_edits_to_segment();
    shell::end_dialog(this, wxID_OK);
}

std::string ChatGPTChangeReviewDialog::final_text() {
    save_field_edits_to_segment();
    return change_review_final_text(segments_);
}

std::string ChatGPTChangeReviewDialog::where_am_i() const {
    wxWindow* focus = wxWindow::FindFocus();
    if (focus == context_) return "Review ChatGPT Changes, Context";
    if (focus == original_) return "Review ChatGPT Changes, Original";
    if (focus == replacement_) return "Review ChatGPT Changes, Replacement";
    return list_where("Review ChatGPT Changes, Changes", list_, "changes");
}

}  // namespace quilmo::word
