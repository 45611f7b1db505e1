/*
 * Shows the program's modal boxes: messages, questions, text and list prompts, and file and folder
 * choosers. The free functions go through prompts(), which picks a replacement if one is set and
 * the wxWidgets implementation otherwise, so callers never touch a dialog class. That
 * implementation builds each box on the stack, runs it with ShowModal and reads the answer before
 * the box is destroyed. A dismissed prompt or chooser comes back as nullopt, which keeps it apart
 * from an accepted empty text.
 */
#include "shell/prompts.h"

#include <filesystem>
#include <memory>

#include <algorithm>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/paths.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "shell/error_words.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/list_rows.h"
#include "shell/program_context.h"
#include "shell/where_am_i.h"

namespace quilmo::shell {

namespace {

// The toolkit's message dialog is named after its icon ("Error"), not its title, on
// GTK, and complains about the focus as it closes: the boxes are built here instead,
// as alerts named by their title.
class MessageBoxDialog : public wxDialog {
  public:
    MessageBoxDialog(wxWindow* parent, const wxArtID& icon, const std::string& text,
                     const std::string& title, const std::vector<ButtonSpec>& buttons,
                     int default_id, int escape_id)
        : wxDialog(parent, wxID_ANY, wx(title)) {
        Form form(this);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticBitmap(form.panel(), wxID_ANY,
                                    wxArtProvider::GetBitmap(icon, wxART_MESSAGE_BOX)),
                 0, wxRIGHT, 12);
        // Created empty and filled with SetLabelText, which shows an ampersand as it stands; a
        // label given to the constructor would take it as an access key mark.
        auto* message = new wxStaticText(form.panel(), wxID_ANY, "");
        message->SetLabelText(wx(text));
        // Wrap breaks the text the label holds at that moment, so it has to follow SetLabelText.
        message->Wrap(440);
        row->Add(message, 1, wxALIGN_CENTER_VERTICAL);
        form.column()->Add(row, 0, wxEXPAND | wxALL, 4);
        for (wxButton* button : form.buttons(buttons)) {
            // The pressed button's id becomes the result of ShowModal, which is what
            // WxPrompts::ask switches on.
            button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { EndModal(event.GetId()); });
            if (button->GetId() == default_id) default_button_ = button;
        }
        form.finish();
        // Escape acts as the button with this id, so it should be one of those passed in.
        SetEscapeId(escape_id);
        // The size is settled from the content before centring; the other way round the box would
        // grow away from the centre.
        GetSizer()->SetSizeHints(this);
        CentreOnParent();
        platform::make_accessible_alert(this, wx(title), wx(text));
        // Stays null when default_id names none of the buttons, for example a default of Cancel in
        // a question without a Cancel button. The toolkit then decides where the focus starts.
        if (default_button_) {
            default_button_->SetDefault();
            default_button_->SetFocus();
        }
    }

    wxButton* default_button() const { return default_button_; }

  private:
    wxButton* default_button_ = nullptr;
};

// The program's context help, or the suite's for a window made outside a program.
ContextHelpVariant help_variant() {
    // The check comes first because program_variant throws until the context has been set.
    return has_program_context() ? program_variant().context_help : ContextHelpVariant{};
}

// A label's text shown as it stands: an ampersand is not an access key.
std::string literal_label(const std::string& text) {
    // Each ampersand is doubled, as the toolkit shows "&&" as one: "Name & address" becomes "Name
    // && address".
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

// Where a folder chooser opens: the folder the field names, else the home folder.
// Left to itself the toolkit opens on its Recent list, where a typed path goes
// nowhere.
std::string folder_to_open(const std::string& start) {
    // With an error code is_directory reports failure by returning false, so a folder that cannot
    // be examined leads to the home folder and not to an exception.
    std::error_code ec;
    const std::filesystem::path named(start);
    // A relative path is turned down even if it exists, since its meaning would depend on the
    // current directory. A path to a file or to a folder since removed also falls through to home.
    if (!start.empty() && named.is_absolute() && std::filesystem::is_directory(named, ec))
        return start;
    return platform::known_folder(platform::KnownFolder::Home).string();
}

// The prompt is the field's label and name, so the screen reader reads it with
// the field as the box opens.
class TextPromptDialog : public wxDialog {
  public:
    TextPromptDialog(wxWindow* parent, const std::string& message, const std::string& title,
                     const std::string& value)
        : wxDialog(parent, wxID_ANY, wx(title)) {
        Form form(this);
        // The label gets the doubled ampersands, the last argument the plain message. Without
        // wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER, and the handler below would
        // never run.
        field_ = form.text(literal_label(message), value, wxTE_PROCESS_ENTER, message);
        form.buttons({{wxID_OK, "OK", ""}, {wxID_CANCEL, "Cancel", ""}});
        form.finish(message + "\nType the text, then press Enter to accept or Escape to cancel.",
                    help_variant());
        field_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { EndModal(wxID_OK); });
        // Title and message are captured by value because the constructor's references may be gone
        // when the sentence is asked for. The field is read at that time, so the sentence gives
        // what is typed now.
        bind_where_am_i(
            this,
            [this, title, message] {
                return title + ", " + message + ", " +
                       text_or(field_->GetValue().utf8_string(), "blank");
            },
            dialog_announcer(parent, this));
        GetSizer()->SetSizeHints(this);
        // A floor for the width only: a box that came out 300 wide becomes 420 with its height
        // kept. It runs before centring so that the final size is the one centred.
        if (GetSize().GetWidth() < 420) SetSize(wxSize(420, GetSize().GetHeight()));
        CentreOnParent();
        field_->SetFocus();
        // With the starting value selected, the first typed character replaces it.
        field_->SelectAll();
    }
    std::string value() const { return field_->GetValue().utf8_string(); }

  private:
    wxTextCtrl* field_ = nullptr;
};

