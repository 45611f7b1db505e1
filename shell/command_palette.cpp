/*
 * Shows a filter field over a list of commands and hands back the one the user picks. Typing
 * recomputes `filtered_`, the positions in `commands_` that match, and the list shows one line for
 * each in the same order, so a list row is always looked up through `filtered_`. Enter, a double
 * click and OK meet in on_run, which asks choose_on_enter what to do and records the pick before
 * closing. run_command_centre drives the whole: it shows the dialog, copies the pick out, destroys
 * the dialog and posts the command to run afterwards.
 */
#include "shell/command_palette.h"

#include <numeric>

#include <quilmo/platform/accessibility.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "base/text.h"
#include "shell/dialog_help.h"
#include "shell/help_catalogue.h"
#include "shell/label_keys.h"
#include "shell/list_rows.h"

namespace quilmo::shell {

namespace {

wxString wx_text(const std::string& text) { return wxString::FromUTF8(text); }

}  // namespace

// Keeps its own copies of the commands and the spec, so the caller's may go. The controls are
// created in the order Tab visits them: field, list, OK, Cancel.
CommandCentreDialog::CommandCentreDialog(wxWindow* parent, std::vector<CommandDefinition> commands,
                                         const CommandCentreSpec& spec,
                                         const ContextHelpVariant& help, Speaker* speaker)
    : wxDialog(parent, wxID_ANY, wx_text(spec.texts.title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      commands_(std::move(commands)),
      spec_(spec),
      announce_(make_announcer(speaker, spec.speech, parent)) {
    const PaletteTexts& t = spec_.texts;
    const PaletteLayout& l = spec_.layout;
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* field_label = new wxStaticText(panel, wxID_ANY, wx_text(t.field_label));
    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER, and the spec's rule for
    // Enter in the field would not be applied.
    field_ =
        new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    platform::set_accessible_name(field_, wx_text(t.field_name));
    link_label(field_label, field_);
    if (l.label_beside_field) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(field_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, l.field_gap);
        row->Add(field_, 1, wxEXPAND);
        column->Add(row, 0, wxEXPAND | wxALL, l.border);
    } else {
        column->Add(field_label, 0, wxLEFT | wxRIGHT | wxTOP, l.border);
        column->Add(field_, 0, wxEXPAND | wxALL, l.border);
    }

    auto* list_label = new wxStaticText(panel, wxID_ANY, wx_text(t.list_label));
    list_ =
        new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    list_->SetMinSize(wxSize(l.list_min_width, l.list_min_height));
    platform::set_accessible_name(list_, wx_text(t.list_name));
    link_label(list_label, list_);
    column->Add(list_label, 0, wxLEFT | wxRIGHT, l.border);
    column->Add(list_, 1, wxEXPAND | wxALL, l.border);

    ok_ = new wxButton(panel, wxID_OK, wx_text(t.ok_label));
    platform::set_accessible_name(ok_, wx_text(t.ok_name));
    cancel_ = new wxButton(panel, wxID_CANCEL, wx_text(t.cancel_label));
    platform::set_accessible_name(cancel_, wx_text(t.cancel_name));
    ok_->SetDefault();
    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(ok_);
    buttons->AddButton(cancel_);
    buttons->Realize();
    column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, l.border);

    panel->SetSizer(column);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizer(outer);
    Fit();
    // A fixed size needs both numbers; with only one above 0 the fitted size stays and becomes the
    // minimum.
    if (l.width > 0 && l.height > 0)
        SetSize(l.width, l.height);
    else
        SetMinSize(GetSize());
    CentreOnParent();

    field_->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        update_matches();
        event.Skip();
    });
    field_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_run(EnterSource::Field); });
    list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_run(EnterSource::List); });
    // OK counts as Enter in the list, so the field's rule plays no part. The event is not skipped:
    // wxDialog's own handling of wxID_OK would close the dialog even when there is nothing to run.
    ok_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_run(EnterSource::List); });
    Bind(wxEVT_CHAR_HOOK, &CommandCentreDialog::on_char_hook, this);
    bind_where_am_i(
        this, [this] { return where_am_i_text(); }, announce_);
    bind_help_catalogue(this, help_catalogue(), help);

    // The field starts blank and has sent no text event yet, so the first fill is made by hand. It
    // needs the list and OK to exist, as show_rows uses both.
    update_matches();
    // Once showing, so the focus lands in the shown dialog. On a busy desktop this
    // can come after the user's first keys: a focus already inside the dialog was
    // put there by the user or the dialog's own first focus, and stays.
    CallAfter([this] {
        if (!focus_within(wxWindow::FindFocus(), this)) field_->SetFocus();
    });
}

