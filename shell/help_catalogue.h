// A window's texts chosen by the focused control: the help catalogue behind
// Ctrl+Alt+Z, and the same table for where-am-I sentences. A program lists its
// controls (or tests on the focus) in order, each with a text or a function that
// makes one at the moment of the key.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "shell/context_help.h"
#include "shell/variant.h"

class wxWindow;

namespace quilmo::shell {

class FocusTextTable {
  public:
    using Match = std::function<bool(wxWindow* focus)>;
    /// Called with the focused control (nullptr when nothing has the focus).
    using Text = std::function<std::string(wxWindow* focus)>;

    /// The control, or a window inside it (the focus of a composite control).
    FocusTextTable& add(wxWindow* control, std::string text);
    FocusTextTable& add(wxWindow* control, Text text);
    FocusTextTable& add(std::initializer_list<wxWindow*> controls, Text text);
    FocusTextTable& add_if(Match match, Text text);
    /// Matches any focus; put it last.
    FocusTextTable& otherwise(Text text);

    /// The text of the first entry that matches and gives a non-empty text;
    /// empty when none does.
    std::string text_for(wxWindow* focus) const;
    /// The text for the control focused in `root` (see focused_control_of).
    std::string text_in(wxWindow* root) const;

  private:
    std::vector<std::pair<Match, Text>> entries_;
};

/// Whether `focus` is `control` or a window inside it.
bool focus_within(wxWindow* focus, wxWindow* control);

/// "<heading>", an empty line, then "<body>": the shape of many help texts.
std::string heading_and_body(const std::string& heading, const std::string& body);

/// Binds Ctrl+Alt+Z on `window` to the catalogue's text for its focused control,
/// shown with the variant's help window and closing line.
void bind_help_catalogue(wxWindow* window, FocusTextTable catalogue, const ContextHelpVariant& v);

}  // namespace quilmo::shell
