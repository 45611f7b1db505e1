/*
 * Runs one Quick Note dialog as a whole process, without the main window. wants_quick_note finds
 * the switch; run_quick_note_process works out the notes folder, starts wxWidgets by hand and
 * loops over the modal dialog until a note is stored, the text is blank or the user cancels. The
 * speaker lives in an inner block that ends before the toolkit is shut down.
 */
#include "notes/quick_note_app.h"

#include <wx/app.h>
#include <wx/init.h>

#include "base/text.h"
#include "notes/notes_data.h"
#include "notes/notes_location_ui.h"
#include "notes/quick_note_dialog.h"
#include "notes/variant.h"
#include "shell/data_location.h"
#include "shell/foreground.h"
#include "shell/prompts.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/spell_session.h"

namespace quilmo::notes {

namespace {

const std::string QUICK_NOTE_SAVE_FAILURE =
    "The quick note could not be saved, so it stays open with your text. To keep it, "
    "press Control+S again once the notes folder can be written, or copy the text into "
    "another program.\n\n";

}  // namespace

// The whole argument has to match: "--Quick-Note" counts, "--quick-note=1" does not.
bool wants_quick_note(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        if (base::to_lower_ascii(argument) == "--quick-note") return true;
    return false;
}

int run_quick_note_process(int argc, char** argv) {
    const shell::ShellVariant& v = quilmo_notes_variant();
    const NotesStore store(shell::read_location(v.data_location).folder);
    // Set before wxEntryStart so that the toolkit uses this object, which it then owns.
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return 1;
    {
        std::unique_ptr<shell::Speaker> speaker = shell::make_speaker(v.speech);
        auto say = [&speaker](const std::string& message) { speaker->say(message); };
        auto* dialog = new QuickNoteDialog(nullptr, say);
        shell::schedule_foreground_activation(dialog, dialog->text_box(), v.foreground);
        // The note is stored while the dialog still holds it: a save that fails
        // leaves the text where it was typed, for another try or to be copied out.
        while (dialog->ShowModal() == wxID_OK) {
            // Read afresh on each pass, since the user may have edited the text after a failed
            // save.
            const std::string text = dialog->value();
            if (shell::is_blank_text(text)) {
                say("Quick note is empty");
                break;
            }
            const NotesStore::QuickNote saved = store.save_quick_note(text);
            // Shown whether or not the save worked: the damaged file is a separate matter from
            // saved.result.
            if (!saved.damaged.empty()) show_damaged_file_box(dialog, saved.kept_as, saved.damaged);
            if (saved.result) {
                say(saved.simple_mode ? "Quick note saved. " + saved.title
                                      : "Quick note saved to QuickNotes. " + saved.title);
                break;
            }
            shell::show_error_box(dialog, QUICK_NOTE_SAVE_FAILURE + saved.result.reason(),
                                  APP_NAME);
        }
        dialog->Destroy();
        // The last words go out before the process ends.
        speaker->flush_braille_status();
    }
    wxEntryCleanup();
    // Cancelling or a blank note also ends with 0; only a failed toolkit start gives 1.
    return 0;
}

}  // namespace quilmo::notes