// One item of a list, the first preselected; the list is named by the message.
class ChoicePromptDialog : public wxDialog {
  public:
    ChoicePromptDialog(wxWindow* parent, const std::string& message, const std::string& title,
                       const std::vector<std::string>& items)
        : wxDialog(parent, wxID_ANY, wx(title)) {
        Form form(this);
        list_ = form.list(literal_label(message), items, 160, 1);
        form.buttons({{wxID_OK, "OK", ""}, {wxID_CANCEL, "Cancel", ""}});
        form.finish(message +
                        "\nChoose an item with the arrow keys, then press Enter to "
                        "accept or Escape to cancel.",
                    help_variant());
        list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { EndModal(wxID_OK); });
        // The dialog sees the key here before the focused control does. Only a plain Enter with
        // the list focused accepts; with the focus on Cancel, Enter is skipped on and still
        // presses that button.
        Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
            const int key = event.GetKeyCode();
            if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers() &&
                FindFocus() == list_)
                return EndModal(wxID_OK);
            event.Skip();
        });
        bind_where_am_i(
            this,
            [this, title, message] {
                return title + ", " + message + ", " + list_position_text(list_state_of(list_));
            },
            dialog_announcer(parent, this));
        GetSizer()->SetSizeHints(this);
        if (GetSize().GetWidth() < 420) SetSize(wxSize(420, GetSize().GetHeight()));
        CentreOnParent();
        // An empty list has no row 0 to select. Accepting such a box gives nullopt from chosen(),
        // the same as cancelling.
        if (!items.empty()) focus_list_row(list_, 0);
        list_->SetFocus();
    }
    std::optional<int> chosen() const {
        // The row is a zero-based index into the items passed to the constructor, as they are
        // shown in the same order.
        const int row = list_->GetSelection();
        return row == wxNOT_FOUND ? std::nullopt : std::optional<int>(row);
    }

  private:
    wxListBox* list_ = nullptr;
};

class WxPrompts : public Prompts {
  public:
    std::optional<std::string> ask_text(wxWindow* parent, const std::string& message,
                                        const std::string& title,
                                        const std::string& value) override {
        TextPromptDialog box(parent, message, title, value);
        if (box.ShowModal() != wxID_OK) return std::nullopt;
        return box.value();
    }
    void message(wxWindow* parent, MessageKind kind, const std::string& text,
                 const std::string& title, const MessageOptions& options) override {
        const wxArtID icon = kind == MessageKind::Error     ? wxART_ERROR
                             : kind == MessageKind::Warning ? wxART_WARNING
                                                            : wxART_INFORMATION;
        MessageBoxDialog box(parent, icon, text, title, {{wxID_OK, "OK", ""}}, wxID_OK, wxID_OK);
        // Attempts that come due once the box has closed find it gone and do nothing.
        if (options.foreground)
            schedule_foreground_activation(&box, box.default_button(), *options.foreground);
        box.ShowModal();
    }

    Answer ask(wxWindow* parent, const Question& q) override {
        std::vector<ButtonSpec> buttons = {{wxID_YES, base::or_default(q.yes_label, "&Yes"), ""},
                                           {wxID_NO, base::or_default(q.no_label, "&No"), ""}};
        if (q.with_cancel)
            buttons.push_back({wxID_CANCEL, base::or_default(q.cancel_label, "Cancel"), ""});
        // These ids must match the buttons above, as the box finds its default button by comparing
        // ids.
        const int default_id = q.default_answer == Answer::No       ? wxID_NO
                               : q.default_answer == Answer::Cancel ? wxID_CANCEL
                                                                    : wxID_YES;
        // Without a Cancel button Escape is No, as the toolkit's own question box has it.
        MessageBoxDialog box(parent, q.warning ? wxART_WARNING : wxART_QUESTION, q.message, q.title,
                             buttons, default_id, q.with_cancel ? wxID_CANCEL : wxID_NO);
        switch (box.ShowModal()) {
            case wxID_YES:
                return Answer::Yes;
            case wxID_NO:
                return Answer::No;
            // Everything other than Yes and No counts as Cancel, so an unexpected result is never
            // taken for consent.
            default:
                return Answer::Cancel;
        }
    }

