// The dialogs of the heading and link lists (a choice list with a typed search whose
// letters are forgotten 1.2 s after the last key), of Word Count and of Read with
// Speech Dispatcher Voice.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "shell/where_am_i.h"
#include "word/window/voice_reading.h"
#include "word/window/word_count.h"

class wxChoice;
class wxListBox;
class wxRadioBox;

namespace quilmo::shell {
class OneShotTimer;
class Scheduler;
}  // namespace quilmo::shell

namespace quilmo::word {

struct DocumentElementItem {
    std::string label;
    std::size_t position = 0;
};

class DocumentElementListDialog : public wxDialog {
  public:
    /// `empty_name` is the element's word in the where-am-I line ("heading").
    DocumentElementListDialog(wxWindow* parent, const std::string& title, const std::string& label,
                              std::vector<DocumentElementItem> items, const std::string& empty_name,
                              shell::Scheduler& scheduler, shell::Announce announce);
    ~DocumentElementListDialog() override;
    std::optional<DocumentElementItem> selected_item() const;
    /// The typed text still counting (for tests).
    const std::string& typed_text() const { return typed_; }

  private:
    void on_list_key(wxKeyEvent& event);
    void on_list_char(wxKeyEvent& event);

    std::string title_;
    std::vector<DocumentElementItem> items_;
    std::vector<std::string> rows_;
    wxListBox* list_ = nullptr;
    std::string typed_;
    std::unique_ptr<shell::OneShotTimer> reset_timer_;
};

class WordCountDialog : public wxDialog {
  public:
    WordCountDialog(wxWindow* parent, const std::string& summary, shell::Announce announce);
};

class WindowsVoiceReadDialog : public wxDialog {
  public:
    WindowsVoiceReadDialog(wxWindow* parent, std::vector<WindowsVoice> voices,
                           const std::string& default_scope, shell::Announce announce);
    std::optional<WindowsVoice> selected_voice() const;
    /// "selection", "paragraph" or "document".
    std::string selected_scope() const;

  private:
    std::vector<WindowsVoice> voices_;
    wxChoice* voice_ = nullptr;
    wxRadioBox* scope_ = nullptr;
};

}  // namespace quilmo::word
