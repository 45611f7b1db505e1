// Every misspelling of the checked text with its line, for moving to one.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "shell/spell_session.h"

class wxListBox;

namespace quilmo::word {

/// A misspelling in text positions of the whole document, with its line from 1.
struct LinedSpellingIssue {
    shell::SpellingIssue issue;
    std::size_t line = 1;
};

class MisspelledWordsDialog : public wxDialog {
  public:
    /// `issues` in text order; `say` speaks where-am-I and the refusal (speech only).
    MisspelledWordsDialog(wxWindow* parent, std::vector<LinedSpellingIssue> issues,
                          std::function<void(const std::string&)> say);
    /// The chosen misspelling once the dialog ended with OK.
    const std::optional<LinedSpellingIssue>& selected_issue() const { return selected_issue_; }
    std::string where_am_i_text() const;
    wxListBox* list() const { return list_; }
    /// OK (Go To, Enter, a double click) keeps the selected misspelling, or stays
    /// open when none is selected.
    void EndModal(int code) override;

  private:
    std::vector<LinedSpellingIssue> issues_;
    std::function<void(const std::string&)> say_;
    std::optional<LinedSpellingIssue> selected_issue_;
    wxListBox* list_ = nullptr;
};

}  // namespace quilmo::word
