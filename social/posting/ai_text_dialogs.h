// The four small dialogs of the AI text tools and translation: choosing a tool
// over the text it will work on, choosing the language to translate into,
// choosing a thesaurus alternative, and reading a result that goes back nowhere.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "social/posting/openai_text.h"

class wxComboBox;
class wxListBox;
class wxTextCtrl;

namespace quilmo::social {

inline constexpr const char* TRANSLATE_LANGUAGE_CHOICES[] = {
    "English", "French",   "German",    "Spanish", "Italian", "Portuguese", "Brazilian Portuguese",
    "Dutch",   "Swedish",  "Norwegian", "Danish",  "Polish",  "Ukrainian",  "Welsh",
    "Irish",   "Japanese", "Chinese"};

class ChatGPTTextToolsDialog : public wxDialog {
  public:
    /// With `whole_field_scope` and a `current_word`, the word tools show and work
    /// on that word instead of the whole text.
    ChatGPTTextToolsDialog(wxWindow* parent, std::vector<ChatGPTTextTool> tools,
                           const std::string& initial_text, const std::string& current_word = "",
                           bool whole_field_scope = false);

    /// The chosen tool after OK.
    const std::optional<ChatGPTTextTool>& selected_tool() const { return selected_tool_; }
    /// The Text field as it stands (the user may have edited it).
    std::string selected_text() const;

    void on_tool_changed();
    void on_ok();
    void where_am_i();
    wxListBox* tools_list() const { return tools_list_; }
    wxTextCtrl* text_field() const { return text_; }

  private:
    std::vector<ChatGPTTextTool> tools_;
    std::optional<ChatGPTTextTool> selected_tool_;
    std::string initial_text_;
    std::string current_word_;
    bool whole_field_scope_;
    bool word_tool_text_active_ = false;
    wxListBox* tools_list_ = nullptr;
    wxTextCtrl* text_ = nullptr;
};

class TranslateTextDialog : public wxDialog {
  public:
    TranslateTextDialog(wxWindow* parent, const std::string& initial_text,
                        const std::string& default_language = "English");

    /// After OK: the trimmed language and the Text field's content.
    const std::string& target_language() const { return target_language_; }
    const std::string& source_text() const { return source_text_; }

    void on_ok();
    void where_am_i();
    wxComboBox* language_box() const { return language_; }
    wxTextCtrl* text_field() const { return text_; }

  private:
    std::string target_language_;
    std::string source_text_;
    wxComboBox* language_ = nullptr;
    wxTextCtrl* text_ = nullptr;
};

class ChatGPTThesaurusDialog : public wxDialog {
  public:
    ChatGPTThesaurusDialog(wxWindow* parent, const std::string& word,
                           const std::vector<std::string>& alternatives);

    const std::string& selected_alternative() const { return selected_alternative_; }

    void on_ok();
    void where_am_i();
    wxListBox* alternatives_list() const { return list_; }

  private:
    std::string selected_alternative_;
    wxListBox* list_ = nullptr;
};

class ChatGPTTextResultDialog : public wxDialog {
  public:
    ChatGPTTextResultDialog(wxWindow* parent, const std::string& title, const std::string& label,
                            const std::string& text);

    void where_am_i();
    wxTextCtrl* text_field() const { return text_; }

  private:
    std::string title_;
    std::string label_;
    wxTextCtrl* text_ = nullptr;
};

}  // namespace quilmo::social
