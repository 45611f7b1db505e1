#include "shell/where_am_i.h"

#include <memory>

#include <wx/ctrlsub.h>
#include <wx/dataview.h>
#include <wx/event.h>
#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>

#include "shell/program_context.h"
#include "shell/speaker_host.h"
#include "shell/speech.h"

namespace quilmo::shell {

const int WHERE_AM_I_ID = wxWindow::NewControlId();

wxAcceleratorEntry where_am_i_accelerator_entry() {
    return wxAcceleratorEntry(wxACCEL_CTRL | wxACCEL_SHIFT, 'I', WHERE_AM_I_ID);
}

bool is_where_am_i_key(const wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    return event.ControlDown() && event.ShiftDown() && !event.AltDown() &&
           (code == 'I' || code == 'i');
}

Announce make_announcer(Speaker* speaker, const SpeechRoute& route, wxWindow* window) {
    // The callback may outlive the window, so the frame is held weakly: once it is destroyed the
    // reference is null and the status bar step is skipped. The speaker is a raw pointer and must
    // outlive the callback.
    wxWeakRef<wxWindow> frame_window(window ? wxGetTopLevelParent(window) : nullptr);
    return [speaker, route, frame_window](const std::string& text) {
        if (route.status_bar && frame_window) {
            auto* frame = dynamic_cast<wxFrame*>(frame_window.get());
            if (frame && frame->GetStatusBar()) frame->SetStatusText(wxString::FromUTF8(text));
        }
        if (speaker) speaker->say(text, route.interrupt);
    };
}

Announce dialog_announcer(wxWindow* parent, wxWindow* dialog) {
    // {true} sets only interrupt; status_bar stays false, so nothing is written to the dialog's
    // status bar.
    if (Speaker* speaker = parent_speaker(parent)) return make_announcer(speaker, {true}, dialog);
    auto own = std::make_shared<Speaker>(
        has_program_context() ? program_variant().speech : SpeechVariant{}, nullptr);
    // Capturing the shared pointer keeps this speaker alive as long as a copy of the callback
    // exists.
    return [own](const std::string& text) { own->say(text, true); };
}

ListState list_state_of(wxWindow* control) {
    ListState state;
    // List boxes, check list boxes and choices alike.
    if (auto* items = dynamic_cast<wxItemContainerImmutable*>(control)) {
        state.count = items->GetCount();
        // wxNOT_FOUND is -1 and would turn into a huge row as size_t, so selected stays empty
        // then.
        const int row = items->GetSelection();
        if (row != wxNOT_FOUND) {
            state.selected = static_cast<size_t>(row);
            state.selected_text = items->GetString(row).utf8_string();
        }
    } else if (auto* report = dynamic_cast<wxDataViewListCtrl*>(control)) {
        state.count = static_cast<size_t>(report->GetItemCount());
        const int row = report->GetSelectedRow();
        if (row != wxNOT_FOUND && report->GetColumnCount() > 0) {
            state.selected = static_cast<size_t>(row);
            state.selected_text = report->GetTextValue(row, 0).utf8_string();
        }
    }
    return state;
}

void bind_where_am_i(wxWindow* window, std::function<std::string()> sentence, Announce announce) {
    if (!window) return;
    auto speak = [sentence = std::move(sentence), announce = std::move(announce)] {
        // Calling an empty std::function would throw, so a missing callback makes the key do
        // nothing.
        if (!sentence || !announce) return;
        const std::string text = sentence();
        if (!text.empty()) announce(text);
    };
    window->Bind(
        wxEVT_MENU, [speak](wxCommandEvent&) { speak(); }, WHERE_AM_I_ID);
    window->Bind(wxEVT_CHAR_HOOK, [speak](wxKeyEvent& event) {
        if (is_where_am_i_key(event)) {
            speak();
            return;
        }
        // Keys other than the shortcut must be skipped, or the focused control would not receive
        // them.
        event.Skip();
    });
}

void bind_where_am_i(wxWindow* window, FocusTextTable table, Announce announce) {
    // The sentence callback is copied into both handlers; the shared pointer lets the copies use
    // one table.
    auto shared = std::make_shared<FocusTextTable>(std::move(table));
    bind_where_am_i(
        window, [window, shared] { return shared->text_in(window); }, std::move(announce));
}

}  // namespace quilmo::shell
