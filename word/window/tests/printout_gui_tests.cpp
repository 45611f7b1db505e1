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
    explicit PrintDialogKeys(std::string keys)
        : poller_(
              [this, keys = std::move(keys)] {
                  if (shell::testing::window_titled("Print") == 0) return false;
                  shell::testing::send_keys(keys);
                  return true;
              },
              [] { shell::testing::send_keys("Escape"); }, std::chrono::seconds(40)) {}

  private:
    shell::testing::Poller poller_;
};

class Printout : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("quilmo-printout-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        previous_ = fs::current_path();
        fs::current_path(folder_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }
    fs::path pdf() const { return folder_ / "output.pdf"; }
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
    // GTK's file printer hands the pages on as images, so the text cannot be read back;
    // the file holds one page per laid-out page.
    const std::string info =
        platform::run_and_capture({"pdfinfo", pdf().string()}, std::chrono::seconds(30))
            .stdout_text;
    EXPECT_NE(info.find("Pages:           " + std::to_string(pages.size()) + "\n"),
              std::string::npos)
        << info;
}

TEST_F(Printout, CancelSaysNothingAndAnEmptyDocumentIsRefused) {
    shell::testing::TestFrame owner("Quilmo Word");
    {
        PrintDialogKeys keys("Escape");
        print_text_document(owner.frame, true, "", "Some text", announce());
    }
    EXPECT_TRUE(said_.empty());
    EXPECT_FALSE(fs::exists(pdf()));
    print_text_document(owner.frame, true, "", "   \n  ", announce());
    print_text_document(owner.frame, false, "", "", announce());
    EXPECT_EQ(said_, (std::vector<std::string>{"Document is empty", "No document to print"}));
}

}  // namespace
