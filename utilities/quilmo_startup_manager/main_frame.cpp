/*
 * Runs the main window: it lists the start-up entries on a worker, shows them and acts on the
 * selected one. The list box and items_ run in parallel, row for row, and selected_item is the
 * bridge between them. A refresh carries the old selection along as keys and a row, and show_items
 * uses them to find the entry again in the new listing. Listing and explanation work in the
 * background and report through callbacks that capture the frame, so both tasks are cancelled
 * before it goes away.
 */
#include "utilities/quilmo_startup_manager/main_frame.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/speech.h"
#include "shell/wx_scheduler.h"
#include "utilities/quilmo_startup_manager/item_explanation.h"
#include "utilities/quilmo_startup_manager/variant.h"

namespace quilmo::startup_manager {

namespace {

const char* const LIST_NAME = "Startup apps";

const char* const LIST_HELP =
    "Startup apps lists programs that may start automatically with the desktop. Use Up Arrow "
    "and "
    "Down Arrow to move through the list. Press Enter or Num Pad Enter for Details. Press Alt+D "
    "to disable an enabled item. Press Alt+E to enable a disabled item. Leave JAWS-related "
    "entries enabled.";
const char* const DETAILS_HELP =
    "Details opens a read-only text window with information about the selected startup item. "
    "Press Enter or Space to open the details.";
const char* const EXPLAIN_HELP =
    "Explain asks ChatGPT for a short plain-language description of the selected startup item. "
    "Press Enter or Space to request the explanation.";
const char* const TOGGLE_HELP =
    " changes whether the selected item starts automatically with the desktop. Disabling an item "
    "can make the desktop start faster, but leave JAWS-related items enabled. Press Enter or "
    "Space to "
    "continue after confirmation.";
const char* const REFRESH_HELP =
    "Refresh scans the desktop's autostart locations again and rebuilds the list. Press Enter or "
    "Space to refresh.";
const char* const CLOSE_HELP = "Close exits Startup Programs. Press Enter or Space to close it.";
const char* const GENERAL_HELP =
    "Startup Programs helps review and disable non-essential startup items. Use Details to "
    "review an entry, Explain for a plain-language description, and Disable only when you are "
    "sure the item is not needed at desktop startup.";

std::string utf8(const wxString& text) { return std::string(text.utf8_str()); }

// Climbs the parent chain from the focused window, so a focus on an inner child of a composite
// control counts as being in that control. A null focus gives false.
bool is_inside(wxWindow* focus, wxWindow* control) {
    for (wxWindow* w = focus; w; w = w->GetParent())
        if (w == control) return true;
    return false;
}

// Yes is the preselected answer, and any answer other than Yes counts as a refusal.
bool ask_warning(wxWindow* parent, const std::string& message, bool warning) {
    shell::Question question;
    question.message = message;
    question.title = PROGRAM_TITLE;
    question.default_answer = shell::Answer::Yes;
    question.warning = warning;
    return shell::prompts().ask(parent, question) == shell::Answer::Yes;
}

}  // namespace

StartupItemDialog::StartupItemDialog(wxWindow* parent, const std::string& title,
                                     const std::string& text)
    : ReadOnlyTextDialog(parent, title, text, wxSize(620, 360),
                         startup_manager_variant().context_help) {}

std::string item_details_text(const StartupItem& item) {
    auto or_unknown = [](const std::string& value) { return value.empty() ? "Unknown" : value; };
    const std::vector<std::string> lines{
        "Name: " + item.name,
        "Status: " + item.status,
        "Source: " + item.source,
        "Type: " + base::replace_all(item.kind, "_", " "),
        "Publisher: " + or_unknown(item.publisher),
        "Command: " + or_unknown(item.command),
        "Path: " + or_unknown(item.path),
    };
    return base::join(lines, "\r\n");
}

// Identifies an entry across a switch on or off. The status is left out, and original_path is
// preferred over path, so an entry that carries its former path still matches. The NUL between
// fields keeps their borders apart: "ab" with "c" and "a" with "bc" give different keys. Case
// folding makes entries that differ only in case equal.
std::string item_stable_key(const StartupItem& item) {
    const std::string nul(1, '\0');
    const std::string& path = item.original_path.empty() ? item.path : item.original_path;
    return base::casefold(item.name + nul + item.source + nul + item.kind + nul + item.command +
                          nul + path);
}

QuilmoStartupManagerFrame::QuilmoStartupManagerFrame(shell::Speaker* speaker,
                                                     shell::Scheduler& scheduler)
    : wxFrame(nullptr, wxID_ANY, PROGRAM_TITLE, wxDefaultPosition, wxSize(720, 500)),
      speaker_(speaker),
      explanation_(scheduler, shell::BackgroundTask::OnCancel::Abandon),
      listing_(shell::ui_scheduler(), shell::BackgroundTask::OnCancel::Abandon) {
    // Comes first, because the refresh below already uses the list, the buttons and the status
    // bar.
    build_controls();
    watch_ = std::make_unique<shell::ScreenReaderWatch>(
        startup_manager_variant().screen_reader_watch, scheduler, [this] {
            shell::show_error_box(this,
                                  "The screen reader is no longer running. " +
                                      std::string(PROGRAM_TITLE) + " will close.",
                                  PROGRAM_TITLE);
            // A forced close cannot be vetoed, and it still runs the close handler that stops the
            // background work.
            Close(true);
        });
    watch_->start();
    // Nothing is selected yet, so there is no selection to carry over. The notice is only read in
    // the callback, because the listing sets it when it finishes.
    refresh_items({}, {}, {}, [this] {
        if (!last_notice_.empty()) announce_status(last_notice_);
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // The watch and both tasks are stopped before Skip passes the event on to the default
        // handler, which destroys the frame their callbacks point to.
        if (watch_) watch_->stop();
        explanation_.cancel();
        listing_.cancel();
        event.Skip();
    });
}

QuilmoStartupManagerFrame::~QuilmoStartupManagerFrame() {
    // Repeats the close handler's work for a frame that is destroyed without a close event.
    if (watch_) watch_->stop();
    explanation_.cancel();
    listing_.cancel();
}

void QuilmoStartupManagerFrame::build_controls() {
    CreateStatusBar(1);
    shell::FormSpacing spacing;
    spacing.margin = 10;
    spacing.edge = 10;
    shell::Form form(this, spacing);
    list = form.list(LIST_NAME, {}, 300, 1);
    const auto buttons = form.buttons({{wxID_ANY, "Details", ""},
                                       {wxID_ANY, "Explain", ""},
                                       {wxID_ANY, "Disable", ""},
                                       {wxID_ANY, "Refresh", ""},
                                       {wxID_CLOSE, "Close", ""}},
                                      shell::ButtonRow::Left);
    // The indexes follow the order of the button row above, so a button added or moved there has
    // to be matched here.
    details_button = buttons[0];
    explain_button = buttons[1];
    toggle_button = buttons[2];
    refresh_button = buttons[3];
    close_button = buttons[4];
    details_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_details(); });
    explain_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_explain(); });
    toggle_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_disable_enable(); });
    refresh_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_refresh(); });
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { on_selection_changed(); });
    // GTK's list box takes Enter itself and reports it as a double click, before the
    // frame's key hook would see it.
    list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_details(); });
    form.finish([this] { return context_help_text(); }, startup_manager_variant().context_help);
    Bind(wxEVT_CHAR_HOOK, &QuilmoStartupManagerFrame::on_char_hook, this);
}

