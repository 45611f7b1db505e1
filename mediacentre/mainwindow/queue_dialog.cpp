/*
 * Shows the playback queue and lets the user add, remove, reorder, play or clear its entries. The
 * dialog edits its own copy of the queue; each change is made there first and refresh then
 * rebuilds the list, so that list rows and queue indexes agree. Speech, status text and playback
 * go out through the owner's members where these are set. queue_after_dialog takes an edited queue
 * and strikes out what was played in the meantime.
 */
#include "mediacentre/mainwindow/queue_dialog.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include <wx/button.h>
#include <wx/listbox.h>

#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/dialogs/stream_dialogs.h"
#include "mediacentre/engine/media_folders.h"
#include "mediacentre/engine/media_records.h"
#include "shell/form_builder.h"
#include "shell/help_text.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/wx_scheduler.h"

namespace quilmo::media {

namespace fs = std::filesystem;

namespace {

std::string file_name(const std::string& path) { return AudioTrack{path, ""}.display_name(); }

}  // namespace

// Runs activate on a plain Enter, numpad Enter or a double-click. Both handlers hold a copy of
// once but share the done flag through its pointer, so whichever event comes first blocks the
// other until the posted reset has run.
void bind_list_activation(wxListBox* list, std::function<void()> activate) {
    auto done = std::make_shared<bool>(false);
    auto once = [done, activate = std::move(activate)] {
        if (*done) return;
        *done = true;
        // One key press may bring both events; they arrive before this runs.
        shell::ui_scheduler().post([done] { *done = false; });
        // Comes after the reset is posted, so the flag is cleared even if activate throws or opens
        // a modal window. The posted closure holds only the flag and does not need the list.
        activate();
    };
    list->Bind(wxEVT_KEY_DOWN, [once](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers())
            once();
        else
            event.Skip();
    });
    list->Bind(wxEVT_LISTBOX_DCLICK, [once](wxCommandEvent&) { once(); });
}

PlaybackQueueDialog::PlaybackQueueDialog(wxWindow* parent, PlaybackQueueOwner owner,
                                         const std::vector<std::string>& queue)
    : wxDialog(parent, wxID_ANY, "Playback Queue", wxDefaultPosition, wxSize(520, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      queue_items(queue),
      owner_(std::move(owner)) {
    shell::Form form(this);
    list = form.list("Queued tracks", {}, -1, 1);
    // The buttons are picked from the result by position, so the order here must match row[0] to
    // row[5] below.
    const auto row = form.buttons({{wxID_ANY, "&Add file", ""},
                                   {wxID_ANY, "&Remove", ""},
                                   {wxID_ANY, "Move &up", ""},
                                   {wxID_ANY, "Move &down", ""},
                                   {wxID_ANY, "&Play", ""},
                                   {wxID_ANY, "&Clear", ""}},
                                  shell::ButtonRow::Left);
    add_button = row[0];
    remove_button = row[1];
    up_button = row[2];
    down_button = row[3];
    play_button = row[4];
    clear_button = row[5];
    // The id wxID_CANCEL also makes Escape press this button, as wxDialog ties the key to it.
    close_button = form.buttons({{wxID_CANCEL, "Close", ""}})[0];

    auto on = [](wxButton* button, std::function<void()> fn) {
        button->Bind(wxEVT_BUTTON, [fn = std::move(fn)](wxCommandEvent&) { fn(); });
    };
    on(add_button, [this] { on_add_file(); });
    on(remove_button, [this] { on_remove(); });
    on(up_button, [this] { on_move(-1); });
    on(down_button, [this] { on_move(1); });
    on(play_button, [this] { on_play(); });
    on(clear_button, [this] { on_clear(); });
    on(close_button, [this] { shell::end_dialog(this, wxID_CANCEL); });
    bind_list_activation(list, [this] { on_play(); });
    // wxWidgets calls the handler bound last first, so this one sees each key before the
    // activation handler. Skipping the other keys is what lets Enter reach it.
    list->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_DELETE && !event.HasAnyModifiers())
            on_remove();
        else
            event.Skip();
    });

    form.finish(
        shell::help_lines(
            {"Use this dialog to manage queued tracks.", "", "Add files adds tracks to the queue.",
             "Remove removes the selected queue item.", "Move up moves the selected item earlier.",
             "Move down moves the selected item later.",
             "Play selected starts the selected queue item.", "Clear removes all queued items."}),
        media_help());
    refresh(0);
    CentreOnParent();
    list->SetFocus();
}

// Without a speaker the dialog works on silently.
void PlaybackQueueDialog::say(const std::string& text) {
    if (owner_.speaker) owner_.speaker->say(text);
}

void PlaybackQueueDialog::status(const std::string& text) {
    if (owner_.set_status_text) owner_.set_status_text(text);
}