// Points into `commands_`, so it is valid only as long as the dialog; copy the command before
// Destroy.
const CommandDefinition* CommandCentreDialog::selected_command() const {
    return chosen_ ? &commands_[*chosen_] : nullptr;
}

void CommandCentreDialog::update_matches() {
    show_rows(matching_commands(commands_, field_->GetValue().utf8_string(), spec_.rules.match,
                                spec_.rules.blank_lists_all, spec_.rules.aliases_apart));
}

// The one place that changes `filtered_`, which keeps it in step with the list. With `filtered_` =
// {2, 5}, list row 1 stands for commands_[5]. Each refill asks for the first row to be selected,
// so an earlier selection is not kept.
void CommandCentreDialog::show_rows(std::vector<size_t> rows) {
    filtered_ = std::move(rows);
    std::vector<std::string> lines;
    for (size_t row : filtered_) lines.push_back(command_line_text(commands_[row]));
    replace_items(list_, lines, filtered_.empty() ? std::nullopt : std::optional<size_t>(0));
    if (spec_.rules.ok_needs_match) ok_->Enable(!filtered_.empty());
}

std::optional<size_t> CommandCentreDialog::selected_row() const {
    const int row = list_->GetSelection();
    // wxNOT_FOUND is negative and would turn into a huge row number in the cast.
    if (row == wxNOT_FOUND) return std::nullopt;
    return static_cast<size_t>(row);
}

void CommandCentreDialog::on_run(EnterSource source) {
    // Comes before the rules on purpose of the text's contract: with OnlyMatchElseList, Enter on
    // an empty list speaks this text instead of moving the focus there.
    if (source == EnterSource::Field && filtered_.empty() && !spec_.texts.field_no_match.empty()) {
        announce_(spec_.texts.field_no_match);
        return;
    }
    const EnterChoice choice = choose_on_enter(
        spec_.rules, source, field_->GetValue().utf8_string(), filtered_.size(), selected_row());
    if (choice.kind == EnterChoice::NothingToRun) {
        if (!spec_.texts.nothing_to_run.empty()) announce_(spec_.texts.nothing_to_run);
        return;
    }
    if (choice.kind == EnterChoice::MoveToList) {
        list_->SetFocus();
        return;
    }
    // What remains is Ignore: the palette stays open and says nothing.
    if (choice.kind != EnterChoice::Run) return;
    // Set before closing, since the caller reads selected_command as soon as ShowModal returns.
    chosen_ = filtered_[choice.row];
    // EndModal is valid only in a modal dialog. A modeless one is hidden, not destroyed, so its
    // result can still be read.
    if (IsModal()) {
        EndModal(wxID_OK);
    } else {
        SetReturnCode(wxID_OK);
        Hide();
    }
}

void CommandCentreDialog::on_char_hook(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const bool plain = !event.ControlDown() && !event.AltDown() && !event.ShiftDown();
    wxWindow* focus = focused_control_of(this);
    // Closes without touching `chosen_`; the return code tells the caller that nothing was picked.
    if (code == WXK_ESCAPE && plain) {
        if (IsModal()) {
            EndModal(wxID_CANCEL);
        } else {
            SetReturnCode(wxID_CANCEL);
            Hide();
        }
        return;
    }
    // Handled and not skipped, so the default button does not act on the same Enter a second time.
    if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && plain && focus_within(focus, list_)) {
        on_run(EnterSource::List);
        return;
    }
    // The list is filled first and the event then skipped below, so that Tab still moves the
    // focus, now to a list with rows. With three commands `all` is {0, 1, 2}, the table's own
    // order.
    if (code == WXK_TAB && plain && spec_.rules.tab_from_blank_lists_all &&
        focus_within(focus, field_) && filtered_.empty() &&
        base::trim(field_->GetValue().utf8_string()).empty()) {
        std::vector<size_t> all(commands_.size());
        std::iota(all.begin(), all.end(), size_t{0});
        show_rows(std::move(all));
    }
    event.Skip();
}