// The frame's hook sees a key before the focused control does. A branch that returns without Skip
// consumes the key, and everything else goes on to the control. Enter opens the details only from
// the list, so on a button it still presses that button.
void QuilmoStartupManagerFrame::on_char_hook(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const bool ctrl = event.ControlDown(), alt = event.AltDown();
    if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && !ctrl && !alt &&
        is_inside(wxWindow::FindFocus(), list)) {
        on_details();
        return;
    }
    if (ctrl && !alt && (code == 'R' || code == 'r')) {
        on_refresh();
        return;
    }
    if (code == WXK_ESCAPE && !ctrl && !alt) {
        Close();
        return;
    }
    // The button labels carry no mnemonics, so the Alt letters are mapped by hand. D and E share
    // one button and do the same thing: whichever is pressed, the selected item's state decides
    // whether it is enabled or disabled.
    if (alt && !ctrl) {
        wxButton* pressed = nullptr;
        switch (code) {
            case 'T':
                pressed = details_button;
                break;
            case 'X':
                pressed = explain_button;
                break;
            case 'D':
            case 'E':
                pressed = toggle_button;
                break;
            case 'C':
                pressed = close_button;
                break;
        }
        if (pressed) {
            // A disabled button still swallows its shortcut, because the return below is reached
            // either way. An enabled one receives a made-up click, so keyboard and mouse run the
            // same handler.
            if (pressed->IsEnabled()) {
                wxCommandEvent click(wxEVT_BUTTON, pressed->GetId());
                click.SetEventObject(pressed);
                pressed->GetEventHandler()->ProcessEvent(click);
            }
            return;
        }
    }
    event.Skip();
}