// The row is checked against queue_items too, because the queue may already be shorter than the
// list still on screen.
std::optional<int> PlaybackQueueDialog::selected() const {
    const int row = list->GetSelection();
    if (row == wxNOT_FOUND || row >= static_cast<int>(queue_items.size())) return std::nullopt;
    return row;
}

// Without a wanted row the current one is kept. The row is clamped to the queue: after the last of
// five items is removed, wanted is 4, four items remain, and row 3 gets the selection. An empty
// queue selects nothing.
void PlaybackQueueDialog::refresh(std::optional<int> wanted) {
    if (!wanted) wanted = selected();
    std::vector<std::string> rows;
    for (const auto& path : queue_items) rows.push_back(file_name(path));
    std::optional<size_t> focus;
    if (!queue_items.empty())
        focus = static_cast<size_t>(
            std::clamp(wanted.value_or(0), 0, static_cast<int>(queue_items.size()) - 1));
    shell::replace_items(list, rows, focus);
}

// Folders, missing files and other extensions are passed over without a message; the error code
// keeps is_regular_file from throwing. A path already queued is added again. For an empty queue
// the row passed to refresh is -1, which selects nothing there.
void PlaybackQueueDialog::add_files(const std::vector<std::string>& paths) {
    int added = 0;
    for (const auto& path : paths) {
        std::error_code error;
        if (!fs::is_regular_file(path, error) ||
            !PLAYABLE_MEDIA_EXTENSIONS.count(casefolded_extension(path)))
            continue;
        queue_items.push_back(path);
        ++added;
    }
    refresh(static_cast<int>(queue_items.size()) - 1);
    if (added > 0) say(std::to_string(added) + (added == 1 ? " file queued." : " files queued."));
}

void PlaybackQueueDialog::on_add_file() {
    shell::FileRequest request;
    request.title = "Add File to Queue";
    request.wildcard = AUDIO_WILDCARD;
    request.multiple = true;
    const auto chosen = shell::prompts().choose_open_files(this, request);
    if (chosen) add_files(*chosen);
}

void PlaybackQueueDialog::on_remove() {
    const auto row = selected();
    if (!row) return;
    // The name is taken before the erase, as the status message needs it afterwards.
    const std::string name = file_name(queue_items[static_cast<std::size_t>(*row)]);
    queue_items.erase(queue_items.begin() + *row);
    refresh(*row);
    status(name + " removed from queue.");
}

// Direction is -1 for up and 1 for down, and a move past either end does nothing. With a, b, c and
// row 2, moving up gives target 1: the queue becomes a, c, b, the selection follows c to row 1,
// and the message is "Moved c above b."
void PlaybackQueueDialog::on_move(int direction) {
    const auto row = selected();
    if (!row) return;
    const int target = *row + direction;
    if (target < 0 || target >= static_cast<int>(queue_items.size())) return;
    const std::string moved = file_name(queue_items[static_cast<std::size_t>(*row)]);
    const std::string passed = file_name(queue_items[static_cast<std::size_t>(target)]);
    std::swap(queue_items[static_cast<std::size_t>(*row)],
              queue_items[static_cast<std::size_t>(target)]);
    refresh(target);
    const std::string message =
        "Moved " + moved + (direction < 0 ? " above " : " below ") + passed + ".";
    status(message);
    say(message);
}

void PlaybackQueueDialog::on_play() {
    const auto row = selected();
    if (!row) return;
    // Copied, not referenced, because the erase below destroys the entry. Erasing by row takes out
    // just this entry even if the same path is queued twice.
    const std::string path = queue_items[static_cast<std::size_t>(*row)];
    queue_items.erase(queue_items.begin() + *row);
    if (owner_.play_queued_file_now) owner_.play_queued_file_now(path);
    refresh(*row);
}

// Any answer but Yes leaves the queue as it is; an empty queue is not asked about.
void PlaybackQueueDialog::on_clear() {
    if (queue_items.empty()) return;
    shell::Question question;
    question.message = "Clear the playback queue?";
    question.title = "Playback Queue";
    if (shell::prompts().ask(this, question) != shell::Answer::Yes) return;
    queue_items.clear();
    refresh();
}

// Each played path strikes out one entry, the earliest match, so repeats survive: a, b, a with a
// played once becomes b, a. A played path that is no longer in the edited queue is ignored.
std::vector<std::string> queue_after_dialog(std::vector<std::string> edited,
                                            const std::vector<std::string>& played_meanwhile) {
    for (const auto& path : played_meanwhile) {
        const auto found = std::find(edited.begin(), edited.end(), path);
        if (found != edited.end()) edited.erase(found);
    }
    return edited;
}

}  // namespace quilmo::media