    std::optional<std::vector<std::string>> choose_open_files(wxWindow* parent,
                                                              const FileRequest& r) override {
        long style = wxFD_OPEN | wxFD_FILE_MUST_EXIST | (r.multiple ? wxFD_MULTIPLE : 0);
        wxFileDialog chooser(parent, wx(r.title), wx(r.folder), wx(r.file_name), wx(r.wildcard),
                             style);
        if (chooser.ShowModal() != wxID_OK) return std::nullopt;
        wxArrayString paths;
        // The list form serves single and multiple choice alike; choose_open_file relies on this
        // and takes the first entry.
        chooser.GetPaths(paths);
        std::vector<std::string> chosen;
        for (const auto& path : paths) chosen.push_back(path.utf8_string());
        return chosen;
    }

    std::optional<std::string> choose_save_file(wxWindow* parent, const FileRequest& r) override {
        // Runs the same chooser and drops the filter index, so both save calls behave alike.
        auto chosen = choose_save_file_with_filter(parent, r);
        if (!chosen) return std::nullopt;
        return chosen->path;
    }

    std::optional<SaveChoice> choose_save_file_with_filter(wxWindow* parent,
                                                           const FileRequest& r) override {
        wxFileDialog chooser(parent, wx(r.title), wx(r.folder), wx(r.file_name), wx(r.wildcard),
                             wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        // Index 0 is the chooser's own starting filter, so only a later one has to be set.
        if (r.filter_index > 0) chooser.SetFilterIndex(r.filter_index);
        if (chooser.ShowModal() != wxID_OK) return std::nullopt;
        // A negative index, meaning no filter is known, is reported as 0, so callers can use the
        // result as a position.
        return SaveChoice{chooser.GetPath().utf8_string(), std::max(0, chooser.GetFilterIndex())};
    }

    std::optional<std::string> choose_folder(wxWindow* parent, const std::string& message,
                                             const std::string& start) override {
        wxDirDialog chooser(parent, wx(message), wx(folder_to_open(start)),
                            wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
        if (chooser.ShowModal() != wxID_OK) return std::nullopt;
        return chooser.GetPath().utf8_string();
    }

    std::optional<int> choose_one(wxWindow* parent, const std::string& message,
                                  const std::string& title,
                                  const std::vector<std::string>& items) override {
        ChoicePromptDialog box(parent, message, title, items);
        if (box.ShowModal() != wxID_OK) return std::nullopt;
        // Read while the box still exists, since the selection lives in its list control.
        return box.chosen();
    }
};

}  // namespace

std::optional<std::string> ask_text(wxWindow* parent, const std::string& message,
                                    const std::string& title, const std::string& value) {
    return prompts().ask_text(parent, message, title, value);
}

Prompts& prompts() {
    static WxPrompts standard;
    // Looked up on every call, so setting or removing a replacement takes effect with the next
    // prompt. The standard object is made once and holds no state.
    Prompts* replaced = prompts_replacement();
    return replaced ? *replaced : standard;
}

void show_information_box(wxWindow* parent, const std::string& message, const std::string& title,
                          const MessageOptions& options) {
    prompts().message(parent, MessageKind::Information, message, title, options);
}

void show_warning_box(wxWindow* parent, const std::string& message, const std::string& title,
                      const MessageOptions& options) {
    prompts().message(parent, MessageKind::Warning, message, title, options);
}

void show_error_box(wxWindow* parent, const std::string& message, const std::string& title,
                    const MessageOptions& options) {
    prompts().message(parent, MessageKind::Error, message, title, options);
}

void show_exception_box(wxWindow* parent, const std::exception& error, const std::string& title,
                        const std::string& own) {
    // Goes through show_error_box, so a replacement receives it as an ordinary message of kind
    // Error.
    show_error_box(parent, plain_error(error, own), title);
}

bool ask_yes_no(wxWindow* parent, const std::string& message, const std::string& title,
                bool no_is_default) {
    Question q;
    q.message = message;
    q.title = title;
    q.default_answer = no_is_default ? Answer::No : Answer::Yes;
    // Only an explicit Yes gives true; No and Cancel both give false, whichever button is the
    // default.
    return prompts().ask(parent, q) == Answer::Yes;
}

std::optional<std::string> choose_open_file(wxWindow* parent, const FileRequest& request) {
    // The request is copied because the caller's is const. Clearing multiple means that a request
    // allowing several files still yields one path here.
    FileRequest one = request;
    one.multiple = false;
    auto chosen = prompts().choose_open_files(parent, one);
    // An accepted but empty list is treated as a cancel, which also keeps front() from being
    // called on an empty vector.
    if (!chosen || chosen->empty()) return std::nullopt;
    return chosen->front();
}

std::optional<std::string> choose_existing_folder(wxWindow* parent, const std::string& message,
                                                  const std::string& start) {
    return prompts().choose_folder(parent, message, start);
}

}  // namespace quilmo::shell
