// The boxes and choosers a window asks the user through: message boxes, questions,
// file and folder choosers. One interface, so a test replaces them all at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/variant.h"

class wxWindow;

namespace quilmo::shell {

enum class MessageKind { Information, Warning, Error };

/// The answer to a question; Cancel also when the box was closed.
enum class Answer { Yes, No, Cancel };

/// A Yes/No or Yes/No/Cancel question. Empty labels keep "Yes", "No", "Cancel".
struct Question {
    std::string message;
    std::string title;
    bool with_cancel = false;
    Answer default_answer = Answer::Yes;
    std::string yes_label, no_label, cancel_label;
    /// A warning sign in place of the question mark (a question about a risk).
    bool warning = false;
};

/// How a message box comes up. With `foreground`, the box is forced to the front as
/// that record says (after the current event and after each of its delays) with the
/// focus on its OK button: for a box that must reach the user while another
/// program's window is in front. Without, it is shown as the toolkit shows it.
struct MessageOptions {
    std::optional<ForegroundVariant> foreground;
};

/// What a file chooser is asked. `wildcard` is "Description|*.ext;*.ext2|..."; an
/// empty folder leaves the start to the toolkit.
struct FileRequest {
    std::string title;
    std::string folder;
    std::string file_name;
    std::string wildcard;
    bool multiple = false;  // open choosers only
    /// The filter of the wildcard selected at first (save choosers).
    int filter_index = 0;
};

/// A save chooser's answer: the path and which filter of the wildcard was
/// selected (0 for the first), which decides the format where the path does not.
struct SaveChoice {
    std::string path;
    int filter_index = 0;
};

class Prompts {
  public:
    virtual ~Prompts() = default;
    /// A modal box with one OK button.
    virtual void message(wxWindow* parent, MessageKind kind, const std::string& text,
                         const std::string& title, const MessageOptions& options) = 0;
    virtual Answer ask(wxWindow* parent, const Question& question) = 0;
    /// The chosen existing files (one unless `multiple`); nothing on Cancel.
    virtual std::optional<std::vector<std::string>> choose_open_files(
        wxWindow* parent, const FileRequest& request) = 0;
    /// The chosen path to save to, replacing a file only once the user agreed.
    virtual std::optional<std::string> choose_save_file(wxWindow* parent,
                                                        const FileRequest& request) = 0;
    /// choose_save_file with the selected filter. A replacement that does not
    /// answer it gives choose_save_file's path with the first filter.
    virtual std::optional<SaveChoice> choose_save_file_with_filter(wxWindow* parent,
                                                                   const FileRequest& request);
    /// The chosen existing folder, starting at `start` (the home folder when `start`
    /// names no folder); nothing on Cancel.
    virtual std::optional<std::string> choose_folder(wxWindow* parent, const std::string& message,
                                                     const std::string& start) = 0;
    /// The index of the chosen item (the first preselected); nothing on Cancel.
    virtual std::optional<int> choose_one(wxWindow* parent, const std::string& message,
                                          const std::string& title,
                                          const std::vector<std::string>& items) = 0;
    /// A one-line text entry box holding `value`; the text as typed, nothing on Cancel
    /// (and nothing from a replacement that does not answer it).
    virtual std::optional<std::string> ask_text(wxWindow* parent, const std::string& message,
                                                const std::string& title, const std::string& value);
};

/// The prompts in use: the toolkit's boxes unless a test replaced them.
Prompts& prompts();

/// Replaces the prompts (tests); nullptr restores the toolkit's. Returns the
/// replacement in use before. Kept apart from the toolkit's prompts, so that a
/// test of a unit without windows can put its own in place.
Prompts* set_prompts_for_testing(Prompts* replacement);
/// The replacement in use; nullptr for the toolkit's.
Prompts* prompts_replacement();

/// The shorthand most callers need.
void show_information_box(wxWindow* parent, const std::string& message, const std::string& title,
                          const MessageOptions& options = {});
void show_warning_box(wxWindow* parent, const std::string& message, const std::string& title,
                      const MessageOptions& options = {});
void show_error_box(wxWindow* parent, const std::string& message, const std::string& title,
                    const MessageOptions& options = {});
/// A Yes/No question; true only for Yes. `no_is_default` makes No the default button.
bool ask_yes_no(wxWindow* parent, const std::string& message, const std::string& title,
                bool no_is_default = false);
/// One existing file; nothing on Cancel.
std::optional<std::string> choose_open_file(wxWindow* parent, const FileRequest& request);
std::optional<std::string> choose_existing_folder(wxWindow* parent, const std::string& message,
                                                  const std::string& start);
/// A one-line text entry box; nothing on Cancel.
std::optional<std::string> ask_text(wxWindow* parent, const std::string& message,
                                    const std::string& title, const std::string& value);

}  // namespace quilmo::shell
