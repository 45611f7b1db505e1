// The AI text tools' dialogs: choosing a tool or a translation's language over the
// text to send, and the three that stand between an answer and the document (the
// replacement preview, the thesaurus's alternatives and the change review).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "shell/where_am_i.h"
#include "word/engine/ai_services.h"
#include "word/window/change_review.h"

// Forward declarations are enough because the dialogs hold and return only pointers to these
// controls; code that calls into a control must include its wx header itself.
class wxComboBox;
class wxListBox;
class wxTextCtrl;

namespace quilmo::word {

class ChatGPTTextToolsDialog : public wxDialog {
  public:
    ChatGPTTextToolsDialog(wxWindow* parent, std::vector<ChatgptTextTool> tools,
                           const std::string& initial_text, const std::string& current_word,
                           bool whole_document_scope, shell::Announce announce = nullptr);
    // Empty until a tool has been stored, so test it before use. The reference points into the
    // dialog, so copy the value before the dialog is destroyed.
    const std::optional<ChatgptTextTool>& selected_tool() const { return selected_tool_; }
    std::string selected_text() const;
    void on_tool_selected();
    void on_ok();
    std::string where_am_i() const;
    wxListBox* tool_list() const { return tools_list_; }
    wxTextCtrl* text_field() const { return text_; }

  private:
    std::vector<ChatgptTextTool> tools_;
    std::string initial_text_, current_word_;
    bool whole_document_ = false;
    bool showing_word_ = false;
    std::optional<ChatgptTextTool> selected_tool_;
    // The constructor's default is nullptr, so this can be empty and a call through it needs a
    // check first.
    shell::Announce announce_;
    wxListBox* tools_list_ = nullptr;
    wxTextCtrl* text_ = nullptr;
};

// Keeps no copy of the language or the text, only the two controls, so target_language() and
// source_text() must be read while the dialog still exists.
class TranslateTextDialog : public wxDialog {
  public:
    TranslateTextDialog(wxWindow* parent, const std::string& initial_text,
                        shell::Announce announce = nullptr);
    /// The language box's text trimmed.
    std::string target_language() const;
    std::string source_text() const;
    void on_ok();
    std::string where_am_i() const;
    wxComboBox* language_box() const { return language_; }
    wxTextCtrl* text_field() const { return text_; }

  private:
    shell::Announce announce_;
    wxComboBox* language_ = nullptr;
    wxTextCtrl* text_ = nullptr;
};

class ChatGPTReplacementPreviewDialog : public wxDialog {
  public:
    ChatGPTReplacementPreviewDialog(wxWindow* parent, const std::string& text,
                                    shell::Announce announce = nullptr);
    std::string value() const;
    wxTextCtrl* field() const { return field_; }

  private:
    // The text has no second copy beside this field, so value() depends on the control being
    // alive.
    wxTextCtrl* field_ = nullptr;
};

class ThesaurusResultsDialog : public wxDialog {
  public:
    ThesaurusResultsDialog(wxWindow* parent, const std::string& word,
                           std::vector<std::string> alternatives,
                           shell::Announce announce = nullptr);
    const std::string& selected_alternative() const { return selected_; }
    void on_ok();
    std::string where_am_i() const;
    wxListBox* list() const { return list_; }

  private:
    std::vector<std::string> alternatives_;
    // Starts empty, which is what selected_alternative() gives a caller when nothing has been
    // chosen.
    std::string selected_;
    shell::Announce announce_;
    wxListBox* list_ = nullptr;
};

class ChatGPTChangeReviewDialog : public wxDialog {
  public:
    // Segments are taken by value: edits and Accept or Reject change the dialog's own copy, and
    // the caller's list stays as it was. The outcome comes back only through final_text().
    ChatGPTChangeReviewDialog(wxWindow* parent, std::vector<ChangeSegment> segments,
                              std::vector<std::size_t> change_indexes,
                              shell::Announce announce = nullptr);
    /// The text for the document: the field's edits saved first.
    std::string final_text();
    /// Accept (true) or Reject (false) the selected change.
    void set_selected_accepted(bool accepted);
    void load_selected_segment();
    std::string where_am_i() const;
    wxListBox* list() const { return list_; }
    wxTextCtrl* context_field() const { return context_; }
    wxTextCtrl* original_field() const { return original_; }
    wxTextCtrl* replacement_field() const { return replacement_; }

  private:
    // Text typed into the fields is not in segments_ until this has run, which is why final_text()
    // saves first and cannot be const.
    void save_field_edits_to_segment();
    void apply();
    std::vector<ChangeSegment> segments_;
    // Counts only the changes offered, so a position here is not a segment number: with {1, 3},
    // position 1 means segment 3.
    std::vector<std::size_t> change_indexes_;
    // Optional because 0 is a valid segment; empty means that the fields show none, so there is
    // nowhere to save edits to.
    std::optional<std::size_t> current_;  // the segment the fields show
    shell::Announce announce_;
    wxListBox* list_ = nullptr;
    wxTextCtrl* context_ = nullptr;
    wxTextCtrl* original_ = nullptr;
    wxTextCtrl* replacement_ = nullptr;
};

}  // namespace quilmo::word