void QuilmoStartupManagerFrame::set_status(const std::string& text) {
    if (GetStatusBar()) SetStatusText(shell::wx(text));
}

// The status bar is written first and does not depend on speech: a missing speaker is skipped and
// an exception from it is dropped, so an announcement never breaks the action that made it.
void QuilmoStartupManagerFrame::announce_status(const std::string& message) {
    set_status(message);
    if (speaker_ && !message.empty()) {
        try {
            speaker_->say(message, false);
        } catch (const std::exception&) {
        }
    }
}

std::string QuilmoStartupManagerFrame::context_help_text() const {
    wxWindow* focus = wxWindow::FindFocus();
    if (is_inside(focus, list)) return LIST_HELP;
    if (focus == details_button) return DETAILS_HELP;
    if (focus == explain_button) return EXPLAIN_HELP;
    // The help text starts with the button's present label, giving "Disable changes whether..." or
    // "Enable changes whether...".
    if (focus == toggle_button) return utf8(toggle_button->GetLabel()) + TOGGLE_HELP;
    if (focus == refresh_button) return REFRESH_HELP;
    if (focus == close_button) return CLOSE_HELP;
    return GENERAL_HELP;
}

// Returns a copy, so a caller can go on using the entry after a refresh has replaced items_, for
// example behind an open dialog. The upper bound covers a row that has no entry in items_.
std::optional<StartupItem> QuilmoStartupManagerFrame::selected_item() const {
    const int row = list->GetSelection();
    if (row == wxNOT_FOUND || row < 0 || size_t(row) >= items_.size()) return std::nullopt;
    return items_[size_t(row)];
}

// Starts a new listing and returns at once; the list changes later, in the callback. Arguments
// left empty are filled from the current selection, while given ones win, which lets
// on_disable_enable pass the values it took before the change.
void QuilmoStartupManagerFrame::refresh_items(std::optional<std::string> keep_key,
                                              std::optional<std::string> keep_stable_key,
                                              std::optional<int> fallback_index,
                                              std::function<void()> then) {
    if (auto current = selected_item()) {
        if (!keep_key) keep_key = current->key();
        if (!keep_stable_key) keep_stable_key = item_stable_key(*current);
        if (!fallback_index) fallback_index = list->GetSelection();
    }
    // Only an empty window is locked while loading. When entries are already shown, they stay
    // usable until the new listing replaces them.
    if (items_.empty()) {
        details_button->Disable();
        explain_button->Disable();
        toggle_button->Disable();
        set_status("Loading startup apps");
    }
    loading_ = true;
    struct Listed {
        std::vector<StartupItem> items;
        std::string notice;
    };
    listing_.run(
        [](const shell::TaskContext&) {
            // The worker touches neither the window nor its members and hands its result over by
            // value. If the enumeration throws, the items stay empty and the window shows "No
            // startup apps found"; a notice written before that still arrives.
            Listed listed;
            try {
                listed.items = enumerate_startup_items(&listed.notice);
            } catch (const std::exception&) {
            }
            return listed;
        },
        [this, keep_key, keep_stable_key, fallback_index, then = std::move(then),
         focus_before = wxWindow::FindFocus()](Listed listed) {
            loading_ = false;
            // Stored before the follow-up runs, because the constructor's follow-up reads it. An
            // empty notice leaves the earlier one in place.
            if (!listed.notice.empty()) last_notice_ = listed.notice;
            show_items(std::move(listed.items), keep_key, keep_stable_key, fallback_index,
                       focus_before);
            // Runs last, so that its announcement replaces the count show_items has just put in
            // the status bar.
            if (then) then();
        });
}

