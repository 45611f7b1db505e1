// The printout's layout with a measure of ten units a character: 61 fit a line.
#include <gtest/gtest.h>

#include "word/window/print_layout.h"

namespace {

using namespace quilmo::word;

int ten_a_character(const std::string& text) { return static_cast<int>(text.size()) * 10; }

std::vector<PrintPage> lay_out(const std::string& text, int line_height = 20) {
    return lay_out_print_pages(text, line_height, ten_a_character);
}

TEST(PrintLayout, LinesAndPages) {
    EXPECT_EQ(print_lines_per_page(20), 44);
    EXPECT_EQ(print_lines_per_page(2000), 1);
    EXPECT_EQ(print_line_height(-9), 1);
    EXPECT_EQ(lay_out(""), (std::vector<PrintPage>{{""}}));
    EXPECT_EQ(lay_out("\n\n\n"), (std::vector<PrintPage>{{"", "", ""}}));
    std::string lines;
    for (int i = 1; i <= 45; ++i) lines += "line " + std::to_string(i) + "\r\n";
    const auto pages = lay_out(lines);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].size(), 44u);
    EXPECT_EQ(pages[1], (PrintPage{"line 45"}));
}

TEST(PrintLayout, WordsWrapAndATooWideWordBreaks) {
    const std::string word(130, 'x');
    EXPECT_EQ(lay_out("Start " + word + " end")[0],
              (PrintPage{"Start", std::string(61, 'x'), std::string(61, 'x'), std::string(8, 'x'),
                         "end"}));
    EXPECT_EQ(lay_out(word)[0],
              (PrintPage{std::string(61, 'x'), std::string(61, 'x'), std::string(8, 'x'), ""}));
    // Sixty characters and one more word: the word goes to the next line.
    const std::string sixty(60, 'a');
    EXPECT_EQ(lay_out(sixty + " b")[0], (PrintPage{sixty, "b"}));
    // Leading spaces go, doubled spaces stay, tabs join words.
    EXPECT_EQ(lay_out("   two  spaces\tand tab")[0], (PrintPage{"two  spaces\tand tab"}));
    EXPECT_EQ(lay_out("   ")[0], (PrintPage{""}));
}

TEST(PrintLayout, Refusals) {
    EXPECT_EQ(print_refusal(false, "text"), "No document to print");
    EXPECT_EQ(print_refusal(true, "  \r\n \n"), "Document is empty");
    EXPECT_EQ(print_refusal(true, " a "), "");
}

}  // namespace
