// The printout of a document as plain text, handed to the system's print dialog and
// printing framework, and the print command's run with what it says.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/print.h>

#include "shell/where_am_i.h"
#include "word/window/print_layout.h"

namespace quilmo::word {

class TextDocumentPrintout : public wxPrintout {
  public:
    /// `title` names the print job ("Quilmo Word" when empty).
    TextDocumentPrintout(const std::string& title, const std::string& text);

    void OnPreparePrinting() override;
    bool HasPage(int page) override;
    void GetPageInfo(int* min_page, int* max_page, int* from, int* to) override;
    bool OnPrintPage(int page) override;

    /// The pages as laid out on the measuring surface.
    const std::vector<PrintPage>& pages();

  private:
    void prepare_dc_for_page(wxDC& dc);
    void ensure_pages();

    std::string text_;
    std::optional<std::vector<PrintPage>> pages_;
};

/// The font of the printout: 10 points, sans-serif, normal.
wxFont print_font();

/// How a print run ended.
enum class PrintOutcome { printed, cancelled, failed };
/// Runs the printer over the system's print dialog, with fresh print data unless
/// `data` names a printer to offer first; `error` gets the text of an error raised
/// while printing.
PrintOutcome run_print(wxWindow* parent, TextDocumentPrintout& printout, std::string* error,
                       const wxPrintData& data = wxPrintData());

/// The print command: refuses a missing or empty document, prints, and says and shows
/// what came of it ("Document sent to printer"; nothing when cancelled).
void print_text_document(wxWindow* parent, bool has_document, const std::string& display_name,
                         const std::string& text, const shell::Announce& announce,
                         const wxPrintData& data = wxPrintData());

}  // namespace quilmo::word
