// The printout printed to a PDF file through GTK's print dialog and its file printer,
// and the print command's words for a cancelled or empty print.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <wx/print.h>

#include "shell/tests/gui_support.h"
#include "word/window/text_printout.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
namespace fs = std::filesystem;

// GTK's print dialog: once it is up, the keys go to it (Alt+P prints). The file
// printer, offered first, writes output.pdf in the current folder.
class PrintDialogKeys {
  public:
    // Create this before the call that opens the dialog, because the keys have to be sent while
    // that call is still running. The first function returns false until a window titled "Print"
    // exists, then sends the keys and returns true. The other function sends Escape, so a dialog
    // that is left up can be closed.
    explicit PrintDialogKeys(std::string keys)
        : poller_(
              [this, keys = std::move(keys)] {
                  if (shell::testing::window_titled("Print") == 0) return false;
                  shell::testing::send_keys(keys);
                  return true;
              },
              [] { shell::testing::send_keys("Escape"); }, std::chrono::seconds(40)) {}

  private:
    // As a member, the poller lives exactly as long as this object, so the object must stay in
    // scope for the whole print call.
    shell::testing::Poller poller_;
};

class Printout : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side from sharing an output.pdf.
        folder_ = fs::temp_directory_path() / ("quilmo-printout-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        // Must be read before the folder is changed, or TearDown would return to the folder it is
        // about to delete.
        previous_ = fs::current_path();
        fs::current_path(folder_);
    }
    void TearDown() override {
        // Leave the folder before removing it, so the process doesn't keep a deleted current
        // folder for the next test.
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }
    fs::path pdf() const { return folder_ / "output.pdf"; }
    // The callback holds a pointer to the fixture, so it must not be called after the test ends.
    shell::Announce announce() {
        return [this](const std::string& text) { said_.push_back(text); };
    }
    std::vector<std::string> said_;

  private:
    fs::path folder_, previous_;
};

TEST_F(Printout, PrintedToAFileHoldsItsLinesPerPage) {
    shell::testing::TestFrame owner("Quilmo Word");
    std::string text = "First line of the document\n\n";
    text += std::string(150, 'W') + "\n";
    for (int i = 1; i <= 80; ++i) text += "Numbered line " + std::to_string(i) + "\n";
    // These pages, laid out without printing, are the expectation the PDF is compared with further
    // down.
    TextDocumentPrintout layout("Report.txt", text);
    const auto pages = layout.pages();
    ASSERT_GE(pages.size(), 2u);
    // The too-wide word is broken over full lines, then an empty line follows it.
    ASSERT_GE(pages[0].size(), 6u);
    EXPECT_EQ(pages[0][0], "First line of the document");
    std::string joined;
    std::size_t line = 2;
    for (; line < pages[0].size() && !pages[0][line].empty(); ++line) joined += pages[0][line];
    EXPECT_GT(line, 3u);
    EXPECT_EQ(joined, std::string(150, 'W'));
    EXPECT_EQ(pages[0][line + 1], "Numbered line 1");

    PrintDialogKeys keys("alt+p");
    wxPrintData file_printer;
    file_printer.SetPrinterName("Print to File");
    print_text_document(owner.frame, true, "Report.txt", text, announce(), file_printer);
    EXPECT_EQ(said_, (std::vector<std::string>{"Document sent to printer"}));
    ASSERT_TRUE(fs::exists(pdf()));
    // The file's text, page by page, holds the laid-out lines (the broken word too).
    const std::string extracted =
        platform::run_and_capture({"pdftotext", "-layout", pdf().string(), "-"},
                                  std::chrono::seconds(30))
            .stdout_text;
    // Starts with one page, and each form feed opens another. pdftotext also puts a feed after the
    // last page, which leaves an empty page at the end to be removed before counting.
    std::vector<std::vector<std::string>> printed(1);
    std::istringstream lines(extracted);
    for (std::string line; std::getline(lines, line, '\n');) {
        for (std::size_t feed; (feed = line.find('\f')) != std::string::npos;) {
            printed.emplace_back();
            line.erase(0, feed + 1);
        }
        // The -layout option pads lines with spaces to keep their place on the page, so the
        // padding is stripped. Blank lines are dropped here and from the expected lines alike.
        const auto first = line.find_first_not_of(' ');
        if (first != std::string::npos)
            printed.back().push_back(line.substr(first, line.find_last_not_of(' ') - first + 1));
    }
    while (!printed.empty() && printed.back().empty()) printed.pop_back();
    // Must stop the test on a mismatch, because the loop below indexes both lists with the same
    // page number.
    ASSERT_EQ(printed.size(), pages.size()) << extracted;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        std::vector<std::string> expected;
        for (const std::string& line : pages[page])
            if (!line.empty()) expected.push_back(line);
        EXPECT_EQ(printed[page], expected) << "page " << page + 1;
    }
}

TEST_F(Printout, CancelSaysNothingAndAnEmptyDocumentIsRefused) {
    shell::testing::TestFrame owner("Quilmo Word");
    {
        // The inner block ends the poller before the refusals below, which are expected to return
        // without a dialog to answer.
        PrintDialogKeys keys("Escape");
        print_text_document(owner.frame, true, "", "Some text", announce());
    }
    EXPECT_TRUE(said_.empty());
    EXPECT_FALSE(fs::exists(pdf()));
    // Text of nothing but blanks is refused as empty. Having no document is reported first, even
    // though its text is empty as well.
    print_text_document(owner.frame, true, "", "   \n  ", announce());
    print_text_document(owner.frame, false, "", "", announce());
    EXPECT_EQ(said_, (std::vector<std::string>{"Document is empty", "No document to print"}));
}

}  // namespace