std::string CommandCentreDialog::where_am_i_text() const {
    wxWindow* focus = focused_control_of(self());
    PaletteState state;
    if (focus_within(focus, field_))
        state.focus = PaletteFocus::Field;
    else if (focus_within(focus, list_))
        state.focus = PaletteFocus::List;
    else if (control_kind<wxAnyButton>(focus, self()))
        state.focus = PaletteFocus::Button;
    state.field_text = field_->GetValue().utf8_string();
    state.listed = filtered_.size();
    state.selected = selected_row();
    // Guards the lookup through `filtered_`; the name and line stay empty without a valid row.
    if (state.selected && *state.selected < filtered_.size()) {
        const CommandDefinition& command = commands_[filtered_[*state.selected]];
        state.selected_name = command.name;
        state.selected_line = command_line_text(command);
    }
    state.control_name = control_name(focus);
    // An unnamed control is described by its label; if that is empty too, palette_where_am_i puts
    // in the spec's text for unnamed controls.
    if (state.control_name.empty()) state.control_name = control_label(focus);
    return palette_where_am_i(spec_.texts.where_am_i, state);
}

// The entries capture this dialog, so the table must not outlive it. The help texts are copied
// into them, while the selection is read at the moment help is asked for.
FocusTextTable CommandCentreDialog::help_catalogue() const {
    const PaletteHelpTexts& h = spec_.texts.help;
    FocusTextTable table;
    if (h.generic) {
        table.otherwise([this, purpose = h.generic_purpose](wxWindow*) {
            return generic_dialog_context_help(self(), purpose);
        });
        return table;
    }
    // "{selection}" in the list's text is the sentence about its selected row.
    table.add(field_, h.field)
        .add(list_,
             [this, text = h.list](wxWindow*) {
                 // wx counts rows from 0 and the sentence from 1: selection 1 in a list of five
                 // reads "2 of 5".
                 const int row = list_->GetSelection();
                 const std::string sentence = row == wxNOT_FOUND
                                                  ? "No item is selected."
                                                  : "The selected item is " +
                                                        list_->GetString(row).utf8_string() + ", " +
                                                        std::to_string(row + 1) + " of " +
                                                        std::to_string(list_->GetCount()) + ".";
                 return fill_template(text, {{"selection", sentence}});
             })
        .add(ok_, h.ok)
        .add(cancel_, h.cancel);
    table.otherwise([other = h.other](wxWindow*) { return other; });
    return table;
}

std::string CommandCentreDialog::context_help_text() const {
    return help_catalogue().text_in(self());
}

// The order matters: the pick and the announcer are copied while the dialog exists, and only then
// is it destroyed.
void run_command_centre(wxWindow* parent, std::vector<CommandDefinition> commands,
                        const CommandCentreSpec& spec, const ContextHelpVariant& help,
                        Speaker* speaker,
                        const std::function<void(CommandCentreDialog&)>& prepare) {
    auto* dialog = new CommandCentreDialog(parent, std::move(commands), spec, help, speaker);
    if (prepare) prepare(*dialog);
    const int result = dialog->ShowModal();
    std::optional<CommandDefinition> chosen;
    if (result == wxID_OK && dialog->selected_command()) chosen = *dialog->selected_command();
    const Announce announce = dialog->announcer();
    dialog->Destroy();
    if (!chosen) {
        if (!spec.texts.cancelled.empty()) announce(spec.texts.cancelled);
        return;
    }
    // After the palette has gone, on the window that was in front when it opened.
    wxWeakRef<wxWindow> alive(parent);
    // The weak reference turns null if the parent is destroyed before the posted call runs, and
    // the command is then dropped. A null parent has the same effect.
    wxTheApp->CallAfter([alive, announce, command = std::move(*chosen)] {
        if (alive) run_command(command, announce);
    });
}

}  // namespace quilmo::shell