void QuilmoStartupManagerFrame::show_items(std::vector<StartupItem> items,
                                           std::optional<std::string> keep_key,
                                           std::optional<std::string> keep_stable_key,
                                           std::optional<int> fallback_index,
                                           wxWindow* focus_before) {
    // items_ and the labels are replaced together and in the same order, since a row number is
    // used as an index into both.
    items_ = std::move(items);
    wxArrayString labels;
    for (const auto& item : items_) labels.Add(shell::wx(item.list_label()));
    list->Set(labels);
    if (items_.empty()) {
        details_button->Disable();
        explain_button->Disable();
        toggle_button->Disable();
        set_status("No startup apps found");
        return;
    }
    // The exact key is tried first, then the stable key, then the old row, limited to the new
    // list. If row 4 was selected and only four entries remain, the clamp to 0..3 selects row 3.
    // Without an old row the first entry is chosen.
    int row = -1;
    for (size_t i = 0; keep_key && i < items_.size() && row < 0; ++i)
        if (items_[i].key() == *keep_key) row = int(i);
    for (size_t i = 0; keep_stable_key && i < items_.size() && row < 0; ++i)
        if (item_stable_key(items_[i]) == *keep_stable_key) row = int(i);
    if (row < 0) row = std::clamp(fallback_index.value_or(0), 0, int(items_.size()) - 1);
    list->SetSelection(row);
    // A control the user moved to while the entries were listed keeps the focus.
    wxWindow* focus = wxWindow::FindFocus();
    // The list takes the focus when it has not moved since the refresh began, is already there or
    // lies outside this window. After a press of Refresh it goes from the button to the list, but
    // a user who has since tabbed to Close stays on Close.
    if (focus == focus_before || focus == list || !is_inside(focus, this)) list->SetFocus();
    // SetSelection raises no list box event in wxWidgets, so the buttons are brought up to date by
    // a direct call. That call writes the selected entry to the status bar, which the next line
    // replaces with the total.
    on_selection_changed();
    set_status(std::to_string(items_.size()) + " startup apps");
}

void QuilmoStartupManagerFrame::on_selection_changed() {
    const auto item = selected_item();
    details_button->Enable(item.has_value());
    explain_button->Enable(item.has_value());
    toggle_button->Enable(item.has_value());
    if (!item) return;
    // The button always offers the opposite of the item's present state, and its window name is
    // kept equal to the label.
    toggle_button->SetLabel(item->is_disabled() ? "Enable" : "Disable");
    toggle_button->SetName(toggle_button->GetLabel());
    // Rows count from 0 but are shown from 1: row 2 of 12 entries ends in "3 of 12".
    set_status(item->name + ", " + item->status + ", " + std::to_string(list->GetSelection() + 1) +
               " of " + std::to_string(items_.size()));
}

void QuilmoStartupManagerFrame::on_details() {
    const auto item = selected_item();
    if (!item) return;
    StartupItemDialog dialog(this, "Startup item details", item_details_text(*item));
    dialog.ShowModal();
    list->SetFocus();
}

