// QuilmoSpellCheck's line of the conformance suite: the review window over a text
// with misspellings, and its Options dialog.
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "shell/tests/conformance.h"
#include "spellcheck/options_dialog.h"
#include "spellcheck/spell_check_frame.h"
#include "spellcheck/variant.h"

namespace {

using namespace quilmo;
using shell::testing::ConformanceRun;
using spellcheck::OptionsDialog;
using spellcheck::SpellCheckFrame;

// Only for use once the line's open_main has run, as the main window is what gets cast here.
SpellCheckFrame* frame(ConformanceRun& run) { return run.main_as<SpellCheckFrame>(); }

// Options with `change` made to it, then OK; Cancel when OK leaves it open.
void options_then_ok(ConformanceRun& run, std::function<void(OptionsDialog&)> change) {
    // Set up before on_options() runs, because that call is what brings up the dialog the handler
    // acts on.
    run.in_next_dialog([change](wxDialog& dialog) {
        // A cast to a reference throws std::bad_cast for any other kind of dialog, so a stray
        // message box fails the run instead of being driven as Options.
        auto& options = dynamic_cast<OptionsDialog&>(dialog);
        change(options);
        shell::testing::press(options.ok_button());
        // OK may refuse the change and keep the dialog up; Cancel then closes it.
        if (options.IsShown()) shell::testing::press(options.cancel_button());
    });
    frame(run)->on_options();
}

const shell::testing::ConformanceLine& spellcheck_line() {
    // A function-local static is built on the first call, and every later call returns the same
    // object, so the reference stays valid.
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoSpellCheck",
        .record = &spellcheck::spellcheck_variant(),
        .open_main =
            [](ConformanceRun& run) {
                // "Teh", "teh" and "dgo" give the review something to stop at, so Add has a word
                // to work on. The 0 means that no window was noted for pasting back.
                auto* review =
                    new SpellCheckFrame("Teh cat sat on teh matt with a dgo.", run.data_folder, 0);
                review->Show();
                return review;
            },
        .windows = {{"Options", [](ConformanceRun& run) { frame(run)->on_options(); }}},
        .saves =
            {
                {"Change the dictionary",
                 [](ConformanceRun& run) {
                     options_then_ok(run, [](OptionsDialog& options) {
                         options.dictionary_box()->SetValue("en_US");
                     });
                 },
                 {"Dictionary changed"}},
                {"Add to dictionary",
                 [](ConformanceRun& run) { frame(run)->on_add(); },
                 {"Word added"}},
            },
        .data_files = {"settings.json"},
        .move_data =
            [](ConformanceRun& run, const std::string& typed) {
                // typed is copied into the handler, and FromUTF8 keeps a path with non-ASCII
                // letters intact whatever the locale.
                options_then_ok(run, [typed](OptionsDialog& options) {
                    options.location_field()->SetValue(wxString::FromUTF8(typed));
                });
            },
        .help_in_own_words = true,
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(QuilmoSpellCheck, spellcheck_line());
