/*
 * Prints a document's plain text by laying it out into pages of lines and drawing those on the
 * printer. The wxWidgets callbacks share pages_: OnPreparePrinting clears it, and the page queries
 * and OnPrintPage fill it on first need through ensure_pages. print_text_document is the way in:
 * it may refuse, otherwise runs the job through run_print and reports how it ended.
 */
#include "word/window/text_printout.h"

#include <exception>

#include <wx/dcmemory.h>
#include <wx/font.h>

#include "shell/form_builder.h"
#include "shell/prompts.h"

namespace quilmo::word {

namespace {

constexpr const char* PRINT_FAILED_TEXT = "The document could not be printed.";
constexpr const char* PRINT_FAILED_SPOKEN = "Document could not be printed";

int line_height_on(wxDC& dc) {
    wxCoord width = 0, height = 0;
    dc.GetTextExtent("Ag", &width, &height);
    return print_line_height(height);
}

}  // namespace

wxFont print_font() { return wxFont(wxFontInfo(10).Family(wxFONTFAMILY_SWISS)); }

TextDocumentPrintout::TextDocumentPrintout(const std::string& title, const std::string& text)
    : wxPrintout(shell::wx(title.empty() ? std::string("Quilmo Word") : title)), text_(text) {}

// Drops the layout of an earlier run, so the next page query measures the text afresh.
void TextDocumentPrintout::OnPreparePrinting() { pages_.reset(); }

bool TextDocumentPrintout::HasPage(int page) {
    ensure_pages();
    return page >= 1 && page <= static_cast<int>(pages_->size());
}

void TextDocumentPrintout::GetPageInfo(int* min_page, int* max_page, int* from, int* to) {
    ensure_pages();
    // The framework gets a range of at least 1 to 1, even from a layout with no pages; HasPage(1)
    // is then still false.
    const int count = std::max(1, static_cast<int>(pages_->size()));
    *min_page = 1;
    *max_page = count;
    *from = 1;
    *to = count;
}

const std::vector<PrintPage>& TextDocumentPrintout::pages() {
    ensure_pages();
    return *pages_;
}

void TextDocumentPrintout::ensure_pages() {
    if (pages_) return;
    // Measured once per run on an in-memory surface of the logical page, not the printer.
    wxBitmap bitmap(PRINT_PAGE_WIDTH, PRINT_PAGE_HEIGHT);
    wxMemoryDC dc(bitmap);
    dc.SetFont(print_font());
    const int line_height = line_height_on(dc);
    // Widths are measured in the same font that prepare_dc_for_page sets for drawing, so the line
    // breaks chosen here suit the printed text.
    pages_ = lay_out_print_pages(text_, line_height, [&dc](const std::string& text) {
        wxCoord width = 0, height = 0;
        dc.GetTextExtent(wxString::FromUTF8(text), &width, &height);
        return static_cast<int>(width);
    });
}

void TextDocumentPrintout::prepare_dc_for_page(wxDC& dc) {
    // Scales the printer's surface so that the logical page used for the layout fits the paper;
    // without it, the margin and line steps would be in raw printer units.
    FitThisSizeToPage(wxSize(PRINT_PAGE_WIDTH, PRINT_PAGE_HEIGHT));
    // No clearing: on GTK's printer surface a clear turns the whole page into a picture,
    // and the paper is blank already.
    dc.SetFont(print_font());
    dc.SetTextForeground(*wxBLACK);
}

bool TextDocumentPrintout::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (!dc) return false;
    ensure_pages();
    // Pages count from 1 and the vector from 0, hence the page - 1 below. Returning false tells
    // the framework to end the job.
    if (page < 1 || page > static_cast<int>(pages_->size())) return false;
    prepare_dc_for_page(*dc);
    const int line_height = line_height_on(*dc);
    int y = PRINT_MARGIN;
    for (const std::string& line : (*pages_)[static_cast<std::size_t>(page - 1)]) {
        dc->DrawText(wxString::FromUTF8(line), PRINT_MARGIN, y);
        y += line_height;
    }
    return true;
}

PrintOutcome run_print(wxWindow* parent, TextDocumentPrintout& printout, std::string* error,
                       const wxPrintData& data) {
    wxPrintDialogData dialog_data(data);
    wxPrinter printer(&dialog_data);
    try {
        // The last argument asks for the system's dialog. Print gives false for a cancel and for a
        // failure alike, so the last error tells them apart below.
        if (printer.Print(parent, &printout, true)) return PrintOutcome::printed;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return PrintOutcome::failed;
    }
    return wxPrinter::GetLastError() == wxPRINTER_CANCELLED ? PrintOutcome::cancelled
                                                            : PrintOutcome::failed;
}

void print_text_document(wxWindow* parent, bool has_document, const std::string& display_name,
                         const std::string& text, const shell::Announce& announce,
                         const wxPrintData& data) {
    if (const std::string refusal = print_refusal(has_document, text); !refusal.empty()) {
        announce(refusal);
        return;
    }
    TextDocumentPrintout printout(display_name, text);
    std::string error;
    switch (run_print(parent, printout, &error, data)) {
        case PrintOutcome::printed:
            announce("Document sent to printer");
            return;
        case PrintOutcome::cancelled:
            return;
        // A failure without an exception leaves error empty, and the message then shows the
        // general sentence alone.
        case PrintOutcome::failed:
            break;
    }
    shell::prompts().message(
        parent, shell::MessageKind::Error,
        error.empty() ? PRINT_FAILED_TEXT : std::string(PRINT_FAILED_TEXT) + "\n\n" + error,
        "Quilmo Word", {});
    announce(PRINT_FAILED_SPOKEN);
}

}  // namespace quilmo::word