void QuilmoStartupManagerFrame::on_disable_enable() {
    const auto item = selected_item();
    if (!item) return;
    // Row, stable key and direction are all taken before the question and the change, while they
    // still describe the selection the user acted on.
    const int row = list->GetSelection();
    const std::string stable = item_stable_key(*item);
    const bool enabling = item->is_disabled();
    const std::string question =
        enabling
            ? "Enable " + item->name +
                  " at desktop startup?\n\nThis will allow the item to start automatically "
                  "with the desktop again."
            : "Disable " + item->name +
                  " from starting automatically with the desktop?\n\nThis will not uninstall the "
                  "program. You can enable it again from Startup Programs.";
    if (!ask_warning(this, question, true)) {
        list->SetFocus();
        return;
    }
    try {
        if (enabling)
            enable_startup_item(*item);
        else
            disable_startup_item(*item);
    } catch (const std::exception& e) {
        // True from offer_admin_restart means the user has already been answered, so no second
        // error is shown. False means the program already has administrator rights, and the plain
        // error follows.
        if (is_access_denied_error(e) && offer_admin_restart(*item)) return;
        shell::show_error_box(this, e.what(), PROGRAM_TITLE);
        announce_status("Startup item could not be changed");
        if (list) list->SetFocus();
        return;
    }
    // The key passed is the one from before the change. Should the switch have altered it, the
    // stable key finds the entry, and failing that the old row is used. The result is announced
    // only once the new list is shown.
    refresh_items(item->key(), stable, row, [this, name = item->name, enabling] {
        announce_status(name + (enabling ? " enabled" : " disabled"));
    });
}

// Returns whether the denial has been dealt with here, not whether a restart took place: a refusal
// and a failed restart also give true.
bool QuilmoStartupManagerFrame::offer_admin_restart(const StartupItem& item) {
    if (is_running_as_admin()) return false;
    const std::string question =
        "The system would not allow " + item.name +
        " to be changed because administrator permission is required.\n\nWould you like to "
        "restart " +
        PROGRAM_TITLE + " as administrator now?";
    if (!ask_warning(this, question, false)) {
        announce_status("Administrator restart cancelled");
        list->SetFocus();
        return true;
    }
    if (!relaunch_as_admin({})) {
        shell::show_error_box(
            this, std::string(PROGRAM_TITLE) + " could not be restarted as administrator.",
            PROGRAM_TITLE);
        announce_status("Administrator restart failed");
        list->SetFocus();
        return true;
    }
    announce_status("Restarting as administrator");
    // Closes this instance only after the elevated start was accepted; on a refusal or a failure
    // the window stays open.
    Close(true);
    return true;
}

void QuilmoStartupManagerFrame::on_refresh() {
    // Empty arguments keep the current selection, and the message waits until the new list is in
    // place.
    refresh_items({}, {}, {}, [this] { announce_status("Startup apps refreshed"); });
}

void QuilmoStartupManagerFrame::on_explain() {
    const auto item = selected_item();
    if (!item) return;
    explain_button->Disable();
    announce_status("Getting explanation for " + item->name);
    struct Outcome {
        bool ok = false;
        std::string text;
    };
    // The worker gets its own copy of the item, so a refresh during the request cannot change what
    // is asked. Exceptions are turned into an Outcome, which brings success and failure to the
    // window through the same callback.
    explanation_.run(
        [item = *item](const shell::TaskContext&) {
            try {
                return Outcome{true, explain_startup_item(item)};
            } catch (const std::exception& e) {
                return Outcome{false, e.what()};
            }
        },
        [this, name = item->name](Outcome outcome) {
            if (outcome.ok)
                show_explanation(name, outcome.text);
            else
                show_explain_error(outcome.text);
        });
}

void QuilmoStartupManagerFrame::show_explanation(const std::string& name,
                                                 const std::string& explanation) {
    // The selection is asked again because the list may have been rebuilt, or emptied, while the
    // request ran.
    explain_button->Enable(selected_item().has_value());
    // Announced before the dialog opens, since ShowModal does not return until the user closes it.
    announce_status("Explanation ready");
    StartupItemDialog dialog(this, "Explanation for " + name, explanation);
    dialog.ShowModal();
    list->SetFocus();
}

void QuilmoStartupManagerFrame::show_explain_error(const std::string& message) {
    explain_button->Enable(selected_item().has_value());
    shell::show_error_box(this, message, PROGRAM_TITLE);
    announce_status("Explanation failed");
    list->SetFocus();
}

void QuilmoStartupManagerFrame::on_jaws_timer() {
    // Runs the watch's check at once, outside its own schedule; without a watch nothing happens.
    if (watch_) watch_->check_now();
}

}  // namespace quilmo::startup_manager
