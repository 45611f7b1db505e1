/*
 * Shows a help text in a modal dialog and ties that dialog to a window's help key and menu
 * command. bind_context_help records the provider in one process-wide map and binds the handlers;
 * each request then asks the provider for its text and passes it to show_context_help, which
 * builds, runs and destroys the dialog. The dialog keeps its own copy of the variant and can open
 * a second help window about itself by the same function.
 */
#include "shell/context_help.h"

#include <map>

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "base/text.h"
#include "shell/foreground.h"
#include "shell/wx_scheduler.h"

namespace quilmo::shell {

// Set during static initialisation, so static initialisers in other source files must not rely on
// its value.
const int CONTEXT_HELP_ID = wxWindow::NewControlId();

namespace {

// Keyed by raw pointer, so an entry must go before its window's address can be used again; the
// destroy handler in bind_context_help sees to that.
std::map<wxWindow*, HelpProvider>& providers() {
    static std::map<wxWindow*, HelpProvider> map;
    return map;
}

}  // namespace

// The entry only sends a menu event with this id; the wxEVT_MENU handler from bind_context_help
// answers it.
wxAcceleratorEntry context_help_accelerator_entry() {
    return wxAcceleratorEntry(wxACCEL_CTRL | wxACCEL_ALT, 'Z', CONTEXT_HELP_ID);
}

bool is_context_help_key(const wxKeyEvent& event, const ContextHelpVariant& v) {
    return is_context_help_key(event.ControlDown(), event.AltDown(), event.ShiftDown(),
                               event.GetKeyCode(), v);
}

ContextHelpDialog::ContextHelpDialog(wxWindow* parent, const std::string& help_text,
                                     const ContextHelpVariant& v)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(v.title), wxDefaultPosition,
               wxSize(v.width, v.height), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      variant_(v) {
    auto* panel = new wxPanel(this);
    long style = wxTE_MULTILINE | wxTE_READONLY;
    if (v.word_wrap) style |= wxTE_WORDWRAP;
    // One string serves both the control and the window's description, so what is announced and
    // what is shown agree, footer included.
    const wxString shown = wxString::FromUTF8(with_help_footer(help_text, v));
    text_ = new wxTextCtrl(panel, wxID_ANY, shown, wxDefaultPosition, wxDefaultSize, style);
    // The focused text is read only at its caret's line, which wrapping cuts short:
    // the window says all of it as it opens.
    platform::set_accessible_description(this, shown);
    platform::set_accessible_name(text_, wxString::FromUTF8(v.text_name));
    auto* close = new wxButton(panel, wxID_CLOSE, wxString::FromUTF8(v.close_label));
    platform::set_accessible_name(close, wxString::FromUTF8(v.close_name));

    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(close);
    buttons->Realize();
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(text_, 1, wxEXPAND | wxALL, v.border);
    column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, v.border);
    panel->SetSizer(column);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizer(outer);
    SetSize(v.width, v.height);
    // One positive limit is enough to set both: 300 and 0 give wxSize(300, 0).
    if (v.min_width > 0 || v.min_height > 0) SetMinSize(wxSize(v.min_width, v.min_height));
    CentreOnParent();

    close->Bind(wxEVT_BUTTON, &ContextHelpDialog::on_close, this);
    // Close is the window's default button: Enter closes it from anywhere but the text.
    close->SetDefault();
    // The hook sees a key before the focused control does, so Escape works while the text has the
    // focus.
    Bind(wxEVT_CHAR_HOOK, &ContextHelpDialog::on_char_hook, this);
    // Before showing, so the screen reader starts reading at the top and the first
    // keys act from there.
    text_->SetInsertionPoint(0);
    give_first_focus(text_);
}

void ContextHelpDialog::on_close(wxCommandEvent&) { EndModal(wxID_CLOSE); }

void ContextHelpDialog::on_char_hook(wxKeyEvent& event) {
    const bool enter = event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER;
    if (event.GetKeyCode() == WXK_ESCAPE || (variant_.enter_closes && enter)) {
        // EndModal is valid only while a modal loop runs; a dialog shown with Show() has to be
        // closed the plain way.
        if (IsModal())
            EndModal(wxID_CLOSE);
        else
            Close();
        return;
    }
    if (!variant_.self_help.empty() && is_context_help_key(event, variant_)) {
        show_context_help(this, variant_.self_help, variant_);
        return;
    }
    // Without Skip the text control would never receive the arrow keys and the other reading keys.
    event.Skip();
}

void show_context_help(wxWindow* parent, const std::string& help_text,
                       const ContextHelpVariant& v) {
    if (v.blank_opens_nothing && base::trim(help_text).empty()) return;
    auto* dialog = new ContextHelpDialog(parent, help_text, v);
    if (!v.refocus_delays_ms.empty()) {
        // The delays are replaced in a copy, so the caller's variant stays unchanged. All of this
        // has to be scheduled before ShowModal, which does not return until the dialog closes; the
        // modal loop runs the timed calls.
        ForegroundVariant forced = v.foreground;
        forced.activation_delays_ms = v.refocus_delays_ms;
        schedule_foreground_activation(dialog, dialog->help_text_control(), forced);
        for (int delay : v.refocus_delays_ms)
            ui_scheduler().call_later(Milliseconds(delay),
                                      focus_unless_moved(dialog->help_text_control()));
    }
    dialog->ShowModal();
    // wxWidgets windows are ended with Destroy rather than delete, so that events still pending
    // for the dialog can be dealt with first.
    dialog->Destroy();
}

void bind_context_help(wxWindow* window, HelpProvider provider, const ContextHelpVariant& v) {
    if (!window) return;
    providers()[window] = provider;
    // The window's record goes with the window.
    window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& event) {
        // Destroy events travel up from child windows too, so without this test the first child to
        // go would remove the record.
        if (event.GetEventObject() == window) providers().erase(window);
        event.Skip();
    });
    // The handlers hold their own copies of the provider and the variant and do not read the map,
    // which serves context_help_provider. An empty provider gives an empty text, and
    // blank_opens_nothing then decides whether a window opens.
    auto show = [window, provider, v] {
        show_context_help(window, provider ? provider() : std::string(), v);
    };
    window->Bind(
        wxEVT_MENU, [show](wxCommandEvent&) { show(); }, CONTEXT_HELP_ID);
    window->Bind(wxEVT_CHAR_HOOK, [show, v](wxKeyEvent& event) {
        if (is_context_help_key(event, v)) {
            show();
            return;
        }
        event.Skip();
    });
}

HelpProvider context_help_provider(wxWindow* window) {
    auto it = providers().find(window);
    return it == providers().end() ? HelpProvider() : it->second;
}

}  // namespace quilmo::shell
