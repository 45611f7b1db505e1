/*
 * Asks how a Braille file is opened or exported, and carries an export through from the choices to
 * the spoken result. Each dialog builds its controls through a form, binds an answer to "where am
 * I" that reads the controls when asked, and turns list positions back into values through its
 * getters. export_braille refuses blank text first, then takes the choices, the file name and, if
 * the suffix changed that name, a confirmation. Only then does it call write_braille_export, and
 * it announces either the report or the failure. Leaving any of the questions ends the command
 * with false and nothing written.
 */
#include "word/engine/braille_dialogs.h"

#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>

#include "base/text.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "word/engine/startup.h"
#include "word/engine/variant.h"

namespace quilmo::word {

namespace fs = std::filesystem;

namespace {

// Gives an empty string when nothing is selected, so the spoken position just ends after the
// field's name.
std::string label_of(wxChoice* list) {
    return list->GetSelection() == wxNOT_FOUND ? std::string()
                                               : list->GetStringSelection().utf8_string();
}

}  // namespace

BrailleOpenDialog::BrailleOpenDialog(wxWindow* parent, shell::Announce announce)
    : wxDialog(parent, wxID_ANY, "Open Braille File") {
    shell::Form form(this);
    // The order of the two entries is a contract with selected_mode, which tells them apart by
    // position alone.
    modes_ = form.radio_box("Open as", {"Print text", "Braille cells"}, 0);
    form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    form.finish(
        [] {
            return std::string(
                "This is the Open Braille File dialog.\n"
                "Choose Print text if you want QuilmoWord to back-translate the Braille file so "
                "you can search and edit ordinary text.\n"
                "Choose Braille cells if you want to preserve the Braille layout for reading on a "
                "Braille display.\n"
                "Text Find works best in Print text mode.");
        },
        quilmo_word_variant().context_help);
    // The function runs when the user asks, not now, so it speaks the button selected at that
    // moment.
    shell::bind_where_am_i(
        this,
        [this] {
            return "Open Braille File, Open as, " +
                   modes_->GetString(modes_->GetSelection()).utf8_string();
        },
        std::move(announce));
    Fit();
    modes_->SetFocus();
}

std::string BrailleOpenDialog::selected_mode() const {
    // Only position 1 means cells. read_braille_ascii_document compares its mode with this exact
    // word and takes anything else as print text.
    return modes_->GetSelection() == 1 ? "cells" : "print";
}

BrailleExportDialog::BrailleExportDialog(wxWindow* parent, shell::Announce announce)
    : wxDialog(parent, wxID_ANY, "Export as Braille") {
    shell::Form form(this);
    std::vector<std::string> codes, formats;
    // Labels go in by the order of the two vectors, so a position in a list is also an index into
    // its vector. Sorting or filtering the labels here would make selected_code and
    // selected_encoding return the wrong entry.
    for (const BrailleCode& code : BRAILLE_EXPORT_CODES) codes.push_back(code.label);
    for (const BrailleEncoding& encoding : BRAILLE_EXPORT_ENCODINGS)
        formats.push_back(encoding.label);
    codes_ = form.choice("&Braille code", codes, 0, "Braille code");
    formats_ = form.choice("Output &format", formats, 0, "Output format");
    // The field's range of 20 to 80 is the one wrap_braille_output clamps to, so a length chosen
    // here is used unchanged.
    length_ = new wxSpinCtrl(form.panel(), wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                             wxSP_ARROW_KEYS, BRAILLE_MIN_LINE_LENGTH, BRAILLE_MAX_LINE_LENGTH,
                             BRAILLE_DEFAULT_LINE_LENGTH);
    form.add(length_, "Line length", 0, "&Line length");
    form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    form.finish(
        [] {
            return std::string(
                "This is the Export as Braille dialog.\n"
                "Choose the Braille code, the output format, and the line length.\n"
                "BRF Braille ASCII is the usual choice for portable Braille files.\n"
                "Unicode Braille cells can be useful for testing or display in modern editors.\n"
                "\n"
                "Tab moves to OK.\n"
                "Enter or Space on OK chooses where to save the Braille file.");
        },
        quilmo_word_variant().context_help);
    shell::bind_where_am_i(
        this,
        [this]() -> std::string {
            wxWindow* focus = wxWindow::FindFocus();
            // Focus may rest on a window inside a control rather than on the control itself, so
            // this climbs the parents from the focused window. With no focus the loop does not
            // run, and the answer is the dialog's name alone.
            auto within = [focus](wxWindow* control) {
                for (wxWindow* w = focus; w; w = w->GetParent())
                    if (w == control) return true;
                return false;
            };
            if (within(codes_)) return "Export as Braille, Braille code, " + label_of(codes_);
            if (within(formats_)) return "Export as Braille, Output format, " + label_of(formats_);
            if (within(length_))
                return "Export as Braille, Line length, " + std::to_string(length_->GetValue());
            return "Export as Braille";
        },
        std::move(announce));
    Fit();
    codes_->SetFocus();
}

const BrailleCode& BrailleExportDialog::selected_code() const {
    const int at = codes_->GetSelection();
    // wxNOT_FOUND is -1, which as an unsigned index would lie far outside the vector, so no
    // selection falls back to the first code. The reference points into the global list and stays
    // valid after the dialog is gone.
    return BRAILLE_EXPORT_CODES[at == wxNOT_FOUND ? 0 : static_cast<std::size_t>(at)];
}

const BrailleEncoding& BrailleExportDialog::selected_encoding() const {
    const int at = formats_->GetSelection();
    return BRAILLE_EXPORT_ENCODINGS[at == wxNOT_FOUND ? 0 : static_cast<std::size_t>(at)];
}

int BrailleExportDialog::selected_line_length() const { return length_->GetValue(); }

BrailleExportChoice BrailleExportDialog::choice() const {
    // Copies the code and format, so the choice outlives the dialog on export_braille's stack.
    return {selected_code(), selected_encoding(), selected_line_length()};
}

std::optional<std::string> ask_braille_open_mode(wxWindow* parent, shell::Announce announce) {
    BrailleOpenDialog dialog(parent, std::move(announce));
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.selected_mode();
}

bool export_braille(const BrailleExportRequest& request) {
    // Checked before any window opens, so the user is not led through two dialogs for nothing.
    if (base::trim_view(request.text).empty()) {
        request.announce("There is no text to export");
        return false;
    }
    std::optional<BrailleExportChoice> choice;
    // A caller that supplies ask_choice replaces the dialog entirely; both roads leave choice
    // empty on Cancel.
    if (request.ask_choice) {
        choice = request.ask_choice(request.parent);
    } else {
        BrailleExportDialog dialog(request.parent, request.announce);
        if (dialog.ShowModal() == wxID_OK) choice = dialog.choice();
    }
    if (!choice) return false;
    shell::FileRequest chooser;
    chooser.title = "Export as Braille";
    // The name offered already carries the format's suffix: a document Notes.docx exported as BRF
    // is offered as Notes.brf.
    chooser.file_name = braille_export_default_name(request.path, request.suggested_filename,
                                                    choice->encoding.suffix);
    if (request.path) chooser.folder = request.path->parent_path().string();
    chooser.wildcard = BRAILLE_FILE_FILTER;
    const std::optional<std::string> chosen =
        shell::prompts().choose_save_file(request.parent, chooser);
    if (!chosen || chosen->empty()) return false;
    // A typed notes.txt becomes notes.brf here, a file the chooser knew nothing of.
    const fs::path target = braille_export_target(*chosen, choice->encoding.suffix);
    // The chooser asked about the name typed; a file the new suffix names is asked about here.
    std::error_code error;
    // The error_code form of exists does not throw. A check that fails counts as no such file, and
    // the write then reports any real trouble.
    if (target != fs::path(*chosen) && fs::exists(target, error) &&
        !shell::ask_yes_no(
            request.parent,
            target.filename().string() + " already exists. Do you want to replace it?",
            "Export as Braille", true))
        return false;
    std::vector<char32_t> without_braille;
    try {
        // The characters come back only after the file is in place, so the success message can
        // name them. A failed translation and a failed write both arrive below as exceptions whose
        // text goes to the user.
        without_braille = write_braille_export(request.text, *choice, target);
    } catch (const std::exception& failure) {
        shell::show_error_box(request.parent, failure.what(), APP_NAME);
        request.announce("Braille export could not be completed");
        return false;
    }
    request.announce(
        braille_export_report(target.filename().string(), choice->code, without_braille));
    return true;
}

}  // namespace quilmo::word
