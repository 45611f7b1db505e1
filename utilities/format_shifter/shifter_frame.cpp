/*
 * Specialises the engine's converter window: the base class gets this program's Markdown converter
 * and settings folder, while this class supplies the title, the keys and the help. Enter goes to
 * the inherited conversion and Escape closes the window. A help request looks up the focused
 * control and returns the text written for it.
 */
#include "utilities/format_shifter/shifter_frame.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "shell/context_help.h"
#include "utilities/format_shifter/shifter_markdown.h"
#include "utilities/format_shifter/variant.h"

namespace quilmo::formatshifter {

ShifterFrame::ShifterFrame(const std::filesystem::path& program_folder)
    : MainFrame(program_folder, shifter_converter()) {
    // Set after the base constructor has run, so this title replaces one given there.
    SetTitle(APP_NAME);
    shell::bind_context_help(
        this, [this] { return provide_context_help(); }, format_shifter_variant().context_help);
}

void ShifterFrame::on_key(wxKeyEvent& event) {
    // Ctrl+Alt+Z is answered by the help hook that bind_context_help set up.
    switch (event.GetKeyCode()) {
        case WXK_ESCAPE:
            // Returning without Skip() ends the key's handling here, so the focused control does
            // not act on it as well. The same holds for Enter below.
            Close();
            return;
        case WXK_RETURN:  // the main Enter key only; a button under it converts too
            on_convert();
            return;
        default:
            // Passes the key on; without this, typing, Tab and the arrow keys would not reach the
            // controls. The numeric keypad's Enter has its own key code and comes here too.
            event.Skip();
    }
}

std::string ShifterFrame::provide_context_help() const {
    // The focus is read at the moment of the call, so this must run before a help window takes the
    // focus away. The comparison is by exact window: a control added to the form needs a branch of
    // its own, or it gets the general text at the end.
    const wxWindow* focus = wxWindow::FindFocus();
    if (focus == input_field_)
        return "This is the Markdown file path edit field. Type or paste the full path to a "
               "Markdown file, or press Tab to move to Browse. Press Enter to convert after the "
               "file path and save location are ready. Press Ctrl+Alt+Z for help on each control.";
    if (focus == browse_input_button_)
        return "This is the Browse button for the Markdown file. Press Enter or Space to open a "
               "the desktop's file chooser. That dialog has its own keyboard behaviour.";
    if (focus == html_radio_)
        return "This is the HTML web page option. Use Up Arrow and Down Arrow to choose between "
               "HTML and Microsoft Word output. HTML creates a web page file with an .html "
               "extension.";
    if (focus == docx_radio_)
        return "This is the Microsoft Word document option. Use Up Arrow and Down Arrow to "
               "choose between HTML and Microsoft Word output. Word creates a .docx file with "
               "headings, lists, tables, and paragraphs.";
    if (focus == output_field_)
        return "This is the save location edit field. Type or paste the full path where the "
               "converted file should be saved. If the extension is missing or does not match "
               "the selected format, the app corrects it during conversion. Press Enter to "
               "convert after the paths are ready.";
    if (focus == browse_output_button_)
        return "This is the Browse button for the save location. Press Enter or Space to open a "
               "the desktop's Save As chooser. That dialog has its own keyboard behaviour.";
    if (focus == convert_button_)
        return "This is the Convert button. Press Enter or Space to convert the selected "
               "Markdown file to the chosen format. The app announces a short confirmation when "
               "the conversion finishes.";
    if (focus == open_folder_button_)
        return "This is the Open Folder button. Press Enter or Space to open the folder "
               "containing the converted file. This is useful after a successful conversion.";
    if (focus == close_button_)
        return "This is the Close button. Press Enter or Space to close Format Shifter. You can "
               "also press Escape from the main window.";
    // Reached when the focus is on none of the controls above, for example in another window.
    return "This is Format Shifter. Choose a Markdown file, choose HTML or Microsoft Word "
           "output, choose where to save the converted file, then press Convert. Use Tab and "
           "Shift+Tab to move through the controls. Press Escape to close the app. Press "
           "Ctrl+Alt+Z for context sensitive help.";
}

}  // namespace quilmo::formatshifter
